#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>

#include "pcm-core/audio_buffer.hpp"
#include "resample-core/resample_error.hpp"

namespace resample_core::finite::convert {

struct ConformSpec {
    // None keeps the layout; Mono or Stereo converts to it; Multi only matches the same Multi.
    std::optional<pcm_core::ChannelLayout> channels;
    std::optional<std::uint32_t> target_rate;  // none keeps the rate
    bool normalize_peak = false;               // scale so that the largest absolute sample is 1
};

// A whole mono or stereo buffer to another rate in one pass:
// floor((frames x target + source / 2) / source) frames, interleaved.
std::expected<pcm_core::AudioBuffer, ResampleError> convert_finite_buffer(const pcm_core::AudioBuffer& buffer,
                                                                          std::uint32_t target_rate);

// Mono input read a piece at a time: read(first, out) fills `out` with frames first ..
// first + out.size() - 1, all inside the input. The result is what convert_finite_buffer gives
// for those frames as one mono buffer, without the input ever being held whole.
// `stopped`, when given, is asked between pieces; once it says true the conversion ends with
// a failure and no result.
using MonoFrameReader = std::function<void(std::size_t first, std::span<float> out)>;
using ConversionStop = std::function<bool()>;
std::expected<pcm_core::AudioBuffer, ResampleError> convert_finite_mono(std::size_t frames, std::uint32_t source_rate,
                                                                        std::uint32_t target_rate,
                                                                        const MonoFrameReader& read,
                                                                        const ConversionStop& stopped = {});

// Downmix, then rate change, then peak normalisation, each only where asked for.
std::expected<pcm_core::AudioBuffer, ResampleError> conform_audio(const ConformSpec& spec, pcm_core::AudioBuffer buffer);
std::expected<pcm_core::AudioBuffer, ResampleError> conform_audio_copy(const ConformSpec& spec,
                                                                       const pcm_core::AudioBuffer& buffer);

}  // namespace resample_core::finite::convert
