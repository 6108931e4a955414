#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fft-core/frame_slicing.hpp"
#include "fft-core/stft_spectrum.hpp"

namespace spectrum_core::extract {

class FeatureError {
public:
    explicit FeatureError(std::string text) : text_(std::move(text)) {}
    const std::string& text() const noexcept { return text_; }
    std::string message() const { return "analysis failed: " + text_; }
    friend bool operator==(const FeatureError&, const FeatureError&) = default;

private:
    std::string text_;
};

// 48 values per frame; the slot names say what each holds.
using FrameFeatures = std::array<float, 48>;

namespace slot {
inline constexpr std::size_t mel = 0;             // 16 bands, lowest first
inline constexpr std::size_t chroma = 16;         // 12 classes from C, 20-5000 Hz, sum 1 or all 0
inline constexpr std::size_t energy_group = 28;   // 4 values: flux, loudness, low ratio, onset
inline constexpr std::size_t timbre_group = 32;   // 6 values: loudness, centroid, low ratio, roll-off, tonalness, tilt
inline constexpr std::size_t time = 38;           // frame start, seconds
inline constexpr std::size_t rms = 39;
inline constexpr std::size_t centroid_hz = 40;
inline constexpr std::size_t raw_flux = 41;
inline constexpr std::size_t flux = 42;           // raw flux / largest raw flux of the track
inline constexpr std::size_t low_ratio = 43;      // power share of 20-250 Hz
inline constexpr std::size_t rolloff_hz = 44;     // at 85 %
inline constexpr std::size_t tuning_cents = 45;
inline constexpr std::size_t tonalness = 46;
inline constexpr std::size_t onset = 47;
}  // namespace slot

struct FeatureExtractor {
    fft_core::StftPlan plan;
    fft_core::FrameConfig config;
};

struct SegmentFeatures {
    std::array<float, 12> chroma{};
    std::array<float, 4> energy_profile{};
    std::uint64_t index = 0;
    std::array<float, 6> timbre_profile{};
    float start = 0.0f;
    float end = 0.0f;
    float rms = 0.0f;
    float flux = 0.0f;
    float low_ratio = 0.0f;
    float centroid_hz = 0.0f;
    float rolloff_hz = 0.0f;
    float tonalness = 0.0f;
    float onset = 0.0f;
    friend bool operator==(const SegmentFeatures&, const SegmentFeatures&) = default;
};

// A zero frame size is refused with a FeatureError.
std::expected<FeatureExtractor, FeatureError> new_feature_extractor(const fft_core::FrameConfig& config);

// One record per frame of slice_frames, flux already normalised over the whole signal.
std::expected<std::vector<FrameFeatures>, FeatureError> extract_frame_features(const FeatureExtractor& extractor,
                                                                               std::span<const float> samples);

// One frame, before the track-wide flux normalisation (flux and onset slots at 0).
// `previous` holds the preceding frame's magnitudes, empty for the first frame.
FrameFeatures compute_frame_features(float time, std::span<const float> samples, std::span<const float> magnitudes,
                                     std::span<const float> previous,
                                     const fft_core::FrameConfig& config, std::uint64_t fft_size);

void normalize_frame_flux(std::vector<FrameFeatures>& frames);

// Segments are [start, end) in seconds; those of 1 ms or less give no record but still count
// in `index`. Timbre values come from `timbre_frames`, the chroma from `chroma_frames`.
std::vector<SegmentFeatures> average_segment_features(std::span<const std::pair<float, float>> segments,
                                                      std::span<const FrameFeatures> timbre_frames,
                                                      std::span<const FrameFeatures> chroma_frames);

}  // namespace spectrum_core::extract

namespace spectrum_core {
using extract::average_segment_features;
using extract::compute_frame_features;
using extract::extract_frame_features;
using extract::FeatureError;
using extract::FeatureExtractor;
using extract::FrameFeatures;
using extract::new_feature_extractor;
using extract::normalize_frame_flux;
using extract::SegmentFeatures;
}  // namespace spectrum_core
