#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "fft-core/frame_slicing.hpp"
#include "fft-core/transform.hpp"

namespace fft_core::stft {

class StftError {
public:
    enum class Kind { ZeroFrameSize, InputLimitExceedsPlan, Transform };

    static StftError zero_frame_size() { return StftError(Kind::ZeroFrameSize, 0, 0, {}); }
    static StftError input_limit_exceeds_plan(std::uint64_t requested, std::uint64_t planned) {
        return StftError(Kind::InputLimitExceedsPlan, requested, planned, {});
    }
    static StftError transform(std::string text) { return StftError(Kind::Transform, 0, 0, std::move(text)); }

    Kind kind() const noexcept { return kind_; }
    std::uint64_t requested() const noexcept { return requested_; }  // InputLimitExceedsPlan
    std::uint64_t planned() const noexcept { return planned_; }      // InputLimitExceedsPlan
    const std::string& text() const noexcept { return text_; }       // Transform: the FFT library's text
    std::string message() const;
    // Variant name and fields, for logs and test failures.
    std::string debug_text() const;
    friend bool operator==(const StftError&, const StftError&) = default;

private:
    StftError(Kind kind, std::uint64_t requested, std::uint64_t planned, std::string text)
        : kind_(kind), requested_(requested), planned_(planned), text_(std::move(text)) {}
    Kind kind_;
    std::uint64_t requested_;
    std::uint64_t planned_;
    std::string text_;
};

// Symmetric Hann window (both ends 0); 1 point gives [1].
std::vector<float> hann_window(std::uint64_t count);

// Window and forward real FFT for one frame size; immutable, copies share the transform.
struct StftPlan {
    std::vector<float> window;
    RealForwardPlan fft;
    std::uint64_t frame_size = 0;
};

struct FrameSpectrum {
    std::vector<float> magnitudes;  // frame_size / 2 + 1 bins; bin k at k * rate / frame_size Hz
    float time = 0.0f;
    friend bool operator==(const FrameSpectrum&, const FrameSpectrum&) = default;
};

std::expected<StftPlan, StftError> new_stft_plan(std::uint64_t frame_size);

// Magnitudes of the windowed first min(requested, samples) values, zero padded to the plan.
std::expected<std::vector<float>, StftError> frame_magnitudes(const StftPlan& plan, std::span<const float> samples,
                                                              std::uint64_t requested);

// The transform's buffers, kept by a caller that analyses frame after frame so that none is
// allocated per frame; sized to the plan on first use.
struct FrameScratch {
    RealBuffer input;
    ComplexBuffer output;
};
// frame_magnitudes into `magnitudes` (resized to the bins), the same values to the bit.
std::expected<void, StftError> frame_magnitudes_into(const StftPlan& plan, std::span<const float> samples,
                                                     std::uint64_t requested, FrameScratch& scratch,
                                                     std::vector<float>& magnitudes);

std::expected<std::vector<FrameSpectrum>, StftError> stft_magnitudes(const StftPlan& plan,
                                                                     std::span<const float> samples,
                                                                     const FrameConfig& config);

}  // namespace fft_core::stft

namespace fft_core {
using stft::FrameScratch;
using stft::FrameSpectrum;
using stft::frame_magnitudes;
using stft::frame_magnitudes_into;
using stft::hann_window;
using stft::new_stft_plan;
using stft::StftError;
using stft::StftPlan;
using stft::stft_magnitudes;
}  // namespace fft_core
