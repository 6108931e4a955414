#include "murrel-quindle-engine/service/harmony/grid_origin.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "murrel-quindle-engine/service/harmony/beat_line.hpp"

namespace murrel_quindle_engine::service::harmony {

SessionGrid session_grid(const bpm_core::TempoAnalysis& tempo) {
    SessionGrid out;
    if (tempo.beats.empty() || !std::isfinite(tempo.bpm) || !(tempo.bpm > 0.0f)) return out;
    out.bpm = tempo.bpm;
    const double nominal = 60.0 / static_cast<double>(tempo.bpm);
    std::vector<double> t;
    for (const auto& beat : tempo.beats)
        if (std::isfinite(beat.time)) t.push_back(beat.time);
    if (t.empty()) return out;
    std::sort(t.begin(), t.end());
    // The beat nearest the first downbeat (the first beat without one) is bar 1.
    std::size_t bar1 = 0;
    if (!tempo.downbeats.empty()) {
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < t.size(); ++i) {
            const double d = std::fabs(t[i] - static_cast<double>(tempo.downbeats.front()));
            if (d < best) best = d, bar1 = i;
        }
    }
    double origin = t[bar1];
    if (const auto line = fit_beat_line(t, nominal)) {
        out.bpm = static_cast<float>(60.0 / line->period);
        origin = line->at(line->number_of(t[bar1]));
        out.bar_parity_from_drums = tempo.bar_parity_from_drums;
        // Bar 1 on the fitted line, a bar later when the line puts it well before the song's
        // start (a beat at the very start may fit a hair before it).
        while (origin < -0.25 * line->period) origin += 4.0 * line->period;
    }
    if (std::isfinite(origin) && origin > 0.0) out.origin_ms = static_cast<std::uint64_t>(std::llround(origin * 1000.0));
    return out;
}

std::uint64_t grid_origin_ms(const bpm_core::TempoAnalysis& tempo) { return session_grid(tempo).origin_ms; }

std::uint64_t bar_origin_from_chords(float bpm, std::uint64_t origin_ms,
                                     std::span<const domain::harmony::ChordRegion> chords, bool parity_from_drums) {
    if (!std::isfinite(bpm) || !(bpm > 0.0f) || chords.size() < 2) return origin_ms;
    const double period = 60000.0 / static_cast<double>(bpm);
    const double origin = static_cast<double>(origin_ms);
    std::array<int, 4> on_beat{};
    int changes = 0;
    for (std::size_t i = 1; i < chords.size(); ++i) {
        // Only one chord giving way to another: a chord after a gap may start anywhere.
        if (!chords[i].chord || !chords[i - 1].chord || chords[i].name() == chords[i - 1].name()) continue;
        ++changes;
        const double beats = (static_cast<double>(chords[i].start_ms) - origin) / period;
        const double nearest = std::round(beats);
        // A change between two beats says nothing of the bar line.
        if (std::fabs(beats - nearest) > 0.25) continue;
        ++on_beat[static_cast<std::size_t>(((static_cast<long long>(nearest) % 4) + 4) % 4)];
    }
    if (parity_from_drums) on_beat[1] = on_beat[3] = 0;
    const auto best = static_cast<std::size_t>(std::max_element(on_beat.begin(), on_beat.end()) - on_beat.begin());
    if (best == 0 || on_beat[best] < 3 || on_beat[best] < 2 * on_beat[0] || 2 * on_beat[best] < changes) return origin_ms;
    double moved = origin + static_cast<double>(best) * period;
    // Bar 1 stays the first bar line in the song.
    while (moved - 4.0 * period > -0.25 * period) moved -= 4.0 * period;
    return moved > 0.0 ? static_cast<std::uint64_t>(std::llround(moved)) : 0;
}

namespace {

void snap_changes(std::vector<domain::harmony::ChordRegion>& chords, double period, double origin) {
    for (std::size_t i = 0; i < chords.size(); ++i) {
        auto& region = chords[i];
        if (region.start_ms == 0) continue;  // from the song's start
        const double start = static_cast<double>(region.start_ms);
        const double beat = origin + std::round((start - origin) / period) * period;
        if (std::fabs(beat - start) > 0.3 * period || beat < 0.0) continue;
        const auto moved = static_cast<std::uint64_t>(std::llround(beat));
        if (moved >= region.end_ms) continue;
        if (i > 0) {
            auto& before = chords[i - 1];
            const bool joined = before.end_ms == region.start_ms;
            if (moved <= before.start_ms || (!joined && moved < before.end_ms)) continue;
            if (joined) before.end_ms = moved;
        }
        region.start_ms = moved;
    }
}

// A change moved later can leave the chord before it a sliver (a one-frame reading just before
// the band comes in): no chord a player reads. The chord it follows takes its time; with none,
// it goes.
void drop_slivers(std::vector<domain::harmony::ChordRegion>& chords, double period) {
    const auto sliver = static_cast<std::uint64_t>(0.25 * period);
    std::vector<domain::harmony::ChordRegion> kept;
    kept.reserve(chords.size());
    for (auto& region : chords) {
        if (region.end_ms - std::min(region.start_ms, region.end_ms) < sliver) {
            if (!kept.empty() && kept.back().end_ms == region.start_ms) kept.back().end_ms = region.end_ms;
            continue;
        }
        kept.push_back(std::move(region));
    }
    chords = std::move(kept);
}

}  // namespace

void put_chord_changes_on_beats(std::vector<domain::harmony::ChordRegion>& chords, float bpm, std::uint64_t origin_ms) {
    if (!std::isfinite(bpm) || !(bpm > 0.0f)) return;
    const double period = 60000.0 / static_cast<double>(bpm);
    const double origin = static_cast<double>(origin_ms);
    snap_changes(chords, period, origin);
    drop_slivers(chords, period);
    // A change a sliver held off its beat moves there now.
    snap_changes(chords, period, origin);
}

}  // namespace murrel_quindle_engine::service::harmony
