/*
 * Estimates seven meter levels from the session's state instead of measuring the output. The
 * waveform bucket at the playhead gives peak and rms, the sounding note gives a velocity, and the
 * stem gains or the master volume scale them. The caller owns the phase and must hand the same
 * variable back each time, since each call advances it to make the levels sway.
 */
#include "murrel-quindle-engine/infra/playback/mix/meters.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace murrel_quindle_engine::infra::playback::mix {
namespace {

using domain::session::Session;

// The latest-starting note under the playhead.
const domain::session::BassNote* sounding_note(const Session& session, std::uint64_t p,
                                              std::span<const std::uint64_t> reach) noexcept {
    const auto& notes = session.notes;
    // A reach list of another length does not belong to these notes, so all of them are searched
    // from the back.
    if (reach.size() != notes.size()) {
        for (auto it = notes.rbegin(); it != notes.rend(); ++it)
            if (it->start_ms <= p && p < it->end_ms) return &*it;
        return nullptr;
    }
    // Notes kept by start: none after the last one starting by p sounds, and walking back ends
    // where no earlier note reaches past p.
    std::size_t i = static_cast<std::size_t>(
        std::upper_bound(notes.begin(), notes.end(), p, [](std::uint64_t t, const auto& n) { return t < n.start_ms; }) -
        notes.begin());
    // reach[i] has to be the latest end among notes 0 to i. With notes at 0-1000, 100-400 and
    // 600-900 and p = 500, the search starts at the second note, which has ended, and goes on to
    // the first because its reach is 1000.
    while (i-- > 0 && reach[i] > p)
        if (notes[i].start_ms <= p && p < notes[i].end_ms) return &notes[i];
    return nullptr;
}

float unit(float value) noexcept { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; }

}  // namespace

MeterLevels playback_meter_levels(const Session& session, float& phase, std::optional<std::uint64_t> end_ms,
                                  std::span<const std::uint64_t> reach) noexcept {
    const std::uint64_t p = session.playback.position_ms;
    const std::uint64_t end = end_ms ? *end_ms : domain::session::session_end_ms(session);
    const domain::session::BassNote* note = sounding_note(session, p, reach);
    const float velocity = note ? static_cast<float>(note->velocity) / 127.0f : 0.0f;

    float peak = 0.0f;
    float rms = 0.0f;
    const std::size_t n = session.waveform_overview.size();
    if (n > 0) {
        // Picks the nearest bucket: 5 buckets, p = 2500 and end = 10000 give index 1. An end of
        // zero is raised to 1 to avoid dividing by zero, and a position past the end takes the
        // last bucket.
        const double at = std::round(static_cast<double>(n - 1) * static_cast<double>(p) /
                                     static_cast<double>(std::max<std::uint64_t>(end, 1)));
        const auto index = std::min(n - 1, static_cast<std::size_t>(std::max(at, 0.0)));
        peak = session.waveform_overview[index].peak;
        rms = session.waveform_overview[index].rms;
    } else {
        // Without an overview the level follows the note's velocity and drops to zero between
        // notes.
        peak = velocity * 0.78f;
        rms = 0.65f * peak;
    }

    const domain::session::StemGains g = domain::session::effective_stem_gains(session);
    const float s = g.synth * velocity;
    float k = 0.0f;
    if (session.has_stems) {
        // With all three gains at 1 and no note sounding, this gives 0.14 * 2.5 + 0.74 = 1.09.
        k = std::clamp(0.14f * (g.bass + g.backing + 0.5f * g.synth) + 0.74f * std::max({g.bass, g.backing, s}), 0.0f,
                       1.5f);
    } else {
        k = std::isfinite(session.master_volume) ? std::clamp(session.master_volume, 0.0f, 2.0f) : 1.0f;
    }

    constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
    phase = std::isfinite(phase) ? std::fmod(phase + 0.37f, two_pi) : 0.37f;
    // fmod keeps the sign of its input, so a negative phase is shifted up into the range from 0 to
    // two pi.
    if (phase < 0.0f) phase += two_pi;
    const float u = 0.04f * std::sin(phase);

    MeterLevels levels;
    // The two overall peaks sway in opposite directions, 1.04 against 0.96 at the extreme. The
    // bass level jumps from a factor of 0.48 to 1.12 while a note sounds.
    levels.values = {unit(rms * k),
                     unit((1.0f + u) * peak * k),
                     unit(0.97f * rms * k),
                     unit((1.0f - u) * peak * k),
                     unit(g.bass * peak * (note ? 1.12f : 0.48f)),
                     unit(0.85f * g.backing * peak),
                     unit(0.92f * s)};
    return levels;
}

}  // namespace murrel_quindle_engine::infra::playback::mix
