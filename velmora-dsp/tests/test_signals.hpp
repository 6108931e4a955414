#pragma once

// Test material made at run time: click tracks and a simple synthetic drum loop.

#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora_test {

// Deterministic white noise in [-1, 1].
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    float next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
    }

private:
    std::uint32_t state_;
};

inline void add_click(std::vector<float>& out, std::size_t at, float rate, float freq, float gain) {
    const std::size_t len = static_cast<std::size_t>(0.03f * rate);
    for (std::size_t i = 0; i < len && at + i < out.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        out[at + i] += gain * std::exp(-t * 150.0f) * std::sin(2.0f * 3.14159265f * freq * t);
    }
}

// A metronome: an accented click on each bar's first beat.
inline std::vector<float> click_track(float bpm, float seconds, std::uint32_t rate = 44100, float lead_in = 0.0f) {
    const float r = static_cast<float>(rate);
    std::vector<float> out(static_cast<std::size_t>((seconds + lead_in) * r), 0.0f);
    const double period = 60.0 / bpm;
    for (int beat = 0;; ++beat) {
        const double t = lead_in + beat * period;
        const auto at = static_cast<std::size_t>(t * rate);
        if (at >= out.size()) break;
        add_click(out, at, r, beat % 4 == 0 ? 1500.0f : 1000.0f, beat % 4 == 0 ? 0.9f : 0.6f);
    }
    return out;
}

// Kick on beats 1 and 3, snare on 2 and 4, closed hi-hat on every eighth, with a quiet bass note.
inline std::vector<float> drum_loop(float bpm, float seconds, std::uint32_t rate = 44100) {
    const float r = static_cast<float>(rate);
    std::vector<float> out(static_cast<std::size_t>(seconds * r), 0.0f);
    Noise noise(12345);
    const double eighth = 30.0 / bpm;
    for (int step = 0;; ++step) {
        const auto at = static_cast<std::size_t>(step * eighth * rate);
        if (at >= out.size()) break;
        const int beat = step / 2;
        if (step % 2 == 0 && beat % 2 == 0) {  // kick: falling sine sweep
            float phase = 0.0f;
            for (std::size_t i = 0; i < static_cast<std::size_t>(0.25f * r) && at + i < out.size(); ++i) {
                const float t = static_cast<float>(i) / r;
                phase += 2.0f * 3.14159265f * (50.0f + 100.0f * std::exp(-t * 30.0f)) / r;
                out[at + i] += 0.8f * std::exp(-t * 12.0f) * std::sin(phase);
            }
        }
        if (step % 2 == 0 && beat % 2 == 1) {  // snare: noise burst with a body tone
            for (std::size_t i = 0; i < static_cast<std::size_t>(0.18f * r) && at + i < out.size(); ++i) {
                const float t = static_cast<float>(i) / r;
                out[at + i] += std::exp(-t * 25.0f) * (0.45f * noise.next() + 0.3f * std::sin(2.0f * 3.14159265f * 190.0f * t));
            }
        }
        float previous = 0.0f;  // hi-hat: first-differenced noise is bright
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.05f * r) && at + i < out.size(); ++i) {
            const float t = static_cast<float>(i) / r;
            const float n = noise.next();
            out[at + i] += 0.15f * std::exp(-t * 90.0f) * (n - previous);
            previous = n;
        }
    }
    // The phase in double: past 2^24 samples (6.3 minutes) a float sample index steps by 2 and
    // more, which would turn the bass into a staircase.
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] += 0.1f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 55.0 * static_cast<double>(i) / rate));
    }
    return out;
}

}  // namespace velmora_test
