/*
 * Turns samples into magnitude spectra. A StftPlan pairs a Hann window with a real FFT of the same
 * size; a frame is multiplied by the window, padded with zeros, transformed and reduced to one
 * magnitude per bin. frame_magnitudes_into does this in buffers the caller keeps, frame_magnitudes
 * wraps it with fresh ones, and stft_magnitudes runs it over the successive frames of a signal.
 * Plans are only read here, so the state that changes between calls sits in FrameScratch. Failures
 * come back as StftError, which carries the FFT layer's text along.
 */
#include "fft-core/stft_spectrum.hpp"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fft_core::stft {
namespace {

// Single-precision hypot: squares summed in double cannot overflow or lose the smaller
// part, and the rounded root is what hypotf returns. Inline, with the bare square-root
// instruction (no errno path), because it runs for every bin of every frame.
float magnitude(std::complex<float> z) {
    const float re = z.real(), im = z.imag();
    // hypot returns infinity when either part is infinite, even beside a NaN, where summing
    // squares would give NaN.
    if (!std::isfinite(re) || !std::isfinite(im)) return std::hypot(re, im);
    const double r = re, i = im;
#if defined(__SSE2__)
    // _mm_sqrt_sd takes the root of its second operand's low half and copies the upper half from
    // the first, hence sum twice.
    const __m128d sum = _mm_set_sd(r * r + i * i);
    return static_cast<float>(_mm_cvtsd_f64(_mm_sqrt_sd(sum, sum)));
#else
    return static_cast<float>(std::sqrt(r * r + i * i));
#endif
}

}  // namespace

std::string StftError::message() const {
    switch (kind_) {
        case Kind::ZeroFrameSize: return "STFT frame size must be nonzero";
        case Kind::InputLimitExceedsPlan:
            return "STFT input limit " + std::to_string(requested_) + " exceeds planned frame size " +
                   std::to_string(planned_);
        case Kind::Transform: return "FFT failed: " + text_;
    }
    // With no default label above, the compiler can warn about a Kind left out of the switch; this
    // covers only a value outside the listed ones.
    return {};
}

std::string StftError::debug_text() const {
    switch (kind_) {
        case Kind::ZeroFrameSize: return "ZeroFrameSize";
        case Kind::InputLimitExceedsPlan:
            return "InputLimitExceedsPlan { requested: " + std::to_string(requested_) +
                   ", planned: " + std::to_string(planned_) + " }";
        case Kind::Transform: return "Transform(\"" + text_ + "\")";
    }
    return {};
}

std::vector<float> hann_window(std::uint64_t count) {
    if (count == 0) return {};
    // A single point would make the divisor below zero.
    if (count == 1) return {1.0f};
    std::vector<float> window(count);
    // Dividing by count - 1 makes the window symmetric with zero at both ends: 5 points give 0,
    // 0.5, 1, 0.5, 0.
    const float last = static_cast<float>(count - 1);
    for (std::uint64_t i = 0; i < count; ++i)
        window[i] = (1.0f - std::cos(static_cast<float>(i) * 6.2831855f / last)) * 0.5f;
    return window;
}

std::expected<StftPlan, StftError> new_stft_plan(std::uint64_t frame_size) {
    if (frame_size == 0) return std::unexpected(StftError::zero_frame_size());
    // Planning comes before the window is built, so a length FFTW cannot take is refused before
    // that many floats are allocated.
    auto fft = plan_real_forward(frame_size);
    if (!fft) return std::unexpected(StftError::transform(fft.error().message()));
    return StftPlan{hann_window(frame_size), std::move(*fft), frame_size};
}

std::expected<std::vector<float>, StftError> frame_magnitudes(const StftPlan& plan, std::span<const float> samples,
                                                              std::uint64_t requested) {
    FrameScratch scratch;
    std::vector<float> magnitudes;
    if (auto done = frame_magnitudes_into(plan, samples, requested, scratch, magnitudes); !done)
        return std::unexpected(done.error());
    return magnitudes;
}

std::expected<void, StftError> frame_magnitudes_into(const StftPlan& plan, std::span<const float> samples,
                                                     std::uint64_t requested, FrameScratch& scratch,
                                                     std::vector<float>& magnitudes) {
    // This bound keeps the windowing loop inside both plan.window and the input buffer.
    if (requested > plan.frame_size)
        return std::unexpected(StftError::input_limit_exceeds_plan(requested, plan.frame_size));
    // Buffers are remade only when their size differs, so one scratch can serve plans of several
    // sizes and may start out empty.
    if (scratch.input.size() != plan.fft.size()) scratch.input = plan.fft.make_input();
    if (scratch.output.size() != plan.fft.output_size()) scratch.output = plan.fft.make_output();
    RealBuffer& input = scratch.input;
    const std::uint64_t m = std::min<std::uint64_t>(requested, samples.size());
    // The window always spans the whole planned frame, so a short frame is shaped by its first m
    // values rather than by a shorter window.
    for (std::uint64_t i = 0; i < m; ++i) input[i] = samples[i] * plan.window[i];
    // A reused buffer still holds the previous frame past m; without this, 20 samples in a
    // 64-point plan would be transformed with 44 stale values.
    std::fill(input.begin() + m, input.end(), 0.0f);
    ComplexBuffer& output = scratch.output;
    if (auto done = plan.fft.execute(input, output); !done)
        return std::unexpected(StftError::transform(done.error().message()));
    magnitudes.resize(output.size());
    for (std::size_t k = 0; k < output.size(); ++k) magnitudes[k] = magnitude(output[k]);
    return {};
}

std::expected<std::vector<FrameSpectrum>, StftError> stft_magnitudes(const StftPlan& plan,
                                                                     std::span<const float> samples,
                                                                     const FrameConfig& config) {
    if (config.frame_size > plan.frame_size)
        return std::unexpected(StftError::input_limit_exceeds_plan(config.frame_size, plan.frame_size));
    // Frames are cut one at a time (as slice_frames cuts them) so a whole song never sits
    // in memory once per overlapping frame.
    const std::uint64_t count = frame::frame_count(samples.size(), config);
    std::vector<FrameSpectrum> spectra;
    spectra.reserve(count);
    std::vector<float> frame_samples;
    for (std::uint64_t index = 0; index < count; ++index) {
        // Cannot wrap: frame_count rounds length / hop up, so the last start is still below the
        // sample count.
        const std::uint64_t start = index * config.hop;
        frame::copy_frame(samples, start, config.frame_size, frame_samples);
        auto magnitudes = frame_magnitudes(plan, frame_samples, config.frame_size);
        // One failed frame ends the run, and the spectra gathered so far are dropped.
        if (!magnitudes) return std::unexpected(magnitudes.error());
        spectra.push_back(FrameSpectrum{std::move(*magnitudes), frame::frame_start_time(start, config.sample_rate)});
    }
    return spectra;
}

}  // namespace fft_core::stft
