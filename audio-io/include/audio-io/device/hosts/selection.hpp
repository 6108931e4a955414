#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "audio-io/audio_io_error.hpp"
#include "audio-io/device/platform.hpp"

namespace audio_io::device::hosts {

// Names the output host: unset, empty or "sdl" for the sound server through SDL audio;
// "null" for a silent in-process device at real-time pace; "file:<path>" for an in-process
// device that writes what it plays to <path> as a WAV file when the output stops.
inline constexpr std::string_view kOutputHostVariable = "MURREL_QUINDLE_AUDIO_OUTPUT";

// The host a setting names (nothing counts as "sdl").
std::expected<std::shared_ptr<platform::OutputHost>, AudioIoError> output_host_for(
    std::optional<std::string_view> setting);

// The host the environment names.
std::expected<std::shared_ptr<platform::OutputHost>, AudioIoError> output_host_from_environment();

}  // namespace audio_io::device::hosts

namespace audio_io {
using device::hosts::kOutputHostVariable;
using device::hosts::output_host_for;
using device::hosts::output_host_from_environment;
}  // namespace audio_io
