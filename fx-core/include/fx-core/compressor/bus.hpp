#pragma once

#include <utility>

#include "fx-core/compressor/core.hpp"
#include "fx-core/compressor/limiter.hpp"

// Dynamics of a master bus: an optional compressor core before a peak limiter, reconfigured
// by messages while playing without resetting their running state.
namespace fx_core::compressor::bus {

struct BusDynamicsSettings {
    bool compressor_enabled = false;
    core::CompressorSettings compressor;
    float limiter_ceiling = 0.95f;
    float limiter_release_ms = 60.0f;
};

struct BusDynamics {
    bool compressor_present = false;
    core::CompressorCore compressor;
    limiter::PeakLimiter limiter;
    float sample_rate = 48000.0f;
};

// Limiter only, at its defaults.
BusDynamics new_bus_dynamics(float sample_rate);
void configure_bus_dynamics(BusDynamics& bus, const BusDynamicsSettings& settings);
std::pair<float, float> process_bus_frame(BusDynamics& bus, float left, float right);

}  // namespace fx_core::compressor::bus

namespace fx_core {
using compressor::bus::BusDynamics;
using compressor::bus::BusDynamicsSettings;
using compressor::bus::configure_bus_dynamics;
using compressor::bus::new_bus_dynamics;
using compressor::bus::process_bus_frame;
}  // namespace fx_core
