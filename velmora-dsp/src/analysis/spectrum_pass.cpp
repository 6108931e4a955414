/*
 * Computes the shared spectrogram once and hands each frame to the collectors for onsets,
 * tempogram, beat strength and accents. Configuration decides whether the first two exist, while
 * strength and accents are gathered for every track that has frames. The collectors are created
 * before the walk, and their curves and the tempo estimate are taken out after it.
 */
#include "analysis/spectrum_pass.hpp"

#include <algorithm>

#include "velmora-dsp/features/beat_tracking/strength.hpp"
#include "velmora-dsp/features/onset/hfc.hpp"
#include "velmora-dsp/features/onset/spectral_flux.hpp"
#include "velmora-dsp/features/period/multi_resolution.hpp"
#include "velmora-dsp/features/period/tempogram.hpp"

namespace velmora_dsp::analysis {

using namespace features;

std::uint64_t tempogram_top_n(const AnalysisConfig& c) {
    // Configured counts of 5 and 8 give 10, while 5 and 25 give 25.
    return c.enable_multi_resolution ? std::max({c.tempogram_candidate_count, c.multi_res_top_k, std::uint64_t{10}})
                                     : c.tempogram_candidate_count;
}

SpectrumFeatures spectrum_pass(std::span<const float> trimmed, std::uint32_t rate, const AnalysisConfig& c) {
    SpectrumFeatures out;
    out.frame_count = chroma::extractor::spectrogram_frame_count(trimmed.size(), c.frame_size, c.hop_size);
    // Leaves the curves empty and the tempogram at its default error. It also keeps frame_count -
    // 1 below from wrapping around at zero.
    if (out.frame_count == 0) return out;
    // A frame of 2048 samples has 1025 bins, from zero frequency up to and including half the
    // sample rate.
    const std::uint64_t bins = c.frame_size / 2 + 1;

    const bool onsets = c.enable_onset_consensus;
    const bool tempogram = !c.force_legacy_bpm;
    // At the default hop the multi-resolution step reads the driver's own 512-sample analysis.
    const bool family = tempogram && c.enable_multi_resolution && c.hop_size == 512;
    // These are the two stages in estimate_tempo that separate the frames; a new reader of
    // out.frames must be added to this condition.
    const bool keep = (onsets && c.enable_hpss_onsets) ||
                      (tempogram && c.enable_multi_resolution && c.enable_percussive_fallback);

    std::optional<onset::spectral_flux::FluxCurve> flux;
    if (onsets) {
        flux.emplace(bins);
        flux->reserve(out.frame_count - 1);
        out.hfc.reserve(out.frame_count);
    }
    const auto options = period::tempogram::tempogram_options_from_config(c);
    std::unique_ptr<period::multi_resolution::HopStream> tempo;
    if (tempogram) tempo = std::make_unique<period::multi_resolution::HopStream>(bins, out.frame_count, rate, &options, family, family);
    if (keep) out.frames.reserve(out.frame_count);
    beat_tracking::strength::StrengthCurve strength(bins, c.frame_size, rate);
    strength.reserve(out.frame_count);
    beat_tracking::meter::AccentCurves accents(bins, c.frame_size, rate);
    accents.reserve(out.frame_count);

    chroma::extractor::for_each_magnitude_frame(trimmed, c.frame_size, c.hop_size, [&](std::span<const float> frame) {
        // One call advances the flux curve and returns the same frame's HFC value, so the frame is
        // not scanned by a separate detector.
        if (flux) out.hfc.push_back(flux->add_with_content(frame));
        if (tempo) tempo->add(frame);
        // The strength curve reads the compressed magnitudes the accents just computed.
        accents.add(frame);
        strength.add(frame, accents.compressed_front());
        if (keep) out.frames.emplace_back(frame.begin(), frame.end());
    });

    if (flux) out.spectral_flux = flux->take();
    out.beat_strength = strength.take();
    out.accents = accents.take();
    if (tempo) {
        out.tempogram = tempo->estimate(static_cast<std::uint32_t>(c.hop_size), tempogram_top_n(c), c.min_bpm,
                                        c.max_bpm, c.bpm_resolution);
        // The stream is moved out last, after the estimate and the novelty have been read from it.
        // At other hops it is dropped on return.
        if (family) {
            out.family_novelty = tempo->novelty();
            out.tempo_stream = std::move(tempo);
        }
    }
    return out;
}

}  // namespace velmora_dsp::analysis
