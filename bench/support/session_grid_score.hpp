#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "support/beat_scoring.hpp"

// How the session's bar grid, as the timeline draws it (bar 1 at the grid origin, beats at the
// session tempo both ways), meets a song's true beats.
namespace mq_bench {

struct SessionGridScore {
    double f = 0.0;             // beat F-measure of the drawn beats over the span of the music
    bool on_downbeat = false;   // bar 1 within 70 ms of a true downbeat
};

inline SessionGridScore score_session_grid(const std::vector<double>& beats, const std::vector<double>& downbeats,
                                           double bpm, std::uint64_t origin_ms) {
    SessionGridScore out;
    if (beats.empty() || !(bpm > 0.0)) return out;
    const double origin = static_cast<double>(origin_ms) / 1000.0;
    const double period = 60.0 / bpm;
    std::vector<double> drawn;
    const double from = beats.front() - 0.5 * period, to = beats.back() + 0.5 * period;
    for (double k = std::ceil((from - origin) / period); origin + k * period <= to; k += 1.0) drawn.push_back(origin + k * period);
    out.f = bpm_test::score_beats(beats, drawn).f_measure;
    for (double d : downbeats) out.on_downbeat = out.on_downbeat || std::fabs(d - origin) <= 0.07;
    return out;
}

}  // namespace mq_bench
