/*
 * Checks how command-line words become a mode, paths, a size and a digest, and which words are
 * refused. The tests go through a small wrapper that builds the argument array, then read the
 * returned command or expect none. The number parser and the digest parser are also called
 * directly, for details that a whole command line would hide.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "murrel_model_codec/cli.hpp"
#include "test_support.hpp"

namespace {

using namespace murrel_model_codec::cli;

// 64 lower-case digits that use all sixteen values, so one digit dropped or added gives a wrong
// length.
const std::string kHex = "0123456789abcdef00112233445566778899aabbccddeeff0f1e2d3c4b5a6978";

std::optional<Command> parse(std::vector<std::string> args) {
    std::vector<const char*> argv;
    // The pointers borrow from args, which ends with this call; a Command that kept them would
    // dangle when the tests read it.
    for (const auto& a : args) argv.push_back(a.c_str());
    return parse_arguments(argv);
}

TEST(ParseArguments, ModesByCountAndFirstArguments) {
    const auto pack = parse({"codec", "--pack", "in.onnx", "out.pk"});
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->mode, ModelCodecMode::pack);
    EXPECT_EQ(pack->source, "in.onnx");
    EXPECT_EQ(pack->target, "out.pk");

    const auto verify = parse({"codec", "m.pk", "--verify-packed", "12", kHex});
    ASSERT_TRUE(verify);
    EXPECT_EQ(verify->mode, ModelCodecMode::verify);
    EXPECT_EQ(verify->source, "m.pk");
    EXPECT_EQ(verify->expected.size, 12u);
    EXPECT_EQ(codec_test::hex(verify->expected.sha256), kHex);

    // 1073741824 is the largest size accepted; one more is among the usage errors below.
    const auto restore = parse({"codec", "m.pk", "m.onnx", "1073741824", kHex});
    ASSERT_TRUE(restore);
    EXPECT_EQ(restore->mode, ModelCodecMode::restore);
    EXPECT_EQ(restore->target, "m.onnx");
    EXPECT_EQ(restore->expected.size, 1073741824u);

    // Only a count of 4 makes "--pack" a mode; with 5 it is the packed file's name.
    const auto named_pack = parse({"codec", "--pack", "--verify-packed", "1", kHex});
    ASSERT_TRUE(named_pack);
    EXPECT_EQ(named_pack->mode, ModelCodecMode::verify);
    EXPECT_EQ(named_pack->source, "--pack");
}

TEST(ParseArguments, UsageErrors) {
    // The sizes 0 and 1073741825 lie just outside the range, and 18446744073709551616 is 2^64, one
    // more than 64 bits hold. The bad digests are 63 or 65 digits long, hold a capital or a "g",
    // or are empty.
    const std::vector<std::vector<std::string>> cases = {
        {"codec"},
        {"codec", "--pack", "in"},
        {"codec", "--Pack", "in", "out"},
        {"codec", "-pack", "in", "out"},
        {"codec", "m.pk", "--verify-packed", "12"},
        {"codec", "m.pk", "out", "12", kHex, "extra"},
        {"codec", "--pack", "in", "out", "extra", "more"},
        {"codec", "m.pk", "out", "0", kHex},
        {"codec", "m.pk", "out", "1073741825", kHex},
        {"codec", "m.pk", "out", "12x", kHex},
        {"codec", "m.pk", "out", "", kHex},
        {"codec", "m.pk", "out", " ", kHex},
        {"codec", "m.pk", "out", "0x10", kHex},
        {"codec", "m.pk", "out", "1.5", kHex},
        {"codec", "m.pk", "out", "18446744073709551616", kHex},
        {"codec", "m.pk", "out", "-1", kHex},
        {"codec", "m.pk", "out", "12", kHex.substr(1)},
        {"codec", "m.pk", "out", "12", kHex + "0"},
        {"codec", "m.pk", "out", "12", "A" + kHex.substr(1)},
        {"codec", "m.pk", "out", "12", kHex.substr(0, 63) + "g"},
        {"codec", "m.pk", "out", "12", ""},
    };
    for (const auto& c : cases) {
        std::string shown;
        // The brackets keep an empty or blank argument visible in the failure text.
        for (const auto& a : c) shown += "[" + a + "]";
        EXPECT_FALSE(parse(c)) << shown;
    }
}

TEST(ParseModelSize, ReadsAsTheCLibraryReadsBaseTen) {
    EXPECT_EQ(parse_model_size("1"), 1u);
    // Leading zeros do not switch to octal, where reading would stop at the digit 8.
    EXPECT_EQ(parse_model_size("0001048576"), 1048576u);
    EXPECT_EQ(parse_model_size("1073741824"), 1073741824u);
    // strtoull skips leading blanks and takes a sign.
    EXPECT_EQ(parse_model_size(" 12"), 12u);
    EXPECT_EQ(parse_model_size("+12"), 12u);
    EXPECT_FALSE(parse_model_size("12 "));
}

TEST(ParseSha256Hex, HighDigitFirst) {
    const auto d = parse_sha256_hex(kHex);
    ASSERT_TRUE(d);
    // The text starts with "01"; taking the low digit first would give 0x10.
    EXPECT_EQ((*d)[0], 0x01);
    EXPECT_EQ((*d)[7], 0xef);
    EXPECT_EQ((*d)[31], 0x78);
}

}  // namespace
