target_link_libraries(${bench_target} PRIVATE murrel_quindle_engine)
