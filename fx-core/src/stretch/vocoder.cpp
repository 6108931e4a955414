#include "fx-core/stretch/vocoder.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace fx_core::stretch::vocoder {
namespace {

float sanitize(float x) { return std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f; }

float at(const PitchShifter& s, std::int64_t index) {
    return s.line[static_cast<std::uint64_t>(index) & (s.line.size() - 1)];
}

// The line `delay` samples behind the newest one, by cubic (Catmull-Rom) interpolation; within
// two samples of the newest the points not yet written repeat the newest.
float tap(const PitchShifter& s, double delay) {
    const auto newest = static_cast<std::int64_t>(s.written) - 1;
    const double position = static_cast<double>(newest) - delay;
    const double whole = std::floor(position);
    const auto i = static_cast<std::int64_t>(whole);
    const float f = static_cast<float>(position - whole);
    const float a = at(s, i - 1), b = at(s, i), c = at(s, std::min(i + 1, newest)), d = at(s, std::min(i + 2, newest));
    const float c1 = 0.5f * (c - a);
    const float c2 = a - 2.5f * b + 2.0f * c - 0.5f * d;
    const float c3 = 0.5f * (d - a) + 1.5f * (b - c);
    return ((c3 * f + c2) * f + c1) * f + b;
}

// Dot product over `n` samples of the line from two start indices, every `step`-th sample; four
// partial sums in a fixed order, so results are the same run after run.
float dot(const PitchShifter& s, std::int64_t a, std::int64_t b, std::uint32_t n, std::uint32_t step = 1) {
    const std::uint64_t mask = s.line.size() - 1;
    const float* line = s.line.data();
    auto product = [&](std::uint32_t k) {
        return line[static_cast<std::uint64_t>(a + k) & mask] * line[static_cast<std::uint64_t>(b + k) & mask];
    };
    float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f, p3 = 0.0f;
    std::uint32_t k = 0;
    for (; k + 4 * step <= n; k += 4 * step) {
        p0 += product(k);
        p1 += product(k + step);
        p2 += product(k + 2 * step);
        p3 += product(k + 3 * step);
    }
    for (; k < n; k += step) p0 += product(k);
    return (p0 + p1) + (p2 + p3);
}

double square(float v) { return static_cast<double>(v) * static_cast<double>(v); }

// The jump (samples, fractional) from the tap's current place to where the waveform best
// continues it: backward (earlier input, a longer lag) or forward (a shorter one). Scores are
// normalised cross-correlations of the `splice` samples leading up to each place, so a tap at
// the newest sample can splice too. Every second jump is scored on every second sample first,
// then the best one's neighbours in full; ties keep the longest jump, so splices stay rare.
double best_jump(const PitchShifter& s, bool backward) {
    const std::uint32_t n = s.splice;
    const double newest = static_cast<double>(s.written) - 1.0;
    const auto reference = static_cast<std::int64_t>(std::llround(newest - s.delay)) - (n - 1);
    const double room = backward ? static_cast<double>(s.max_delay) - s.delay : s.delay;
    const auto hi = static_cast<std::int64_t>(std::floor(room));
    if (hi < 1) return 0.0;
    const std::int64_t lo = std::max<std::int64_t>(1, hi - s.search);
    auto start = [&](std::int64_t jump) { return backward ? reference - jump : reference + jump; };
    const double floor_energy = 1e-9 * n;

    double energy = 0.0;
    for (std::uint32_t k = 0; k < n; ++k) energy += square(at(s, start(hi) + k));
    double coarse_best = -2.0;
    std::int64_t coarse_at = hi;
    for (std::int64_t jump = hi; jump >= lo; --jump) {
        if (jump != hi) {
            // Slide the candidate by one sample toward the reference.
            const std::int64_t q = start(jump);
            if (backward) {
                energy += square(at(s, q + n - 1)) - square(at(s, q - 1));
            } else {
                energy += square(at(s, q)) - square(at(s, q + n));
            }
            energy = std::max(energy, 0.0);
        }
        if ((hi - jump) % 2 != 0) continue;
        const double score = dot(s, reference, start(jump), n, 2) / std::sqrt(energy + floor_energy);
        if (score > coarse_best) {
            coarse_best = score;
            coarse_at = jump;
        }
    }

    auto fine_score = [&](std::int64_t jump) {
        double e = 0.0;
        for (std::uint32_t k = 0; k < n; ++k) e += square(at(s, start(jump) + k));
        return dot(s, reference, start(jump), n) / std::sqrt(e + floor_energy);
    };
    const std::int64_t first = std::min(hi, coarse_at + 2), last = std::max(lo, coarse_at - 2);
    double scores[5] = {};
    double best = -2.0;
    std::int64_t best_at = first;
    for (std::int64_t jump = first; jump >= last; --jump) {
        scores[first - jump] = fine_score(jump);
        if (scores[first - jump] > best) {
            best = scores[first - jump];
            best_at = jump;
        }
    }
    // Parabola through the best score and its neighbours: the whole-sample grid is too coarse
    // for a high tone to stay in phase.
    double offset = 0.0;
    if (best_at < first && best_at > last) {
        const double after = scores[first - best_at - 1], before = scores[first - best_at + 1];
        const double curvature = after - 2.0 * best + before;
        if (curvature < 0.0) offset = std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
    }
    return static_cast<double>(best_at) + offset;
}

// Below this lag a tap reading faster than real time must splice, so that the old tap does not
// overtake the newest sample while it fades out.
double splice_floor(const PitchShifter& s) { return (static_cast<double>(s.ratio) - 1.0) * s.splice + 2.0; }

void fade_to(PitchShifter& s, double delay) {
    s.fading_delay = s.delay;
    s.delay = delay;
    s.fade_left = s.splice;
}

void begin_splice(PitchShifter& s, bool backward) {
    const double jump = best_jump(s, backward);
    if (jump > 0.0) fade_to(s, backward ? s.delay + jump : s.delay - jump);
}

std::uint32_t samples(float seconds, float rate) { return static_cast<std::uint32_t>(std::lround(seconds * rate)); }

}  // namespace

PitchShifter new_pitch_shifter(float sample_rate) {
    PitchShifter s;
    s.sample_rate = std::isfinite(sample_rate) ? std::clamp(sample_rate, 8000.0f, 384000.0f) : 48000.0f;
    s.splice = samples(0.010f, s.sample_rate);
    s.search = samples(0.025f, s.sample_rate);
    s.max_delay = samples(0.050f, s.sample_rate);
    s.line.assign(std::bit_ceil(static_cast<std::uint64_t>(s.max_delay) + 2 * s.splice + 16), 0.0f);
    s.fade.resize(s.splice);
    for (std::uint32_t t = 0; t < s.splice; ++t) {
        const double u = (static_cast<double>(t) + 0.5) / static_cast<double>(s.splice);
        s.fade[t] = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * u));
    }
    return s;
}

void set_pitch_shift(PitchShifter& s, float semitones) {
    const float value = std::clamp(std::isfinite(semitones) ? semitones : 0.0f, -24.0f, 24.0f);
    if (std::fabs(value - s.shift) < 0.001f) return;
    s.shift = value;
    s.ratio = value == 0.0f ? 1.0f : std::exp2(value / 12.0f);
}

float process_pitch_shifter(PitchShifter& s, float x) {
    const float in = sanitize(x);
    s.line[s.written & (s.line.size() - 1)] = in;
    ++s.written;
    if (s.fade_left == 0) {
        if (s.ratio == 1.0f) {
            if (s.delay == 0.0) return in;
            // Back to no shift: fade over to the undelayed input.
            fade_to(s, 0.0);
        } else if (s.ratio > 1.0f && s.delay <= splice_floor(s)) {
            begin_splice(s, true);
        } else if (s.ratio < 1.0f && s.delay >= static_cast<double>(s.max_delay)) {
            begin_splice(s, false);
        }
    }
    const double drift = 1.0 - static_cast<double>(s.ratio);
    float y = tap(s, s.delay);
    if (s.fade_left > 0) {
        const float w = s.fade[s.splice - s.fade_left];
        y = w * y + (1.0f - w) * tap(s, s.fading_delay);
        s.fading_delay = std::max(s.fading_delay + drift, 0.0);
        --s.fade_left;
    }
    // The clamp only guards the line's bounds; the splices keep the lag inside them.
    s.delay = std::clamp(s.delay + drift, 0.0, static_cast<double>(s.max_delay + s.splice));
    return sanitize(y);
}

}  // namespace fx_core::stretch::vocoder
