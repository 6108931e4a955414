#pragma once

#include <array>
#include <cstddef>

#include "biquad-core/design.hpp"

namespace biquad_core::eq {

// Filter memory of one channel, advanced by whoever runs the band.
struct ChannelState {
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;
    friend bool operator==(const ChannelState&, const ChannelState&) = default;
};

// One equaliser band; redesigned only when its clamped parameters really change.
struct EqBand {
    std::array<ChannelState, 2> state{};  // left, right
    double sample_rate = 48000.0;
    BiquadCoefficients coefficients{};
    double frequency_hz = 1000.0;
    double gain_db = 0.0;
    double q = 0.707;
    FilterType filter_type = FilterType::Peaking;
};

// Rate kept in [8000, 384000] (48000 if not finite), frequency in [20, 0.45 rate]
// (1000 if not finite), gain in +-24 dB (0), Q in [0.1, 24] (0.707).
EqBand new_eq_band(const EqBandSettings& settings, float sample_rate);
// Keeps the filter memory.
void update_eq_band(EqBand& band, const EqBandSettings& settings);
// One sample of one channel (0 left, 1 right), direct form I in double precision. An output
// that stops being finite yields 0 and clears that channel's memory.
double process_eq_band(EqBand& band, std::size_t channel, double x);
void clear_eq_band(EqBand& band);

}  // namespace biquad_core::eq

namespace biquad_core {
using eq::clear_eq_band;
using eq::EqBand;
using eq::process_eq_band;
using eq::new_eq_band;
using eq::update_eq_band;
}  // namespace biquad_core
