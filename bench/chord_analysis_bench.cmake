target_link_libraries(${bench_target} PRIVATE tonality_core pcm_core)
