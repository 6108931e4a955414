/*
 * Gives rate conversion, conforming and playback preparation one error value that holds exactly
 * one of several causes with its details. The static functions build it, is tests for a cause, and
 * describe_resample_error turns it into text.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace resample_core::error {

// The one error type of rate conversion, conforming and playback preparation.
struct ResampleError {
    struct UnsupportedSampleRate {
        std::uint32_t rate = 0;
    };
    struct UnsupportedChannelLayout {
        std::string text;
    };
    struct ResampleFailed {
        std::string text;
    };
    struct AllocationFailed {
        // Only a view, so the characters must outlive the error; a string literal does.
        std::string_view what;
        // 128 bits hold the product of any two 64-bit numbers, so a size too large to allocate can
        // still be reported exactly.
        unsigned __int128 bytes = 0;
    };
    struct BackendUnavailable {
        std::string text;
    };
    using Value =
        std::variant<UnsupportedSampleRate, UnsupportedChannelLayout, ResampleFailed, AllocationFailed, BackendUnavailable>;

    Value value;

    static ResampleError unsupported_sample_rate(std::uint32_t rate) { return {UnsupportedSampleRate{rate}}; }
    static ResampleError unsupported_channel_layout(std::string text) {
        return {UnsupportedChannelLayout{std::move(text)}};
    }
    static ResampleError resample_failed(std::string text) { return {ResampleFailed{std::move(text)}}; }
    static ResampleError allocation_failed(std::string_view what, unsigned __int128 bytes) {
        return {AllocationFailed{what, bytes}};
    }

    // T must be one of the alternatives of Value; anything else does not compile.
    template <class T>
    bool is() const noexcept {
        return std::holds_alternative<T>(value);
    }
};

std::string describe_resample_error(const ResampleError& error);

}  // namespace resample_core::error

namespace resample_core {
using error::describe_resample_error;
using error::ResampleError;
}  // namespace resample_core
