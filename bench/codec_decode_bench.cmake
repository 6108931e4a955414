target_link_libraries(${bench_target} PRIVATE codec_core)
