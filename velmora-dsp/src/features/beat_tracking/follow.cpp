#include "velmora-dsp/features/beat_tracking/follow.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <iterator>
#include <limits>
#include <map>
#include <optional>

#include "features/beat_tracking/slide.hpp"

namespace velmora_dsp::features::beat_tracking::follow {

namespace {

// How far an onset may lie from its predicted beat to be taken as that beat.
double tolerance_of(double period) { return std::clamp(0.2 * period, 0.06, 0.12); }

// How far the walk's period may stray from the locked one, measured over the whole song. A line
// through the last four to eight beats met tilts by several per cent with one onset a few tens of
// milliseconds off, and in a busy groove a walk at a tilted period goes on meeting off-beat
// notes. Slower drift is followed all the same: each beat moves half-way to its onset, and the
// smoothing after the walk takes the onsets' own slope.
constexpr double slope_limit = 0.02;

// The period near `nominal` and the phase (a time) shared by most onsets: a circular phase
// histogram per trial period, smoothed over about a sixth of a period (onsets jitter by tens of
// milliseconds).
struct Lock {
    double period;
    double phase;
};

// Onsets weaker than this share of the upper quartile of strengths are not met by the walk.
constexpr float faint_share = 0.1f;

// Weight of onset i: its strength when strengths are given, else 1.
double weight_of(std::span<const float> weights, std::size_t i) {
    if (weights.empty()) return 1.0;
    return i < weights.size() && std::isfinite(weights[i]) && weights[i] > 0.0f ? weights[i] : 0.0;
}

struct PhaseScore {
    double score;
    double phase;
};

// The best-weighted phase of one trial period; the earlier bin wins ties.
PhaseScore best_phase(std::span<const float> onsets, std::span<const float> weights, double period) {
    constexpr int bins = 48;
    std::array<double, bins> histogram{};
    const double origin = onsets.front();
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        const double cycles = (onsets[i] - origin) / period;
        const double frac = cycles - std::floor(cycles);
        histogram[static_cast<std::size_t>(std::min(bins - 1, static_cast<int>(frac * bins)))] += weight_of(weights, i);
    }
    PhaseScore best{-1.0, origin};
    for (int b = 0; b < bins; ++b) {
        double score = 0.0;
        for (int d = -4; d <= 4; ++d) score += (5 - std::abs(d)) * histogram[static_cast<std::size_t>((b + d + bins) % bins)];
        if (score > best.score + 1e-9) best = {score, origin + (b + 0.5) / bins * period};
    }
    return best;
}

// The period near `nominal` and the phase (a time) where the onsets weigh most: a circular
// phase histogram per trial period, smoothed over about a sixth of a period (onsets jitter by
// tens of milliseconds). Steps of 0.1 % would let a long song's grid slip by a beat between
// its ends, so around the best step the search goes on at 0.005 %.
Lock global_lock(std::span<const float> onsets, std::span<const float> weights, double nominal) {
    Lock best{nominal, onsets.front()};
    double best_score = -1.0;
    double best_step = 0.0;
    for (int k = -30; k <= 30; ++k) {
        const double period = nominal * (1.0 + 0.001 * k);
        const PhaseScore s = best_phase(onsets, weights, period);
        // The nominal period wins ties.
        if (s.score > best_score + 1e-9 || (k == 0 && s.score > best_score - 1e-9)) {
            best_score = s.score;
            best = {period, s.phase};
            best_step = 0.001 * k;
        }
    }
    for (int k = -19; k <= 19; ++k) {
        if (k == 0) continue;
        const double period = nominal * (1.0 + best_step + 0.00005 * k);
        const PhaseScore s = best_phase(onsets, weights, period);
        if (s.score > best_score + 1e-9) {
            best_score = s.score;
            best = {period, s.phase};
        }
    }
    return best;
}

std::optional<float> nearest_within(std::span<const float> onsets, double t, double tolerance) {
    const auto it = std::lower_bound(onsets.begin(), onsets.end(), static_cast<float>(t));
    std::optional<float> best;
    double distance = tolerance;
    for (auto c : {it, it == onsets.begin() ? it : it - 1}) {
        if (c == onsets.end()) continue;
        const double d = std::fabs(*c - t);
        if (d <= distance) {
            distance = d;
            best = *c;
        }
    }
    return best;
}

// The onset within the tolerance that weighs most, a little less the farther it lies (a
// sixteenth-note bass note just before the beat must not win over the kick on it); the nearest
// when there are no weights.
std::optional<float> strongest_within(std::span<const float> onsets, std::span<const float> weights, double t,
                                      double tolerance) {
    if (weights.size() != onsets.size()) return nearest_within(onsets, t, tolerance);
    auto it = std::lower_bound(onsets.begin(), onsets.end(), static_cast<float>(t - tolerance));
    std::optional<float> best;
    double best_score = -1.0;
    for (; it != onsets.end() && *it <= t + tolerance; ++it) {
        const double d = std::fabs(*it - t) / tolerance;
        if (d > 1.0) continue;
        const double score = weight_of(weights, static_cast<std::size_t>(it - onsets.begin())) * (1.0 - 0.5 * d * d);
        if (score > best_score) {
            best_score = score;
            best = *it;
        }
    }
    return best;
}

// Beat k against the onset it met; the line through the recent ones predicts the next beat.
struct Hit {
    double k;
    double t;
};

struct Line {
    double slope;
    double offset;
    double at(double k) const { return offset + slope * k; }
};

std::optional<Line> fit(const std::deque<Hit>& hits) {
    if (hits.size() < 2) return std::nullopt;
    double mk = 0.0, mt = 0.0;
    for (const Hit& h : hits) {
        mk += h.k;
        mt += h.t;
    }
    mk /= static_cast<double>(hits.size());
    mt /= static_cast<double>(hits.size());
    double skk = 0.0, skt = 0.0;
    for (const Hit& h : hits) {
        skk += (h.k - mk) * (h.k - mk);
        skt += (h.k - mk) * (h.t - mt);
    }
    if (!(skk > 0.0)) return std::nullopt;
    const double slope = skt / skk;
    return Line{slope, mt - slope * mk};
}

// Walks from the anchor one beat at a time in `direction` (+1 or -1) while `keep_going` holds.
// Returns (beat number, time, met an onset) for every beat after the anchor.
struct Step {
    double k;
    double t;
    bool hit;
    double onset = 0.0;  // the onset it met
    int stretch = 0;     // counts the re-anchorings before it
};

template <class KeepGoing>
std::vector<Step> walk(std::span<const float> onsets, std::span<const float> weights, double anchor, double period,
                       int direction, KeepGoing keep_going) {
    constexpr std::size_t memory = 8;
    std::vector<Step> out;
    std::deque<Hit> hits{{0.0, anchor}};
    double last = anchor;
    double p = period;
    int misses = 0;
    int stretch = 0;
    for (double k = direction;; k += direction) {
        // The line through the recent onsets once there are enough of them to trust its slope,
        // and only while it stays near the locked period.
        const auto line = hits.size() >= 4 ? fit(hits) : std::nullopt;
        double predicted = last + direction * p;
        if (line && std::fabs(line->slope - period) <= slope_limit * period) {
            p = line->slope;
            predicted = line->at(k);
        }
        if (!keep_going(predicted)) break;
        const double tolerance = tolerance_of(p);
        auto onset = strongest_within(onsets, weights, predicted, tolerance);
        // Lost after a few beats without onsets while the music goes on: take the next onset
        // that starts a run of onsets a period apart as the new phase.
        if (!onset && misses >= 3) {
            const auto next = std::lower_bound(onsets.begin(), onsets.end(), static_cast<float>(predicted));
            if (next != onsets.end() && std::fabs(*next - predicted) < p &&
                nearest_within(onsets, *next + p, tolerance) && nearest_within(onsets, *next + 2.0 * p, tolerance)) {
                onset = *next;
                hits.clear();
                stretch += direction;
            }
        }
        double t = predicted;
        if (onset) {
            // Onset times jitter by a few frames: move only part of the way towards each one.
            t = hits.empty() ? *onset : predicted + 0.5 * (*onset - predicted);
            hits.push_back({k, *onset});
            if (hits.size() > memory) hits.pop_front();
            misses = 0;
        } else {
            ++misses;
        }
        out.push_back({k, t, onset.has_value(), onset.value_or(0.0f), stretch});
        last = t;
    }
    return out;
}

// How much the onsets weigh near a path of beats (ascending times): each onset between `from`
// and `to` with its weight, less the farther it lies from its nearest beat and nothing from a
// tenth of a period on, about the window of the lock's phase histogram.
double path_score(std::span<const float> onsets, std::span<const float> weights, const std::vector<Step>& path,
                  double period, double from, double to) {
    if (path.empty()) return 0.0;
    const double reach = 0.1 * period;
    double score = 0.0;
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        if (onsets[i] < from || onsets[i] > to) continue;
        const auto it = std::lower_bound(path.begin(), path.end(), static_cast<double>(onsets[i]),
                                         [](const Step& s, double t) { return s.t < t; });
        double d = std::numeric_limits<double>::infinity();
        if (it != path.end()) d = it->t - onsets[i];
        if (it != path.begin()) d = std::min(d, onsets[i] - std::prev(it)->t);
        if (d < reach) score += weight_of(weights, i) * (1.0 - d / reach);
    }
    return score;
}

}  // namespace

FollowedBeats follow_beats(std::span<const float> onsets, float bpm, float from, std::span<const float> strengths) {
    FollowedBeats out;
    if (onsets.empty() || !(bpm > 0.0f) || !std::isfinite(bpm)) return out;
    if (onsets.size() == 1) {
        out.beats = {onsets.front()};
        return out;
    }
    const double nominal = 60.0 / static_cast<double>(bpm);
    const Lock lock = global_lock(onsets, strengths.size() == onsets.size() ? strengths : std::span<const float>{}, nominal);
    // The walk meets only onsets that strike: a faint one near a beat (a hi-hat, a note's
    // second attack) would pull the beats off the kick and snare bit by bit.
    std::vector<float> struck, struck_weights;
    if (strengths.size() == onsets.size()) {
        std::vector<float> sorted_strengths(strengths.begin(), strengths.end());
        const auto upper = sorted_strengths.begin() + static_cast<std::ptrdiff_t>(3 * sorted_strengths.size() / 4);
        std::nth_element(sorted_strengths.begin(), upper, sorted_strengths.end());
        const float floor = faint_share * *upper;
        for (std::size_t i = 0; i < onsets.size(); ++i) {
            if (strengths[i] >= floor) {
                struck.push_back(onsets[i]);
                struck_weights.push_back(strengths[i]);
            }
        }
        if (struck.size() < 2) {
            struck.assign(onsets.begin(), onsets.end());
            struck_weights.assign(strengths.begin(), strengths.end());
        }
    } else {
        struck.assign(onsets.begin(), onsets.end());
    }
    // The anchor: of the onsets on the shared phase within the first bars that have one, the one
    // that weighs most, a little less the farther it lies from the phase. The first of them may
    // be a faint tail or a note a sixteenth off the beat, and the first line drawn from it would
    // tilt; the walk goes both ways from the anchor anyway.
    const double tolerance = tolerance_of(lock.period);
    double anchor = struck.front();
    {
        constexpr double anchor_beats = 8.0;
        std::optional<double> first_beat;
        double best = -1.0;
        for (std::size_t i = 0; i < struck.size(); ++i) {
            const double cycles = (struck[i] - lock.phase) / lock.period;
            const double d = std::fabs(cycles - std::round(cycles)) * lock.period;
            if (d > tolerance) continue;
            const double beat = lock.phase + std::round(cycles) * lock.period;
            if (!first_beat) first_beat = beat;
            if (beat - *first_beat > (anchor_beats - 0.5) * lock.period) break;
            const double score = weight_of(struck_weights, i) * (1.0 - 0.5 * (d / tolerance) * (d / tolerance));
            if (score > best) {
                best = score;
                anchor = struck[i];
            }
        }
    }
    const double last_onset = onsets.back();
    const auto ahead = walk(struck, struck_weights, anchor, lock.period, +1, [&](double t) { return t <= last_onset + tolerance; });
    const auto behind = walk(struck, struck_weights, anchor, lock.period, -1, [&](double t) { return t >= from - 0.03; });

    std::vector<Step> all(behind.rbegin(), behind.rend());
    all.push_back({0.0, anchor, true, anchor});
    all.insert(all.end(), ahead.begin(), ahead.end());
    // A walk can slide along a chain of onsets a sixteenth apart, from the beat to a swung "and"
    // and back, and stay there for minutes. The beats are then those of the lock, when its grid
    // meets clearly more of the onsets' weight than the walk (on songs that are followed right
    // the walk meets more, as its beats snap to the onsets; a slid walk meets ~15 % less).
    bool locked = false;
    {
        const double beat0 = lock.phase + std::round((anchor - lock.phase) / lock.period) * lock.period;
        std::vector<Step> rigid;
        rigid.reserve(all.size());
        double shift = 0.0, shift_weight = 0.0;
        for (const Step& st : all) {
            Step r{st.k, beat0 + st.k * lock.period, false};
            if (const auto onset = strongest_within(struck, struck_weights, r.t, tolerance)) {
                r.hit = true, r.onset = *onset;
                // The lock's phase is a histogram bin's; the onsets close to the grid refine it.
                if (std::fabs(*onset - r.t) <= 0.5 * tolerance) {
                    const auto at = static_cast<std::size_t>(std::lower_bound(struck.begin(), struck.end(), *onset) - struck.begin());
                    const double w = weight_of(struck_weights, at);
                    shift += w * (*onset - r.t), shift_weight += w;
                }
            }
            rigid.push_back(r);
        }
        constexpr double clearly_more = 1.05;
        // A walk that slid onto another stream and ran on at the lock's period (a kick on every
        // beat under a shuffle's "and": the walk went from the beat to the "and" over twenty
        // seconds and stayed there) may still meet more weight there, as it snaps to the onsets.
        std::vector<double> offsets, grid_strikes;
        offsets.reserve(all.size()), grid_strikes.reserve(all.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            offsets.push_back(all[i].t - rigid[i].t);
            const auto onset = strongest_within(struck, struck_weights, rigid[i].t, 0.1 * lock.period);
            const auto at = onset ? std::lower_bound(struck.begin(), struck.end(), *onset) - struck.begin() : 0;
            grid_strikes.push_back(onset ? weight_of(struck_weights, static_cast<std::size_t>(at)) : 0.0);
        }
        if (slid_off_grid(offsets, grid_strikes, lock.period) ||
            path_score(struck, struck_weights, rigid, lock.period, from, last_onset) >
            clearly_more * path_score(struck, struck_weights, all, lock.period, from, last_onset)) {
            if (shift_weight > 0.0)
                for (Step& r : rigid) r.t += shift / shift_weight;
            all = std::move(rigid);
            locked = true;
        }
    }
    // Onsets on every other beat only (eighth notes heard as beats): the beats are the strong half.
    std::size_t parity[2] = {0, 0};
    for (const Step& st : all) {
        if (st.hit) ++parity[static_cast<std::size_t>(std::llabs(std::llround(st.k))) & 1u];
    }
    const std::size_t strong = parity[0] >= parity[1] ? 0 : 1;
    double step = 1.0;
    if (0.5f * bpm >= 60.0f && parity[strong] >= 8 && 3 * parity[1 - strong] <= parity[strong]) {
        step = 2.0;
        std::erase_if(all, [&](const Step& st) {
            return (static_cast<std::size_t>(std::llabs(std::llround(st.k))) & 1u) != strong;
        });
    }
    // Each beat on the line through the onsets met within eight beats on either side, never
    // across a re-anchoring: the onsets' frame jitter averages out while drift is followed.
    // The walk only looked ahead, so the onsets are then met again from the smoothed beats and
    // the line drawn once more.
    constexpr double reach = 8.0;
    std::vector<double> smoothed(all.size());
    auto near_hits = [&](std::size_t i, double width) {
        std::deque<Hit> near;
        for (std::size_t j = i; j-- > 0 && all[i].k - all[j].k <= width * step;) {
            if (all[j].hit && all[j].stretch == all[i].stretch) near.push_back({all[j].k, all[j].onset});
        }
        for (std::size_t j = i; j < all.size() && all[j].k - all[i].k <= width * step; ++j) {
            if (all[j].hit && all[j].stretch == all[i].stretch) near.push_back({all[j].k, all[j].onset});
        }
        return near;
    };
    for (int round = 0; round < (locked ? 0 : 2); ++round) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            // The slope from twice the reach, so that a stray onset at the end of a stretch
            // cannot tilt the line; the offset from the mean of the near onsets.
            const auto slope_line = fit(near_hits(i, 2.0 * reach));
            const auto near = near_hits(i, reach);
            if (!slope_line || near.empty()) {
                smoothed[i] = all[i].t;
                continue;
            }
            double offset = 0.0;
            for (const Hit& h : near) offset += h.t - slope_line->slope * h.k;
            smoothed[i] = offset / static_cast<double>(near.size()) + slope_line->slope * all[i].k;
        }
        for (std::size_t i = 0; i < all.size(); ++i) {
            all[i].t = smoothed[i];
            if (round == 0 && all[i].hit) {
                const auto onset = strongest_within(struck, struck_weights, all[i].t, tolerance);
                if (onset) all[i].onset = *onset;
            }
        }
    }
    out.beats.reserve(all.size());
    for (const Step& s : all) out.beats.push_back(static_cast<float>(std::max(s.t, static_cast<double>(from))));

    // Mean tempo: the slope of the lines through the beats that met onsets, pooled over the
    // stretches between re-anchorings (after a break the beat numbers of one stretch need not
    // continue those of the last, so one line through all of them would tilt).
    std::map<int, std::pair<std::vector<double>, std::vector<double>>> stretches;
    for (const Step& st : all) {
        if (!st.hit) continue;
        auto& [ks, ts] = stretches[st.stretch];
        ks.push_back(st.k / step);
        ts.push_back(st.t);
    }
    double skt = 0.0, skk = 0.0;
    for (const auto& [stretch, pair] : stretches) {
        const auto& [ks, ts] = pair;
        double mk = 0.0, mt = 0.0;
        for (std::size_t i = 0; i < ks.size(); ++i) {
            mk += ks[i];
            mt += ts[i];
        }
        mk /= static_cast<double>(ks.size());
        mt /= static_cast<double>(ks.size());
        for (std::size_t i = 0; i < ks.size(); ++i) {
            skk += (ks[i] - mk) * (ks[i] - mk);
            skt += (ks[i] - mk) * (ts[i] - mt);
        }
    }
    if (skk > 0.0 && skt > 0.0) out.bpm = static_cast<float>(60.0 / (skt / skk));
    return out;
}

}  // namespace velmora_dsp::features::beat_tracking::follow
