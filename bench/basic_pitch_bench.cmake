target_link_libraries(${bench_target} PRIVATE pitch_core codec_core)
target_include_directories(${bench_target} PRIVATE "${CMAKE_SOURCE_DIR}/pitch-core/tests" "${CMAKE_SOURCE_DIR}/onnx-core/tests")
target_compile_definitions(${bench_target} PRIVATE MQ_SOURCE_TREE="${CMAKE_SOURCE_DIR}")
add_dependencies(${bench_target} mq_models)
