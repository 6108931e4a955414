target_link_libraries(${bench_target} PRIVATE murrel_quindle_engine test_support_rendering)
target_include_directories(${bench_target} PRIVATE "${CMAKE_SOURCE_DIR}/murrel-quindle-engine/tests"
                                                   "${CMAKE_SOURCE_DIR}/pitch-core/tests" "${CMAKE_SOURCE_DIR}/onnx-core/tests")
add_dependencies(${bench_target} mq_models)
