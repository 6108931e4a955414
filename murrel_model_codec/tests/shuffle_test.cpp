/*
 * Checks the stride-4 byte shuffle, which gathers the bytes at offsets 0, 4, 8 and so on, then
 * those at 1, 5, 9, and its inverse. Short strings pin the exact order, plane_start is compared
 * with a running sum, and generated buffers must survive the round trip.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "murrel_model_codec/packed_stream.hpp"
#include "test_support.hpp"

namespace {

using namespace murrel_model_codec::stream;

std::string shuffled(const std::string& plain) {
    // The filler makes a byte the shuffle fails to write show up as a mismatch.
    std::string out(plain.size(), '?');
    shuffle_stride4(std::as_bytes(std::span(plain)), std::as_writable_bytes(std::span(out)));
    return out;
}

std::string unshuffled(const std::string& packed) {
    std::string out(packed.size(), '?');
    unshuffle_stride4(std::as_bytes(std::span(packed)), std::as_writable_bytes(std::span(out)));
    return out;
}

struct Order {
    std::string plain;
    std::string shuffled;
};

TEST(ShuffleStride4, PlanesOfOffsetsZeroToThreeInOrder) {
    const Order cases[] = {
        {"", ""},
        {"a", "a"},
        {"abc", "abc"},
        {"abcd", "abcd"},
        {"abcde", "aebcd"},
        {"abcdef", "aebfcd"},
        {"abcdefg", "aebfcgd"},
        {"abcdefgh", "aebfcgdh"},
        {"abcdefghi", "aeibfcgdh"},
        {"abcdefghijk", "aeibfjcgkdh"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shuffled(c.plain), c.shuffled) << c.plain;
        EXPECT_EQ(unshuffled(c.shuffled), c.plain) << c.plain;
    }
}

TEST(ShuffleStride4, PlaneStartsFollowTheCeilingOfEachPlane) {
    for (std::size_t n = 0; n < 40; ++n) {
        std::size_t expected = 0;
        for (std::size_t k = 0; k <= 4; ++k) {
            EXPECT_EQ(plane_start(n, k), expected) << "n=" << n << " k=" << k;
            // Plane k holds (n - k) / 4 bytes, rounded up; the n > k test keeps the unsigned
            // subtraction from wrapping. For n = 6 the planes hold 2, 2, 1 and 1 bytes, so the
            // starts are 0, 2, 4, 5 and the end is 6.
            if (k < 4) expected += n > k ? (n - k + 3) / 4 : 0;
        }
    }
}

TEST(ShuffleStride4, InverseForEveryTailAndWholeBlocks) {
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{13},
                          std::size_t{1021}, PackedModelStream::block_size - 3, PackedModelStream::block_size}) {
        const codec_test::Bytes plain = codec_test::model_like_bytes(n, static_cast<std::uint32_t>(n));
        codec_test::Bytes mixed(n), back(n);
        shuffle_stride4(plain, mixed);
        unshuffle_stride4(mixed, back);
        EXPECT_EQ(back, plain) << n;
        // Up to 4 bytes, each plane has at most one byte and the shuffle changes nothing, so a
        // difference can be demanded only of longer inputs.
        if (n >= 8) {
            EXPECT_NE(mixed, plain) << n;
        }
    }
}

}  // namespace
