target_link_libraries(${bench_target} PRIVATE zelo_kit zelo_kit_control_scenes)
