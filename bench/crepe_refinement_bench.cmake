target_link_libraries(${bench_target} PRIVATE murrel_quindle_engine pitch_core)
add_dependencies(${bench_target} mq_models)
