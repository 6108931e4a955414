target_link_libraries(${bench_target} PRIVATE test_support_rendering)
add_dependencies(${bench_target} murrel-quindle)
target_compile_definitions(${bench_target} PRIVATE MURREL_QUINDLE_PROGRAM="$<TARGET_FILE:murrel-quindle>")
