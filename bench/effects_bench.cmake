target_link_libraries(${bench_target} PRIVATE fx_core strip_core)
