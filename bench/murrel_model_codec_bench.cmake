target_link_libraries(${bench_target} PRIVATE murrel_model_codec_core)
# It times the program itself, as scripts run it.
add_dependencies(${bench_target} murrel_model_codec)
target_compile_definitions(${bench_target} PRIVATE MODEL_CODEC_PROGRAM="$<TARGET_FILE:murrel_model_codec>")
