#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "fft-core/frame_slicing.hpp"
#include "fft-core/stft_spectrum.hpp"
#include "tonality-core/chord/spectral/records.hpp"

// The spectral front end: one evidence record per 100 ms analysis frame.
namespace tonality_core::chord::spectral {

struct FrameEvidence {
    float time = 0.0f;  // frame centre, seconds
    float end = 0.0f;   // min(time + 0.1, duration)
    std::array<float, 12> chroma{};
    std::array<float, 12> bass{};
    std::array<float, 12> treble{};  // the chroma above the bass register (sum 1 or all 0)
    float treble_level = 0.0f;       // how loud that is, in the peaks' own units
    std::array<float, 12> side_treble{};  // the same of the side channel, all 0 without one
    float side_treble_level = 0.0f;
    float rms = 0.0f;
    float concentration = 0.0f;
    bool single_note = false;
    friend bool operator==(const FrameEvidence&, const FrameEvidence&) = default;
};

struct FrameAnalysisContext {
    std::uint64_t fft_size = 0;
    std::uint64_t hop = 0;
    std::uint32_t sample_rate = 0;
    float tuning_cents = 0.0f;
    float duration = 0.0f;
    float min_rms = 0.0f;
};

// The side channel's data for the frame being analysed.
struct SideFrame {
    const fft_core::FrameSpectrum* spectrum = nullptr;
    const fft_core::AnalysisFrame* samples = nullptr;
    std::span<const float> persistent;
};

// The FFT size, hop and frame settings for a sample rate.
fft_core::FrameConfig chord_frame_config(std::uint32_t sample_rate) noexcept;

std::expected<std::vector<FrameEvidence>, fft_core::StftError> build_frame_evidence(const TonalInput& input,
                                                                                    const ChordAnalysisConfig& config);

float estimate_tuning_cents(std::span<const fft_core::FrameSpectrum> frames, std::uint32_t sample_rate,
                            std::uint64_t fft_size);

// One sustained spectrum per frame, in frame order.
std::vector<std::vector<float>> harmonic_persistence(std::span<const fft_core::FrameSpectrum> frames,
                                                     std::uint32_t sample_rate, std::uint64_t fft_size);

// The sustained spectrum of one frame. `window` holds the magnitudes of the frames
// max(i - 3, 0) … min(i + 3, n - 1) in order, and `centre` the position of frame i in it.
std::vector<float> persistent_spectrum(std::span<const std::span<const float>> window, std::size_t centre,
                                       std::uint32_t sample_rate, std::uint64_t fft_size);

FrameEvidence analyze_frame(const FrameAnalysisContext& context, std::size_t index,
                            const fft_core::FrameSpectrum& spectrum, const fft_core::AnalysisFrame& samples,
                            std::span<const float> persistent, const std::optional<SideFrame>& side);

float chroma_concentration(const std::array<float, 12>& chroma, float rms);

void smooth_evidence(std::vector<FrameEvidence>& frames, float window_seconds);

}  // namespace tonality_core::chord::spectral
