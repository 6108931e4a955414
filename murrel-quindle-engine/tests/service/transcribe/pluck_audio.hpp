#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "pcm-core/audio_buffer.hpp"

// Plucked tones made for the note clean-up's tests: six harmonics (or fewer) at 1/h, struck at a time
// and decaying, over a band's other sound.
namespace transcribe_testing {

inline constexpr double pluck_rate = 44100.0;

struct Pluck {
    double from, to;  // seconds
    int pitch;
    double level = 0.3;
    double decay = 1.5;  // per second, of the amplitude's exponent (a slapped string dies fast)
    int harmonics = 6;   // fewer: a muted string, little above its lowest harmonics
};

// A drum-like hit: white noise that dies away within about `decay` seconds.
struct Hit {
    double at;
    double level = 0.3;
    double decay = 0.03;
};

// The tones and hits over white noise of the given peak level.
inline pcm_core::AudioBuffer plucks(std::initializer_list<Pluck> tones, double noise = 0.0, double seconds = 2.0,
                                    std::initializer_list<Hit> hits = {}) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * pluck_rate), 0.0f);
    std::uint32_t state = 12345;
    auto white = [&] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 8388608.0 - 1.0;
    };
    for (float& v : samples) v = static_cast<float>(noise * white());
    for (const Pluck& p : tones) {
        const double f0 = 440.0 * std::pow(2.0, (p.pitch - 69) / 12.0);
        for (auto i = static_cast<std::size_t>(p.from * pluck_rate); i < samples.size() && i < p.to * pluck_rate; ++i) {
            const double t = static_cast<double>(i) / pluck_rate - p.from;
            double v = 0.0;
            for (int h = 1; h <= p.harmonics; ++h) v += std::sin(2.0 * M_PI * h * f0 * t) / h;
            samples[i] += static_cast<float>(p.level * std::exp(-p.decay * t) * v);
        }
    }
    for (const Hit& h : hits) {
        for (auto i = static_cast<std::size_t>(h.at * pluck_rate); i < samples.size() && i < (h.at + 8 * h.decay) * pluck_rate; ++i) {
            const double t = static_cast<double>(i) / pluck_rate - h.at;
            samples[i] += static_cast<float>(h.level * std::exp(-t / h.decay) * white());
        }
    }
    return {pcm_core::Mono{}, std::move(samples), 44100, false};
}

// A kick's low thump added from `at`: decaying tones at the given frequencies (no string's
// harmonics), dying within about `decay` seconds, after a linear rise over `attack` seconds
// (none: a click spread over every frequency). The default tones spread from 45 to 104 Hz.
inline void add_thump(pcm_core::AudioBuffer& audio, double at, double level,
                      std::initializer_list<double> hz = {45.0, 62.0, 71.0, 93.0, 104.0},
                      double decay = 0.060, double attack = 0.0) {
    for (auto i = static_cast<std::size_t>(at * audio.sample_rate); i < audio.samples.size(); ++i) {
        const double t = static_cast<double>(i) / audio.sample_rate - at;
        double v = 0.0;
        for (const double f : hz) v += std::sin(2.0 * M_PI * f * t + f);
        const double rise = attack > 0.0 ? std::min(1.0, t / attack) : 1.0;
        audio.samples[i] += static_cast<float>(rise * level * std::exp(-t / decay) * v);
    }
}

// A drum's ringing body added from `at`: decaying tones at the given frequencies that swell in
// smoothly over `swell` seconds (a raised cosine, so the swell itself spreads over no other
// frequency) and die within about `decay` seconds.
inline void add_ringing_drum(pcm_core::AudioBuffer& audio, double at, double level, std::initializer_list<double> hz,
                             double decay, double swell) {
    for (auto i = static_cast<std::size_t>(at * audio.sample_rate); i < audio.samples.size(); ++i) {
        const double t = static_cast<double>(i) / audio.sample_rate - at;
        double v = 0.0;
        for (const double f : hz) v += std::sin(2.0 * M_PI * f * t);
        const double rise = t < swell ? 0.5 - 0.5 * std::cos(M_PI * t / swell) : 1.0;
        audio.samples[i] += static_cast<float>(rise * level * std::exp(-t / decay) * v);
    }
}

}  // namespace transcribe_testing
