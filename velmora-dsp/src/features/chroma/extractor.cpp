#include "velmora-dsp/features/chroma/extractor.hpp"

#include <cmath>
#include <cstdlib>

#include "fft-core/transform.hpp"

namespace velmora_dsp::features::chroma::extractor {

MagnitudeSpectrogram compute_magnitude_spectrogram(std::span<const float> samples, std::uint64_t frame_size,
                                                   std::uint64_t hop_size) {
    MagnitudeSpectrogram out;
    if (frame_size == 0 || hop_size == 0 || samples.size() < frame_size) return out;
    const std::uint64_t frames = (samples.size() - frame_size) / hop_size + 1;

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
    const std::uint64_t bins = frame_size / 2 + 1;
    out.reserve(frames);
    for (std::uint64_t f = 0; f < frames; ++f) {
        const float* frame = samples.data() + f * hop_size;
        for (std::uint64_t i = 0; i < frame_size; ++i) in[i] = {frame[i] * window[i], 0.0f};
        if (!plan->execute(in, spectrum)) std::abort();
        std::vector<float> mags(bins);
        for (std::uint64_t k = 0; k < bins; ++k) {
            const float re = spectrum[k].real();
            const float im = spectrum[k].imag();
            mags[k] = std::sqrt(im * im + re * re);
        }
        out.push_back(std::move(mags));
    }
    return out;
}

}  // namespace velmora_dsp::features::chroma::extractor
