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

// 0.96 tanh on a grid of 1/256 over [0, 8], read with linear interpolation: within 2e-6 of
// the function, and beyond 8 it is 0.96 to within 3e-7. Built once, read only.
class TanhTable {
public:
    static constexpr double steps_per_unit = 256.0;
    static constexpr int last = 8 * 256;

    TanhTable() {
        for (int k = 0; k <= last + 1; ++k) values_[static_cast<std::size_t>(k)] = 0.96 * std::tanh(k / steps_per_unit);
    }

    // The value at x / steps_per_unit: the caller keeps its signal on the table's grid.
    double on_grid(double x) const noexcept {
        const double at = std::min(std::fabs(x), static_cast<double>(last));
        const int k = static_cast<int>(at);  // a signed conversion: one instruction
        const double frac = at - k;
        const double* v = values_.data() + k;
        return std::copysign(v[0] + (v[1] - v[0]) * frac, x);
    }

private:
    std::array<double, last + 2> values_{};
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

// scale * exp(-rate * s) for s = i / sample rate: exact at each block start, multiplied on
// between.
struct Falling {
    double rate = 0.0, scale = 1.0;
    double value = 1.0, factor = 1.0;

    void set(double seconds, double sample_period) noexcept {
        value = scale * std::exp(-rate * seconds);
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

    // The falling parts, weights folded in: the two decay terms, the second, third and fourth
    // partials' falling weights and the Slap click (scaled for the polynomial below).
    Falling first{decay.first_rate, decay.first_weight}, second{decay.second_rate, decay.second_weight};
    Falling p2{2.4, 2.0 * 0.36 * h}, p3{4.2, 0.19 * h}, p4{9.0, 4.0 * 0.12 * h}, click{28.0, 0.34};
    const double p2_base = 2.0 * 0.24 * h, p3_base = 0.11 * h;
    // The release's cosine runs for the samples i with 0 < i - release_start < release_length.
    const auto release_samples = static_cast<std::size_t>(std::ceil(release_length));

    std::vector<float> samples(count);
    double phi = 0.0;  // accumulated exactly as a per-sample sum, so that the pitch never drifts
    // The smoothed signal y, kept multiplied by the drive and the table's grid:
    // y += (v - y) c becomes z = z (1 - c) + v c g, and the sample is the table at z.
    const double keep = 1.0 - smoothing;
    const double feed = smoothing * gain * TanhTable::steps_per_unit;
    double z = 0.0;
    Rotor wave;
    Rotor release;  // cos(pi * (i - release_start) / release_length) in the tail
    const double release_step = std::numbers::pi / release_length;

    // The partials as sin(phi) times a polynomial in cos(phi): sin(k phi) = sin(phi) U(k-1)(cos
    // phi), with U1 = 2c, U2 = 4c^2 - 1, U3 = 8c^3 - 4c and U4 = 16c^4 - 12c^2 + 1.
    const auto partials_at = [&](double sn, double cs) {
        const double a3 = p3_base + p3.next();   // the third partial's weight
        const double a2x2 = p2_base + p2.next();  // twice the second's
        const double a4x4 = p4.next();            // four times the fourth's
        double k0 = 1.0 - a3, k1 = a2x2 - a4x4, k2 = 4.0 * a3, k3 = a4x4 + a4x4;
        if (slap) {
            const double a5 = click.next();
            k0 += a5;
            k2 -= 12.0 * a5;
            return sn * ((((16.0 * a5 * cs + k3) * cs + k2) * cs + k1) * cs + k0);
        }
        return sn * (((k3 * cs + k2) * cs + k1) * cs + k0);
    };
    // The held part once the attack and any glide are over: no ramp, no release, one rotor.
    const auto held_block = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const double partials = partials_at(wave.sin, wave.cos);
            wave.advance();
            phi += w;
            const double e = first.next() + second.next();
            z = z * keep + e * partials * feed;
            samples[i] = static_cast<float>(saturate.on_grid(z));
        }
    };
    for (std::size_t start = 0; start < count; start += block) {
        const std::size_t end = std::min(count, start + block);
        const double s0 = static_cast<double>(start) * period;
        for (Falling* f : {&first, &second, &p2, &p3, &p4, &click}) f->set(s0, period);
        double attack = static_cast<double>(start) * attack_per_sample;
        const bool gliding = start < glide_samples;
        if (!gliding) wave.set(phi + w, w);
        if (!gliding && attack >= 1.0 && end <= release_start + 1) {
            held_block(start, end);
            continue;
        }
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
            const double a = std::min(attack, 1.0);
            attack += attack_per_sample;
            double r = 1.0;
            if (i > release_start) {
                r = i - release_start < release_samples ? 0.5 + 0.5 * release.cos : 0.0;
                release.advance();
            }
            const double e = first.next() + second.next();
            z = z * keep + r * e * a * partials_at(sn, cs) * feed;
            samples[i] = static_cast<float>(saturate.on_grid(z));
        }
    }
    return pcm_core::AudioBuffer{pcm_core::Mono{}, std::move(samples), rate_u, false};
}

}  // namespace murrel_quindle_engine::infra::playback::audition
