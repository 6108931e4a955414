#pragma once

#include <expected>
#include <string>
#include <vector>

#include "pcm-core/audio_buffer.hpp"

// The copy of the bass stem the pitch models listen to: gated between notes, levelled,
// driven and given presence.
namespace murrel_quindle_engine::service::separation::dsp {

struct EnhancedStem {
    pcm_core::AudioBuffer gated;     // mono, after the gate alone
    pcm_core::AudioBuffer enhanced;  // mono, after all four stages
};

// gate_stem_adaptive, compress_stem, saturate_stem and boost_stem_presence in that order.
std::expected<EnhancedStem, std::string> enhance_bass_stem(const pcm_core::AudioBuffer& stem);

// Mono at the stem's rate, through a noise gate whose threshold follows the stem's noise
// floor and which starts closed.
std::expected<pcm_core::AudioBuffer, std::string> gate_stem_adaptive(const pcm_core::AudioBuffer& stem);
pcm_core::AudioBuffer compress_stem(pcm_core::AudioBuffer buffer);
pcm_core::AudioBuffer saturate_stem(pcm_core::AudioBuffer buffer);
pcm_core::AudioBuffer boost_stem_presence(pcm_core::AudioBuffer buffer);

// From the RMS of 50 ms blocks: the smaller of 4 x the 20th and 0.08 x the 90th percentile,
// in dB within [-72, -30]; -90 when there is nothing to measure.
float adaptive_gate_threshold_db(const pcm_core::AudioBuffer& buffer);

// The value at index round(q x (n - 1)), at most n - 1, of an ascending non-empty list.
float percentile_of_sorted(const std::vector<float>& sorted, double q);

}  // namespace murrel_quindle_engine::service::separation::dsp
