/*
 * Turns the session's chords into display labels with times, and converts a time to a one-based
 * bar number.
 */
#include "murrel-quindle/views/timeline/chord_labels.hpp"

#include <cmath>

#include "murrel-quindle-engine/domain/harmony/labels.hpp"
#include "murrel-quindle/views/timeline/beat_grid.hpp"

namespace murrel_quindle::views {

std::vector<ChordLabel> chord_labels(const Session& session, std::uint64_t duration_ms) {
    namespace harmony = murrel_quindle_engine::domain::harmony;
    const auto key = harmony::resolve_song_key(session.chords, session.key_signature);
    const bool degree = session.chord_display == murrel_quindle_engine::domain::session::ChordDisplayMode::Degree;
    auto lane = harmony::chord_display_label(session.chords, duration_ms, session.pitch_shift, key, degree,
                                             session.playback.position_ms);
    std::vector<ChordLabel> out;
    out.reserve(lane.size());
    // The strings can be moved out because lane is a local that is not read again.
    for (auto& l : lane) out.push_back({std::move(l.text), std::move(l.alt_text), l.start_ms, l.end_ms, l.current});
    return out;
}

std::int64_t bar_at(const Session& session, std::uint64_t ms, double step_beats) {
    const double beat_ms = 60000.0 / grid_bpm(session.tempo_bpm);
    // Both times become doubles before the subtraction, so a time ahead of the grid origin gives
    // negative beats instead of wrapping round.
    double beats = (double(ms) - double(session.grid_origin_ms)) / beat_ms;
    if (step_beats > 0.0) beats = std::round(beats / step_beats) * step_beats;
    // Bars are four beats long. Floor keeps the count right before the origin: beat -1 gives bar
    // 0, where truncation would give bar 1.
    return static_cast<std::int64_t>(std::floor(beats / 4.0)) + 1;
}

}  // namespace murrel_quindle::views
