#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "onnx-core/session.hpp"
#include "pitch-core/transcription/error.hpp"

namespace pitch_core::transcription::basic_pitch {

inline constexpr std::string_view input_name = "serving_default_input_2:0";
inline constexpr std::string_view note_output_name = "StatefulPartitionedCall:1";
inline constexpr std::string_view onset_output_name = "StatefulPartitionedCall:2";

// Checks one output's shape ([batch, frames, 88] or [frames, 88], at least 31 frames) and
// appends each batch item's rows without their first and last 15 frames.
std::expected<void, TranscriptionError> append_trimmed_rows(std::string_view name, std::span<const std::int64_t> shape,
                                                            std::span<const float> data, std::vector<float>& into);

// The named output of a run, read as above.
std::expected<void, TranscriptionError> read_basic_pitch_output(const std::vector<onnx_core::session::NamedValue>& outputs,
                                                                std::string_view name, std::vector<float>& into);

}  // namespace pitch_core::transcription::basic_pitch
