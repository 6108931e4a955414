/*
 * Builds a beat grid from a tempo and onset times. Onsets are first sorted together with their
 * strengths, then a fixed-period tracker and the onset follower each propose beats, the follower's
 * winning when it finds at least two. Stretches whose tempo varies are tracked again at a locally
 * updated tempo and merged with the steady ones. The time signature is then detected from the
 * resulting beats, and the downbeats depend on that signature. A failing stage ends the run with
 * its error, except re-tracking a single stretch, which is skipped.
 */
#include "velmora-dsp/features/beat_tracking/beat_grid.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "velmora-dsp/features/beat_tracking/follow.hpp"
#include "velmora-dsp/features/beat_tracking/refinement.hpp"
#include "velmora-dsp/saturate.hpp"
#include "velmora-dsp/text.hpp"

namespace velmora_dsp::features::beat_tracking {

namespace hmm {

namespace {

constexpr std::size_t states = 5;
using Row = std::array<float, states>;

// Each row is divided by its sum because the end states have one neighbour only: 0.7 and 0.15 add
// up to 0.85 there and become about 0.824 and 0.176.
std::array<Row, states> transition_matrix() {
    std::array<Row, states> a{};
    for (std::size_t i = 0; i < states; ++i) {
        a[i][i] = 0.7f;
        if (i > 0) a[i][i - 1] = 0.15f;
        if (i + 1 < states) a[i][i + 1] = 0.15f;
        float sum = 0.0f;
        for (float v : a[i]) sum += v;
        if (sum > 1e-10f) {
            for (float& v : a[i]) v /= sum;
        }
    }
    return a;
}

// Distance to the nearest onset; the onsets are ascending, so only the neighbours of g matter.
float nearest_distance(std::span<const float> onsets, float g) {
    const auto it = std::lower_bound(onsets.begin(), onsets.end(), g);
    float best = std::numeric_limits<float>::infinity();
    if (it != onsets.end()) best = std::fabs(*it - g);
    if (it != onsets.begin()) best = std::min(best, std::fabs(*(it - 1) - g));
    return best;
}

}  // namespace

// Onsets must be ascending: the first and last span the grid, and the nearest-onset lookup is a
// binary search.
Expected<std::vector<float>> track_beats_hmm(std::span<const float> onsets, float bpm) {
    // Written as a negated test so that a NaN tempo is rejected too.
    if (!(bpm > 1e-10f && bpm <= 300.0f)) {
        return fail(AnalysisError::invalid_input("Invalid BPM estimate: " + text::fixed(bpm, 2) +
                                                 " (must be > 0 and <= 300)"));
    }
    if (onsets.empty()) return fail(AnalysisError::invalid_input("Cannot track beats: no onsets provided"));

    const auto a = transition_matrix();
    const float period = 60.0f / bpm;
    const float first = onsets.front();
    const float last = onsets.back();
    // Rounding up puts the last frame at or past the last onset: onsets from 0 to 1.1 s at 120 BPM
    // give ceil(2.2) = 3 steps, so four frames at 0, 0.5, 1.0 and 1.5 s.
    const std::uint64_t steps = saturating_u64(std::ceil((last - first) / period));
    // A saturated count must stop here, since adding one below would wrap to zero frames and leave
    // score[0] out of bounds.
    if (steps == std::numeric_limits<std::uint64_t>::max()) {
        return fail(AnalysisError::processing("Cannot compute emissions: invalid time range"));
    }
    const std::uint64_t n = steps + 1;
    // Multiplying by the frame number, rather than adding the period repeatedly, keeps rounding
    // errors from piling up.
    auto grid_time = [&](std::uint64_t t) { return static_cast<float>(t) * period + first; };

    // Minus twice the variance of a Gaussian with a 25 ms deviation, so an onset exactly on the
    // frame gives 1.
    const float divisor = -(2.0f * 0.025f * 0.025f);
    std::vector<float> emission(n);
    for (std::uint64_t t = 0; t < n; ++t) {
        const float d = nearest_distance(onsets, grid_time(t));
        emission[t] = std::exp(d * d / divisor);
    }

    // Every state of a frame shares its emission; the decoding is kept for its path.
    std::vector<Row> score(n);
    std::vector<std::array<std::uint8_t, states>> back(n);
    // The 0.2 is an equal start for five states and has to change with their number.
    for (std::size_t s = 0; s < states; ++s) score[0][s] = 0.2f * emission[0];
    for (std::uint64_t t = 1; t < n; ++t) {
        for (std::size_t j = 0; j < states; ++j) {
            float best = 0.0f;
            std::uint8_t from = 0;
            for (std::size_t i = 0; i < states; ++i) {
                const float c = score[t - 1][i] * a[i][j];
                // The strict comparison lets the lowest state win ties.
                if (c > best) {
                    best = c;
                    from = static_cast<std::uint8_t>(i);
                }
            }
            score[t][j] = best * emission[t];
            back[t][j] = from;
        }
    }
    std::vector<std::uint8_t> path(n);
    float best = 0.0f;
    for (std::size_t s = 0; s < states; ++s) {
        if (score[n - 1][s] > best) {
            best = score[n - 1][s];
            path[n - 1] = static_cast<std::uint8_t>(s);
        }
    }
    for (std::uint64_t t = n - 1; t > 0; --t) path[t - 1] = back[t][path[t]];

    std::vector<float> beats;
    for (std::uint64_t t = 0; t < n; ++t) {
        // The threshold lies near 54 ms: a frame 50 ms from its onset scores exp(-2) = 0.135 and
        // stays, one 60 ms away scores about 0.056 and is dropped.
        if (emission[t] > 0.1f) beats.push_back(grid_time(t));
    }
    return beats;
}

}  // namespace hmm

Expected<TrackedGrid> generate_beat_grid(float bpm, std::span<const float> onsets, std::span<const float> strengths) {
    if (!(bpm > 0.0f && bpm <= 300.0f)) return fail(AnalysisError::invalid_input("Invalid BPM estimate: " + text::fixed(bpm, 2)));
    if (onsets.empty()) return fail(AnalysisError::invalid_input("Cannot generate beat grid: no onsets provided"));

    std::vector<float> sorted(onsets.begin(), onsets.end());
    std::vector<float> weights;
    // Strengths of another length cannot be matched to onsets, so weights stays empty and the
    // follower counts every onset equally.
    if (strengths.size() == onsets.size()) {
        std::vector<std::size_t> order(onsets.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Sorting indices instead of times keeps each strength with its onset.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return onsets[a] < onsets[b]; });
        weights.reserve(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            sorted[i] = onsets[order[i]];
            weights.push_back(strengths[order[i]]);
        }
    } else {
        std::stable_sort(sorted.begin(), sorted.end());
    }

    auto first_pass = hmm::track_beats_hmm(sorted, bpm);
    if (!first_pass) return fail(first_pass.error());
    // The tracker's grid keeps one period from the first onset and drops every frame without an
    // onset nearby, so it falls off the music within a few bars; the followed beats replace it.
    auto followed = follow::follow_beats(sorted, bpm, 0.0f, weights);
    if (followed.beats.size() >= 2) *first_pass = std::move(followed.beats);
    auto segments = tempo_variation::detect_tempo_variation(*first_pass, bpm);
    if (!segments) return fail(segments.error());

    std::vector<float> beats = *first_pass;
    if (std::any_of(segments->begin(), segments->end(), [](const auto& s) { return s.is_variable; })) {
        // One tracker serves all variable segments in order, so its state carries over from one to
        // the next.
        bayesian::BayesianTempoTracker tracker{bpm};
        std::vector<float> refined;
        for (const auto& segment : *segments) {
            // Both ends are inclusive, so a beat on a shared boundary can be collected twice; the
            // merge below removes the double.
            auto inside = [&](float t) { return segment.start <= t && t <= segment.end; };
            if (!segment.is_variable) {
                std::copy_if(first_pass->begin(), first_pass->end(), std::back_inserter(refined), inside);
                continue;
            }
            std::vector<float> local, local_weights;
            for (std::size_t i = 0; i < sorted.size(); ++i) {
                if (!inside(sorted[i])) continue;
                local.push_back(sorted[i]);
                if (!weights.empty()) local_weights.push_back(weights[i]);
            }
            if (local.empty()) continue;
            auto updated = bayesian::bayesian_tempo_update(tracker, local);
            if (!updated) return fail(updated.error());
            // A stretch that cannot be re-tracked just adds nothing.
            auto retracked = hmm::track_beats_hmm(local, tracker.current_bpm);
            if (!retracked) continue;
            // Passing the segment start lets the follower walk back to it from its anchor, and
            // keeps its beats from falling before it.
            auto local_followed = follow::follow_beats(local, tracker.current_bpm, segment.start, local_weights);
            if (local_followed.beats.size() >= 2) *retracked = std::move(local_followed.beats);
            refined.insert(refined.end(), retracked->begin(), retracked->end());
        }
        if (!refined.empty()) {
            std::stable_sort(refined.begin(), refined.end());
            // The stretches overlap by half a window, so each beat there came from two of
            // them: one beat of a pair closer than a quarter period is enough.
            const float closest = 0.25f * 60.0f / bpm;
            // The gap is measured from the last beat kept: at 120 BPM it is 0.125 s, so 10.00,
            // 10.02 and 10.50 become 10.00 and 10.50.
            std::vector<float> once;
            for (float t : refined)
                if (once.empty() || t - once.back() >= closest) once.push_back(t);
            beats = std::move(once);
        }
    }

    auto signature = time_signature::detect_time_signature(beats, bpm);
    if (!signature) return fail(signature.error());
    std::vector<float> ascending = beats;
    std::stable_sort(ascending.begin(), ascending.end());
    auto downbeats = detect_downbeats(ascending, bpm, *signature);
    if (!downbeats) return fail(downbeats.error());
    auto stability = compute_grid_stability(beats, bpm);
    if (!stability) return fail(stability.error());

    TrackedGrid out;
    // Bars take a copy first, because the next line moves the downbeats away.
    out.grid.bars = *downbeats;
    out.grid.downbeats = std::move(*downbeats);
    out.grid.beats = std::move(ascending);
    out.stability = *stability;
    // The reported tempo is the follower's for the whole onset list, even when segments were
    // tracked again.
    out.bpm = followed.bpm;
    return out;
}

}  // namespace velmora_dsp::features::beat_tracking
