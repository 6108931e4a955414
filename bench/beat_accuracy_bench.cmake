target_link_libraries(${bench_target} PRIVATE bpm_core velmora_dsp codec_core test_support_rendering)
target_include_directories(${bench_target} PRIVATE "${CMAKE_SOURCE_DIR}/bpm-core/tests" "${CMAKE_SOURCE_DIR}/velmora-dsp/tests")
