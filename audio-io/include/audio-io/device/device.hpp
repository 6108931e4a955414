#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "audio-io/audio_io_error.hpp"
#include "audio-io/device/callback/callback_state.hpp"
#include "audio-io/device/callback/stream_status.hpp"
#include "audio-io/device/format.hpp"
#include "audio-io/device/platform.hpp"

namespace audio_io::device {

// The host's default output device, or the one whose name matches byte for byte.
std::expected<std::shared_ptr<platform::OutputDevice>, AudioIoError> open_output_device(
    const platform::OutputHost& host, const std::optional<std::string>& name);

// The device's default format, moved to the preferred rate when a supported range holds it.
std::expected<OutputFormat, AudioIoError> default_output_config(const platform::OutputDevice& device,
                                                                std::optional<std::uint32_t> preferred_rate);

// A built, not yet started stream whose callback takes its state from the handover and whose
// error callback records into the status.
std::expected<std::unique_ptr<platform::OutputStream>, AudioIoError> build_output_stream_for_format(
    platform::OutputDevice& device, const OutputStreamSettings& settings, DeviceSampleFormat format,
    std::shared_ptr<callback::CallbackHandover> handover, std::shared_ptr<callback::StreamStatus> status);

}  // namespace audio_io::device

namespace audio_io {
using device::build_output_stream_for_format;
using device::default_output_config;
using device::open_output_device;
}  // namespace audio_io
