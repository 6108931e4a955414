#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace audio_io::error {

// What the output layer reports: device choice and format, stream build and start, start time-out.
struct AudioIoError {
    struct Device {
        std::string text;
    };
    struct Stream {
        std::string text;
    };
    struct StartTimeout {
        std::uint64_t milliseconds = 0;
    };
    using Value = std::variant<Device, Stream, StartTimeout>;

    Value value;

    static AudioIoError device(std::string text) { return {Device{std::move(text)}}; }
    static AudioIoError stream(std::string text) { return {Stream{std::move(text)}}; }
    static AudioIoError start_timeout(std::uint64_t ms) { return {StartTimeout{ms}}; }

    template <class T>
    bool is() const noexcept {
        return std::holds_alternative<T>(value);
    }
    // e.g. "audio device error: no default output device available".
    std::string message() const;
};

}  // namespace audio_io::error

namespace audio_io {
using error::AudioIoError;
}  // namespace audio_io
