target_link_libraries(${bench_target} PRIVATE murrel_quindle_engine bpm_core test_support_rendering)
target_include_directories(${bench_target} PRIVATE "${CMAKE_SOURCE_DIR}/bench" "${CMAKE_SOURCE_DIR}/bpm-core/tests"
                                                   "${CMAKE_SOURCE_DIR}/murrel-quindle-engine/tests"
                                                   "${CMAKE_SOURCE_DIR}/pitch-core/tests" "${CMAKE_SOURCE_DIR}/onnx-core/tests")
