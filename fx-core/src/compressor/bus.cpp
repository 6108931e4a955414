/*
 * Applies an optional linked compressor and then a limiter to each stereo frame of a bus. The
 * limiter comes last so that it also sees the compressor's makeup gain, and it runs whether or not
 * the compressor is present.
 */
#include "fx-core/compressor/bus.hpp"

#include <algorithm>
#include <cmath>

#include "fx-core/finite.hpp"

namespace fx_core::compressor::bus {

BusDynamics new_bus_dynamics(float sample_rate) {
    BusDynamics bus;
    bus.sample_rate = std::isfinite(sample_rate) && sample_rate >= 1.0f ? sample_rate : 48000.0f;
    bus.limiter = limiter::new_peak_limiter(bus.sample_rate);
    return bus;
}

void configure_bus_dynamics(BusDynamics& bus, const BusDynamicsSettings& settings) {
    if (!settings.compressor_enabled) {
        // Only the flag changes; the old core stays in place unused until enabling replaces it.
        bus.compressor_present = false;
    } else if (bus.compressor_present) {
        // Works on a copy because configure_compressor overwrites its argument; a core already
        // running keeps its gain reduction through the change.
        core::CompressorSettings s = settings.compressor;
        core::configure_compressor(bus.compressor, s);
    } else {
        // A re-enabled compressor starts from a fresh state.
        bus.compressor = core::new_compressor_core(std::max(bus.sample_rate, 1000.0f), settings.compressor);
        bus.compressor_present = true;
    }
    limiter::configure_limiter(bus.limiter, settings.limiter_ceiling, settings.limiter_release_ms);
}

std::pair<float, float> process_bus_frame(BusDynamics& bus, float left, float right) {
    if (bus.compressor_present) {
        left = finite_or(left, 0.0f);
        right = finite_or(right, 0.0f);
        const float g = core::compress_gain(bus.compressor, left, right);
        left *= g;
        right *= g;
    }
    return limiter::limit_frame(bus.limiter, left, right);
}

}  // namespace fx_core::compressor::bus
