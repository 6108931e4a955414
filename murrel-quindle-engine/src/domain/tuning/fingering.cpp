/*
 * Chooses the string and fret for a note by giving each playable position a cost and taking the
 * cheapest. The cost adds up a price for the fret, a large penalty when the string still sounds,
 * and the distance moved from the note before. PlacementPass carries that history from note to
 * note, so notes have to be placed in playing order; choose_ergonomic_position makes one such
 * choice from history the caller hands in. A pitch that no string can play goes to the nearest
 * position instead.
 */
#include "murrel-quindle-engine/domain/tuning/fingering.hpp"

#include <algorithm>
#include <cstdlib>

#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "total_order.hpp"

namespace murrel_quindle_engine::domain::tuning {
namespace {

// Far above the other terms at usual distances: a quick jump from fret 2 to fret 20 costs 4.4 +
// 15.3 = 19.7. It is a price and no ban, so with every candidate busy one is still picked.
constexpr float busy_string_cost = 50.0f;
constexpr std::uint64_t quick_move_ms = 180;

// Frets 1 to 7 are favoured, an open string costs a little, and above 12 the price climbs with
// each fret: fret 15 costs 0.55 * 3 = 1.65.
float fret_cost(std::uint8_t fret) noexcept {
    if (fret == 0) return 0.45f;
    if (fret <= 7) return -0.35f;
    if (fret <= 12) return 0.0f;
    return 0.55f * static_cast<float>(fret - 12);
}

constexpr int hand_span_frets = 3;  // index to little finger: four frets

// Frets from `fret` to the nearest fret the hand covers.
int frets_to_reach(std::uint8_t fret, HandReach hand) noexcept {
    if (fret < hand.lowest) return hand.lowest - fret;
    if (fret > hand.highest) return fret - hand.highest;
    return 0;
}

float candidate_cost(std::size_t string, std::uint8_t fret, const std::optional<PreviousPosition>& previous,
                     const std::optional<HandReach>& hand, bool busy, std::uint64_t start_ms) noexcept {
    float cost = fret_cost(fret);
    if (busy) cost += busy_string_cost;
    if (previous) {
        // An open string sounds wherever the fretting hand is: only fretted notes move it.
        // Counting the way down to fret 0 made the pass leave open position for the same
        // pitch up the next string and then stay up the neck.
        const std::uint64_t gap = note::saturating_sub(start_ms, previous->end_ms);
        // Without a known reach the hand covers just the previous fret. From a reach of 3 to 5,
        // fret 7 one string over costs -0.35 + 2 * 0.85 + 0.25 = 1.60 after a 100 ms gap, and 0.60
        // from 180 ms on.
        const HandReach from = hand.value_or(HandReach{previous->fret, previous->fret});
        const float fret_move = fret == 0 ? 0.0f : static_cast<float>(frets_to_reach(fret, from));
        cost += fret_move * (gap < quick_move_ms ? 0.85f : 0.35f);
        const std::size_t string_move = string > previous->string ? string - previous->string : previous->string - string;
        cost += static_cast<float>(string_move) * 0.25f;
    }
    return cost;
}

bool overlaps(const StringSpan& span, std::uint64_t start_ms, std::uint64_t end_ms) noexcept {
    // Both ranges are half-open: a note starting at 500 does not overlap a span that ends at 500.
    return start_ms < span.end_ms && span.start_ms < end_ms;
}

struct NoteTimes {
    std::uint64_t start_ms;
    std::uint64_t end_ms;
};

NoteTimes note_times(const TimedNote& note) noexcept {
    const std::uint64_t start = note::seconds_to_ms(note.start);
    const std::uint64_t duration = note::seconds_to_ms(note.duration);
    // At least 1 ms long: a note of no length at 500 would otherwise miss a span that starts at
    // 500.
    return {start, note::saturating_add(start, std::max<std::uint64_t>(duration, 1))};
}

// The first of the cheapest candidates, the lower fret winning equal costs.
template <typename BusyFn>
FretPosition cheapest(std::span<const FretPosition> candidates, const std::optional<PreviousPosition>& previous,
                      const std::optional<HandReach>& hand, NoteTimes times, BusyFn&& busy) {
    // candidates must not be empty; both callers send that case to best_string_fret first.
    FretPosition best = candidates.front();
    float best_cost = candidate_cost(best.string, best.fret, previous, hand, busy(best.string), times.start_ms);
    for (const FretPosition& c : candidates.subspan(1)) {
        const float cost = candidate_cost(c.string, c.fret, previous, hand, busy(c.string), times.start_ms);
        const auto order = total_order(cost, best_cost);
        // With no previous note, fret 7 on one string and fret 2 on the next both cost -0.35, and
        // fret 2 wins. When cost and fret are both equal the earlier string stays.
        if (order < 0 || (order == 0 && c.fret < best.fret)) {
            best = c;
            best_cost = cost;
        }
    }
    return best;
}

}  // namespace

// Slides the covered range just far enough to take in the fret, at most four frets wide: {3,5}
// with fret 6 gives {3,6}, and with fret 8 gives {5,8}. An open string yields {0,0}, which the
// next fretted note replaces with a range of its own instead of stretching it.
HandReach reach_after(const std::optional<HandReach>& hand, std::uint8_t fret) noexcept {
    if (fret == 0 || !hand || hand->highest == 0) return HandReach{fret, fret};
    if (fret > hand->highest)
        return HandReach{static_cast<std::uint8_t>(std::max<int>(hand->lowest, fret - hand_span_frets)), fret};
    if (fret < hand->lowest)
        return HandReach{fret, static_cast<std::uint8_t>(std::min<int>(hand->highest, fret + hand_span_frets))};
    return *hand;
}

std::vector<FretPosition> playable_positions(std::span<const std::int32_t> open_pitches, std::int32_t pitch) {
    std::vector<FretPosition> positions;
    for (std::size_t s = 0; s < open_pitches.size(); ++s) {
        // Worked out in 64 bits, since the difference of two 32-bit pitches can overflow.
        const std::int64_t fret = std::int64_t{pitch} - open_pitches[s];
        if (fret >= 0 && fret <= note::max_fret) positions.push_back({s, static_cast<std::uint8_t>(fret)});
    }
    return positions;
}

std::vector<FretPosition> playable_positions(BassTuning tuning, std::int32_t pitch) {
    return playable_positions(note::open_string_pitches(tuning), pitch);
}

// Takes the lowest playable fret, whichever string it is on. If none reaches the pitch, each
// string is clamped to its nearest end and the smallest miss wins: pitch 26 on open strings 28 and
// 33 misses by 2 and 7, giving string 0, fret 0.
FretPosition best_string_fret(std::int32_t pitch, std::span<const std::int32_t> open_pitches) noexcept {
    std::optional<FretPosition> playable;
    for (std::size_t s = 0; s < open_pitches.size(); ++s) {
        const std::int64_t fret = std::int64_t{pitch} - open_pitches[s];
        if (fret >= 0 && fret <= note::max_fret && (!playable || fret < playable->fret)) {
            playable = FretPosition{s, static_cast<std::uint8_t>(fret)};
        }
    }
    if (playable) return *playable;

    FretPosition nearest{};
    std::int64_t nearest_distance = -1;
    for (std::size_t s = 0; s < open_pitches.size(); ++s) {
        const std::int64_t fret = std::clamp<std::int64_t>(std::int64_t{pitch} - open_pitches[s], 0, note::max_fret);
        const std::int64_t distance = std::abs(std::int64_t{pitch} - (open_pitches[s] + fret));
        if (nearest_distance < 0 || distance < nearest_distance) {
            nearest = FretPosition{s, static_cast<std::uint8_t>(fret)};
            nearest_distance = distance;
        }
    }
    return nearest;
}

FretPosition choose_string_fret(BassTuning tuning, std::int32_t pitch, std::optional<std::size_t> preferred) noexcept {
    const auto open = note::open_string_pitches(tuning);
    if (preferred) {
        // An index past the last string means the last one. A playable preferred string wins at
        // whatever fret it needs.
        const std::size_t s = std::min(*preferred, open.size() - 1);
        const std::int64_t fret = std::int64_t{pitch} - open[s];
        if (fret >= 0 && fret <= note::max_fret) return FretPosition{s, static_cast<std::uint8_t>(fret)};
    }
    return best_string_fret(pitch, open);
}

float fingering_cost(std::size_t string, std::uint8_t fret, const std::optional<PreviousPosition>& previous,
                     std::span<const StringSpan> spans, std::uint64_t start_ms, std::uint64_t end_ms) noexcept {
    const bool busy = std::ranges::any_of(
        spans, [&](const StringSpan& span) { return span.string == string && overlaps(span, start_ms, end_ms); });
    return candidate_cost(string, fret, previous, std::nullopt, busy, start_ms);
}

FretPosition choose_ergonomic_position(const TimedNote& note, std::span<const std::int32_t> open_pitches,
                                       const std::optional<PreviousPosition>& previous,
                                       std::span<const StringSpan> spans, const std::optional<HandReach>& hand) {
    const std::vector<FretPosition> candidates = playable_positions(open_pitches, note.pitch);
    if (candidates.empty()) return best_string_fret(note.pitch, open_pitches);
    const NoteTimes times = note_times(note);
    return cheapest(candidates, previous, hand, times, [&](std::size_t string) {
        return std::ranges::any_of(spans, [&](const StringSpan& span) {
            return span.string == string && overlaps(span, times.start_ms, times.end_ms);
        });
    });
}

PlacementPass::PlacementPass(std::span<const std::int32_t> open_pitches)
    : open_pitches_(open_pitches), spans_by_string_(open_pitches.size()), latest_end_(open_pitches.size(), 0) {}

bool PlacementPass::busy(std::size_t string, std::uint64_t start_ms, std::uint64_t end_ms) const noexcept {
    // If the latest end is not after the start, no span on this string can overlap, which spares
    // the search when notes come in order.
    if (string >= spans_by_string_.size() || latest_end_[string] <= start_ms) return false;
    // Recent spans are the likely overlaps; search from the newest.
    const auto& spans = spans_by_string_[string];
    return std::any_of(spans.rbegin(), spans.rend(),
                       [&](const StringSpan& span) { return overlaps(span, start_ms, end_ms); });
}

FretPosition PlacementPass::place(const TimedNote& note, std::uint64_t span_start_ms, std::uint64_t span_end_ms) {
    const std::vector<FretPosition> candidates = playable_positions(open_pitches_, note.pitch);
    FretPosition chosen;
    if (candidates.empty()) {
        chosen = best_string_fret(note.pitch, open_pitches_);
    } else {
        const NoteTimes times = note_times(note);
        chosen = cheapest(candidates, previous_, hand_, times,
                          [&](std::size_t string) { return busy(string, times.start_ms, times.end_ms); });
    }
    // With no strings at all best_string_fret still answers string 0, which has no slot here.
    if (chosen.string < spans_by_string_.size()) {
        // The span recorded is the caller's, which may differ from the note's own times used for
        // the overlap test above.
        spans_by_string_[chosen.string].push_back({chosen.string, span_start_ms, span_end_ms});
        latest_end_[chosen.string] = std::max(latest_end_[chosen.string], span_end_ms);
    }
    previous_ = PreviousPosition{chosen.string, chosen.fret, span_end_ms};
    hand_ = reach_after(hand_, chosen.fret);
    return chosen;
}

}  // namespace murrel_quindle_engine::domain::tuning
