#pragma once

#include <string_view>

// The file jobs' progress lines as the worker sends them. The window shows each in its own
// language: these texts are the keys it looks them up by.
namespace murrel_quindle_engine::service::worker::progress_lines {

inline constexpr std::string_view decoding_audio_file = "Decoding audio file";
inline constexpr std::string_view building_waveform = "Building waveform";
inline constexpr std::string_view verifying_project = "Verifying .murq project";
inline constexpr std::string_view decoding_embedded = "Decoding embedded audio & stems";
inline constexpr std::string_view packing_bundle = "Packing portable .murq bundle";
inline constexpr std::string_view synthesizing_demo = "Synthesizing built-in studio groove";
inline constexpr std::string_view exporting_file = "Exporting file";

}  // namespace murrel_quindle_engine::service::worker::progress_lines
