/*
 * Designs windowed low-pass filters and uses them to double or halve the sample rate.
 * new_oversampler computes the taps once, and the interpolator and the two decimators then
 * convolve them with recent samples. Those samples sit in power-of-two rings inside the state
 * objects, so masked indices wrap correctly even when the subtraction underflows. The rings carry
 * over between calls, which therefore have to follow signal order.
 */
#include "fx-core/oversample/engine.hpp"

#include <cmath>
#include <numbers>

#include "fx-core/finite.hpp"

namespace fx_core::oversample::engine {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Kaiser window value at `distance` from the centre of a window `half` samples wide.
float kaiser(float distance, float half, double beta) {
    const double r = double(distance) / double(half);
    const double arg = beta * std::sqrt(std::max(0.0, 1.0 - r * r));
    return static_cast<float>(bessel_i0(arg)) / static_cast<float>(bessel_i0(beta));
}

// One polyphase branch of a 47-tap half-band low-pass (centre tap 0.5), Kaiser beta 8.
std::array<float, 24> half_band_coefficients() {
    std::array<float, 24> c{};
    for (int k = 0; k < 24; ++k) {
        const float e = static_cast<float>(2 * k - 23);
        // The distance e runs over odd values from -23 to 23, so it is never zero and the division
        // is defined. The other taps of a half-band filter are zero apart from the centre, which
        // the callers handle separately.
        c[k] = std::sin(e * pi / 2.0f) / (e * pi) * kaiser(e, 23.0f, 8.0);
    }
    return c;
}

// 79-tap low-pass, cutoff 0.435 of the raised Nyquist, Kaiser beta 7; not renormalised.
std::array<float, 79> decimation_coefficients() {
    std::array<float, 79> h{};
    for (int n = 0; n < 79; ++n) {
        const float c = static_cast<float>(n - 39);
        // The centre tap is the limit of the sinc expression, where the formula itself would
        // divide zero by zero.
        const float s = n == 39 ? 0.435f : std::sin(1.3665929f * c) / (pi * c);
        h[n] = s * kaiser(c, 39.0f, 7.0);
    }
    return h;
}

}  // namespace

double bessel_i0(double x) {
    double sum = 1.0, term = 1.0;
    const double half = x / 2.0;
    for (int k = 1; k <= 23; ++k) {
        const double f = half / k;
        // Term k is (x/2)^(2k) / (k!)^2, built from the one before. For x = 2 the terms run 1, 1,
        // 0.25, 0.0278.
        term *= f * f;
        sum += term;
        if (sum * 1e-12 > term) break;
    }
    return sum;
}

std::size_t oversampling_multiple(std::uint8_t factor) { return factor == 0 ? 1 : factor == 1 ? 2 : 4; }

Oversampler new_oversampler(std::uint8_t factor) {
    Oversampler o;
    o.decimation_taps = decimation_coefficients();
    o.half_band = half_band_coefficients();
    o.factor = factor;
    return o;
}

void set_oversampling_factor(Oversampler& o, std::uint8_t factor) {
    // An unchanged factor keeps the histories, so reconfiguring does not interrupt the sound.
    // After a change they hold samples of another rate and must be cleared.
    if (factor == o.factor) return;
    o.factor = factor;
    o.decimation_history.fill(0.0f);
    o.decimation_position = 0;
    o.stage_one = HalfBandState{};
    o.stage_two = HalfBandState{};
}

void reserve_oversampler(Oversampler& o, std::size_t frames) {
    if (o.scratch_a.size() < 2 * frames) o.scratch_a.resize(2 * frames, 0.0f);
    if (o.scratch_b.size() < 4 * frames) o.scratch_b.resize(4 * frames, 0.0f);
}

void interpolate_by_two(const std::array<float, 24>& c, HalfBandState& s, std::span<const float> in,
                        std::span<float> out) {
    const std::size_t pairs = std::min(in.size(), out.size() / 2);
    for (std::size_t n = 0; n < pairs; ++n) {
        s.interpolator_position = (s.interpolator_position + 1) & 31u;
        const std::uint32_t p = s.interpolator_position;
        s.interpolator[p] = finite_or_zero(in[n]);
        float acc = 0.0f;
        for (std::uint32_t k = 0; k < 24; ++k) acc += c[k] * s.interpolator[(p - k) & 31u];
        out[2 * n] = 2.0f * acc;
        // The centre tap of 0.5 times the interpolation gain of 2 is 1, so this output is a plain
        // copy delayed by 11 inputs. The doubling above makes up for the zeros implied between
        // inputs.
        out[2 * n + 1] = s.interpolator[(p - 11u) & 31u];
    }
}

void half_band_decimate(const std::array<float, 24>& c, HalfBandState& s, std::span<const float> in,
                        std::span<float> out) {
    const std::size_t pairs = std::min(in.size() / 2, out.size());
    for (std::size_t m = 0; m < pairs; ++m) {
        s.decimator[(s.decimator_position + 1) & 63u] = finite_or_zero(in[2 * m]);
        s.decimator_position = (s.decimator_position + 2) & 63u;
        const std::uint32_t p = s.decimator_position;
        s.decimator[p] = finite_or_zero(in[2 * m + 1]);
        float acc = 0.0f;
        // Steps of two visit the nonzero outer taps; the centre tap lies 23 samples back and is
        // added below.
        for (std::uint32_t k = 0; k < 24; ++k) acc += c[k] * s.decimator[(p - 2 * k) & 63u];
        out[m] = acc + 0.5f * s.decimator[(p - 23u) & 63u];
    }
}

void fir_decimate(Oversampler& o, std::span<const float> in, std::span<float> out) {
    const std::size_t pairs = std::min(in.size() / 2, out.size());
    for (std::size_t m = 0; m < pairs; ++m) {
        o.decimation_history[(o.decimation_position + 1) & 127u] = finite_or_zero(in[2 * m]);
        o.decimation_position = (o.decimation_position + 2) & 127u;
        const std::uint32_t p = o.decimation_position;
        o.decimation_history[p] = finite_or_zero(in[2 * m + 1]);
        float acc = 0.0f;
        for (std::uint32_t j = 0; j < o.decimation_taps.size(); ++j)
            acc += o.decimation_taps[j] * o.decimation_history[(p - j) & 127u];
        out[m] = acc;
    }
}

}  // namespace fx_core::oversample::engine
