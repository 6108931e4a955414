#pragma once

#include <expected>
#include <memory>
#include <string>

#include "audio-io/device/platform.hpp"

namespace audio_io::device::hosts {

// The sound server's devices through SDL audio (PulseAudio, PipeWire or ALSA below it, or
// the driver SDL_AUDIODRIVER names). The default device is opened without a name, so the
// server moves the stream when the user picks another default. SDL converts rate, channels
// and format, so every device accepts any rate from 8000 to 384000 Hz.
std::expected<std::shared_ptr<platform::OutputHost>, std::string> new_sdl_host();

}  // namespace audio_io::device::hosts

namespace audio_io {
using device::hosts::new_sdl_host;
}  // namespace audio_io
