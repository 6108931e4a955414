/*
 * Estimates one tempo by comparing tempogram candidates taken at hops of 256, 512 and 1024
 * samples. The 512 list proposes tempos; all three lists then weigh each proposal against its
 * double and half, and the best fused entry becomes the first choice. Octave folds and, when
 * options are given, a comparison with related tempos such as 3/2 may replace that choice. These
 * steps run in a fixed order because later ones read the tempo and support left by earlier ones.
 * HopStream gathers a tempogram and, on request, a novelty curve from one pass over the frames.
 */
#include "velmora-dsp/features/period/multi_resolution.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velmora-dsp/features/beat_tracking/strength.hpp"
#include "velmora-dsp/features/chroma/extractor.hpp"
#include "velmora-dsp/features/period/nearest.hpp"
#include "velmora-dsp/stable_sort.hpp"

namespace velmora_dsp::features::period::multi_resolution {
namespace {

using tempogram::TempogramOptions;

// Score of the entry closest to x within tol (the first on ties), or 0.
float support_in(const std::vector<TempogramCandidate>& list, float x, float tol) {
    const TempogramCandidate* best = nearest_within(list, x, tol);
    return best ? best->score : 0.0f;
}

// A tempo with its fused score; the score is a weighted sum over the three hops, not a
// probability.
struct Hypothesis {
    float bpm;
    float score;
};

bool within(float v, float lo, float hi) { return lo <= v && v <= hi; }

// Below this off-beat ratio (see offbeat_ratio) the half tempo's beats stand alone.
constexpr float fold_offbeat_limit = 0.65f;

// A tempo related to the current choice by a simple ratio. Support is summed over the hops, while
// alignment measures how well its beats fit the novelty curve.
struct FamilyCandidate {
    const char* label;
    float bpm;
    float support;
    float alignment;
};

}  // namespace

MultiResolutionSettings multi_resolution_settings_from_config(const AnalysisConfig& c) {
    // The values are matched to fields by position, so their order here has to follow the
    // declaration of the settings type.
    return {c.frame_size,           c.min_bpm,           c.max_bpm,
            c.bpm_resolution,       c.multi_res_top_k,   c.multi_res_weight_512,
            c.multi_res_weight_256, c.multi_res_weight_1024, c.multi_res_anchor_share,
            c.multi_res_switch_margin, c.multi_res_mid_tempo_prior};
}

Expected<TempogramEstimate> tempogram_at_hop(novelty::Frames frames, std::uint32_t hop, std::uint64_t top_n,
                                             std::uint32_t sample_rate, float min_bpm, float max_bpm,
                                             float resolution, const TempogramOptions* options) {
    // Options that change nothing are passed on as null, the same as having no options.
    const TempogramOptions* used = options && tempogram::options_in_effect(*options) ? options : nullptr;
    return tempogram::tempogram_bpm_with_candidates(frames, sample_rate, hop, min_bpm, max_bpm, resolution, used,
                                                    top_n);
}

// Frames are expected one at a time through add before an estimate or novelty curve is requested.
// A novelty curve needs options, so with_novelty has no effect when they are null.
HopStream::HopStream(std::uint64_t bins, std::uint64_t frame_count, std::uint32_t sample_rate,
                     const TempogramOptions* options, bool with_novelty, bool keep_rises)
    : tempogram_(bins, frame_count, sample_rate,
                 options && tempogram::options_in_effect(*options) ? options : nullptr, keep_rises),
      with_novelty_(with_novelty && options != nullptr) {
    // Options that ask for nothing carry no sub-band or mel band: their tempogram stream gathers
    // just the full band with their weights.
    if (with_novelty_ && !tempogram::options_in_effect(*options)) novelty_stream_.emplace(bins, frame_count, sample_rate, options);
}

void HopStream::add(std::span<const float> frame) {
    tempogram_.add(frame);
    if (novelty_stream_) novelty_stream_->add(frame);
}

Expected<TempogramEstimate> HopStream::estimate(std::uint32_t hop, std::uint64_t top_n, float min_bpm, float max_bpm,
                                                float resolution) {
    auto estimate = tempogram_.estimate(hop, min_bpm, max_bpm, resolution);
    // The cut drops candidates from the end, so the order delivered by the tempogram decides which
    // ones stay.
    if (estimate && estimate->candidates.size() > top_n) estimate->candidates.resize(top_n);
    return estimate;
}

// Derives an estimate for another hop from frames gathered at hop, which spares a second pass over
// the audio.
Expected<TempogramEstimate> HopStream::rescaled_estimate(std::uint32_t hop, std::uint32_t rescaled_hop,
                                                         std::uint64_t top_n, float min_bpm, float max_bpm,
                                                         float resolution) {
    auto estimate = tempogram_.rescaled_estimate(hop, rescaled_hop, min_bpm, max_bpm, resolution);
    if (estimate && estimate->candidates.size() > top_n) estimate->candidates.resize(top_n);
    return estimate;
}

NoveltyCurve HopStream::novelty() {
    if (!with_novelty_) return {};
    // The separate stream exists just for options that were not in effect; otherwise the tempogram
    // stream already carries the right curve.
    return novelty_stream_ ? novelty_stream_->full_novelty() : tempogram_.full_novelty();
}

NoveltyCurve conditioned_novelty(novelty::Frames frames, std::uint32_t sample_rate, const TempogramOptions& options) {
    const tempogram::NoveltyMix mix = tempogram::novelty_mix(&options);
    auto sf = novelty::spectral_flux_novelty(frames, mix.radius);
    auto ef = novelty::energy_flux_novelty(frames);
    auto hf = novelty::hfc_novelty(frames, sample_rate);
    const NoveltyCurve none;
    // A novelty part that could not be computed is passed as an empty curve, so its failure does
    // not become an error here.
    return novelty::combine_novelty(sf ? *sf : none, ef ? *ef : none, hf ? *hf : none, mix.spectral_weight,
                                    mix.energy_weight, mix.hfc_weight, mix.local_mean, mix.smooth);
}

std::pair<std::uint32_t, float> resolution_support(float x, float tol, const std::vector<TempogramCandidate>& l256,
                                                   const std::vector<TempogramCandidate>& l512,
                                                   const std::vector<TempogramCandidate>& l1024) {
    const float s256 = support_in(l256, x, tol);
    const float s512 = support_in(l512, x, tol);
    const float s1024 = support_in(l1024, x, tol);
    const std::uint32_t count = (s256 > 0.0f ? 1u : 0u) + (s512 > 0.0f ? 1u : 0u) + (s1024 > 0.0f ? 1u : 0u);
    return {count, s256 + s512 + s1024};
}

// Like resolution_support, but sums the autocorrelation share of the nearest entries, which tells
// real repetition apart from FFT support.
float autocorrelation_support(float x, float tol, const std::vector<TempogramCandidate>& l256,
                              const std::vector<TempogramCandidate>& l512, const std::vector<TempogramCandidate>& l1024) {
    float sum = 0.0f;
    for (const auto* list : {&l256, &l512, &l1024}) {
        if (const TempogramCandidate* best = nearest_within(*list, x, tol)) sum += best->autocorr_norm;
    }
    return sum;
}

// Rates how well a beat grid at bpm fits the novelty curve x, which must be sampled at hop 512.
// Every phase of the grid is tried and the best one counts. Unusable input, fewer than 16 values
// or a period outside 3 to 512 frames scores 0.
float beat_alignment_score(std::span<const float> x, std::uint32_t sample_rate, float bpm) {
    const std::size_t n = x.size();
    if (n < 16 || !(bpm > 0.0f && std::isfinite(bpm)) || sample_rate == 0) return 0.0f;
    // Frames per beat: at 44100 Hz and 120 BPM this is 43.07, so the grid steps by 43 frames.
    const float p = (static_cast<float>(sample_rate) * 60.0f) / (bpm * 512.0f);
    if (!std::isfinite(p) || p < 3.0f) return 0.0f;
    const float rounded = std::round(p);
    if (!(rounded >= 3.0f && rounded <= 512.0f)) return 0.0f;
    const std::size_t period = static_cast<std::size_t>(rounded);

    float sum = 0.0f;
    for (float v : x) sum += v;
    // The floor keeps the divisions below finite on a silent curve.
    const float mean = std::fmax(std::fmax(sum, 1e-6f) / static_cast<float>(n), 1e-6f);
    // Looking two frames to either side tolerates small timing errors and the rounding of the
    // period; the window is cut at the ends of the curve.
    auto local_max = [&](std::size_t q) {
        const std::size_t from = q >= 2 ? q - 2 : 0;
        const std::size_t to = std::min(q + 2, n - 1);
        float m = 0.0f;
        for (std::size_t i = from; i <= to; ++i) {
            if (x[i] > m) m = x[i];
        }
        return m;
    };
    // Mean of the local maxima at beat + offset over the beats where that position exists.
    struct Acc {
        float sum = 0.0f;
        std::size_t count = 0;
        void add(float v) {
            sum += v;
            ++count;
        }
        // Offsets that never fell inside the curve yield 0 and so cause no penalty.
        float mean() const { return count ? sum / static_cast<float>(count) : 0.0f; }
    };

    float best = -std::numeric_limits<float>::infinity();
    for (std::size_t phase = 0; phase < period; ++phase) {
        Acc on, half, third;
        for (std::size_t beat = phase; beat < n; beat += period) {
            on.add(local_max(beat));
            // Half and third positions are used once they lie at least three frames from a beat,
            // so the two-frame window around them cannot include the beat frame itself.
            if (period >= 6 && beat + period / 2 < n) half.add(local_max(beat + period / 2));
            if (period >= 9) {
                if (beat + period / 3 < n) third.add(local_max(beat + period / 3));
                if (beat + (2 * period) / 3 < n) third.add(local_max(beat + (2 * period) / 3));
            }
        }
        float u;
        if (period < 6) {
            u = on.mean() / mean;
        } else {
            const float h = half.mean() * 0.6f;
            const float t = period >= 9 ? third.mean() * 0.4f : 0.0f;
            // Energy between the beats counts against the grid. With a mean of 1, on-beat 4 and
            // both others at 1, the result is 4 - 0.6 - 0.4 = 3.
            u = (on.mean() - h - t) / mean;
        }
        u = std::clamp(u, -10.0f, 10.0f);
        if (u > best) best = u;
    }
    return best;
}

// The optional known argument carries a finished 512 estimate, which is then not computed again.
// Its stream, if present, also supplies the other two hops, and its onset strength feeds the check
// before halving a tempo. Without it, the spectrograms are computed from the samples.
Expected<TempogramEstimate> multi_resolution_tempogram(std::span<const float> samples, std::uint32_t sample_rate,
                                                       const MultiResolutionSettings& s,
                                                       const TempogramOptions* options, const Hop512* known) {
    if (samples.size() < s.frame_size) return fail(AnalysisError::invalid_input("Audio too short for STFT"));
    const std::uint64_t top_512 = std::max<std::uint64_t>(s.top_k, 1);
    // The other hops keep longer lists so that halves and doubles can be found there: a top_k of 5
    // gives 25, 10 gives 40, and 200 is the limit.
    const std::uint64_t top_other = std::min<std::uint64_t>(std::max<std::uint64_t>(4 * top_512, 25), 200);

    // Every hop's spectrogram is walked frame by frame, never kept.
    std::vector<TempogramCandidate> lists[3];
    NoveltyCurve family_novelty;
    const std::uint32_t hops[3] = {256, 512, 1024};
    const TempogramOptions* used = options && tempogram::options_in_effect(*options) ? options : nullptr;
    for (int i = 0; i < 3; ++i) {
        // Each branch below replaces this failed starting value.
        Expected<TempogramEstimate> est = fail(AnalysisError::processing(""));
        if (hops[i] == 512 && known != nullptr) {
            est = known->estimate;
            if (est->candidates.size() > top_512) est->candidates.resize(top_512);
            if (options) family_novelty = known->novelty;
        } else if (hops[i] == 512) {
            const std::uint64_t count = chroma::extractor::spectrogram_frame_count(samples.size(), s.frame_size, 512);
            HopStream stream(s.frame_size / 2 + 1, count, sample_rate, options, options != nullptr);
            chroma::extractor::for_each_magnitude_frame(samples, s.frame_size, 512,
                                                        [&](std::span<const float> f) { stream.add(f); });
            est = stream.estimate(512, top_512, s.min_bpm, s.max_bpm, s.resolution);
            // The novelty curve is needed just for the family comparison, which requires options.
            if (est && options) family_novelty = stream.novelty();
        } else if (known != nullptr && known->stream != nullptr) {
            // The 512 stream is rescaled to this hop, so the audio is not transformed again.
            est = known->stream->rescaled_estimate(512, hops[i], top_other, s.min_bpm, s.max_bpm, s.resolution);
        } else {
            est = tempogram::estimate_bpm_tempogram_from_samples(samples, s.frame_size, sample_rate, hops[i], s.min_bpm,
                                                                 s.max_bpm, s.resolution, used);
            if (est && est->candidates.size() > top_other) est->candidates.resize(top_other);
        }
        if (!est) return fail(est.error());
        lists[i] = std::move(est->candidates);
    }
    const std::vector<TempogramCandidate>& l256 = lists[0];
    const std::vector<TempogramCandidate>& l512 = lists[1];
    const std::vector<TempogramCandidate>& l1024 = lists[2];
    // Hops place the same tempo at slightly different BPM values, so matches get at least 2 BPM of
    // room even at a fine resolution.
    const float tol = std::fmax(s.resolution, 2.0f);
    const float a = s.anchor_share;

    std::vector<Hypothesis> fused;
    // Each 512 candidate t competes with 2t and t/2, and contributes at most one entry to the
    // fused list.
    for (std::size_t idx = 0; idx < std::min<std::size_t>(l512.size(), top_512); ++idx) {
        const float t = l512[idx].bpm;
        if (!(t > 0.0f && std::isfinite(t))) continue;
        const float s512 = support_in(l512, t, tol), s256 = support_in(l256, t, tol), s1024 = support_in(l1024, t, tol);
        const float d512 = support_in(l512, 2.0f * t, tol), d256 = support_in(l256, 2.0f * t, tol),
                    d1024 = support_in(l1024, 2.0f * t, tol);
        const float h512 = support_in(l512, t / 2.0f, tol), h256 = support_in(l256, t / 2.0f, tol),
                    h1024 = support_in(l1024, t / 2.0f, tol);

        const float score_t = s.weight_512 * s512 + s.weight_256 * s256 + s.weight_1024 * s1024;
        // The anchor share lends part of t's own 512 score to its octaves. With a = 0.25, d512 =
        // 0.4 and s512 = 0.8 the term is 0.3 + 0.2 = 0.5 before weighting.
        float score_2t = s.weight_512 * (d512 * (1.0f - a) + s512 * a) + s.weight_256 * d256 + s.weight_1024 * d1024;
        // The double is marked down when hop 1024 prefers t to it by more than 2 percent.
        if (d1024 * 1.02f < s1024) score_2t *= 0.9f;
        {
            // Hop 256 must favour the double clearly: a ratio of 1.05 costs a quarter, while 0.9
            // triggers both factors and leaves 0.5625. The small constants avoid division by zero;
            // if both scores are missing the ratio is 1 and one factor applies.
            const float r = (d256 + 1e-6f) / (s256 + 1e-6f);
            if (r < 1.1f) score_2t *= 0.75f;
            if (r < 1.0f) score_2t *= 0.75f;
        }
        float score_half = s.weight_512 * (h512 * (1.0f - a) + s512 * a) + s.weight_256 * h256 + s.weight_1024 * h1024;
        if (h1024 * 1.02f < s1024) score_half *= 0.9f;
        {
            // The half is judged in the same way, but by hop 1024.
            const float r = (h1024 + 1e-6f) / (s1024 + 1e-6f);
            if (r < 1.1f) score_half *= 0.75f;
            if (r < 1.0f) score_half *= 0.75f;
        }

        std::vector<Hypothesis> hyps;
        for (const Hypothesis& h : {Hypothesis{t, score_t}, Hypothesis{2.0f * t, score_2t}, Hypothesis{t / 2.0f, score_half}}) {
            // Octaves outside the configured range drop out before ranking, so they cannot shrink
            // the margin.
            if (within(h.bpm, s.min_bpm, s.max_bpm)) hyps.push_back(h);
        }
        if (hyps.empty()) continue;
        for (Hypothesis& h : hyps) {
            // Very fast and very slow tempos are marked down mildly, so they need better support
            // than tempos from 60 to 180.
            if (h.bpm > 210.0f) h.score *= 0.8f;
            else if (h.bpm > 180.0f) h.score *= 0.9f;
            else if (h.bpm < 60.0f) h.score *= 0.92f;
        }
        stable_sort_by(hyps, [](const Hypothesis& x, const Hypothesis& y) { return x.score > y.score; });
        const Hypothesis best = hyps[0];
        // With a single hypothesis left, the margin is its full score.
        const float margin = best.score - (hyps.size() > 1 ? hyps[1].score : 0.0f);
        Hypothesis entry = best;
        // An octave has to win by switch_margin; otherwise the entry goes back to the tempo that
        // hop 512 found.
        if (margin < s.switch_margin && std::fabs(best.bpm - t) > 0.001f) entry = {t, score_t};
        // The bonus applies to close calls, where the margin is below both switch_margin and 0.05.
        if (s.mid_tempo_prior && margin < s.switch_margin && margin < 0.05f && within(entry.bpm, 70.0f, 180.0f)) {
            entry.score += 0.05f;
        }
        fused.push_back(entry);
    }
    if (fused.empty()) return fail(AnalysisError::processing("Multi-resolution fusion produced no hypotheses"));

    // Several candidates can lead to the same tempo, for example 60 through its double and 120
    // directly. Going through them from the best down keeps the highest score per tempo and stops
    // at eight.
    stable_sort_by(fused, [](const Hypothesis& x, const Hypothesis& y) { return x.score > y.score; });
    std::vector<Hypothesis> kept;
    for (const Hypothesis& h : fused) {
        const bool near = std::any_of(kept.begin(), kept.end(), [&](const Hypothesis& k) {
            return std::fabs(k.bpm - h.bpm) <= 0.75f;
        });
        if (near) continue;
        kept.push_back(h);
        if (kept.size() == 8) break;
    }
    float c = kept[0].bpm;
    float support = kept[0].score;
    // The value -1 stands for no fold; no positive tempo lies within 0.75 of it, so the rival
    // search below then excludes nothing on its account.
    float folded_from = -1.0f;
    bool folded_up = false;
    // A BPM's score as hypothesis T, the scale of the fused entries.
    auto weighted = [&](float x) {
        return s.weight_512 * support_in(l512, x, tol) + s.weight_256 * support_in(l256, x, tol) +
               s.weight_1024 * support_in(l1024, x, tol);
    };

    // Halving applies to choices from 170 to 240. The result is at least 85, so the doubling rule
    // further down, which needs 80 or less, cannot undo it.
    if (c >= 170.0f && within(c / 2.0f, 70.0f, 120.0f)) {
        const float h = c / 2.0f;
        const auto [nc, sc] = resolution_support(c, tol, l256, l512, l1024);
        const auto [nh, sh] = resolution_support(h, tol, l256, l512, l1024);
        (void)nc;
        // A true fast beat strikes as hard between the half tempo's beats as on them (kick and
        // snare alternate); a slow song read at double time has only hi-hats there.
        const bool halves_strike_alike =
            known != nullptr && !known->strength.empty() &&
            beat_tracking::strength::offbeat_ratio(known->strength, sample_rate, 512, h) >= fold_offbeat_limit;
        // All three hops must know the half. With support 1.5 at 174 and 0.75 at 87 the ratio is
        // 0.5, enough to fold unless the off-beats strike alike. Without known strength data, the
        // support decides alone.
        if (sc > 0.0f && nh == 3 && sh > 0.0f && sh / sc >= 0.45f && !halves_strike_alike) {
            folded_from = c;
            c = h;
            support = weighted(h);
        }
    }
    if (c <= 80.0f && within(2.0f * c, 70.0f, 180.0f)) {
        const float d = 2.0f * c;
        const auto [nc, sc] = resolution_support(c, tol, l256, l512, l1024);
        const auto [nd, sd] = resolution_support(d, tol, l256, l512, l1024);
        (void)nc;
        // Off-beat hi-hats alone lend the double its FFT support: a beat that truly runs twice as
        // fast repeats at the shorter lag, so its autocorrelation stays near that of c.
        const bool repeats = autocorrelation_support(d, tol, l256, l512, l1024) >=
                             0.5f * autocorrelation_support(c, tol, l256, l512, l1024);
        // Doubling accepts two hops instead of three but asks for a larger share of support, 0.55,
        // and for the autocorrelation to agree.
        if (sc > 0.0f && nd >= 2 && sd > 0.0f && sd / sc >= 0.55f && repeats) {
            // The slow-song rule keeps its own scale: the support sum against the next entry.
            folded_up = true;
            c = d;
            support = sd;
        }
    }

    // Tempos in triple or dotted relation can score alike in the tempogram, so the novelty curve
    // is asked which grid really fits the beats.
    if (options && within(c, 70.0f, 180.0f) && !family_novelty.empty()) {
        // For a choice of 120 the family is 120, 180, 80, 160 and 90.
        static constexpr struct {
            const char* label;
            float factor;
        } family[] = {{"T", 1.0f}, {"3/2", 1.5f}, {"2/3", 0.6666667f}, {"4/3", 1.3333334f}, {"3/4", 0.75f}};
        std::vector<FamilyCandidate> members;
        for (const auto& f : family) {
            const float v = f.factor * c;
            if (!std::isfinite(v) || !within(v, s.min_bpm, s.max_bpm) || !within(v, 70.0f, 180.0f)) continue;
            const auto [count, sum] = resolution_support(v, tol, l256, l512, l1024);
            // A relative known to a single hop is too weak to compete; the current tempo has to
            // pass the same test to be a member.
            if (count < 2 || !(sum > 0.0f)) continue;
            members.push_back({f.label, v, sum, beat_alignment_score(family_novelty, sample_rate, v)});
        }
        if (members.size() >= 2) {
            float largest = 0.0f;
            for (const FamilyCandidate& m : members) largest = std::fmax(largest, m.support);
            const float top = std::fmax(largest, 1e-6f);
            // The strongest relative is measured against the best supported member. Below 0.45
            // there is no serious competition and the choice stands without looking at alignment.
            float rival = 0.0f;
            for (const FamilyCandidate& m : members) {
                if (std::fabs(m.bpm - c) > 0.75f) rival = std::fmax(rival, m.support / top);
            }
            if (rival >= 0.45f) {
                const FamilyCandidate* best = nullptr;
                float best_value = 0.0f;
                for (const FamilyCandidate& m : members) {
                    // Support adds at most 0.35 while alignment can reach 10, so the fit to the
                    // beats weighs most and support mainly settles near ties.
                    const float value = 0.35f * std::clamp(m.support / top, 0.0f, 1.0f) + m.alignment;
                    if (best == nullptr || value > best_value) {
                        best = &m;
                        best_value = value;
                    }
                }
                // The current tempo is scored afresh because it may not be among the members.
                const float here = beat_alignment_score(family_novelty, sample_rate, c);
                // A lead of 0.4 in alignment is required, so small differences do not move the
                // tempo.
                if (std::fabs(best->bpm - c) > 0.75f && best->alignment >= here + 0.4f) {
                    c = best->bpm;
                    // The support has to be put on the fused scale again, since the confidence
                    // compares it with fused scores.
                    support = weighted(c);
                }
            }
        }
    }

    // The margin over the strongest rival, both on the fused scale: after a family switch the
    // rival may be the entry that was chosen first.
    // The octaves of c are no rivals: the fusion and the folds already chose among them, and
    // the driver weighs the octave against the base estimate itself.
    float second = folded_up && kept.size() > 1 ? kept[1].score : 0.0f;
    for (const Hypothesis& k : kept) {
        if (folded_up) break;
        const bool octave = std::fabs(k.bpm - 2.0f * c) <= tol || std::fabs(k.bpm - 0.5f * c) <= tol;
        // The tempo that was halved is no rival either, as it names the same beat at another
        // level.
        if (std::fabs(k.bpm - c) > 0.75f && std::fabs(k.bpm - folded_from) > 0.75f && !octave) {
            second = std::fmax(second, k.score);
        }
    }
    TempogramEstimate out;
    out.bpm = c;
    // Confidence is the relative lead over the rival: support 0.8 against 0.6 gives 0.25. A
    // stronger rival gives 0, and the first test avoids dividing by a vanishing support.
    out.confidence = support <= 1e-6f ? 0.0f : std::fmin(1.0f, std::fmax(support - second, 0.0f) / support);
    // Agreement is the number of hops, 0 to 3, that have a candidate near the final tempo.
    out.method_agreement = resolution_support(c, tol, l256, l512, l1024).first;
    out.candidates = l512;
    // The list is that of hop 512, so after a fold or family switch it may hold no entry near c
    // and none is marked.
    for (TempogramCandidate& cand : out.candidates) cand.selected = std::fabs(cand.bpm - c) < 0.75f;
    return out;
}

}  // namespace velmora_dsp::features::period::multi_resolution
