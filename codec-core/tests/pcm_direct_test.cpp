/*
 * Decodes the same file by both PcmRoute values and demands equal results. decode_by runs one
 * route, expect_same_both_ways compares the two, and expect_same_when_cut repeats that on
 * shortened copies of a file. WAV and AIFF input comes from the seeded builders in pcm_files, so a
 * failure can be reproduced, while the other containers need ffmpeg to be installed. Everything is
 * written to a TempDir that lives as long as its test.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec-core/aiff.hpp"
#include "codec-core/byte_source.hpp"
#include "codec-core/decode.hpp"
#include "decode_stream.hpp"
#include "fixtures.hpp"
#include "pcm_files.hpp"

// PCM tracks skip the framework's decoder. Every case decodes both ways and must give the same
// floats to the bit (or the same error text): header forms, sample formats, channel counts,
// odd lengths, cut-off files and tight limits.
namespace {

using namespace codec_core::audio::decode;
using codec_core::describe_codec_error;
using namespace codec_test::pcm_files;

// Opens the file anew on each call, so one route cannot inherit a read position from the other.
// Failures to open or scan come back as this function's own error and are compared like decode
// errors.
std::expected<DecodedAudio, codec_core::CodecError> decode_by(const std::string& path, PcmRoute route,
                                                              const DecodeLimits& limits) {
    auto file = source::FileSnapshotSource::open(path);
    if (!file) return std::unexpected(file.error());
    if (auto scan = aiff::scan_aiff_source(*file); !scan) return std::unexpected(scan.error());
    // The scan has used the same source, so decoding must be sent back to the first byte.
    if (!file->seek(0, source::SeekFrom::start)) return std::unexpected(codec_core::CodecError::decode("seek"));
    return decode_stream(*file, std::nullopt, limits, {}, route);
}

// Same floats to the bit, or the same failure. True when both decoded.
bool expect_same_both_ways(const std::string& path, const DecodeLimits& limits = UNLIMITED_DECODE_LIMITS) {
    const auto framework = decode_by(path, PcmRoute::framework, limits);
    const auto direct = decode_by(path, PcmRoute::direct, limits);
    // The message is built only when this check fails, and then exactly one side holds an error,
    // the one being read.
    EXPECT_EQ(framework.has_value(), direct.has_value())
        << path << ": " << (framework ? describe_codec_error(direct.error()) : describe_codec_error(framework.error()));
    // Failing alike counts as agreement but returns false, so the caller decides whether failure
    // was acceptable.
    if (!framework || !direct) {
        if (!framework && !direct) {
            EXPECT_EQ(describe_codec_error(direct.error()), describe_codec_error(framework.error())) << path;
        }
        return false;
    }
    EXPECT_EQ(direct->audio.layout, framework->audio.layout) << path;
    EXPECT_EQ(direct->audio.sample_rate, framework->audio.sample_rate) << path;
    EXPECT_EQ(direct->declared_frames, framework->declared_frames) << path;
    EXPECT_EQ(direct->audio.samples.size(), framework->audio.samples.size()) << path;
    // Different lengths are already reported above; returning here avoids a second failure for the
    // same cause.
    if (direct->audio.samples.size() != framework->audio.samples.size()) return false;
    // Compared by bits because random float samples include NaNs, which are unequal to themselves
    // under ==.
    EXPECT_TRUE(codec_test::same_bits(direct->audio.samples, framework->audio.samples)) << path;
    return true;
}

// The whole file, which must decode, then cuts from one byte down to one inside the header.
void expect_same_when_cut(const codec_test::TempDir& dir, const std::string& name, const Bytes& file) {
    // For a file under 60 bytes the last subtraction wraps to a huge value: a 16-bit WAV with no
    // frames is 44 bytes, so that cut is skipped.
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{3}, file.size() / 2, file.size() - 60}) {
        if (cut > file.size()) continue;  // a file shorter than 60 bytes has no such cut
        // The cut goes in front of the name, which keeps the extension and avoids overwriting the
        // file ffmpeg wrote under the plain name.
        const std::string path = dir.file(std::to_string(cut) + "-" + name);
        codec_test::write_bytes(path, Bytes(file.begin(), file.end() - static_cast<std::ptrdiff_t>(cut)));
        const bool decoded = expect_same_both_ways(path);
        // Only the uncut file has to decode; a shortened one may fail as long as both routes fail
        // with the same text.
        EXPECT_TRUE(decoded || cut > 0) << name << " does not decode";
    }
}

TEST(PcmDirect, WavOfEveryFormatAndHeaderFormDecodesAsTheDecoderWould) {
    codec_test::TempDir dir;
    const std::vector<WavForm> cases = wav_forms();
    unsigned seed = 1;
    for (const WavForm& form : cases) {
        // Built before the seed advances, so the number in the file name is the seed of its
        // samples.
        const std::string name = "case" + std::to_string(seed) + ".wav";
        const Bytes file = wav_file(form, seed++);
        expect_same_when_cut(dir, name, file);
    }
}

TEST(PcmDirect, AiffAndAifcDecodeAsTheDecoderWould) {
    codec_test::TempDir dir;
    const std::vector<AiffForm> cases = aiff_forms();
    unsigned seed = 100;
    for (const AiffForm& form : cases) {
        const std::string name = "case" + std::to_string(seed) + (form.compression ? ".aifc" : ".aiff");
        expect_same_when_cut(dir, name, aiff_file(form, seed++));
    }
}

// PCM in the other containers the framework reads, written by ffmpeg from a tone with noise.
TEST(PcmDirect, PcmInOtherContainersDecodesAsTheDecoderWould) {
    codec_test::TempDir dir;
    const std::string source = "ffmpeg -nostdin -y -f lavfi -i anoisesrc=d=0.7:c=white:r=44100:a=0.9:seed=7 ";
    // Entries without -ac 2 keep the single channel of the generated source, so mono and stereo
    // are both covered.
    const struct {
        const char* name;
        const char* options;
    } cases[] = {
        {"s16.caf", "-ac 2 -c:a pcm_s16le"},
        {"s24be.caf", "-c:a pcm_s24be"},
        {"f64.caf", "-ac 2 -c:a pcm_f64le"},
        {"s16.w64", "-ac 2 -c:a pcm_s16le"},
        {"s8.au", "-c:a pcm_s8"},
        {"f32be.au", "-ac 2 -c:a pcm_f32be"},
        {"s16.mkv", "-ac 2 -c:a pcm_s16le"},
        {"s24.mov", "-ac 2 -c:a pcm_s24le"},
        {"s16be.mov", "-c:a pcm_s16be"},
        {"u8.wav", "-ac 2 -c:a pcm_u8"},
        {"s16.rf64.wav", "-ac 2 -c:a pcm_s16le -rf64 always"},
        {"alaw.wav", "-c:a pcm_alaw"},  // stays on the decoder's road
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        // A failed ffmpeg run ends the whole test as a failure instead of skipping the container.
        ASSERT_TRUE(codec_test::run_tool(source + c.options + " " + path)) << c.name;
        expect_same_when_cut(dir, c.name, codec_test::read_bytes(path));
    }
}

TEST(PcmDirect, LimitsStopBothRoadsAtTheSamePacket) {
    codec_test::TempDir dir;
    const std::string path = dir.file("long.wav");
    // 100000 stereo frames, so 200000 samples and over two seconds at 44100 Hz: more than each
    // limit below allows.
    codec_test::write_bytes(path, wav_file({.bits = 16, .frames = 100000, .declared_data = 0}, 9));
    DecodeLimits frames = UNLIMITED_DECODE_LIMITS;
    frames.max_frames = 30000;
    DecodeLimits samples = UNLIMITED_DECODE_LIMITS;
    // An odd limit falls in the middle of a stereo frame, after 25000 whole ones.
    samples.max_samples = 50001;
    DecodeLimits duration = UNLIMITED_DECODE_LIMITS;
    duration.max_duration_secs = 1;
    for (const DecodeLimits& limits : {frames, samples, duration}) {
        expect_same_both_ways(path, limits);
        // The comparison above would also pass if both routes ignored the limit, so the failure
        // itself is checked separately.
        EXPECT_FALSE(decode_by(path, PcmRoute::direct, limits));
    }
}

}  // namespace
