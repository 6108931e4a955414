target_link_libraries(${bench_target} PRIVATE zelo_kit zelo_kit_control_scenes ui_toolkit)
# The bus thread's snapshot and event diff live in the toolkit's private headers.
target_include_directories(${bench_target} PRIVATE "${CMAKE_SOURCE_DIR}/ui-toolkit/src")
