/*
 * Runs an equaliser band over two channels that share coefficients but have separate memories.
 * Settings pass through clamped before store designs from them, so the band holds the values in
 * effect, not those asked for.
 */
#include "biquad-core/eq_band.hpp"

#include <algorithm>
#include <cmath>

namespace biquad_core::eq {
namespace {

double finite_or(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// Expects a rate already limited: at 8000 the top frequency is 3600, well above 20. An infinite
// gain becomes 0, not 24.
EqBandSettings clamped(const EqBandSettings& s, double rate) {
    return {std::clamp(finite_or(s.frequency_hz, 1000.0), 20.0, 0.45 * rate),
            std::clamp(finite_or(s.gain_db, 0.0), -24.0, 24.0), std::clamp(finite_or(s.q, 0.707), 0.1, 24.0),
            s.filter_type};
}

void store(EqBand& band, const EqBandSettings& s) {
    band.coefficients = design_biquad(s, band.sample_rate);
    band.frequency_hz = s.frequency_hz;
    band.gain_db = s.gain_db;
    band.q = s.q;
    band.filter_type = s.filter_type;
}

}  // namespace

EqBand new_eq_band(const EqBandSettings& settings, float sample_rate) {
    EqBand band;
    // The finite check comes first because clamp would let a NaN through.
    band.sample_rate = std::isfinite(sample_rate) ? std::clamp(static_cast<double>(sample_rate), 8000.0, 384000.0)
                                                  : 48000.0;
    store(band, clamped(settings, band.sample_rate));
    return band;
}

void update_eq_band(EqBand& band, const EqBandSettings& settings) {
    const EqBandSettings s = clamped(settings, band.sample_rate);
    // Compares clamped with clamped, so going from 30 to 40 dB changes nothing: both are 24.
    if (s.frequency_hz == band.frequency_hz && s.gain_db == band.gain_db && s.q == band.q &&
        s.filter_type == band.filter_type)
        return;
    store(band, s);
}

double process_eq_band(EqBand& band, std::size_t channel, double x) {
    // The channel must be 0 or 1; the index is not checked.
    ChannelState& m = band.state[channel];
    const BiquadCoefficients& c = band.coefficients;
    const double y = c.b0 * x + c.b1 * m.x1 + c.b2 * m.x2 - c.a1 * m.y1 - c.a2 * m.y2;
    // Tested before the memory shifts, so a bad sample is never stored and fed back.
    if (!std::isfinite(y)) {
        m = ChannelState{};
        return 0.0;
    }
    m.x2 = m.x1;
    m.x1 = x;
    m.y2 = m.y1;
    m.y1 = y;
    return y;
}

void clear_eq_band(EqBand& band) { band.state = {}; }

}  // namespace biquad_core::eq
