/*
 * Reads one frame of spectrum and samples into its evidence: chroma, bass, treble, level and how
 * far the sound gathers on a few pitch classes. The mono channel supplies the base. A side
 * channel, when present, adds its own treble and can be blended into the chroma if it sounds like
 * a chord. Concentration comes last because it describes the blended chroma.
 */
#include <algorithm>
#include <cmath>

#include "float_math.hpp"
#include "tonality-core/chord/spectral/frame_evidence.hpp"
#include "tonality-core/chord/spectral/peak_evidence.hpp"

namespace tonality_core::chord::spectral {
namespace {

using detail::epsilon;
// A side quieter than this holds nothing to read.
constexpr float side_floor = 0.0015f;

struct SampleWindow {
    std::size_t lo = 0;
    std::size_t hi = 0;
};

float window_rms(std::span<const float> samples, SampleWindow w) {
    if (w.hi <= w.lo) return 0.0f;
    float sum = 0.0f;
    for (std::size_t k = w.lo; k < w.hi; ++k) sum += samples[k] * samples[k];
    return std::sqrt(sum / static_cast<float>(w.hi - w.lo));
}

}  // namespace

// Compares the three strongest pitch classes with the rest. A top of 0.8 against 0.2 gives (0.8 -
// 0.09) / 0.8, about 0.89, while an even spread gives 0.25 - 0.3375, which is cut to 0. Silence
// gives 0 as well.
float chroma_concentration(const std::array<float, 12>& chroma, float rms) {
    float sum = 0.0f;
    for (float v : chroma) sum += v;
    if (rms <= epsilon || sum <= epsilon) return 0.0f;
    std::array<float, 12> sorted = chroma;
    std::sort(sorted.begin(), sorted.end(), [](float a, float b) { return detail::total_less(b, a); });
    const float top = sorted[0] + sorted[1] + sorted[2];
    float rest = 0.0f;
    for (std::size_t k = 3; k < 12; ++k) rest += sorted[k];
    return detail::clamp(detail::fmax(top - 0.45f * rest, 0.0f) / detail::fmax(top, epsilon), 0.0f, 1.0f);
}

FrameEvidence analyze_frame(const FrameAnalysisContext& context, std::size_t /*index*/,
                            const fft_core::FrameSpectrum& spectrum, const fft_core::AnalysisFrame& samples,
                            std::span<const float> persistent, const std::optional<SideFrame>& side) {
    const float rate = static_cast<float>(context.sample_rate);
    const float s = spectrum.time;
    FrameEvidence out;
    // The evidence is dated at the window's centre, not its start.
    out.time = s + 0.5f * static_cast<float>(context.fft_size) / rate;
    out.end = detail::fmin(out.time + 0.1f, context.duration);

    const PeakEvidence mono = peak_evidence(persistent, spectrum.magnitudes, context.sample_rate, context.fft_size,
                                            context.tuning_cents);
    out.chroma = mono.chroma;
    out.bass = mono.bass;
    out.treble = mono.treble;
    out.treble_level = mono.treble_level;
    out.single_note = mono.single_note;

    // Hop-long window around the centre, without the zeros past the end of the audio.
    const std::uint64_t centre = detail::to_index(std::round((out.time - s) * rate));
    const std::uint64_t limit =
        std::min<std::uint64_t>(samples.samples.size(), detail::to_index(std::round((context.duration - s) * rate)));
    const std::uint64_t half = context.hop / 2;
    // At 48000 Hz with a frame of 16384 and a hop of 4800 this is samples 5792 to 10592. Both ends
    // are capped by the same limit, so a window past the audio is empty and its level is 0.
    const SampleWindow window{static_cast<std::size_t>(std::min(limit, centre > half ? centre - half : 0)),
                              static_cast<std::size_t>(std::min(limit, centre + half))};
    out.rms = window_rms(samples.samples, window);

    if (side && side->spectrum && side->samples) {
        const float side_rms = window_rms(side->samples->samples, window);
        const PeakEvidence other = peak_evidence(side->persistent, side->spectrum->magnitudes, context.sample_rate,
                                                 context.fft_size, context.tuning_cents);
        // The side's treble needs only this fixed floor; the blend below has stricter tests of its
        // own.
        if (side_rms > side_floor) {
            out.side_treble = other.treble;
            out.side_treble_level = other.treble_level;
        }
        if (side_rms > 0.02f * out.rms && !other.single_note && side_rms > context.min_rms) {
            const float g = chroma_concentration(other.chroma, side_rms);
            // Concentration 0.45 or less gives no blend, 0.625 gives 0.425, and 0.8 or more gives
            // the full 0.85, so some of the mono chroma always remains.
            const float h = detail::clamp((g - 0.45f) / 0.35f, 0.0f, 1.0f) * 0.85f;
            if (h > 0.0f) {
                const auto blend = [h](std::array<float, 12>& into, const std::array<float, 12>& from) {
                    float sum = 0.0f;
                    for (std::size_t p = 0; p < 12; ++p) {
                        into[p] = h * from[p] + (1.0f - h) * into[p];
                        sum += into[p];
                    }
                    if (sum > epsilon)
                        for (float& v : into) v /= sum;
                };
                // Only the chroma is blended; the bass stays that of the mono channel. A side that
                // sounds like a chord also rules out a single note.
                blend(out.chroma, other.chroma);
                out.single_note = false;
            }
        }
    }
    out.concentration = chroma_concentration(out.chroma, out.rms);
    return out;
}

}  // namespace tonality_core::chord::spectral
