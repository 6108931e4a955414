#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace fft_core::frame {

struct FrameConfig {
    std::uint64_t frame_size = 0;  // samples per frame, also the FFT length
    std::uint64_t hop = 0;         // samples between frame starts
    std::uint32_t sample_rate = 0;
    friend bool operator==(const FrameConfig&, const FrameConfig&) = default;
};

struct AnalysisFrame {
    std::vector<float> samples;  // frame_size values, zero padded past the input
    std::uint64_t index = 0;
    std::uint64_t start_sample = 0;
    float start_time = 0.0f;  // seconds; 0 when the rate is 0
    friend bool operator==(const AnalysisFrame&, const AnalysisFrame&) = default;
};

// Frames start at 0, hop, 2 hop ... while the start lies inside the input: ceil(length / hop)
// frames. Empty input, a zero frame size or a zero hop give no frames.
std::vector<AnalysisFrame> slice_frames(std::span<const float> samples, const FrameConfig& config);

// The pieces of slice_frames, for callers that walk frames one at a time.
std::uint64_t frame_count(std::uint64_t length, const FrameConfig& config) noexcept;
float frame_start_time(std::uint64_t start_sample, std::uint32_t sample_rate) noexcept;
// Fills `out` (resized to frame_size) with the frame starting at `start_sample`.
void copy_frame(std::span<const float> samples, std::uint64_t start_sample, std::uint64_t frame_size,
                std::vector<float>& out);

}  // namespace fft_core::frame

namespace fft_core {
using frame::AnalysisFrame;
using frame::FrameConfig;
using frame::slice_frames;
}  // namespace fft_core
