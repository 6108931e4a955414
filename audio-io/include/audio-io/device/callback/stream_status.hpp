#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace audio_io::device::callback {

// Values of the status byte; the error callback records only the first two.
namespace stream_error_kind {
inline constexpr std::uint8_t kNone = 0;
inline constexpr std::uint8_t kDeviceNotAvailable = 1;
inline constexpr std::uint8_t kBackendError = 2;
inline constexpr std::uint8_t kNoPlaybackClock = 3;
}  // namespace stream_error_kind

// The latest stream error, written by the platform's error callback and read by the owner.
struct StreamStatus {
    std::atomic<std::uint8_t> kind{stream_error_kind::kNone};
};

inline std::shared_ptr<StreamStatus> new_stream_status() { return std::make_shared<StreamStatus>(); }

std::optional<std::string> stream_error_message(std::uint8_t kind);

}  // namespace audio_io::device::callback

namespace audio_io {
using device::callback::new_stream_status;
using device::callback::stream_error_message;
using device::callback::StreamStatus;
namespace stream_error_kind = device::callback::stream_error_kind;
}  // namespace audio_io
