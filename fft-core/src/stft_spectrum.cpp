#include "fft-core/stft_spectrum.hpp"

#include <algorithm>
#include <cmath>

namespace fft_core::stft {
namespace {

// Single-precision hypot: squares summed in double cannot overflow or lose the smaller
// part, and the rounded root is what hypotf returns; inline so the loop vectorises.
float magnitude(std::complex<float> z) {
    const float re = z.real(), im = z.imag();
    if (!std::isfinite(re) || !std::isfinite(im)) return std::hypot(re, im);
    const double r = re, i = im;
    return static_cast<float>(std::sqrt(r * r + i * i));
}

}  // namespace

std::string StftError::message() const {
    struct Render {
        std::string operator()(const ZeroFrameSize&) const { return "STFT frame size must be nonzero"; }
        std::string operator()(const InputLimitExceedsPlan& e) const {
            return "STFT input limit " + std::to_string(e.requested) + " exceeds planned frame size " +
                   std::to_string(e.planned);
        }
        std::string operator()(const Transform& e) const { return "FFT failed: " + e.text; }
    };
    return std::visit(Render{}, kind_);
}

std::string StftError::debug_text() const {
    struct Render {
        std::string operator()(const ZeroFrameSize&) const { return "ZeroFrameSize"; }
        std::string operator()(const InputLimitExceedsPlan& e) const {
            return "InputLimitExceedsPlan { requested: " + std::to_string(e.requested) +
                   ", planned: " + std::to_string(e.planned) + " }";
        }
        std::string operator()(const Transform& e) const { return "Transform(\"" + e.text + "\")"; }
    };
    return std::visit(Render{}, kind_);
}

std::vector<float> hann_window(std::uint64_t count) {
    if (count == 0) return {};
    if (count == 1) return {1.0f};
    std::vector<float> window(count);
    const float last = static_cast<float>(count - 1);
    for (std::uint64_t i = 0; i < count; ++i)
        window[i] = (1.0f - std::cos(static_cast<float>(i) * 6.2831855f / last)) * 0.5f;
    return window;
}

std::expected<StftPlan, StftError> new_stft_plan(std::uint64_t frame_size) {
    if (frame_size == 0) return std::unexpected(StftError(StftError::ZeroFrameSize{}));
    auto fft = plan_real_forward(frame_size);
    if (!fft) return std::unexpected(StftError(StftError::Transform{fft.error().message()}));
    return StftPlan{hann_window(frame_size), std::move(*fft), frame_size};
}

std::expected<std::vector<float>, StftError> frame_magnitudes(const StftPlan& plan, std::span<const float> samples,
                                                              std::uint64_t requested) {
    if (requested > plan.frame_size)
        return std::unexpected(StftError(StftError::InputLimitExceedsPlan{requested, plan.frame_size}));
    const std::uint64_t m = std::min<std::uint64_t>(requested, samples.size());
    RealBuffer input = plan.fft.make_input();
    ComplexBuffer output = plan.fft.make_output();
    for (std::uint64_t i = 0; i < m; ++i) input[i] = samples[i] * plan.window[i];
    if (auto done = plan.fft.execute(input, output); !done)
        return std::unexpected(StftError(StftError::Transform{done.error().message()}));
    std::vector<float> magnitudes(output.size());
    for (std::size_t k = 0; k < output.size(); ++k) magnitudes[k] = magnitude(output[k]);
    return magnitudes;
}

std::expected<std::vector<FrameSpectrum>, StftError> stft_magnitudes(const StftPlan& plan,
                                                                     std::span<const float> samples,
                                                                     const FrameConfig& config) {
    if (config.frame_size > plan.frame_size)
        return std::unexpected(StftError(StftError::InputLimitExceedsPlan{config.frame_size, plan.frame_size}));
    // Frames are cut one at a time (as slice_frames cuts them) so a whole song never sits
    // in memory once per overlapping frame.
    const std::uint64_t count = frame::frame_count(samples.size(), config);
    std::vector<FrameSpectrum> spectra;
    spectra.reserve(count);
    std::vector<float> frame_samples;
    for (std::uint64_t index = 0; index < count; ++index) {
        const std::uint64_t start = index * config.hop;
        frame::copy_frame(samples, start, config.frame_size, frame_samples);
        auto magnitudes = frame_magnitudes(plan, frame_samples, config.frame_size);
        if (!magnitudes) return std::unexpected(magnitudes.error());
        spectra.push_back(FrameSpectrum{std::move(*magnitudes), frame::frame_start_time(start, config.sample_rate)});
    }
    return spectra;
}

}  // namespace fft_core::stft
