/*
 * Derives timeline and mixer values from a Session, which is read and never changed. The end of
 * the timeline and the bar readout both take their tempo from timeline_tempo, so they share its
 * fallback. The lane functions reduce the mute, solo and gain settings of three lanes to a mode or
 * to final gains.
 */
#include "murrel-quindle-engine/domain/session/session.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "murrel-quindle-engine/domain/note/millis.hpp"

namespace murrel_quindle_engine::domain::session {
namespace {

// Divides before multiplying, so the overflow test cannot itself overflow; b is checked first
// because it is the divisor.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) noexcept {
    return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b ? std::numeric_limits<std::uint64_t>::max()
                                                                        : a * b;
}

// The finite test comes first because clamping does not turn a NaN into a number. -0.5 becomes 0
// and 3 becomes 2.
float clamp_gain(float value) noexcept { return std::isfinite(value) ? std::clamp(value, 0.0f, 2.0f) : 1.0f; }

constexpr double lead_in_tolerance_ms = 60.0;

}  // namespace

// A tempo of 20 or less falls back to 120. The result is finite and above 20, so callers may
// divide by it.
double timeline_tempo(const Session& session) noexcept {
    const auto t = session.tempo_bpm;
    return t && std::isfinite(*t) && *t > 20.0f ? static_cast<double>(*t) : 120.0;
}

std::string_view stem_mix_mode_text(StemMixMode mode) noexcept {
    switch (mode) {
        case StemMixMode::BassOnly: return "bass-only";
        case StemMixMode::NoBass: return "no-bass";
        case StemMixMode::Full: break;
    }
    return "full";
}

std::string_view chord_display_mode_text(ChordDisplayMode mode) noexcept {
    return mode == ChordDisplayMode::Degree ? "degree" : "absolute";
}

std::uint64_t session_end_ms(const Session& session) {
    const std::uint64_t audio = session.audio_metadata ? session.audio_metadata->duration_ms : 0;
    std::uint64_t end = audio;
    for (const BassNote& n : session.notes) end = std::max(end, n.end_ms);
    for (const ChordRegion& c : session.chords) end = std::max(end, c.end_ms);
    // Without audio the floor is eight spans of four beats, but at least 16 s: 60 bpm gives 8 *
    // 4000 = 32000 ms, while the 8000 ms of 240 bpm is raised to 16000.
    const std::uint64_t minimum =
        audio != 0 ? 1000 : std::max<std::uint64_t>(16000, saturating_mul(8, note::round_to_u64(240000.0 / timeline_tempo(session))));
    return std::max(end, minimum);
}

BarBeat bar_beat_at(const Session& session, std::uint64_t position_ms) noexcept {
    const double beat_ms = 60000.0 / timeline_tempo(session);
    // Subtracted as doubles, since unsigned values would wrap before the origin. At 120 bpm with
    // the origin at 1000, position 750 is -2 sixteenths: bar 0, step 14, so beat 4, sixteenth 3.
    double from_origin = static_cast<double>(position_ms) - static_cast<double>(session.grid_origin_ms);
    // Bar 1 read a few ms into the song (an onset's attack) is where the song begins: the start
    // reads 1.1 of bar 1, not the last sixteenth of a pickup bar.
    if (from_origin < 0.0 && from_origin >= -lead_in_tolerance_ms) from_origin = 0.0;
    // Sixteenths from the origin, negative before it; floor keeps a pickup in the bar before.
    const double sixteenths = std::floor(from_origin / beat_ms * 4.0);
    // Keeps the bar number within int32: the highest is 2147483646 + 1.
    constexpr double limit = 16.0 * 2147483646.0;
    const double s = std::clamp(sixteenths, -limit, limit);
    const double bars = std::floor(s / 16.0);
    const double in_bar = s - bars * 16.0;  // 0 to 15
    const auto step = static_cast<std::uint32_t>(in_bar);
    return BarBeat{static_cast<std::int32_t>(bars + 1.0), step / 4 + 1, step % 4 + 1};
}

StemMixMode stem_mix_mode_of(const Session& session) noexcept {
    const MixLane& bass = session.bass_lane;
    const MixLane& backing = session.backing_lane;
    const MixLane& synth = session.synth_lane;
    if (synth.soloed && bass.muted && backing.muted) return StemMixMode::Full;
    if (bass.soloed && backing.muted && synth.muted) return StemMixMode::BassOnly;
    if (!bass.muted || backing.muted) return StemMixMode::Full;
    if (!synth.soloed && !backing.soloed && synth.muted) return StemMixMode::NoBass;
    return StemMixMode::Full;
}

StemGains effective_stem_gains(const Session& session) noexcept {
    // A soloed lane counts even when it is muted, so it silences the others and stays silent
    // itself, as mute wins over solo.
    const bool any_solo = session.bass_lane.soloed || session.backing_lane.soloed || session.synth_lane.soloed;
    const float master = clamp_gain(session.master_volume);
    const auto gain = [&](const MixLane& lane) {
        if (lane.muted || (any_solo && !lane.soloed)) return 0.0f;
        return clamp_gain(lane.gain) * master;
    };
    return StemGains{gain(session.bass_lane), gain(session.backing_lane), gain(session.synth_lane)};
}

}  // namespace murrel_quindle_engine::domain::session
