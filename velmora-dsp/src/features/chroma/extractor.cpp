#include "velmora-dsp/features/chroma/extractor.hpp"

#include <cmath>
#include <cstdlib>

#include "fft-core/transform.hpp"

namespace velmora_dsp::features::chroma::extractor {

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
        for (std::uint64_t i = 0; i < frame_size; ++i) in[i] = {frame[i] * window[i], 0.0f};
        if (!plan->execute(in, spectrum)) std::abort();
        for (std::size_t k = 0; k < mags.size(); ++k) {
            const float re = spectrum[k].real();
            const float im = spectrum[k].imag();
            mags[k] = std::sqrt(im * im + re * re);
        }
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
