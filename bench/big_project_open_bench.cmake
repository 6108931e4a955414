target_link_libraries(${bench_target} PRIVATE murrel_quindle_engine harmony_core)
target_include_directories(${bench_target} PRIVATE "${CMAKE_SOURCE_DIR}/murrel-quindle/gallery")
