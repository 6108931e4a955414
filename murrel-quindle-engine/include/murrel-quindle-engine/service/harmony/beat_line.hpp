#pragma once

#include <optional>
#include <span>

namespace murrel_quindle_engine::service::harmony {

// A rigid grid of beats: beat k at offset + k x period seconds.
struct BeatLine {
    double offset = 0.0;
    double period = 0.0;
    std::size_t inliers = 0;  // tracked beats within reach of the line
    double at(double k) const { return offset + period * k; }
    double number_of(double t) const;  // the nearest beat number of time t
};

// The rigid grid that holds the most tracked beats (ascending seconds) over the whole song, with a
// period within 3 % of `nominal`. A tracker that starts on an off-beat and slides onto the beat
// over twenty seconds, or a stray beat that shifts the count by one, leaves the beats of the
// rest of the song on one line: each stretch of sixteen beats proposes a line, which takes in
// the beats it reaches and is fitted again until it holds still, and the line holding most wins.
std::optional<BeatLine> fit_beat_line(std::span<const double> times, double nominal);

}  // namespace murrel_quindle_engine::service::harmony
