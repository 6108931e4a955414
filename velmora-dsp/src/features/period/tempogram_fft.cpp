/*
 * Measures how strongly a novelty curve repeats at each tempo by taking the power spectrum of the
 * mean-free, windowed curve. Bin frequencies are converted to BPM, those outside the range are
 * dropped, and the rest are returned strongest first, an order that callers rely on for peaks and
 * seeds.
 */
#include "velmora-dsp/features/period/tempogram_fft.hpp"

#include <bit>
#include <cmath>

#include "fft-core/transform.hpp"
#include "velmora-dsp/features/period/tempogram_autocorr.hpp"
#include "velmora-dsp/stable_sort.hpp"

namespace velmora_dsp::features::period::tempogram_fft {

Expected<std::vector<TempogramEntry>> fft_tempogram(std::span<const float> x, std::uint32_t sample_rate,
                                                    std::uint32_t hop_size, float min_bpm, float max_bpm) {
    if (auto ok = tempogram_autocorr::check_tempogram_arguments(x, sample_rate, hop_size, min_bpm, max_bpm); !ok) {
        return fail(ok.error());
    }
    const std::size_t n = x.size();
    float sum = 0.0f;
    for (float v : x) sum += v;
    // Removing the mean keeps the constant part from leaking into the slow tempo bins.
    const float mean = sum / static_cast<float>(n);
    const std::size_t length = std::bit_ceil(n);

    auto plan = fft_core::plan_complex(length, fft_core::Direction::forward);
    if (!plan) return fail(AnalysisError::processing(plan.error().message()));
    fft_core::ComplexBuffer in = plan->make_buffer();
    fft_core::ComplexBuffer spectrum = plan->make_buffer();
    const float denom = static_cast<float>(n - 1);
    for (std::size_t t = 0; t < n; ++t) {
        // A Hann window; a single value would make denom zero, so it gets weight 1.
        const float w = n == 1 ? 1.0f : 0.5f * (1.0f - std::cos(static_cast<float>(t) * 6.2831855f / denom));
        in[t] = {(x[t] - mean) * w, 0.0f};
    }
    if (auto done = plan->execute(in, spectrum); !done) return fail(AnalysisError::processing(done.error().message()));

    const float frame_rate = static_cast<float>(sample_rate) / static_cast<float>(hop_size);
    const float bin_rate = frame_rate / static_cast<float>(length);
    std::vector<TempogramEntry> out;
    // The input is real, so the upper half only mirrors these bins. At 44100 Hz, hop 512 and
    // length 1024, neighbouring bins are about 5.05 BPM apart.
    for (std::size_t k = 0; k <= length / 2; ++k) {
        const float bpm = static_cast<float>(k) * bin_rate * 60.0f;
        if (!(min_bpm <= bpm && bpm <= max_bpm)) continue;
        const float re = spectrum[k].real();
        const float im = spectrum[k].imag();
        out.push_back({bpm, im * im + re * re});
    }
    stable_sort_by(out, [](const TempogramEntry& a, const TempogramEntry& b) { return a.strength > b.strength; });
    return out;
}

}  // namespace velmora_dsp::features::period::tempogram_fft
