target_link_libraries(${bench_target} PRIVATE pcm_core)
