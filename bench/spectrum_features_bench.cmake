target_link_libraries(${bench_target} PRIVATE spectrum_core)
