/*
 * Puts playback errors into words and translates resampling errors into playback errors. Both
 * functions visit a variant with a set of overloads, and std::visit needs one for every
 * alternative, so a kind of error added to either variant has to be handled here before the code
 * compiles.
 */
#include "playback-core/playback_error.hpp"

#include <limits>

namespace playback_core::error {

std::string PlaybackError::message() const {
    struct Text {
        // Device, Stream and StartTimeout are wrapped in an AudioIoError to borrow its wording, so
        // both layers report such a failure in the same words.
        std::string operator()(const Device& e) const { return audio_io::AudioIoError{e}.message(); }
        std::string operator()(const Stream& e) const { return audio_io::AudioIoError{e}.message(); }
        std::string operator()(const StartTimeout& e) const { return audio_io::AudioIoError{e}.message(); }
        std::string operator()(const InvalidInput& e) const { return "invalid input: " + e.text; }
        std::string operator()(const Io& e) const { return "io error: " + e.error.message(); }
        std::string operator()(const UnsupportedChannelLayout& e) const {
            return "unsupported channel layout: " + e.text;
        }
        std::string operator()(const UnsupportedSampleRate& e) const {
            return "unsupported sample rate: " + std::to_string(e.rate);
        }
        std::string operator()(const ResampleFailed& e) const { return "resample failed: " + e.text; }
        std::string operator()(const AllocationFailed& e) const {
            return "audio allocation failed for " + e.what + " (" + std::to_string(e.bytes) + " bytes requested)";
        }
        std::string operator()(const BackendUnavailable& e) const { return "backend unavailable: " + e.text; }
    };
    return std::visit(Text{}, value);
}

PlaybackError from_resample_error(const resample_core::ResampleError& error) {
    using R = resample_core::ResampleError;
    struct Map {
        PlaybackError operator()(const R::UnsupportedSampleRate& e) const {
            return {PlaybackError::UnsupportedSampleRate{e.rate}};
        }
        PlaybackError operator()(const R::UnsupportedChannelLayout& e) const {
            return {PlaybackError::UnsupportedChannelLayout{e.text}};
        }
        PlaybackError operator()(const R::ResampleFailed& e) const { return {PlaybackError::ResampleFailed{e.text}}; }
        PlaybackError operator()(const R::AllocationFailed& e) const {
            constexpr auto top = std::numeric_limits<std::uint64_t>::max();
            // A count above the 64-bit maximum is reported as that maximum. The cast alone would
            // wrap, so that 2^64 + 5 bytes would read as 5.
            const std::uint64_t bytes = e.bytes > top ? top : static_cast<std::uint64_t>(e.bytes);
            // The name is copied into a string of its own, so the result does not depend on how
            // long the resampling error lives.
            return {PlaybackError::AllocationFailed{std::string(e.what), bytes}};
        }
        PlaybackError operator()(const R::BackendUnavailable& e) const {
            return {PlaybackError::BackendUnavailable{e.text}};
        }
    };
    return std::visit(Map{}, error.value);
}

}  // namespace playback_core::error
