/*
 * Maps a status byte to readable text, where no value means nothing to report: that is the answer
 * for kNone and also for 4, which has no named constant, while 5 to 255 get the unknown-error
 * text.
 */
#include "audio-io/device/callback/stream_status.hpp"

namespace audio_io::device::callback {

std::optional<std::string> stream_error_message(std::uint8_t kind) {
    switch (kind) {
        case stream_error_kind::kNone:
            return std::nullopt;
        case stream_error_kind::kDeviceNotAvailable:
            return "audio output device is no longer available";
        case stream_error_kind::kBackendError:
            return "audio output backend reported a stream error";
        case stream_error_kind::kNoPlaybackClock:
            return "audio output device is consuming samples without a playback clock";
        case 4:
            return std::nullopt;
        default:
            return "audio output stream reported an unknown error";
    }
}

}  // namespace audio_io::device::callback
