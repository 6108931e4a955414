#pragma once

#include <cstdint>

// Stereo-linked feed-forward compressor working in decibels: soft knee, attack, hold,
// release with an optional program-dependent slow release, and makeup gain. One frame at a
// time, no allocation.
namespace fx_core::compressor::core {

// A non-finite field takes its default; every field is clamped to its range.
struct CompressorSettings {
    float threshold_db = -20.0f;  // [-120, 0]
    float ratio = 4.0f;           // [1, 100]
    float attack_ms = 10.0f;      // [0.01, 1000]
    float release_ms = 120.0f;    // [1, 5000]
    float knee_db = 6.0f;         // [0, 48], full width
    float makeup_db = 0.0f;       // [-24, 48]
    friend bool operator==(const CompressorSettings&, const CompressorSettings&) = default;
};

struct CompressorCore {
    CompressorSettings settings;
    std::uint64_t hold_length = 0;  // samples
    std::uint64_t hold_counter = 0;
    float max_reduction_db = 0.0f;  // 0 = unlimited
    float slow_release_amount = 0.0f;
    float slow_release_follower = 0.0f;  // 0..1
    float follower_coefficient = 0.0f;
    float slow_release_coefficient = 0.0f;
    float sample_rate = 48000.0f;
    float attack_coefficient = 0.0f;
    float release_coefficient = 0.0f;
    float makeup = 1.0f;             // linear
    float gain_reduction_db = 0.0f;  // 0 or negative
};

CompressorSettings sanitize_compressor(const CompressorSettings& settings);
// Hold, maximum reduction, slow release and the gain state all start at 0.
CompressorCore new_compressor_core(float sample_rate, CompressorSettings settings);
// Clamps the caller's record too; never touches the gain state, hold counter or follower.
void configure_compressor(CompressorCore& core, CompressorSettings& settings);
// Level of a frame's peak in dB, floored at -120 dB; non-finite samples count as 0.
float frame_level_db(float left, float right);
// The linear gain for a frame at this level (dB); advances the gain state.
float compress_gain_at_level(CompressorCore& core, float level_db);
float compress_gain(CompressorCore& core, float left, float right);
// Clears the gain state, hold counter and slow-release follower.
void clear_compressor_state(CompressorCore& core);

}  // namespace fx_core::compressor::core

namespace fx_core {
using compressor::core::clear_compressor_state;
using compressor::core::compress_gain;
using compressor::core::compress_gain_at_level;
using compressor::core::CompressorCore;
using compressor::core::CompressorSettings;
using compressor::core::configure_compressor;
using compressor::core::frame_level_db;
using compressor::core::new_compressor_core;
using compressor::core::sanitize_compressor;
}  // namespace fx_core
