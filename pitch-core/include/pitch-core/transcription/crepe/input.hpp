#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pitch_core::transcription::crepe {

inline constexpr std::uint32_t model_sample_rate = 16000;
// Frame t is centred on sample 160 t and spans samples 160 t - 512 to 160 t + 511.
inline constexpr std::size_t frame_length = 1024;
inline constexpr std::size_t frame_hop = 160;
inline constexpr std::size_t pitch_bins = 360;
inline constexpr std::string_view input_name = "frames";
inline constexpr std::string_view output_name = "probabilities";

// floor(samples / 160) + 1 frames, one every 10 ms; none for no samples.
std::uint64_t crepe_frame_count(std::uint64_t samples) noexcept;

// Root mean square (summed in f32) of the frame's samples inside the recording; 0 when none are.
float crepe_frame_rms(std::span<const float> samples, std::uint64_t frame) noexcept;

// Frames to run, ascending: every stride-th frame (stride 0 counts as 1) that the mask
// wants somewhere in its stride (an entry past the mask's end, or 0, is not wanted) and,
// with a gate above 0, whose RMS reaches the gate.
std::vector<std::uint64_t> select_crepe_frames(std::span<const float> samples,
                                               std::optional<std::span<const std::uint8_t>> mask, float rms_gate,
                                               std::uint64_t stride);

// Row r of the count x 1024 matrix holds frame frames[r] as it is, without normalisation
// or window; samples outside the recording are 0. The matrix is resized and overwritten.
void build_crepe_frames(std::span<const float> samples, std::span<const std::uint64_t> frames,
                        std::vector<float>& matrix);

}  // namespace pitch_core::transcription::crepe
