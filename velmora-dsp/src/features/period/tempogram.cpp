/*
 * Estimates a tempo in BPM from magnitude spectrogram frames. Frames go through a TempogramStream
 * into one accumulator, and the first request for a result turns its contents into novelty curves
 * for the full band and, if enabled, sub-bands and a mel band. Non-empty curves pass through an
 * FFT and an autocorrelation tempogram, whose strongest entries seed candidate tempi; these are
 * scored by weighted band support, ranked and possibly folded down an octave. All frames must be
 * added before the first estimate or full_novelty call, because the curves are built once and then
 * reused. The free functions at the end wrap this sequence.
 */
#include "velmora-dsp/features/period/tempogram.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "novelty_stream.hpp"
#include "velmora-dsp/features/chroma/extractor.hpp"
#include "velmora-dsp/features/period/nearest.hpp"
#include "velmora-dsp/features/period/tempogram_autocorr.hpp"
#include "velmora-dsp/features/period/tempogram_fft.hpp"
#include "velmora-dsp/saturate.hpp"
#include "velmora-dsp/stable_sort.hpp"

namespace velmora_dsp::features::period::tempogram {
namespace {

// One novelty curve's two tempograms, both sorted strongest first. The name is compared with
// "full" during scoring, so that spelling matters, and the peaks are cached because match divides
// by them for each candidate.
struct Band {
    std::vector<TempogramEntry> fft;
    std::vector<TempogramEntry> autocorr;
    const char* name;
    float weight;
    float fft_peak;
    float autocorr_peak;
};

// Both tempogram functions sort by descending strength, so the front entry is the maximum. The
// floor of 1e-12 and the 1 for an empty list keep the division in match defined when a band has no
// energy.
float peak_of(const std::vector<TempogramEntry>& entries) {
    return entries.empty() ? 1.0f : std::fmax(entries.front().strength, 1e-12f);
}

struct Context {
    std::uint32_t sample_rate;
    std::uint32_t hop_size;
    float min_bpm;
    float max_bpm;
    float resolution;
};

// Runs both methods on one curve. An error from either one is passed on, and the caller then fails
// the whole estimate instead of dropping the band.
Expected<Band> band_from_curve(const Context& ctx, const NoveltyCurve& curve, const char* name, float weight) {
    auto fft = tempogram_fft::fft_tempogram(curve, ctx.sample_rate, ctx.hop_size, ctx.min_bpm, ctx.max_bpm);
    if (!fft) return fail(fft.error());
    auto ac = tempogram_autocorr::autocorrelation_tempogram(curve, ctx.sample_rate, ctx.hop_size, ctx.min_bpm,
                                                            ctx.max_bpm, ctx.resolution);
    if (!ac) return fail(ac.error());
    Band band{std::move(*fft), std::move(*ac), name, weight, 0.0f, 0.0f};
    // The peaks are read from the band's own vectors because fft and ac have been moved from by
    // now.
    band.fft_peak = peak_of(band.fft);
    band.autocorr_peak = peak_of(band.autocorr);
    return band;
}

// Closest entry within the tolerance (the first on ties), normalised by the band's peak.
float match(const std::vector<TempogramEntry>& entries, float bpm, float tolerance, float peak) {
    const TempogramEntry* best = nearest_within(entries, bpm, tolerance);
    // A band with nothing near this tempo gives zero support, which lowers the weighted average
    // instead of leaving the band out of it.
    if (best == nullptr) return 0.0f;
    return std::clamp(best->strength / peak, 0.0f, 1.0f);
}

// round(f / w) limited to the last bin, or nothing when f or w is not a usable frequency.
std::optional<std::uint64_t> frequency_bin(float f, float w, std::uint64_t bins) {
    // The test is written as a negated conjunction so that NaN, for which the comparisons are
    // false, is rejected together with zero, negative and infinite values.
    if (!(f > 0.0f && std::isfinite(f) && w > 0.0f && std::isfinite(w))) return std::nullopt;
    return std::min(saturating_u64(std::round(f / w)), bins - 1);
}

// The two supports are the weighted averages before blending. The agreement bonus and the range
// penalties change score only, so octave_fold can still compare the plain supports.
struct Scored {
    float bpm;
    float score;
    float fft_support;
    float autocorr_support;
};

}  // namespace

// Copies field by field, so an option added to both structs has to be added here too, or the
// configured value never reaches the estimate.
TempogramOptions tempogram_options_from_config(const AnalysisConfig& c) {
    TempogramOptions o;
    o.debug_track_id = c.debug_track_id;
    o.debug_gt_bpm = c.debug_gt_bpm;
    o.mel_novelty_band_count = c.mel_novelty_band_count;
    o.mel_novelty_max_filter_radius = c.mel_novelty_max_filter_radius;
    o.novelty_local_mean_window = c.novelty_local_mean_window;
    o.novelty_smoothing_window = c.novelty_smoothing_window;
    o.novelty_max_filter_radius = c.novelty_max_filter_radius;
    o.tempogram_band_low_hz = c.tempogram_band_low_hz;
    o.tempogram_band_mid_hz = c.tempogram_band_mid_hz;
    o.tempogram_band_high_hz = c.tempogram_band_high_hz;
    o.tempogram_full_band_weight = c.tempogram_full_band_weight;
    o.tempogram_low_band_weight = c.tempogram_low_band_weight;
    o.tempogram_mid_band_weight = c.tempogram_mid_band_weight;
    o.tempogram_high_band_weight = c.tempogram_high_band_weight;
    o.tempogram_band_agreement_threshold = c.tempogram_band_agreement_threshold;
    o.tempogram_band_agreement_bonus = c.tempogram_band_agreement_bonus;
    o.tempogram_mel_low_hz = c.tempogram_mel_low_hz;
    o.tempogram_mel_high_hz = c.tempogram_mel_high_hz;
    o.tempogram_mel_band_weight = c.tempogram_mel_band_weight;
    o.novelty_weight_spectral_flux = c.novelty_weight_spectral_flux;
    o.novelty_weight_energy_flux = c.novelty_weight_energy_flux;
    o.novelty_weight_hfc = c.novelty_weight_hfc;
    o.enable_tempogram_band_split = c.enable_tempogram_band_split;
    o.tempogram_score_full_band_only = c.tempogram_score_full_band_only;
    o.enable_tempogram_mel_band = c.enable_tempogram_mel_band;
    return o;
}

// Splits the bins into the half-open ranges [lo0, s1), [s1, s2) and [s2, e). With 1025 bins at
// 44100 Hz a bin is about 21.53 Hz wide, so edges at 200, 2000 and 8000 Hz give s1 = 9, s2 = 93
// and e = 372.
BandEdges tempogram_band_edges(std::uint64_t bins, std::uint32_t sample_rate, const TempogramOptions& o) {
    // N bins come from a transform of 2N - 2 points. The lower limit of 2 avoids a division by
    // zero for a single bin.
    const float width = static_cast<float>(sample_rate) / static_cast<float>(std::max<std::uint64_t>(2 * bins - 2, 2));
    // Bin 0 is the constant component and is left out of the low band unless it is the only bin.
    const std::uint64_t lo0 = bins > 1 ? 1 : 0;
    // An unusable low edge falls back to lo0, which makes the low band empty; plan_curves then
    // skips it.
    const std::uint64_t s1 = std::max(frequency_bin(o.tempogram_band_low_hz, width, bins).value_or(lo0), lo0);
    // Forcing s2 above s1 keeps the edges ordered even if the configured frequencies are not.
    // Since s1 is at most bins - 1, s2 cannot pass bins.
    const std::uint64_t s2 = std::max(frequency_bin(o.tempogram_band_mid_hz, width, bins).value_or(0), s1 + 1);
    std::uint64_t e = bins;
    // Without a positive upper edge the high band runs to the last bin. With one, the band is
    // given at least one bin where the spectrum still has room for it.
    if (o.tempogram_band_high_hz > 0.0f) {
        e = std::min(bins, std::max(frequency_bin(o.tempogram_band_high_hz, width, bins).value_or(0), s2 + 1));
    }
    return {lo0, s1, s2, e};
}

// Looks at three settings only. Different novelty weights or windows alone leave the result false,
// although novelty_mix reads them.
bool options_in_effect(const TempogramOptions& o) {
    return o.enable_tempogram_band_split || o.enable_tempogram_mel_band || o.tempogram_band_agreement_bonus > 0.0f;
}

NoveltyMix novelty_mix(const TempogramOptions* o) {
    // Defaults without options: weights 0.5, 0.3 and 0.2 for spectral flux, energy flux and HFC,
    // then local mean window 16, smoothing window 5 and filter radius 4. The initialisers are
    // positional, so their order must match the one below.
    if (o == nullptr) return {0.5f, 0.3f, 0.2f, 16, 5, 4};
    return {o->novelty_weight_spectral_flux, o->novelty_weight_energy_flux, o->novelty_weight_hfc,
            o->novelty_local_mean_window,    o->novelty_smoothing_window,   o->novelty_max_filter_radius};
}

namespace {

// The novelty curves of one spectrogram as the estimate uses them: the combined full band, the
// combined sub-bands that take part (possibly empty), and the mel band when asked for.
struct Curves {
    // The name points to a string literal, so copying a Sub, as rescaled_estimate does, leaves no
    // pointer to a temporary.
    struct Sub {
        const char* name;
        float weight;
        NoveltyCurve curve;
    };
    NoveltyCurve full;
    std::vector<Sub> sub_bands;
    bool mel_wanted = false;
    bool mel_without_bins = false;  // frames of one bin: the mel band fails
    NoveltyCurve mel;
};

// What one spectrogram's curves are made of: the sub-bands that take part, whether the mel band
// is asked for, and the accumulator that gathers their values frame by frame.
struct CurvePlan {
    Curves curves;
    NoveltyMix mix;
    novelty::NoveltyAccumulator acc;
    // The per-band rises before they are combined, kept when asked for (see rescaled_estimate).
    bool keep_rises = false;
    novelty::NoveltyTriple full_rises;
    std::vector<novelty::NoveltyTriple> band_rises;
};

// Settles which bands take part before any frame arrives, because the accumulator needs its ranges
// and filterbank at construction. The curves stay empty until finish_curves fills them.
CurvePlan plan_curves(std::uint64_t bins, std::uint64_t frame_count, std::uint32_t sample_rate,
                      const TempogramOptions* options) {
    const NoveltyMix mix = novelty_mix(options);
    Curves curves;
    std::vector<novelty::NoveltyAccumulator::Range> ranges;
    if (options && options->enable_tempogram_band_split) {
        const auto [lo0, s1, s2, e] = tempogram_band_edges(bins, sample_rate, *options);
        struct Band {
            const char* name;
            std::uint64_t lo, hi;
            float weight;
        };
        const Band bands[] = {{"low", lo0, s1, options->tempogram_low_band_weight},
                              {"mid", s1, s2, options->tempogram_mid_band_weight},
                              {"high", s2, e, options->tempogram_high_band_weight}};
        for (const Band& b : bands) {
            // A sub-band needs at least two bins and a positive, finite weight. The low band [1,
            // 2), for example, holds one bin and is skipped.
            if (b.hi <= b.lo + 1 || !(b.weight > 0.0f && std::isfinite(b.weight))) continue;
            // Both lists grow together, so index i means the same band in each. finish_curves
            // relies on this when it asks the accumulator for range(i).
            ranges.push_back({b.lo, b.hi});
            curves.sub_bands.push_back({b.name, b.weight, {}});
        }
    }
    std::optional<novelty::parts::MelFilterbank> mel;
    std::uint64_t mel_radius = 0;
    // With fewer than two frames the mel band is left out quietly rather than reported as an
    // error.
    if (options && options->enable_tempogram_mel_band && frame_count >= 2) {
        curves.mel_wanted = true;
        if (bins == 1) {
            // Only noted here, since planning has no way to return an error; estimate_from_curves
            // reports it after the full band has been handled.
            curves.mel_without_bins = true;
        } else {
            mel = novelty::parts::build_mel_filterbank(bins, sample_rate, options->mel_novelty_band_count,
                                                       options->tempogram_mel_low_hz, options->tempogram_mel_high_hz);
            mel_radius = options->mel_novelty_max_filter_radius;
        }
    }
    return {std::move(curves), mix, novelty::NoveltyAccumulator(bins, mix.radius, ranges, std::move(mel), mel_radius), false, {}, {}};
}

// The combined curves once every frame has been added.
void finish_curves(CurvePlan& plan) {
    const NoveltyMix& mix = plan.mix;
    auto combine = [&](const novelty::NoveltyTriple& t) {
        return novelty::combine_novelty(t.spectral_flux, t.energy_flux, t.hfc, mix.spectral_weight, mix.energy_weight,
                                        mix.hfc_weight, mix.local_mean, mix.smooth);
    };
    Curves& curves = plan.curves;
    // Takes the triple by value so that the uncombined rises can be stored before they are merged.
    // The keep pointer is followed only when keep_rises is set, which is why the loop below may
    // pass null.
    auto kept = [&](novelty::NoveltyTriple t, novelty::NoveltyTriple* keep) {
        if (plan.keep_rises) *keep = t;
        return combine(t);
    };
    curves.full = kept(plan.acc.full(), &plan.full_rises);
    // Sized before the loop because the loop hands out pointers to the elements, which a later
    // resize could invalidate.
    plan.band_rises.resize(plan.keep_rises ? curves.sub_bands.size() : 0);
    for (std::size_t i = 0; i < curves.sub_bands.size(); ++i) {
        curves.sub_bands[i].curve = kept(plan.acc.range(i), plan.keep_rises ? &plan.band_rises[i] : nullptr);
    }
    // The mel curve comes from the accumulator as a single curve, so the three-part combination
    // does not apply to it.
    if (curves.mel_wanted && !curves.mel_without_bins) curves.mel = plan.acc.mel();
}

// Turns finished curves into ranked candidates. It only reads the curves, so one stream can be
// asked again with another BPM range or resolution.
Expected<TempogramEstimate> estimate_from_curves(const Curves& curves, std::uint32_t sample_rate,
                                                 std::uint32_t hop_size, float min_bpm, float max_bpm,
                                                 float resolution, const TempogramOptions* options) {
    const Context ctx{sample_rate, hop_size, min_bpm, max_bpm, resolution};
    std::vector<Band> bands;
    float top_fft_bpm = 0.0f;
    float top_autocorr_bpm = 0.0f;
    {
        if (curves.full.empty()) return fail(AnalysisError::processing("Novelty curve is empty after extraction"));
        auto full = band_from_curve(ctx, curves.full, "full", options ? options->tempogram_full_band_weight : 1.0f);
        if (!full) return fail(full.error());
        // The strongest full-band tempo of each method is remembered for the agreement count at
        // the end; 0 means that the method found nothing in range.
        if (!full->fft.empty()) top_fft_bpm = full->fft.front().bpm;
        if (!full->autocorr.empty()) top_autocorr_bpm = full->autocorr.front().bpm;
        bands.push_back(std::move(*full));
    }
    for (const Curves::Sub& sub : curves.sub_bands) {
        // An empty sub-band curve is skipped, whereas an empty full-band curve above is an error.
        if (sub.curve.empty()) continue;
        auto band = band_from_curve(ctx, sub.curve, sub.name, sub.weight);
        if (!band) return fail(band.error());
        bands.push_back(std::move(*band));
    }
    if (curves.mel_wanted) {
        if (curves.mel_without_bins) return fail(AnalysisError::invalid_input("Not enough FFT bins"));
        if (!curves.mel.empty()) {
            auto band = band_from_curve(ctx, curves.mel, "mel", options->tempogram_mel_band_weight);
            if (!band) return fail(band.error());
            bands.push_back(std::move(*band));
        }
    }

    // Restricts only the weighted score to the full band. The other bands still supply seeds and
    // still count towards the agreement bonus.
    const bool full_only = options == nullptr || options->tempogram_score_full_band_only;
    auto scoring = [&](const Band& b) { return !full_only || std::string_view(b.name) == "full"; };
    float weight_sum = 0.0f;
    for (const Band& b : bands) {
        if (scoring(b)) weight_sum += std::fmax(b.weight, 0.0f);
    }
    // The floor keeps the divisions below defined when no scoring band has a positive weight; all
    // supports are then 0.
    const float total_weight = std::fmax(weight_sum, 1e-6f);
    const float agree_threshold = options ? std::clamp(options->tempogram_band_agreement_threshold, 0.0f, 1.0f) : 0.25f;
    const float agree_bonus = options ? std::fmax(options->tempogram_band_agreement_bonus, 0.0f) : 0.0f;

    if (std::all_of(bands.begin(), bands.end(), [](const Band& b) { return b.fft.empty() && b.autocorr.empty(); })) {
        return fail(AnalysisError::processing("Both FFT and autocorrelation tempograms are empty"));
    }

    std::vector<float> seeds;
    for (const Band& b : bands) {
        // The entries are sorted by strength, so these are the eight strongest tempi of each
        // method in each band.
        for (std::size_t i = 0; i < std::min<std::size_t>(8, b.fft.size()); ++i) seeds.push_back(b.fft[i].bpm);
        for (std::size_t i = 0; i < std::min<std::size_t>(8, b.autocorr.size()); ++i) seeds.push_back(b.autocorr[i].bpm);
    }
    if (top_fft_bpm > 0.0f) seeds.push_back(top_fft_bpm);
    if (top_autocorr_bpm > 0.0f) seeds.push_back(top_autocorr_bpm);

    std::vector<float> variants;
    for (float s : seeds) {
        // Covers the usual metrical confusions: half, double, third, triple, two thirds and one
        // and a half times. A seed of 120 with a range of 60 to 200 yields 120, 60, 80 and 180,
        // while 240, 40 and 360 fall outside.
        for (float factor : {1.0f, 0.5f, 2.0f, 0.33333334f, 3.0f, 0.6666667f, 1.5f}) {
            const float v = s * factor;
            if (std::isfinite(v) && min_bpm <= v && v <= max_bpm) variants.push_back(v);
        }
    }
    stable_sort_by(variants, [](float a, float b) { return a < b; });
    std::vector<float> bpms;
    for (float v : variants) {
        // Compares with the last value kept, not the last one seen, so a dense run is thinned
        // rather than collapsed. From 120.0, 120.5 and 120.9 the first and third stay. This needs
        // the ascending sort above.
        if (bpms.empty() || std::fabs(v - bpms.back()) >= 0.75f) bpms.push_back(v);
    }
    if (bpms.empty()) return fail(AnalysisError::processing("No BPM candidates could be scored"));

    // Autocorrelation entries lie on a grid with a step of resolution, so the tolerance must be at
    // least one step or candidates between grid points could go unmatched.
    const float ac_tolerance = std::fmax(resolution, 0.5f);
    const bool bonus_applies = options && agree_bonus > 0.0f &&
                               (options->enable_tempogram_band_split || options->enable_tempogram_mel_band);
    std::vector<Scored> scored;
    scored.reserve(bpms.size());
    for (float c : bpms) {
        float fft_sum = 0.0f, ac_sum = 0.0f;
        for (const Band& b : bands) {
            if (!scoring(b) || !(b.weight > 0.0f)) continue;
            fft_sum += b.weight * match(b.fft, c, 0.75f, b.fft_peak);
            ac_sum += b.weight * match(b.autocorr, c, ac_tolerance, b.autocorr_peak);
        }
        const float f = std::clamp(fft_sum / total_weight, 0.0f, 1.0f);
        const float a = std::clamp(ac_sum / total_weight, 0.0f, 1.0f);
        // Autocorrelation counts slightly more than the FFT: supports of f = 0.8 and a = 0.6 give
        // 0.36 + 0.33 = 0.69.
        float score = 0.45f * f + 0.55f * a;
        if (bonus_applies) {
            std::uint32_t agreeing = 0;
            for (const Band& b : bands) {
                // The full band contains the sub-bands' content, so it does not count as separate
                // agreement.
                if (std::string_view(b.name) == "full") continue;
                const float support = std::fmax(match(b.fft, c, 0.75f, b.fft_peak),
                                                match(b.autocorr, c, ac_tolerance, b.autocorr_peak));
                if (support >= agree_threshold) ++agreeing;
            }
            // One supporting band earns nothing. Three with a bonus of 0.1 multiply the score by
            // 1.2, so scores may exceed 1.
            if (agreeing >= 2) score = score * (1.0f + static_cast<float>(agreeing - 1) * agree_bonus);
        }
        // Very fast and very slow tempi are marked down, since they are often octave errors of a
        // moderate tempo.
        if (c > 180.0f) score *= 0.8f;
        else if (c < 60.0f) score *= 0.9f;
        scored.push_back({c, score, f, a});
    }
    // The sort is stable and bpms is ascending, so among equal scores the lower tempo ranks first.
    stable_sort_by(scored, [](const Scored& x, const Scored& y) { return x.score > y.score; });

    TempogramEstimate out;
    out.candidates.reserve(scored.size());
    for (const Scored& sc : scored) out.candidates.push_back({sc.bpm, sc.score, sc.fft_support, sc.autocorr_support, false});
    // The list is not empty here because bpms was checked above. The reference stays valid since
    // nothing is added to candidates afterwards.
    const TempogramCandidate& pick = out.candidates[octave_fold(out.candidates, min_bpm, max_bpm)];
    const float s1 = pick.score;
    const float s2 = scored.size() > 1 ? scored[1].score : 0.0f;
    out.bpm = pick.bpm;
    // Relative lead over the second-ranked candidate: 0.8 against 0.6 gives 0.25. If octave_fold
    // picked a lower rank, the lead is not positive and the confidence is 0.
    out.confidence = s1 <= 1e-12f ? 0.0f : std::fmin(1.0f, std::fmax(0.0f, std::fmax(s1 - s2, 0.0f) / s1));
    if (top_fft_bpm > 0.0f && std::fabs(top_fft_bpm - out.bpm) < 2.0f) ++out.method_agreement;
    if (top_autocorr_bpm > 0.0f && std::fabs(top_autocorr_bpm - out.bpm) < 2.0f) ++out.method_agreement;
    // Candidates are at least 0.75 BPM apart, so this marks the picked one alone.
    for (TempogramCandidate& c : out.candidates) c.selected = std::fabs(c.bpm - out.bpm) < 0.75f;
    return out;
}

}  // namespace

// Returns the index of the candidate to report: 0, or that of the half-tempo entry when the leader
// is above 180 BPM. An empty list also gives 0, which is then not a valid index.
std::size_t octave_fold(std::span<const TempogramCandidate> ranked, float min_bpm, float max_bpm) {
    if (ranked.empty()) return 0;
    const float half = ranked[0].bpm / 2.0f;
    if (!(ranked[0].bpm > 180.0f && min_bpm <= half && half <= max_bpm)) return 0;
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        // The list is in rank order, so the first hit is the best-scored candidate near half the
        // tempo.
        if (std::fabs(ranked[i].bpm - half) < 0.75f) {
            // The small offsets avoid dividing by zero and make two absent supports compare as
            // equal.
            const float ra = (ranked[0].autocorr_norm + 1e-6f) / (ranked[i].autocorr_norm + 1e-6f);
            const float rf = (ranked[0].fft_norm + 1e-6f) / (ranked[i].fft_norm + 1e-6f);
            // The fast tempo stays only if both methods support it more than twice as strongly.
            // Ratios of 3 for autocorrelation and 1.6 for the FFT still fold to the half.
            return ra > 2.0f && rf > 2.0f ? 0 : i;
        }
    }
    return 0;
}

// A curve of rises per hop h as it would be at hop 2h (the rises of two steps added) or h / 2
// (linearly interpolated), scaled to a largest value of 1 again.
NoveltyCurve rescale_rises(const NoveltyCurve& curve, bool coarser) {
    NoveltyCurve out;
    if (coarser) {
        out.reserve(curve.size() / 2);
        // An unpaired last value is dropped: {1, 3, 2, 0, 4} becomes {4, 2} and, after scaling,
        // {1, 0.5}.
        for (std::size_t i = 0; i + 1 < curve.size(); i += 2) out.push_back(curve[i] + curve[i + 1]);
    } else {
        out.reserve(2 * curve.size());
        for (std::size_t i = 0; i < curve.size(); ++i) {
            out.push_back(curve[i]);
            // A midpoint goes between neighbours only, so n values become 2n - 1.
            if (i + 1 < curve.size()) out.push_back(0.5f * (curve[i] + curve[i + 1]));
        }
    }
    float peak = 0.0f;
    for (float v : out) peak = std::fmax(peak, v);
    // A curve without a positive value is left unscaled, which avoids dividing by zero.
    if (peak > 0.0f) {
        for (float& v : out) v /= peak;
    }
    return out;
}

novelty::NoveltyTriple rescale_rises(const novelty::NoveltyTriple& t, bool coarser) {
    return {rescale_rises(t.spectral_flux, coarser), rescale_rises(t.energy_flux, coarser), rescale_rises(t.hfc, coarser)};
}

// Kept on the heap behind state_, so the pointer returned by options() stays valid when the stream
// itself is moved.
struct TempogramStream::State {
    std::uint32_t sample_rate;
    // A copy: the stream outlives the caller's options (it is moved out of the pass that made it).
    std::optional<TempogramOptions> own_options;
    bool has_frames;
    std::optional<CurvePlan> plan;  // none when there is nothing to estimate from
    bool finished = false;
    NoveltyCurve no_curve;

    const TempogramOptions* options() const { return own_options ? &*own_options : nullptr; }
};

TempogramStream::TempogramStream(std::uint64_t bins, std::uint64_t frame_count, std::uint32_t sample_rate,
                                 const TempogramOptions* options, bool keep_rises)
    : state_(std::make_unique<State>(State{sample_rate, options ? std::optional<TempogramOptions>(*options) : std::nullopt,
                                           bins > 0 && frame_count > 0, std::nullopt, false, {}})) {
    // Construction cannot return an error, so unusable input leaves the plan empty and the
    // estimate calls report it.
    if (state_->has_frames && sample_rate > 0) {
        state_->plan.emplace(plan_curves(bins, frame_count, sample_rate, options));
        state_->plan->keep_rises = keep_rises;
    }
}

TempogramStream::~TempogramStream() = default;
// Defaulted here, where State is complete, as unique_ptr needs for its deleter. A moved-from
// stream has no state and may only be destroyed or assigned to.
TempogramStream::TempogramStream(TempogramStream&&) noexcept = default;
TempogramStream& TempogramStream::operator=(TempogramStream&&) noexcept = default;

void TempogramStream::add(std::span<const float> frame) {
    if (state_->plan) state_->plan->acc.add(frame);
}

Expected<TempogramEstimate> TempogramStream::estimate(std::uint32_t hop_size, float min_bpm, float max_bpm,
                                                      float resolution) {
    // These two checks mirror the condition for creating the plan in the constructor, so the plan
    // can be dereferenced below.
    if (!state_->has_frames) return fail(AnalysisError::invalid_input("Empty magnitude frames"));
    if (state_->sample_rate == 0) return fail(AnalysisError::invalid_input("Sample rate must be > 0"));
    (void)full_novelty();
    return estimate_from_curves(state_->plan->curves, state_->sample_rate, hop_size, min_bpm, max_bpm, resolution,
                                state_->options());
}

// Estimates as if the frames had been taken at twice or half the hop, without another spectrogram
// pass. The stream must have been constructed with keep_rises set.
Expected<TempogramEstimate> TempogramStream::rescaled_estimate(std::uint32_t hop_size, std::uint32_t rescaled_hop,
                                                               float min_bpm, float max_bpm, float resolution) {
    if (!state_->has_frames) return fail(AnalysisError::invalid_input("Empty magnitude frames"));
    if (state_->sample_rate == 0) return fail(AnalysisError::invalid_input("Sample rate must be > 0"));
    (void)full_novelty();
    CurvePlan& plan = *state_->plan;
    // For a hop of 512 only 1024 and 256 pass. An odd hop has no valid half.
    if (!plan.keep_rises || !(rescaled_hop == 2 * hop_size || 2 * rescaled_hop == hop_size)) {
        return fail(AnalysisError::invalid_input("Rescaled hop must be twice or half the hop"));
    }
    const bool coarser = rescaled_hop > hop_size;
    const NoveltyMix& mix = plan.mix;
    // The rises are rescaled before they are combined, so that the local mean and smoothing
    // windows apply to values at the new hop.
    auto combine = [&](const novelty::NoveltyTriple& t) {
        const auto r = rescale_rises(t, coarser);
        return novelty::combine_novelty(r.spectral_flux, r.energy_flux, r.hfc, mix.spectral_weight, mix.energy_weight,
                                        mix.hfc_weight, mix.local_mean, mix.smooth);
    };
    Curves curves;
    curves.full = combine(plan.full_rises);
    // Copied for the names and weights; each curve is replaced next, and the stream's own curves
    // stay untouched for later calls.
    curves.sub_bands = plan.curves.sub_bands;
    for (std::size_t i = 0; i < curves.sub_bands.size(); ++i) curves.sub_bands[i].curve = combine(plan.band_rises[i]);
    curves.mel_wanted = plan.curves.mel_wanted;
    curves.mel_without_bins = plan.curves.mel_without_bins;
    // No separate rises are kept for the mel band, so its finished curve is rescaled directly.
    if (curves.mel_wanted && !curves.mel_without_bins) curves.mel = rescale_rises(plan.curves.mel, coarser);
    return estimate_from_curves(curves, state_->sample_rate, rescaled_hop, min_bpm, max_bpm, resolution, state_->options());
}

// Builds the curves on the first call, so frames added later no longer affect them. The returned
// reference points into the stream's state and is empty when there is no plan.
const NoveltyCurve& TempogramStream::full_novelty() {
    if (state_->plan && !state_->finished) finish_curves(*state_->plan);
    state_->finished = true;
    return state_->plan ? state_->plan->curves.full : state_->no_curve;
}

Expected<TempogramEstimate> estimate_bpm_tempogram(novelty::Frames frames, std::uint32_t sample_rate,
                                                   std::uint32_t hop_size, float min_bpm, float max_bpm,
                                                   float resolution, const TempogramOptions* options) {
    // Checked before the validation because the bin count is taken from the first frame.
    if (frames.empty() || frames[0].empty()) return fail(AnalysisError::invalid_input("Empty magnitude frames"));
    auto bins = novelty::validate_spectrogram_frames(frames);
    if (!bins) return fail(bins.error());
    if (sample_rate == 0) return fail(AnalysisError::invalid_input("Sample rate must be > 0"));
    TempogramStream stream(frames[0].size(), frames.size(), sample_rate, options);
    for (const auto& f : frames) stream.add(f);
    return stream.estimate(hop_size, min_bpm, max_bpm, resolution);
}

Expected<TempogramEstimate> estimate_bpm_tempogram_from_samples(std::span<const float> samples,
                                                                std::uint64_t frame_size, std::uint32_t sample_rate,
                                                                std::uint32_t hop_size, float min_bpm, float max_bpm,
                                                                float resolution, const TempogramOptions* options) {
    // The count is needed before any frame is computed, because planning decides on the mel band
    // from it.
    const std::uint64_t count = chroma::extractor::spectrogram_frame_count(samples.size(), frame_size, hop_size);
    if (count == 0) return fail(AnalysisError::invalid_input("Empty magnitude frames"));
    if (sample_rate == 0) return fail(AnalysisError::invalid_input("Sample rate must be > 0"));
    // A real transform of frame_size points has frame_size / 2 + 1 magnitude bins, for example
    // 1025 for 2048.
    TempogramStream stream(frame_size / 2 + 1, count, sample_rate, options);
    chroma::extractor::for_each_magnitude_frame(samples, frame_size, hop_size,
                                                [&](std::span<const float> f) { stream.add(f); });
    return stream.estimate(hop_size, min_bpm, max_bpm, resolution);
}

Expected<TempogramEstimate> tempogram_bpm_with_candidates(novelty::Frames frames, std::uint32_t sample_rate,
                                                          std::uint32_t hop_size, float min_bpm, float max_bpm,
                                                          float resolution, const TempogramOptions* options,
                                                          std::uint64_t top_n) {
    auto estimate = estimate_bpm_tempogram(frames, sample_rate, hop_size, min_bpm, max_bpm, resolution, options);
    // Cut only after the estimate, so tempo and confidence come from the full ranking. A candidate
    // chosen by octave folding may rank below top_n and be cut from the list.
    if (estimate && estimate->candidates.size() > top_n) estimate->candidates.resize(top_n);
    return estimate;
}

Expected<BpmEstimate> tempogram_bpm(novelty::Frames frames, std::uint32_t sample_rate, std::uint32_t hop_size,
                                    float min_bpm, float max_bpm, float resolution, const TempogramOptions* options) {
    auto estimate = estimate_bpm_tempogram(frames, sample_rate, hop_size, min_bpm, max_bpm, resolution, options);
    if (!estimate) return fail(estimate.error());
    return estimate->estimate();
}

}  // namespace velmora_dsp::features::period::tempogram
