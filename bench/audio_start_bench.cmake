target_link_libraries(${bench_target} PRIVATE playback_core audio_io)
