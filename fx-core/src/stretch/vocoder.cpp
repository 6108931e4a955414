#include "fx-core/stretch/vocoder.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fx_core::stretch::vocoder {
namespace {

constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;

// Wraps into [0, 1); anything that cannot be wrapped gives 0.
float wrap_unit(float v) {
    float w = std::fmod(v, 1.0f);
    if (w < 0.0f) w += 1.0f;
    if (!std::isfinite(w) || w >= 1.0f) return 0.0f;
    return w;
}

float hann(float phase) {
    if (!std::isfinite(phase) || phase >= 1.0f) return 0.0f;
    return 0.5f - 0.5f * std::cos(two_pi * phase);
}

// The line sample `delay` samples behind the newest one (linear interpolation).
float tap(const PitchShifter& s, std::uint64_t newest_end, float delay) {
    const std::uint64_t length = s.line.size();
    const float max_delay = static_cast<float>(length >= 2 ? length - 2 : 0);
    const float d = std::isfinite(delay) ? std::clamp(delay, 0.0f, max_delay) : 0.0f;
    const float len = static_cast<float>(length);
    float r = std::fmod(static_cast<float>(newest_end) - d - 1.0f, len);
    if (r < 0.0f) r += len;
    if (!std::isfinite(r) || r >= len) r = 0.0f;
    const float fl = std::floor(r);
    const float f = std::clamp(r - fl, 0.0f, 1.0f);
    const std::uint64_t i = static_cast<std::uint64_t>(fl) % length;
    return (1.0f - f) * s.line[i] + f * s.line[(i + 1) % length];
}

}  // namespace

PitchShifter new_pitch_shifter(float sample_rate) {
    PitchShifter s;
    s.sample_rate = std::isfinite(sample_rate) ? std::clamp(sample_rate, 8000.0f, 384000.0f) : 48000.0f;
    const float w = std::round(0.06f * s.sample_rate);
    s.window = static_cast<std::uint64_t>(std::clamp(w, 256.0f, 4096.0f));
    s.line.assign(4 * s.window, 0.0f);
    return s;
}

void set_pitch_shift(PitchShifter& s, float semitones) {
    const float value = std::clamp(std::isfinite(semitones) ? semitones : 0.0f, -24.0f, 24.0f);
    if (std::fabs(value - s.shift) < 0.001f) return;
    s.shift = value;
    s.ratio = std::exp2(value / 12.0f);
    s.increment = std::min(std::fabs(s.ratio - 1.0f) / static_cast<float>(std::max<std::uint64_t>(s.window, 1)), 0.25f);
    if (s.increment == 0.0f) s.phase = 0.0f;
}

float process_pitch_shifter(PitchShifter& s, float x) {
    const float in = std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f;
    const std::uint64_t length = s.line.size();
    s.line[s.write_position] = in;
    s.write_position = (s.write_position + 1) % length;
    if (s.increment == 0.0f) return in;

    const float p = s.phase;
    const float p2 = wrap_unit(p + 0.5f);
    const bool downward = s.ratio < 1.0f;
    const float d1 = downward ? p : 1.0f - p;
    const float d2 = downward ? p2 : 1.0f - p2;
    const float w = static_cast<float>(s.window);
    const float t1 = tap(s, s.write_position, d1 * w);
    const float t2 = tap(s, s.write_position, d2 * w);
    const float w1 = hann(p);
    const float w2 = hann(p2);
    const float out = (t1 * w1 + t2 * w2) / std::max(w1 + w2, 0.000001f);
    s.phase = wrap_unit(p + s.increment);
    return std::clamp(out, -1.0f, 1.0f);
}

}  // namespace fx_core::stretch::vocoder
