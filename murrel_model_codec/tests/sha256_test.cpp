/*
 * Checks that hashing through murrel_model_codec gives published SHA-256 digests: digest_of feeds
 * its pieces to one hasher and returns the hex digest, so a message can be hashed whole or split.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "murrel_model_codec/sha256.hpp"
#include "test_support.hpp"

namespace {

using namespace murrel_model_codec::digest;

std::string digest_of(std::initializer_list<std::string_view> pieces) {
    auto sha = sha256_begin();
    EXPECT_TRUE(sha);
    for (auto p : pieces) EXPECT_TRUE(sha->update(std::as_bytes(std::span(p))));
    auto d = sha->finish();
    EXPECT_TRUE(d);
    return d ? codec_test::hex(*d) : std::string();
}

TEST(Sha256, KnownDigestsInOneOrManyPieces) {
    EXPECT_EQ(digest_of({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digest_of({"abc"}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The split and the empty piece must not show in the digest of "abc".
    EXPECT_EQ(digest_of({"a", "", "bc"}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, FinishedDigestTakesNoMoreBytes) {
    auto sha = sha256_begin();
    ASSERT_TRUE(sha);
    ASSERT_TRUE(sha->finish());
    // After finish(), both update() and a second finish() must report failure.
    EXPECT_FALSE(sha->update(std::as_bytes(std::span("x", 1))));
    EXPECT_FALSE(sha->finish());
}

}  // namespace
