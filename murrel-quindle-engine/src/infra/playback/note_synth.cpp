#include "murrel-quindle-engine/infra/playback/note_synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/domain/note/millis.hpp"

namespace murrel_quindle_engine::infra::playback::audition {
namespace {

using domain::note::NoteTechnique;

constexpr auto technique_byte(NoteTechnique t) noexcept { return static_cast<std::uint8_t>(t); }

double harmonic_weight(std::uint8_t t) noexcept {
    switch (t) {
        case technique_byte(NoteTechnique::Ghost): return 0.35;
        case technique_byte(NoteTechnique::HammerOn):
        case technique_byte(NoteTechnique::PullOff): return 0.8;
        case technique_byte(NoteTechnique::Slap): return 1.5;
        default: return 1.05;
    }
}

double attack_seconds(std::uint8_t t) noexcept {
    switch (t) {
        case technique_byte(NoteTechnique::Ghost): return 0.004;
        case technique_byte(NoteTechnique::HammerOn):
        case technique_byte(NoteTechnique::PullOff): return 0.01;
        case technique_byte(NoteTechnique::Slap): return 0.0022;
        default: return 0.0045;
    }
}

double decay_envelope(std::uint8_t t, double s) noexcept {
    if (t == technique_byte(NoteTechnique::Ghost)) return std::exp(-22.0 * s);
    if (t == technique_byte(NoteTechnique::Slap)) return 0.58 * std::exp(-0.62 * s) + 0.42 * std::exp(-5.6 * s);
    return 0.72 * std::exp(-0.42 * s) + 0.28 * std::exp(-4.2 * s);
}

}  // namespace

pcm_core::AudioBuffer synthesize_bass_note(std::int32_t pitch, std::uint8_t velocity, std::uint8_t technique,
                                           std::uint64_t duration_ms, std::uint32_t sample_rate) {
    const bool ghost = technique == technique_byte(NoteTechnique::Ghost);
    const bool slap = technique == technique_byte(NoteTechnique::Slap);
    const bool slide = technique == technique_byte(NoteTechnique::Slide);
    const std::uint32_t rate_u = std::max<std::uint32_t>(sample_rate, 8000);
    const double rate = rate_u;
    const double body = static_cast<double>(ghost ? std::clamp<std::uint64_t>(duration_ms, 65, 140)
                                                  : std::clamp<std::uint64_t>(duration_ms, 120, 8000));
    const double tail = ghost ? 30.0 : 140.0;
    const auto count = static_cast<std::size_t>(domain::note::round_to_u64((body + tail) / 1000.0 * rate));
    const auto release_start = static_cast<std::size_t>(domain::note::round_to_u64(body / 1000.0 * rate));
    const double release_length = std::max(tail / 1000.0 * rate, 1.0);

    const double frequency = 440.0 * std::pow(2.0, (std::clamp(pitch, 0, 127) - 69) / 12.0);
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    const double h = harmonic_weight(technique);
    const double drive =
        0.44 + 0.56 * std::clamp(static_cast<double>(std::max<std::uint8_t>(velocity, 20)) / 127.0, 0.18, 1.0);
    const double attack = attack_seconds(technique);
    const double smoothing = slap ? 0.52 : 0.34;

    std::vector<float> samples(count);
    double phi = 0.0;
    double y = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) / rate;
        const double a = std::min(s / attack, 1.0);
        if (slide) {
            // The pitch glides up from 0.89 f to f over 85 ms.
            const double q = 1.0 - std::min(s / 0.085, 1.0);
            phi += (0.89 + 0.11 * (1.0 - q * q)) * w;
        } else {
            phi += w;
        }
        const double e = decay_envelope(technique, s);
        const double r =
            i <= release_start
                ? 1.0
                : (1.0 + std::cos(std::numbers::pi *
                                  std::min(static_cast<double>(i - release_start) / release_length, 1.0))) /
                      2.0;
        double partials = std::sin(phi) + (0.24 + 0.36 * std::exp(-2.4 * s)) * h * std::sin(2.0 * phi) +
                          (0.11 + 0.19 * std::exp(-4.2 * s)) * h * std::sin(3.0 * phi) +
                          0.12 * h * std::exp(-9.0 * s) * std::sin(4.0 * phi);
        if (slap) partials += 0.34 * std::exp(-28.0 * s) * std::sin(5.0 * phi);
        y += (r * e * a * partials - y) * smoothing;
        samples[i] = static_cast<float>(0.96 * std::tanh(2.15 * drive * y));
    }
    return pcm_core::AudioBuffer{pcm_core::Mono{}, std::move(samples), rate_u, false};
}

}  // namespace murrel_quindle_engine::infra::playback::audition
