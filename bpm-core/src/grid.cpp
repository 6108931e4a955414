/*
 * Builds, folds and cleans lists of beat times so that they agree with a tempo. Folding moves
 * tempo and beats together by octaves into a range; cleaning then filters and thins the beats,
 * scores their spacing against the tempo, and either keeps them or lays a new even grid in the
 * phase of the first usable beat. Even grids come from one shared generator, and beats that are
 * folded, thinned or generated are numbered from 0 again.
 */
#include "bpm-core/grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bpm_core::velmora::grid::algorithm {

namespace {

bool increasing(std::span<const BeatGridEntry> beats) {
    for (std::size_t i = 1; i < beats.size(); ++i) {
        // Negated so that a NaN time also counts as not increasing.
        if (!(beats[i].time > beats[i - 1].time)) return false;
    }
    return true;
}

// Entries at phase + i x period up to the duration; empty without a usable tempo.
std::vector<BeatGridEntry> regular_grid(std::uint64_t frame_count, std::uint32_t sample_rate, float bpm,
                                        float confidence, double phase) {
    std::vector<BeatGridEntry> out;
    if (sample_rate == 0 || !(bpm > 0.0f) || !std::isfinite(bpm)) return out;
    const double period = 60.0 / static_cast<double>(bpm);
    if (!(period > 0.0) || !std::isfinite(period)) return out;
    const double duration = static_cast<double>(frame_count) / static_cast<double>(sample_rate);
    const float c = std::clamp(confidence, 0.0f, 1.0f);
    double previous = -1.0;
    for (std::uint64_t i = 0;; ++i) {
        // Multiplied out from the index rather than added up, so rounding does not build up along
        // a long track.
        const double t = static_cast<double>(i) * period + phase;
        // The end is inclusive: 120 BPM over 2 s gives 0, 0.5, 1, 1.5 and 2. The second test ends
        // the loop if the period is too small to move `t` forward.
        if (!(t <= duration) || (i > 0 && !(t > previous))) break;
        out.push_back({i, static_cast<float>(t), c});
        previous = t;
    }
    return out;
}

}  // namespace

std::vector<BeatGridEntry> uniform_beat_grid(std::uint64_t frame_count, std::uint32_t sample_rate, float bpm,
                                             float confidence) {
    return regular_grid(frame_count, sample_rate, bpm, confidence, 0.0);
}

FoldedTempo fold_into_range(float bpm, std::vector<BeatGridEntry> beats, std::span<const float> downbeats,
                            BpmRange range) {
    FoldedTempo out{bpm, std::move(beats)};
    // Without this guard the loops below could run forever: halving infinity or doubling zero
    // never brings it into range. The clamp at the end also needs min <= max.
    if (!(bpm > 0.0f) || !std::isfinite(bpm) || !(range.min > 0.0f) || !(range.max >= range.min)) return out;
    // Halves only while the result stays at or above the minimum, so it cannot overshoot: 400 BPM
    // in 70 to 180 goes to 200, then 100. The parity is worked out anew on each pass because the
    // beats have been thinned.
    while (out.bpm > range.max && 0.5f * out.bpm >= range.min) {
        out.bpm *= 0.5f;
        // The parity that holds the downbeats, found by the nearest beat to the first of them.
        std::size_t keep = 0;
        if (!downbeats.empty() && !out.beats.empty()) {
            float best = std::numeric_limits<float>::infinity();
            for (std::size_t i = 0; i < out.beats.size(); ++i) {
                const float d = std::fabs(out.beats[i].time - downbeats.front());
                if (d < best) best = d, keep = i % 2;
            }
        }
        std::vector<BeatGridEntry> half;
        for (std::size_t i = keep; i < out.beats.size(); i += 2) half.push_back(out.beats[i]);
        out.beats = std::move(half);
    }
    while (out.bpm < range.min && 2.0f * out.bpm <= range.max) {
        out.bpm *= 2.0f;
        std::vector<BeatGridEntry> twice;
        for (std::size_t i = 0; i < out.beats.size(); ++i) {
            twice.push_back(out.beats[i]);
            // The last beat has no successor to halve the gap with, so n beats become 2n - 1.
            if (i + 1 < out.beats.size()) {
                BeatGridEntry mid = out.beats[i];
                mid.time = 0.5f * (out.beats[i].time + out.beats[i + 1].time);
                twice.push_back(mid);
            }
        }
        out.beats = std::move(twice);
    }
    // Narrower than an octave: the nearest bound.
    out.bpm = std::clamp(out.bpm, range.min, range.max);
    for (std::size_t i = 0; i < out.beats.size(); ++i) out.beats[i].index = i;
    return out;
}

float grid_regularity(std::span<const BeatGridEntry> beats, float expected_interval) {
    // Too little to measure: two or more beats score a neutral 0.5, also when there is no usable
    // interval, and fewer score 0.
    if (beats.size() < 3 || expected_interval <= 0.0f) return beats.size() >= 2 ? 0.5f : 0.0f;
    float sum = 0.0f;
    std::size_t count = 0;
    for (std::size_t i = 1; i < beats.size(); ++i) {
        const float gap = beats[i].time - beats[i - 1].time;
        if (!(gap > 0.0f) || !std::isfinite(gap)) continue;
        // The cap of 1 keeps one long gap from outweighing the rest. With 0.5 s expected, gaps of
        // 0.5 and 0.6 s deviate by 0 and 0.2, which scores 0.9.
        sum += std::min(std::fabs(gap - expected_interval) / expected_interval, 1.0f);
        ++count;
    }
    if (count == 0) return 0.0f;
    return std::clamp(1.0f - sum / static_cast<float>(count), 0.0f, 1.0f);
}

SanitizedGrid sanitize_beat_grid(const std::vector<BeatGridEntry>& grid, std::uint64_t frame_count,
                                 std::uint32_t sample_rate, float bpm, float confidence, bool corrected) {
    SanitizedGrid out;
    const float duration = sample_rate == 0 ? 0.0f : static_cast<float>(frame_count) / static_cast<float>(sample_rate);
    const float interval = bpm > 0.0f ? 60.0f / bpm : 0.0f;
    // Equal neighbours (a beat counted twice where two re-tracked stretches overlap) are
    // duplicates for the thinning below; only a beat earlier than the one before it calls for a
    // new grid, which would throw away a good one for a doubled beat.
    bool reordered = false;
    // A NaN time compares false here, so it does not force a new grid by itself; the filter below
    // drops it.
    for (std::size_t i = 1; i < grid.size(); ++i) reordered = reordered || grid[i].time < grid[i - 1].time;

    std::vector<BeatGridEntry> valid;
    for (const auto& e : grid) {
        if (std::isfinite(e.time) && e.time >= 0.0f) valid.push_back(e);
    }
    std::stable_sort(valid.begin(), valid.end(), [](const BeatGridEntry& a, const BeatGridEntry& b) { return a.time < b.time; });
    // At 120 BPM beats closer than 0.175 s are thinned; the 0.02 s floor serves very fast or
    // missing tempos.
    const float min_gap = std::max(0.35f * interval, 0.02f);
    std::vector<BeatGridEntry> kept;
    for (const auto& e : valid) {
        // Measured from the last beat kept, not the last one seen, so the earliest of a cluster
        // stays. The stable sort makes that the first in input order when times are equal.
        if (kept.empty() || e.time - kept.back().time >= min_gap) kept.push_back(e);
    }
    for (std::size_t i = 0; i < kept.size(); ++i) kept[i].index = i;
    const bool modified = kept.size() != grid.size();
    const float regularity = grid_regularity(kept, interval);

    bool regenerate = false;
    // A corrected tempo replaces even a regular grid, since the old beats may belong to another
    // octave.
    if (corrected || reordered || kept.size() < 2) {
        regenerate = true;
        out.grid_correction = corrected ? "corrected" : kept.size() < 2 ? "fallback" : "remap";
    } else if (regularity >= 0.15f) {
        out.beats = std::move(kept);
        out.grid_label = "sanitized_velmora_grid";
        if (modified) out.grid_correction = "duplicate";
        out.grid_modified = modified;
    } else {
        regenerate = true;
        out.grid_correction = modified ? "duplicate" : "fallback";
    }
    if (regenerate) {
        const float anchor = kept.empty() ? 0.0f : std::min(duration, kept.front().time);
        double phase = 0.0;
        if (sample_rate != 0 && bpm > 0.0f && std::isfinite(bpm)) {
            const double period = 60.0 / static_cast<double>(bpm);
            const double total = static_cast<double>(frame_count) / static_cast<double>(sample_rate);
            const double w = std::isfinite(anchor) ? std::clamp(static_cast<double>(anchor), 0.0, total) : 0.0;
            // Moves the anchor back by whole periods into the first one: 1.3 s with a 0.5 s period
            // gives 0.3 s, so the new grid still passes through the anchor. The max absorbs a
            // rounding error below zero.
            if (period > 0.0 && std::isfinite(period)) phase = std::max(w - std::floor(w / period) * period, 0.0);
        }
        out.beats = regular_grid(frame_count, sample_rate, bpm, confidence, phase);
        out.grid_label = corrected ? "corrected_uniform_grid" : "fallback_uniform_grid";
        out.grid_modified = true;
    }
    // Measured on the final beats, so a regenerated grid does not carry the score of the one it
    // replaced.
    out.first_beat = out.beats.empty() ? 0.0f : out.beats.front().time;
    out.regularity = grid_regularity(out.beats, interval);
    out.beat_interval = interval;
    out.strictly_increasing = increasing(out.beats);
    return out;
}

}  // namespace bpm_core::velmora::grid::algorithm
