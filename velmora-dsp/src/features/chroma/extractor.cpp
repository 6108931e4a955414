#include "velmora-dsp/features/chroma/extractor.hpp"

#include <cmath>
#include <cstdlib>

#include "fft-core/transform.hpp"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace velmora_dsp::features::chroma::extractor {

namespace {

// Elementwise, so vector instructions give the same values as the scalar ones; the build's -O2
// leaves this loop scalar.
__attribute__((optimize("tree-vectorize"))) void window_frame(const float* __restrict frame,
                                                             const float* __restrict window,
                                                             float* __restrict interleaved, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        interleaved[2 * i] = frame[i] * window[i];
        interleaved[2 * i + 1] = 0.0f;
    }
}

// sqrtps rounds each lane as sqrtss does; the squares and their sum are single products and a
// single addition per lane.
void magnitudes_of(const float* interleaved, float* mags, std::size_t n) {
    std::size_t k = 0;
#if defined(__SSE__)
    for (; k + 4 <= n; k += 4) {
        const __m128 a = _mm_loadu_ps(interleaved + 2 * k);      // re0 im0 re1 im1
        const __m128 b = _mm_loadu_ps(interleaved + 2 * k + 4);  // re2 im2 re3 im3
        const __m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(mags + k, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(im, im), _mm_mul_ps(re, re))));
    }
#endif
    for (; k < n; ++k) {
        const float re = interleaved[2 * k];
        const float im = interleaved[2 * k + 1];
        mags[k] = std::sqrt(im * im + re * re);
    }
}

}  // namespace

std::uint64_t spectrogram_frame_count(std::uint64_t sample_count, std::uint64_t frame_size, std::uint64_t hop_size) {
    if (frame_size == 0 || hop_size == 0 || sample_count < frame_size) return 0;
    return (sample_count - frame_size) / hop_size + 1;
}

void for_each_magnitude_frame(std::span<const float> samples, std::uint64_t frame_size, std::uint64_t hop_size,
                              const std::function<void(std::span<const float>)>& visit) {
    const std::uint64_t frames = spectrogram_frame_count(samples.size(), frame_size, hop_size);
    if (frames == 0) return;

    std::vector<float> window(frame_size);
    const float denom = static_cast<float>(frame_size - 1);
    for (std::uint64_t i = 0; i < frame_size; ++i) {
        window[i] = 0.5f * (1.0f - std::cos(static_cast<float>(i) * 6.2831855f / denom));
    }

    // Plans fail only when memory runs out, which ends the process everywhere else too.
    auto plan = fft_core::plan_complex(frame_size, fft_core::Direction::forward);
    if (!plan) std::abort();
    fft_core::ComplexBuffer in = plan->make_buffer();
    fft_core::ComplexBuffer spectrum = plan->make_buffer();
    std::vector<float> mags(frame_size / 2 + 1);
    for (std::uint64_t f = 0; f < frames; ++f) {
        const float* frame = samples.data() + f * hop_size;
        // A complex<float> is its real and imaginary parts side by side, as two floats.
        window_frame(frame, window.data(), reinterpret_cast<float*>(in.data()), frame_size);
        if (!plan->execute(in, spectrum)) std::abort();
        magnitudes_of(reinterpret_cast<const float*>(spectrum.data()), mags.data(), mags.size());
        visit(mags);
    }
}

MagnitudeSpectrogram compute_magnitude_spectrogram(std::span<const float> samples, std::uint64_t frame_size,
                                                   std::uint64_t hop_size) {
    MagnitudeSpectrogram out;
    out.reserve(spectrogram_frame_count(samples.size(), frame_size, hop_size));
    for_each_magnitude_frame(samples, frame_size, hop_size,
                             [&](std::span<const float> mags) { out.emplace_back(mags.begin(), mags.end()); });
    return out;
}

}  // namespace velmora_dsp::features::chroma::extractor
