#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <variant>

#include "audio-io/audio_io_error.hpp"
#include "resample-core/resample_error.hpp"

namespace playback_core::error {

// The one error of playback: device and stream start, bad input and track preparation.
struct PlaybackError {
    // The output layer's own three, with its texts.
    using Device = audio_io::AudioIoError::Device;
    using Stream = audio_io::AudioIoError::Stream;
    using StartTimeout = audio_io::AudioIoError::StartTimeout;
    struct InvalidInput {
        std::string text;
    };
    struct Io {
        std::error_code error;
    };
    struct UnsupportedChannelLayout {
        std::string text;
    };
    struct UnsupportedSampleRate {
        std::uint32_t rate = 0;
    };
    struct ResampleFailed {
        std::string text;
    };
    struct AllocationFailed {
        std::string what;
        std::uint64_t bytes = 0;
    };
    struct BackendUnavailable {
        std::string text;
    };
    // In code order 0 to 9.
    using Value = std::variant<Device, Stream, StartTimeout, InvalidInput, Io, UnsupportedChannelLayout,
                               UnsupportedSampleRate, ResampleFailed, AllocationFailed, BackendUnavailable>;

    Value value;

    static PlaybackError device(std::string text) { return {Device{std::move(text)}}; }
    static PlaybackError stream(std::string text) { return {Stream{std::move(text)}}; }
    static PlaybackError start_timeout(std::uint64_t ms) { return {StartTimeout{ms}}; }
    static PlaybackError invalid_input(std::string text) { return {InvalidInput{std::move(text)}}; }

    std::uint32_t code() const noexcept { return static_cast<std::uint32_t>(value.index()); }
    template <class T>
    bool is() const noexcept {
        return std::holds_alternative<T>(value);
    }
    // The one-line English message, e.g. "invalid input: playback needs at least one track".
    std::string message() const;
};

// Preparation errors keep their variant and payload.
PlaybackError from_resample_error(const resample_core::ResampleError& error);

}  // namespace playback_core::error

namespace playback_core {
using error::from_resample_error;
using error::PlaybackError;
}  // namespace playback_core
