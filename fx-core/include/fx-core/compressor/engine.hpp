#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// Sample-by-sample leveller with a gain computed in decibels and smoothed with separate attack
// and release. The single-channel entry detects a 100 ms RMS mixed with the instantaneous
// peak; the stereo entry a linked peak. Both move one common gain.
namespace fx_core::compressor::engine {

enum class RmsCompressorMode : std::uint8_t { Compressor = 0, Gate = 2, Expander = 3 };

struct RmsCompressor {
    std::vector<double> window;  // squares, 100 ms
    std::uint64_t hold_length = 0;
    std::uint64_t hold_counter = 0;
    std::uint64_t position = 0;
    double sum = 0.0;
    float threshold_db = -20.0f;
    float ratio = 4.0f;  // at least 1
    float attack = 0.0f;
    float release = 0.0f;
    float knee_db = 0.0f;
    float makeup = 1.0f;  // linear; the owner may set it
    float gain_db = 0.0f;
    float sample_rate = 48000.0f;
    float fast_release_floor_db = -40.0f;
    std::uint8_t mode = 0;  // a RmsCompressorMode; any other value compresses
};

// Non-finite values keep their defaults (-20 dB, ratio 4, and no smoothing for a time).
RmsCompressor new_rms_compressor(float sample_rate, float threshold_db, float ratio, float attack_ms,
                                 float release_ms);
// Non-finite samples count as silence (and come out as 0).
float compress_sample(RmsCompressor& c, float x);
std::pair<float, float> compress_stereo_linked(RmsCompressor& c, float left, float right);

}  // namespace fx_core::compressor::engine

namespace fx_core {
using compressor::engine::compress_sample;
using compressor::engine::compress_stereo_linked;
using compressor::engine::new_rms_compressor;
using compressor::engine::RmsCompressor;
using compressor::engine::RmsCompressorMode;
}  // namespace fx_core
