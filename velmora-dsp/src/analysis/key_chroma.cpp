/*
 * Reduces the trimmed samples to chroma by one of three routes, tried in this order: semitone
 * folding, accumulation over beats, or chroma per frame. Each route walks the spectrum and
 * prepares its frames in the same way. Because a walk computes the frames again, tuning estimation
 * costs an extra pass, which has to finish before the chroma pass that uses its offset.
 */
#include "analysis/key_chroma.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "velmora-dsp/features/chroma/preparation.hpp"

namespace velmora_dsp::analysis {

using namespace features::chroma::extractor;

namespace {

using Visit = std::function<void(std::uint64_t, std::span<const float>)>;

// Holds a view of the samples, not a copy, so they must outlive it.
struct KeySpectrum {
    std::span<const float> samples;
    std::uint64_t frame_size;
    std::uint64_t hop;

    void walk(const std::function<void(std::span<const float>)>& visit) const {
        for_each_magnitude_frame(samples, frame_size, hop, visit);
    }
    bool has_frames() const { return spectrogram_frame_count(samples.size(), frame_size, hop) > 0; }
};

// Calls visit(index, prepared frame) for every frame of the key spectrogram, in order.
void walk_prepared(const KeySpectrum& spectrum, std::uint32_t rate, const AnalysisConfig& c, const Visit& visit) {
    std::uint64_t index = 0;
    // This mask takes precedence: the smoother and the other harmonic mask are not applied after
    // it. If no band spectrogram comes back, the unmasked frames are visited, so the caller still
    // gets its frames.
    if (c.key_hpss_harmonic_mask) {
        MagnitudeSpectrogram frames;
        spectrum.walk([&](std::span<const float> f) { frames.emplace_back(f.begin(), f.end()); });
        auto band = harmonic_band_spectrogram(frames, rate, spectrum.frame_size, 100.0f, 5000.0f, c.key_hpss_frame_step,
                                              c.key_hpss_time_margin, c.key_hpss_freq_margin, c.key_hpss_mask_power);
        for (const auto& f : band ? *band : frames) visit(index++, f);
        return;
    }
    if (!c.key_harmonic_mask && !c.key_time_smoothing) {
        spectrum.walk([&](std::span<const float> f) { visit(index++, f); });
        return;
    }
    TimeSmoother smoother(c.key_time_smoothing_margin);
    // Overwritten for each frame, so a visitor must not keep the span it was given beyond the
    // call.
    std::vector<float> masked;
    // The mask takes the smoothed frame as an input, so the smoother runs even when only the mask
    // is switched on. With both on, only the masked frame is visited. The index advances on
    // emission rather than on push, so it stays in step if the smoother holds frames back.
    const TimeSmoother::Emit emit = [&](std::span<const float> raw, std::span<const float> smoothed) {
        if (c.key_harmonic_mask) {
            harmonic_mask_frame(raw, smoothed, c.key_harmonic_mask_power, masked);
            visit(index++, masked);
        } else {
            visit(index++, smoothed);
        }
    };
    spectrum.walk([&](std::span<const float> f) { smoother.push(f, emit); });
    // Must follow the last push, so that frames the smoother still holds are visited too.
    smoother.finish(emit);
}

}  // namespace

ChromaSequence key_chroma(std::span<const float> trimmed, std::uint32_t rate, const AnalysisConfig& c,
                          std::span<const float> beats) {
    // The key stage's own sizes are raised to at least 256 and 1, so a configured hop of 0 becomes
    // 1. The shared sizes are taken as they are.
    const KeySpectrum spectrum = c.enable_key_stft_override
                                     ? KeySpectrum{trimmed, std::max<std::uint64_t>(c.key_stft_frame_size, 256),
                                                   std::max<std::uint64_t>(c.key_stft_hop_size, 1)}
                                     : KeySpectrum{trimmed, c.frame_size, c.hop_size};
    const std::uint64_t fft_size = spectrum.frame_size;
    ChromaSequence out;
    if (!spectrum.has_frames()) return out;

    // Stays empty when no range can be formed, and the code then goes on to tuning and the other
    // two routes.
    std::optional<SemitoneRange> semitones;
    if (c.key_semitone_chroma) {
        if (auto range = semitone_range(rate, 100.0f, 5000.0f)) semitones = *range;
    }

    float tuning = 0.0f;
    // Skipped with semitones because that route returns without using the offset.
    if (c.enable_key_tuning_estimation && !semitones) {
        TuningAccumulator acc(rate, fft_size, 80.0f, 2000.0f, c.key_tuning_frame_step, c.key_tuning_peak_ratio);
        walk_prepared(spectrum, rate, c, [&](std::uint64_t k, std::span<const float> f) { acc.add(k, f); });
        // std::clamp needs its lower bound not to exceed the upper one, so a negative setting is
        // made positive: -0.5 limits a result of 0.7 to 0.5.
        const float limit = std::fabs(c.key_max_tuning_offset);
        tuning = std::clamp(acc.result(), -limit, limit);
    }

    PeakSettings peak{c.key_soft_mapping_sigma,  tuning, c.key_chroma_max_peaks, c.key_chroma_harmonics,
                      c.key_chroma_harmonic_decay, c.key_chroma_magnitude_exponent, c.key_chroma_whitening,
                      c.key_chroma_whitening_window};
    const BassSettings bass{c.key_chroma_bass_min_hz, c.key_chroma_bass_max_hz, c.key_chroma_bass_weight};

    if (semitones) {
        walk_prepared(spectrum, rate, c, [&](std::uint64_t, std::span<const float> f) {
            const std::vector<float> folded = semitone_frame(f, rate, fft_size, 100.0f, 5000.0f, *semitones);
            out.vectors.push_back(semitone_frame_chroma(folded, 31));
            // The energy is taken from the folded frame here, not from the spectrum frame as in
            // the last route. Both lists grow together, so entry i of each belongs to the same
            // frame.
            out.energies.push_back(frame_energy(folded));
        });
        return out;
    }
    // Without beats, for instance when no grid was built, this falls back to the per-frame route.
    if (c.key_beat_sync_chroma && !beats.empty()) {
        BeatChromaAccumulator acc(rate, fft_size, spectrum.hop, beats, c.key_soft_mapping, c.key_soft_mapping_sigma, tuning);
        walk_prepared(spectrum, rate, c, [&](std::uint64_t k, std::span<const float> f) { acc.add(k, f); });
        return acc.finish();
    }
    // Offsets up to 1e-6 either way count as exactly 0 here, while the peak settings above take
    // the offset unchanged.
    const float linear_tuning = c.enable_key_tuning_estimation && std::fabs(tuning) > 1e-6f ? tuning : 0.0f;
    walk_prepared(spectrum, rate, c, [&](std::uint64_t, std::span<const float> f) {
        out.energies.push_back(frame_energy(f));
        if (c.key_peak_chroma) {
            out.vectors.push_back(c.key_chroma_bass_blend ? bass_blended_chroma(f, rate, fft_size, peak, bass)
                                                          : peak_harmonic_chroma(f, rate, fft_size, peak, 100.0f, 5000.0f));
        } else {
            out.vectors.push_back(frame_chroma(f, rate, fft_size, c.key_soft_mapping, c.key_soft_mapping_sigma, linear_tuning));
        }
    });
    return out;
}

}  // namespace velmora_dsp::analysis
