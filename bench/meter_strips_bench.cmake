target_link_libraries(${bench_target} PRIVATE zelo_kit)
