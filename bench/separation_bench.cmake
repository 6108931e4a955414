target_link_libraries(${bench_target} PRIVATE demix_core onnx_core pcm_core)
target_include_directories(${bench_target} PRIVATE "${CMAKE_SOURCE_DIR}/onnx-core/tests" "${CMAKE_SOURCE_DIR}/demix-core/tests")
add_dependencies(${bench_target} mq_models)
