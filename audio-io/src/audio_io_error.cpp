/*
 * Turns an error value into one line of text by visiting the variant, so a StartTimeout of 5000
 * reads "audio stream start timed out after 5000 ms".
 */
#include "audio-io/audio_io_error.hpp"

namespace audio_io::error {

std::string AudioIoError::message() const {
    struct Text {
        std::string operator()(const Device& e) const { return "audio device error: " + e.text; }
        std::string operator()(const Stream& e) const { return "audio stream error: " + e.text; }
        std::string operator()(const StartTimeout& e) const {
            return "audio stream start timed out after " + std::to_string(e.milliseconds) + " ms";
        }
    };
    return std::visit(Text{}, value);
}

}  // namespace audio_io::error
