#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "velmora-dsp/error.hpp"
#include "velmora-dsp/features/chroma/chroma.hpp"

namespace velmora_dsp::features::chroma::extractor {

// Centred moving average along time, fed one frame at a time: each frame comes out (with its
// raw values) as soon as the frames after it that its window needs have arrived. Holds about
// 2 x margin + 2 frames.
class TimeSmoother {
public:
    using Emit = std::function<void(std::span<const float> raw, std::span<const float> smoothed)>;

    explicit TimeSmoother(std::uint64_t margin) : margin_(margin) {}
    void push(std::span<const float> frame, const Emit& emit);
    void finish(const Emit& emit);

private:
    void emit_next(std::uint64_t total, const Emit& emit);

    std::uint64_t margin_;
    std::uint64_t received_ = 0;
    std::uint64_t next_ = 0;
    std::deque<std::vector<float>> raw_;     // frames next_ .. received_ - 1
    std::deque<std::vector<float>> prefix_;  // running sums P[prefix_base_] .. P[received_]
    std::uint64_t prefix_base_ = 0;
    std::vector<float> out_;
    std::vector<std::vector<float>> spare_;  // released frames, reused to spare the allocator
};

// One cell of the harmonic mask: what stays near the moving average passes.
void harmonic_mask_frame(std::span<const float> raw, std::span<const float> smoothed, float power,
                         std::vector<float>& out);

Expected<std::vector<std::vector<float>>> smooth_spectrogram_in_time(Frames frames, std::uint64_t margin);
Expected<std::vector<std::vector<float>>> apply_harmonic_mask(Frames frames, std::uint64_t margin, float power);
Expected<std::vector<std::vector<float>>> harmonic_band_spectrogram(Frames frames, std::uint32_t sample_rate,
                                                                    std::uint64_t fft_size, float fmin, float fmax,
                                                                    std::uint64_t frame_step, std::uint64_t time_margin,
                                                                    std::uint64_t freq_margin, float mask_power);

// Circular mean of the semitone deviations of strong bins, on every frame_step-th frame.
class TuningAccumulator {
public:
    TuningAccumulator(std::uint32_t sample_rate, std::uint64_t fft_size, float fmin, float fmax,
                      std::uint64_t frame_step, float peak_ratio);
    void add(std::uint64_t frame_index, std::span<const float> frame);
    float result() const;

private:
    float spacing_;
    float lo_hz_;
    float top_;
    float ratio_;
    std::uint64_t step_;
    float x_ = 0.0f, y_ = 0.0f, weight_ = 0.0f;
};

Expected<float> estimate_tuning(Frames frames, std::uint32_t sample_rate, std::uint64_t fft_size, float fmin,
                                float fmax, std::uint64_t frame_step, float peak_ratio);

}  // namespace velmora_dsp::features::chroma::extractor
