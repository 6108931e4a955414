#include "murrel-quindle-engine/infra/playback/note_synth.hpp"

#include <algorithm>
#include <array>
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

// The decay envelope as a sum of two falling exponentials (Ghost has one).
struct Decay {
    double first_weight, first_rate, second_weight, second_rate;
};

Decay decay_of(std::uint8_t t) noexcept {
    if (t == technique_byte(NoteTechnique::Ghost)) return {1.0, 22.0, 0.0, 0.0};
    if (t == technique_byte(NoteTechnique::Slap)) return {0.58, 0.62, 0.42, 5.6};
    return {0.72, 0.42, 0.28, 4.2};
}

// tanh on a grid of 1/256 over [0, 8], read with linear interpolation: within 2e-6 of the
// function, and beyond 8 it is 1 to within 3e-7. Built once, read only.
class TanhTable {
public:
    static constexpr double steps_per_unit = 256.0;
    static constexpr std::size_t size = 8 * 256 + 2;

    TanhTable() {
        for (std::size_t k = 0; k < size; ++k) values_[k] = std::tanh(static_cast<double>(k) / steps_per_unit);
    }

    double operator()(double x) const noexcept {
        const double ax = std::fabs(x) * steps_per_unit;
        const double limit = static_cast<double>(size - 2);
        const double at = ax < limit ? ax : limit;
        const auto k = static_cast<std::size_t>(at);
        const double frac = at - static_cast<double>(k);
        const double v = values_[k] + (values_[k + 1] - values_[k]) * frac;
        return std::copysign(v, x);
    }

private:
    std::array<double, size> values_{};
};

const TanhTable& tanh_table() {
    static const TanhTable table;
    return table;
}

// A sine and cosine advanced by a fixed angle a sample, set exactly from the phase every block.
struct Rotor {
    double sin = 0.0, cos = 1.0;
    double step_sin = 0.0, step_cos = 1.0;

    void set(double phase, double step) noexcept {
        sin = std::sin(phase);
        cos = std::cos(phase);
        step_sin = std::sin(step);
        step_cos = std::cos(step);
    }
    void advance() noexcept {
        const double s = sin * step_cos + cos * step_sin;
        cos = cos * step_cos - sin * step_sin;
        sin = s;
    }
};

// exp(-rate * s) for s = i / sample rate: exact at each block start, multiplied on between.
struct Falling {
    double value = 1.0, factor = 1.0;
    double rate = 0.0;

    void set(double seconds, double sample_period) noexcept {
        value = std::exp(-rate * seconds);
        factor = std::exp(-rate * sample_period);
    }
    double next() noexcept {
        const double v = value;
        value *= factor;
        return v;
    }
};

// Samples between two exact settings of the phase, the envelopes and the release. Short
// enough that the products in between stay within 1e-12 of the direct values.
constexpr std::size_t block = 256;
// The Slide glide: the pitch rises from 0.89 f to f over 85 ms.
constexpr double glide_seconds = 0.085;

}  // namespace

pcm_core::AudioBuffer synthesize_bass_note(std::int32_t pitch, std::uint8_t velocity, std::uint8_t technique,
                                           std::uint64_t duration_ms, std::uint32_t sample_rate) {
    const bool ghost = technique == technique_byte(NoteTechnique::Ghost);
    const bool slap = technique == technique_byte(NoteTechnique::Slap);
    const bool slide = technique == technique_byte(NoteTechnique::Slide);
    const std::uint32_t rate_u = std::max<std::uint32_t>(sample_rate, 8000);
    const double rate = rate_u;
    const double period = 1.0 / rate;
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
    const double gain = 2.15 * drive;
    const double attack_per_sample = period / attack_seconds(technique);
    const double smoothing = slap ? 0.52 : 0.34;
    const Decay decay = decay_of(technique);
    const auto glide_samples = slide ? static_cast<std::size_t>(std::ceil(glide_seconds * rate)) : 0;
    const TanhTable& saturate = tanh_table();

    // The falling parts: the two decay terms, the second and third partials' extra weight, the
    // fourth partial and the Slap click.
    Falling first{.rate = decay.first_rate}, second{.rate = decay.second_rate};
    Falling p2{.rate = 2.4}, p3{.rate = 4.2}, p4{.rate = 9.0}, click{.rate = 28.0};

    std::vector<float> samples(count);
    double phi = 0.0;  // accumulated exactly as a per-sample sum, so that the pitch never drifts
    double y = 0.0;
    Rotor wave;
    Rotor release;  // cos(pi * (i - release_start) / release_length) in the tail
    const double release_step = std::numbers::pi / release_length;
    for (std::size_t start = 0; start < count; start += block) {
        const std::size_t end = std::min(count, start + block);
        const double s0 = static_cast<double>(start) * period;
        for (Falling* f : {&first, &second, &p2, &p3, &p4, &click}) f->set(s0, period);
        const bool gliding = start < glide_samples;
        if (!gliding) wave.set(phi + w, w);
        if (end > release_start + 1) {
            const std::size_t from = std::max(start, release_start + 1);
            release.set(release_step * static_cast<double>(from - release_start), release_step);
        }
        for (std::size_t i = start; i < end; ++i) {
            double sn = 0.0, cs = 0.0;
            if (gliding && i < glide_samples) {
                const double q = 1.0 - std::min(static_cast<double>(i) * period / glide_seconds, 1.0);
                phi += (0.89 + 0.11 * (1.0 - q * q)) * w;
                sn = std::sin(phi);
                cs = std::cos(phi);
                if (i + 1 == glide_samples) wave.set(phi + w, w);
            } else {
                phi += w;
                sn = wave.sin;
                cs = wave.cos;
                wave.advance();
            }
            const double a = std::min(static_cast<double>(i) * attack_per_sample, 1.0);
            const double e = decay.first_weight * first.next() + decay.second_weight * second.next();
            double r = 1.0;
            if (i > release_start) {
                r = i - release_start < release_length ? (1.0 + release.cos) / 2.0 : 0.0;
                release.advance();
            }
            // Partials 2 to 5 from the first: sin(k phi) by the multiple-angle identities.
            const double s2 = 2.0 * sn * cs;
            const double c2 = 1.0 - 2.0 * sn * sn;
            const double s3 = sn * (2.0 * c2 + 1.0);
            const double s4 = 2.0 * s2 * c2;
            double partials = sn + (0.24 + 0.36 * p2.next()) * h * s2 + (0.11 + 0.19 * p3.next()) * h * s3 +
                              0.12 * h * p4.next() * s4;
            if (slap) {
                const double s5 = s4 * cs + (1.0 - 2.0 * s2 * s2) * sn;
                partials += 0.34 * click.next() * s5;
            }
            y += (r * e * a * partials - y) * smoothing;
            samples[i] = static_cast<float>(0.96 * saturate(gain * y));
        }
    }
    return pcm_core::AudioBuffer{pcm_core::Mono{}, std::move(samples), rate_u, false};
}

}  // namespace murrel_quindle_engine::infra::playback::audition
