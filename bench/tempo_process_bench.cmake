# The probe is the process timed: decode a file and print its tempo and beats.
add_executable(tempo_probe "${CMAKE_CURRENT_SOURCE_DIR}/support/tempo_probe.cpp")
target_link_libraries(tempo_probe PRIVATE bpm_core codec_core mq_warnings)
add_dependencies(${bench_target} tempo_probe)
target_link_libraries(${bench_target} PRIVATE codec_core)
target_include_directories(${bench_target} PRIVATE "${CMAKE_SOURCE_DIR}/bpm-core/tests" "${CMAKE_SOURCE_DIR}/velmora-dsp/tests")
target_compile_definitions(${bench_target} PRIVATE TEMPO_PROBE_PATH="$<TARGET_FILE:tempo_probe>")
