target_link_libraries(${bench_target} PRIVATE zelo_kit_gallery_scenes)
