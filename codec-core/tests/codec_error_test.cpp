/*
 * Pins the exact text that describe_codec_error gives for errors from several factories, text that
 * the decoder tests compare against.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "codec-core/codec_error.hpp"

namespace {

using codec_core::CodecError;
using codec_core::describe_codec_error;

TEST(CodecError, RendersEachVariantAsOneLine) {
    // The cast comes before the shift because shifting a 64-bit or narrower value by 64 is
    // undefined. The result is 18446744073709551621; cut to 64 bits it would be printed as 5.
    const unsigned __int128 big = (static_cast<unsigned __int128>(1) << 64) + 5;  // beyond 64 bits
    const struct {
        CodecError error;
        const char* text;
    } cases[] = {
        {CodecError::io_errno(ENOENT), "io error: No such file or directory"},
        {CodecError::decode("No default track"), "decode failed: No default track"},
        {CodecError::encode("disk gone"), "encode failed: disk gone"},
        {CodecError::unsupported_channel_layout("Only mono and stereo are supported for WAV export"),
         "unsupported channel layout: Only mono and stereo are supported for WAV export"},
        {CodecError::invalid_input("decoded audio contains no channels"),
         "invalid input: decoded audio contains no channels"},
        {CodecError::limit_exceeded("decoded duration frame count", 44101, 44100),
         "audio decoded duration frame count exceeds its limit (44101 > 44100)"},
        {CodecError::limit_exceeded("decoded sample count", big, 18446744073709551615ull),
         "audio decoded sample count exceeds its limit (18446744073709551621 > 18446744073709551615)"},
        {CodecError::allocation_failed("decoded audio samples", 400),
         "audio allocation failed for decoded audio samples (400 bytes requested)"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the differing texts show which row
    // failed.
    for (const auto& tc : cases) EXPECT_EQ(describe_codec_error(tc.error), tc.text);
}

}  // namespace
