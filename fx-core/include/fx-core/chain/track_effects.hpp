#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "biquad-core/eq_band.hpp"
#include "fx-core/compressor/core.hpp"
#include "fx-core/smoothing.hpp"

// The per-track insert of the player: a three-band equaliser (low shelf, middle peak, high
// shelf) into a compressor core, with gliding parameters, a compressor on/off cross-fade and
// a bypass cross-fade.
namespace fx_core::chain::track_effects {

struct TrackCompressorSettings {
    compressor::core::CompressorSettings values{-18.0f, 4.0f, 10.0f, 120.0f, 6.0f, 0.0f};
    bool enabled = false;
    friend bool operator==(const TrackCompressorSettings&, const TrackCompressorSettings&) = default;
};

// The defaults make an idle chain.
struct TrackEffectsSettings {
    std::uint32_t schema_version = 1;
    float low_shelf_gain_db = 0.0f;
    float middle_gain_db = 0.0f;
    float high_shelf_gain_db = 0.0f;
    TrackCompressorSettings compressor;
    bool bypass = true;
    friend bool operator==(const TrackEffectsSettings&, const TrackEffectsSettings&) = default;
};

// Settings are validated as a whole; the error names the first field that fails, by the name
// shown to users ("schema version", "compressor ratio", ..., or "sample rate").
struct TrackEffectsError {
    std::string_view field;
    std::string message() const { return "invalid track effects setting: " + std::string(field); }
    friend bool operator==(const TrackEffectsError&, const TrackEffectsError&) = default;
};

struct TrackEffects {
    std::array<biquad_core::EqBand, 3> bands;  // low shelf 120 Hz, peak 1000 Hz, high shelf 8000 Hz
    compressor::core::CompressorCore compressor;
    std::array<smoothing::Follower, 6> compressor_values;  // in CompressorSettings order
    std::uint64_t update_countdown = 0;
    float sample_rate = 48000.0f;
    std::array<smoothing::Follower, 3> band_gains;
    smoothing::Follower compressor_mix;  // 1 = compressor applied
    smoothing::Follower wet;             // 1 = processed, 0 = dry
    TrackEffectsSettings settings;
    bool idle = true;  // passes frames through untouched
};

std::expected<void, TrackEffectsError> validate_track_effects(const TrackEffectsSettings& settings);
// The rate must be finite and within [8000, 384000] Hz.
std::expected<TrackEffects, TrackEffectsError> configure_track_effects(float sample_rate,
                                                                       const TrackEffectsSettings& settings);
// Invalid settings change nothing; equal settings change nothing; others set new targets.
std::expected<void, TrackEffectsError> update_track_effects(TrackEffects& chain, const TrackEffectsSettings& settings);
std::pair<float, float> process_track_effects(TrackEffects& chain, float left, float right);
// Clears filter and compressor state; every follower jumps to its stored target.
void reset_track_effects(TrackEffects& chain);

}  // namespace fx_core::chain::track_effects

namespace fx_core {
using chain::track_effects::configure_track_effects;
using chain::track_effects::process_track_effects;
using chain::track_effects::reset_track_effects;
using chain::track_effects::TrackCompressorSettings;
using chain::track_effects::TrackEffects;
using chain::track_effects::TrackEffectsError;
using chain::track_effects::TrackEffectsSettings;
using chain::track_effects::update_track_effects;
using chain::track_effects::validate_track_effects;
}  // namespace fx_core
