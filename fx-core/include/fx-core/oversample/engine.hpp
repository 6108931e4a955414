#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Runs a nonlinear block processor at one, two or four times the rate of a mono block, so
// that it aliases less: polyphase half-band interpolators up, a half-band decimator (4x) and
// a Kaiser-windowed low-pass decimator down. Filter histories join consecutive blocks.
namespace fx_core::oversample::engine {

enum class OversamplingFactor : std::uint8_t { X1 = 0, X2 = 1, X4 = 2 };

struct HalfBandState {
    std::array<float, 64> decimator{};
    std::array<float, 32> interpolator{};
    std::uint32_t interpolator_position = 0;  // modulo 32
    std::uint32_t decimator_position = 0;     // modulo 64
};

struct Oversampler {
    std::array<float, 79> decimation_taps{};
    std::array<float, 128> decimation_history{};
    std::uint32_t decimation_position = 0;  // modulo 128
    std::vector<float> scratch_a;  // only ever grows
    std::vector<float> scratch_b;
    std::array<float, 24> half_band{};
    HalfBandState stage_one;
    HalfBandState stage_two;
    std::uint8_t factor = 0;  // an OversamplingFactor; any value above 2 runs as 4x
};

Oversampler new_oversampler(std::uint8_t factor);
// A new factor clears every history; the factor already in force clears nothing.
void set_oversampling_factor(Oversampler& o, std::uint8_t factor);
// Grows the scratch lists for blocks of up to `frames` samples, so that processing them
// allocates nothing.
void reserve_oversampler(Oversampler& o, std::size_t frames);
// 1, 2 or 4.
std::size_t oversampling_multiple(std::uint8_t factor);

// The steps of process_oversampled, for its template below.
void interpolate_by_two(const std::array<float, 24>& c, HalfBandState& s, std::span<const float> in,
                        std::span<float> out);
void half_band_decimate(const std::array<float, 24>& c, HalfBandState& s, std::span<const float> in,
                        std::span<float> out);
void fir_decimate(Oversampler& o, std::span<const float> in, std::span<float> out);

// Replaces `block` by processor(raised block), brought back to the base rate. Non-finite
// values are kept out of the filter histories (stored as 0).
template <typename Processor>
void process_oversampled(Oversampler& o, std::span<float> block, Processor&& processor) {
    const std::size_t n = block.size();
    if (n == 0) return;
    const std::size_t multiple = oversampling_multiple(o.factor);
    if (multiple == 1) {
        processor(block);
        return;
    }
    if (o.scratch_a.size() < 2 * n) o.scratch_a.resize(2 * n, 0.0f);
    const std::span<float> a(o.scratch_a.data(), 2 * n);
    interpolate_by_two(o.half_band, o.stage_one, block, a);
    if (multiple == 2) {
        processor(a);
        fir_decimate(o, a, block);
        return;
    }
    if (o.scratch_b.size() < 4 * n) o.scratch_b.resize(4 * n, 0.0f);
    const std::span<float> b(o.scratch_b.data(), 4 * n);
    interpolate_by_two(o.half_band, o.stage_two, a, b);
    processor(b);
    half_band_decimate(o.half_band, o.stage_two, b, a);
    fir_decimate(o, a, block);
}

// Power series of the modified Bessel function I0, in double precision.
double bessel_i0(double x);

}  // namespace fx_core::oversample::engine

namespace fx_core {
using oversample::engine::new_oversampler;
using oversample::engine::Oversampler;
using oversample::engine::OversamplingFactor;
using oversample::engine::process_oversampled;
using oversample::engine::reserve_oversampler;
using oversample::engine::set_oversampling_factor;
}  // namespace fx_core
