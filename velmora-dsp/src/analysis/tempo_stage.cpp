/*
 * Prepares the input track and settles its tempo from two estimates: a legacy one built on onset
 * positions and a tempogram one built on the shared spectrogram. An ambiguous tempogram tempo is
 * challenged by a multi-resolution analysis and, if it is low, by the percussive part alone; a
 * challenger replaces it only by passing confidence and ratio tests. The configuration then
 * decides whether the legacy result, the tempogram or a fusion of both is reported. A bpm of 0
 * marks a track for which no tempo was found.
 */
#include "analysis/tempo_stage.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/spectrum_pass.hpp"
#include "velmora-dsp/features/onset/consensus.hpp"
#include "velmora-dsp/features/onset/energy_flux.hpp"
#include "velmora-dsp/features/onset/hpss.hpp"
#include "velmora-dsp/features/onset/peaks.hpp"
#include "velmora-dsp/features/onset/spectral_flux.hpp"
#include "velmora-dsp/features/period/legacy.hpp"
#include "velmora-dsp/features/period/multi_resolution.hpp"
#include "velmora-dsp/features/period/tempogram.hpp"
#include "velmora-dsp/preprocessing/finite.hpp"
#include "velmora-dsp/preprocessing/normalization.hpp"
#include "velmora-dsp/preprocessing/silence.hpp"

namespace velmora_dsp::analysis {

using namespace features;

// Checks before copying, so rejected input costs no copy. The temporary vector then selects the &&
// overload, which repeats the checks because it can also be called directly.
Expected<PreparedTrack> prepare_track(std::span<const float> input, std::uint32_t rate, const AnalysisConfig& c) {
    if (input.empty()) return fail(AnalysisError::invalid_input("Empty audio samples"));
    if (rate == 0) return fail(AnalysisError::invalid_input("Invalid sample rate"));
    if (auto ok = validate_analysis_config(c); !ok) return fail(ok.error());
    return prepare_track(preprocessing::finite_copy(input), rate, c);
}

Expected<PreparedTrack> prepare_track(std::vector<float>&& input, std::uint32_t rate, const AnalysisConfig& c) {
    if (input.empty()) return fail(AnalysisError::invalid_input("Empty audio samples"));
    if (rate == 0) return fail(AnalysisError::invalid_input("Invalid sample rate"));
    if (auto ok = validate_analysis_config(c); !ok) return fail(ok.error());

    PreparedTrack out;
    // Takes over the caller's buffer, and normalisation then changes it in place.
    out.samples = std::move(input);
    if (c.enable_normalization) {
        auto ok = preprocessing::normalization::make_finite_and_normalize(
            out.samples, {-14.0f, 1.0f, c.normalization_method}, static_cast<float>(rate));
        if (!ok) return fail(ok.error());
    } else {
        preprocessing::make_finite(out.samples);
    }
    if (c.enable_silence_trimming) {
        auto range = preprocessing::silence::kept_range(out.samples, rate, {c.frame_size, c.silence_threshold_db, 500});
        if (!range) return fail(range.error());
        // The range is half-open: begin 1000 and end 5000 keep 4000 samples. Only the bounds are
        // stored, and kept() builds the view from them.
        out.start_sample = range->begin;
        out.kept_length = range->end - range->begin;
    } else {
        out.kept_length = out.samples.size();
    }
    // The input was not empty, so a length of 0 can only come from trimming.
    if (out.kept_length == 0) return fail(AnalysisError::processing("Audio is entirely silent after trimming"));
    return out;
}

namespace {

// Tells whether two tempos stand at about 2:1, 3:2 or 4:3. Callers pass the larger over the
// smaller, so inverse ratios need no test: 85 and 128 BPM give 1.506, which is within 0.05 of 1.5.
bool family_related(float rel) {
    return std::fabs(rel - 2.0f) < 0.05f || std::fabs(rel - 1.5f) < 0.05f || std::fabs(rel - 4.0f / 3.0f) < 0.05f;
}

// Lets the detectors vote on onsets and returns sorted sample positions without duplicates. The
// energy onsets are one voter and also the fallback, returned as they are when the vote fails or
// yields nothing.
std::vector<std::uint64_t> voted_onsets(std::span<const float> trimmed, std::uint32_t rate, const AnalysisConfig& c,
                                        const SpectrumFeatures& spectrum, const std::vector<std::uint64_t>& energy) {
    // The curve detectors report frame numbers, which become sample positions so that they can be
    // matched with the energy onsets.
    auto to_positions = [&](const std::vector<std::uint64_t>& frames) {
        return onset::onset_positions_from_frames(frames, c.hop_size, trimmed.size());
    };
    // A detector that fails contributes nothing; on the driver's spectrogram only the threshold can fail.
    const bool threshold_ok = onset::check_threshold_percentile(c.onset_threshold).has_value();
    onset::consensus::OnsetLists lists{energy, {}, {}, {}};
    if (threshold_ok) {
        lists.spectral_flux = to_positions(onset::spectral_flux::flux_onsets(spectrum.spectral_flux, c.onset_threshold));
        lists.hfc = to_positions(onset::rising_value_onsets(spectrum.hfc, c.onset_threshold));
    }
    if (c.enable_hpss_onsets) {
        auto separated = onset::hpss::hpss_separate(spectrum.frames, c.hpss_margin);
        if (separated) {
            auto percussive = onset::hpss::detect_percussive_onsets(std::move(*separated), c.onset_threshold);
            if (percussive) lists.hpss = to_positions(*percussive);
        }
    }
    auto vote = onset::consensus::vote_onsets(std::move(lists), c.onset_consensus_weights, c.onset_consensus_tolerance_ms, rate);
    if (!vote) return energy;
    std::vector<std::uint64_t> strong, all;
    for (const auto& cand : *vote) {
        // Onsets backed by at least two methods are preferred. Single-method ones are used only if
        // there are no others, so a track on which the detectors never agree still gets onsets.
        if (cand.method_count >= 2) strong.push_back(cand.sample_position);
        all.push_back(cand.sample_position);
    }
    // std::unique drops only neighbouring duplicates, so sorting comes first: 5120, 1024, 5120
    // becomes 1024, 5120.
    for (auto* l : {&strong, &all}) {
        std::sort(l->begin(), l->end());
        l->erase(std::unique(l->begin(), l->end()), l->end());
    }
    const auto& chosen = strong.empty() ? all : strong;
    return chosen.empty() ? energy : chosen;
}

}  // namespace

Expected<TempoOutcome> estimate_tempo(std::span<const float> trimmed, std::uint32_t rate, const AnalysisConfig& c) {
    // Works on the samples directly, not on the shared spectrogram. An error here ends the whole
    // stage, unlike a failure of the other detectors.
    auto energy = onset::energy_flux::detect_energy_flux_onsets(trimmed, c.frame_size, c.hop_size, -20.0f);
    if (!energy) return fail(energy.error());
    SpectrumFeatures spectrum = spectrum_pass(trimmed, rate, c);
    const bool has_frames = spectrum.frame_count > 0;
    TempoOutcome out;
    // Records what the energy detector alone found, before voting can change the list.
    out.energy_onsets_found = !energy->empty();
    out.onsets = (c.enable_onset_consensus && has_frames) ? voted_onsets(trimmed, rate, c, spectrum, *energy) : *energy;
    out.beat_strength = std::move(spectrum.beat_strength);
    out.accents = std::move(spectrum.accents);
    // Kept frames are read again only by the percussive fallback.
    if (!(c.enable_multi_resolution && c.enable_percussive_fallback)) spectrum.frames = {};

    // A failing legacy estimate matters only when the tempogram cannot stand in for it.
    std::optional<AnalysisError> legacy_error;
    // With fewer than two onsets there is no interval to measure. The legacy estimate is then
    // absent without counting as an error, so the stage can still succeed with a bpm of 0.
    if (out.onsets.size() >= 2) {
        auto legacy = period::estimate_bpm(out.onsets, rate, c.hop_size, c.min_bpm, c.max_bpm, c.bpm_resolution,
                                           period::legacy_guardrails_from_config(c));
        if (legacy) out.legacy = *legacy;
        else legacy_error = legacy.error();
    }

    if (!c.force_legacy_bpm && has_frames) {
        const auto options = period::tempogram::tempogram_options_from_config(c);
        const auto* used = period::tempogram::options_in_effect(options) ? &options : nullptr;
        const auto hop = static_cast<std::uint32_t>(c.hop_size);
        const std::uint64_t top_n = tempogram_top_n(c);
        // A reference, so a winning challenger replaces the estimate in place and later steps see
        // the winner.
        Expected<period::TempogramEstimate>& base = spectrum.tempogram;
        if (base && c.enable_multi_resolution) {
            // Copied because base may be replaced below, while the trap tests must keep describing
            // the first estimate.
            const float b = base->bpm, conf = base->confidence;
            const std::uint32_t agreement = base->method_agreement;
            const float tol = std::fmax(c.bpm_resolution, 2.0f);
            // Returns the highest candidate score within tol of x, or 0 if none is near.
            auto best_near = [&](float x) {
                float s = 0.0f;
                for (const auto& cand : base->candidates) {
                    if (std::fabs(cand.bpm - x) <= tol && cand.score > s) s = cand.score;
                }
                return s;
            };
            // Checks whether double or half the tempo scores almost as well. At b = 120 with a
            // score of 0.50, a candidate near 240 scoring 0.46 reaches 0.9 * 0.50 = 0.45 and makes
            // the reading ambiguous.
            const float s_base = best_near(b), s_2x = best_near(2.0f * b), s_half = best_near(0.5f * b);
            const bool trap_low = 55.0f <= b && b <= 80.0f;
            const bool trap_high = 170.0f <= b && b <= 200.0f;
            const bool family = (s_2x > 0.0f && s_2x >= 0.9f * s_base) || (s_half > 0.0f && s_half >= 0.9f * s_base);
            const bool weak = conf < 0.06f || agreement == 0;
            // True for b from 85 to 100, whose double lies in the high trap zone. It counts only
            // when the estimate is also weak.
            const bool fold = 170.0f <= 2.0f * b && 2.0f * b <= 200.0f;
            const bool ambiguous = trap_low || trap_high || family || (weak && fold);
            // Setting these even to false tells "checked" apart from "not checked", which leaves
            // the optionals empty.
            out.ambiguous = ambiguous;
            out.low_trap_ambiguous = ambiguous && trap_low;
            out.multi_resolution_used = false;
            if (c.enable_percussive_fallback) out.percussive_used = false;
            if (ambiguous) {
                // At the default hop the base estimate and the novelty gathered beside it are the
                // multi-resolution's own 512-sample analysis.
                const period::multi_resolution::Hop512 known{spectrum.family_novelty, *base, out.beat_strength,
                                                             spectrum.tempo_stream.get()};
                auto multi = period::multi_resolution::multi_resolution_tempogram(
                    trimmed, rate, period::multi_resolution::multi_resolution_settings_from_config(c), &options,
                    c.hop_size == 512 ? &known : nullptr);
                if (multi) {
                    const float m = multi->bpm, mc = multi->confidence;
                    // Larger over smaller, whichever way round. A b near 0 gives 1, which
                    // family_related rejects, and avoids the division.
                    const float rel = b > 1e-6f ? std::fmax(m / b, b / m) : 1.0f;
                    // A tempo above 180 never replaces one at or below it. Otherwise clearly
                    // higher confidence wins, as does more method agreement at 90% of the
                    // confidence. In a trap zone a related tempo needs only 88%: with equal
                    // agreement, b = 64 at 0.50 yields to m = 128 at 0.45, since 0.45 passes 0.44
                    // and the ratio is 2.
                    bool take = false;
                    if (m > 180.0f && b <= 180.0f) take = false;
                    else if (mc >= conf + 0.05f || (multi->method_agreement > agreement && mc >= 0.9f * conf)) take = true;
                    else if (mc >= 0.88f * conf && (trap_low || trap_high) && family_related(rel)) take = (70.0f <= m && m <= 180.0f) || b > 180.0f;
                    if (take) {
                        base = std::move(multi);
                        out.multi_resolution_used = true;
                    }
                }
            }
            // The trap test still refers to the first estimate, even if the multi-resolution
            // result has replaced it.
            if (ambiguous && trap_low && c.enable_percussive_fallback) {
                auto separated = onset::hpss::hpss_separate(spectrum.frames, c.hpss_margin);
                if (separated) {
                    auto perc = period::tempogram::tempogram_bpm_with_candidates(separated->percussive, rate, hop, c.min_bpm,
                                                                                 c.max_bpm, c.bpm_resolution, used, top_n);
                    if (perc) {
                        // Compares with the current base, which may already be the
                        // multi-resolution winner.
                        const float p = perc->bpm, pc = perc->confidence, k = base->bpm, kc = base->confidence;
                        const float rel = k > 1e-6f ? std::fmax(p / k, k / p) : 1.0f;
                        const bool related = family_related(rel) && (k > 180.0f || p <= 180.0f);
                        // The percussive tempo must lie in 70 to 180 and be related to the base,
                        // but may be somewhat less confident. For k = 64 at 0.50, p = 96 at 0.43
                        // is taken, since the ratio is 1.5 and 0.43 passes 0.85 * 0.50 = 0.425.
                        if (70.0f <= p && p <= 180.0f && related &&
                            (pc >= kc + 0.04f || pc >= 0.85f * kc ||
                             (perc->method_agreement > base->method_agreement && pc >= 0.92f * kc))) {
                            base = std::move(perc);
                            out.percussive_used = true;
                        }
                    }
                }
            }
        }
        if (base) out.tempogram = std::move(*base);
    }

    if (legacy_error && (c.force_legacy_bpm || !out.tempogram)) return fail(*legacy_error);

    // Without a legacy estimate, bpm and confidence keep their initial 0.
    auto legacy_or_zero = [&] {
        if (out.legacy) {
            out.bpm = out.legacy->bpm;
            out.confidence = out.legacy->confidence;
        }
    };
    if (c.force_legacy_bpm || !out.tempogram) {
        legacy_or_zero();
    } else if (c.enable_bpm_fusion) {
        const float tb = out.tempogram->bpm;
        if (tb <= 0.0f) {
            legacy_or_zero();
        } else {
            // Fusion keeps the tempogram's tempo; the legacy estimate only moves the confidence.
            out.bpm = tb;
            const float r = std::clamp(out.tempogram->confidence, 0.0f, 1.0f);
            out.confidence = r;
            if (out.legacy && out.legacy->bpm > 0.0f) {
                const float lb = out.legacy->bpm;
                bool agrees = false;
                // The legacy tempo may also agree at a half, double, two-thirds or one-and-a-half
                // relation, within 2 BPM. For tb = 120, lb = 61 matches the half. With r = 0.6 and
                // a legacy confidence of 0.5 the result is 0.66, and without agreement it would be
                // 0.54.
                for (float f : {1.0f, 0.5f, 2.0f, 2.0f / 3.0f, 1.5f}) agrees = agrees || std::fabs(lb - f * tb) <= 2.0f;
                out.confidence = agrees ? std::min(1.0f, r + 0.12f * std::clamp(out.legacy->confidence, 0.0f, 1.0f))
                                        : std::clamp(r * 0.9f, 0.0f, 1.0f);
            }
        }
    } else {
        out.bpm = out.tempogram->bpm;
        out.confidence = out.tempogram->confidence;
    }
    // An exact comparison works because 0 is the untouched initial value, not a computed one. The
    // caller gets a successful outcome with this mark and turns it into a warning.
    out.bpm_failed = out.bpm == 0.0f;
    return out;
}

}  // namespace velmora_dsp::analysis
