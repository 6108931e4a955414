target_link_libraries(${bench_target} PRIVATE resample_core)
