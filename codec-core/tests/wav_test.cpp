/*
 * Exports small buffers to WAV files in a temporary folder, reads the bytes back and compares
 * header fields and samples with values worked out by hand. The byte readers below assemble fields
 * from single bytes, so the checks do not depend on the host's byte order. Other cases compare a
 * lane written from parts with its dense form, check that refused or failed exports leave the
 * folder as it was, and pass one file through the decoder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "codec-core/decode.hpp"
#include "codec-core/wav.hpp"
#include "fixtures.hpp"

namespace {

using codec_core::describe_codec_error;
using codec_core::export_wav;
using pcm_core::AudioBuffer;

// Each byte is widened to 32 unsigned bits before its shift, so a top byte of 0x80 or more cannot
// overflow a signed int. Indexing is unchecked: at + 3 must lie inside b.
std::uint32_t le32(const std::vector<std::byte>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t le16(const std::vector<std::byte>& b, std::size_t at) {
    // The operands promote to int for the shift, so the result is narrowed back explicitly.
    return static_cast<std::uint16_t>(std::uint16_t(b[at]) | std::uint16_t(b[at + 1]) << 8);
}
std::vector<std::int16_t> data_of(const std::vector<std::byte>& b) {
    std::vector<std::int16_t> out;
    // Samples start after the 44-byte header. Testing i + 1 < size avoids an unsigned underflow on
    // short input: a file of 44 bytes or fewer gives an empty list, and an odd last byte is
    // ignored.
    for (std::size_t i = 44; i + 1 < b.size(); i += 2) out.push_back(static_cast<std::int16_t>(le16(b, i)));
    return out;
}

TEST(ExportWav, SamplesAreClampedScaledAndTruncated) {
    codec_test::TempDir dir;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const AudioBuffer buffer{pcm_core::Mono{}, {1.5f, 1.0f, 0.5f, 0.0f, -1e-5f, -1.0f, -2.0f, nan}, 44100, false};
    ASSERT_TRUE(export_wav(dir.file("s.wav"), buffer));
    // Values are clamped to [-1, 1], multiplied by 32767 and cut toward zero: 0.5 gives 16383.5,
    // hence 16383, and -1e-5 gives about -0.33, hence 0. Full negative scale is therefore -32767,
    // not -32768, and NaN becomes silence.
    EXPECT_EQ(data_of(codec_test::read_bytes(dir.file("s.wav"))),
              (std::vector<std::int16_t>{32767, 32767, 16383, 0, 0, -32767, -32767, 0}));
}

TEST(ExportWav, WritesTheCanonicalHeader) {
    codec_test::TempDir dir;
    const AudioBuffer buffer{pcm_core::Stereo{}, {0.f, 0.f, 0.f, 0.f, 0.f, 0.f}, 48000, false};
    ASSERT_TRUE(export_wav(dir.file("h.wav"), buffer));
    const auto b = codec_test::read_bytes(dir.file("h.wav"));
    // Six samples of two bytes make 12 data bytes. Stopping here on a wrong size keeps the fixed
    // offsets below within the vector.
    ASSERT_EQ(b.size(), 44u + 12u);
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    // The RIFF size leaves out its own first 8 bytes: 56 - 8 = 48.
    EXPECT_EQ(le32(b, 4), 36u + 12u);
    EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1u);
    EXPECT_EQ(le16(b, 22), 2u);
    EXPECT_EQ(le32(b, 24), 48000u);
    // Byte rate is the sample rate times the 4-byte frame, two channels of two bytes each.
    EXPECT_EQ(le32(b, 28), 48000u * 4u);
    EXPECT_EQ(le16(b, 32), 4u);
    EXPECT_EQ(le16(b, 34), 16u);
    EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
    EXPECT_EQ(le32(b, 40), 12u);
}

TEST(ExportWav, EmptyBufferGivesAHeaderOnlyFile) {
    codec_test::TempDir dir;
    ASSERT_TRUE(export_wav(dir.file("e.wav"), AudioBuffer{pcm_core::Stereo{}, {}, 44100, false}));
    const auto b = codec_test::read_bytes(dir.file("e.wav"));
    ASSERT_EQ(b.size(), 44u);
    EXPECT_EQ(le32(b, 4), 36u);
    EXPECT_EQ(le32(b, 40), 0u);
}

TEST(ExportWav, LayoutsAndPlanarBuffers) {
    codec_test::TempDir dir;
    // A Multi layout of one or two channels is accepted just like Mono or Stereo.
    ASSERT_TRUE(export_wav(dir.file("m1.wav"), AudioBuffer{pcm_core::Multi{1}, {0.5f}, 8000, false}));
    EXPECT_EQ(le16(codec_test::read_bytes(dir.file("m1.wav")), 22), 1u);
    ASSERT_TRUE(export_wav(dir.file("m2.wav"), AudioBuffer{pcm_core::Multi{2}, {0.5f, 0.25f}, 8000, false}));
    EXPECT_EQ(le16(codec_test::read_bytes(dir.file("m2.wav")), 22), 2u);
    // Planar [L0, L1, R0, R1] is written L0, R0, L1, R1.
    ASSERT_TRUE(export_wav(dir.file("p.wav"), AudioBuffer{pcm_core::Stereo{}, {0.5f, 0.25f, -0.5f, -0.25f}, 8000, true}));
    // 0.25 x 32767 is 8191.75, and truncation toward zero gives 8191 and -8191 alike.
    EXPECT_EQ(data_of(codec_test::read_bytes(dir.file("p.wav"))), (std::vector<std::int16_t>{16383, -16383, 8191, -8191}));
}

// A lane written from its parts gives the bytes of the lane written out first.
TEST(ExportWav, ALaneOfPartsIsWrittenAsItsDenseBuffer) {
    codec_test::TempDir dir;
    using pcm_core::LanePart;
    using pcm_core::SparseLane;
    const struct {
        const char* what;
        // Given as frames, sample rate, then parts of start frame and samples. In the cut case the
        // part starts at 8 of 10 frames, so only two of its four samples fit.
        SparseLane lane;
    } lanes[] = {
        {"no parts", {50, 8000, {}}},
        {"no frames", {0, 8000, {}}},
        {"a part at the start", {20, 8000, {{0, {0.5f, -0.25f, 2.0f}}}}},
        {"parts apart and silence after", {40, 8000, {{3, {0.1f, 0.2f}}, {10, {-0.3f}}, {30, {0.9f, -0.9f}}}}},
        {"a part to the end", {12, 22050, {{9, {0.4f, 0.3f, 0.2f}}}}},
        {"a part cut at the end", {10, 8000, {{8, {0.4f, 0.3f, 0.2f, 0.1f}}}}},
        {"parts touching", {8, 8000, {{0, {0.1f, 0.2f}}, {2, {0.3f, 0.4f}}}}},
    };
    for (const auto& c : lanes) {
        for (const std::uint16_t channels : {std::uint16_t{1}, std::uint16_t{2}}) {
            SCOPED_TRACE(std::string(c.what) + (channels == 1 ? ", mono" : ", stereo"));
            const std::string dense = dir.file("dense.wav"), parts = dir.file("parts.wav");
            ASSERT_TRUE(export_wav(dense, channels == 1 ? pcm_core::dense_audio(c.lane) : pcm_core::dense_stereo_audio(c.lane)));
            auto file = base_core::file::AtomicFile::create_unnamed(parts, ".lane-", "");
            ASSERT_TRUE(file);
            ASSERT_TRUE(codec_core::write_wav(*file, c.lane, channels));
            // The file appears under its final name only once committed, so this must come before
            // the read.
            ASSERT_TRUE(file->commit());
            const auto written = codec_test::read_bytes(parts);
            EXPECT_EQ(written, codec_test::read_bytes(dense));
            // For example, 40 stereo frames take 44 + 40 x 2 x 2 = 204 bytes.
            EXPECT_EQ(written.size(), codec_core::wav::wav_file_bytes(c.lane.frames, channels));
        }
    }
    auto file = base_core::file::AtomicFile::create_unnamed(dir.file("bad.wav"), ".lane-", "");
    ASSERT_TRUE(file);
    // Three channels and a zero sample rate are each refused; this file is never committed.
    EXPECT_FALSE(codec_core::write_wav(*file, SparseLane{10, 8000, {}}, 3));
    EXPECT_FALSE(codec_core::write_wav(*file, SparseLane{10, 0, {}}, 1));
}

TEST(ExportWav, RejectedBuffersTouchNothing) {
    codec_test::TempDir dir;
    const std::string layout_text = "unsupported channel layout: Only mono and stereo are supported for WAV export";
    const std::string input_text =
        "invalid input: WAV export needs a valid sample rate, complete channel frames, and RIFF-bounded length";
    // The last two rates are the first whose byte rate no longer fits 32 bits: 1073741824 x 4 and
    // 2147483648 x 2 both equal 2^32. The three-sample stereo buffer ends in half a frame.
    const struct {
        AudioBuffer buffer;
        std::string text;
    } cases[] = {
        {AudioBuffer{pcm_core::Multi{3}, {0.f, 0.f, 0.f}, 44100, false}, layout_text},
        {AudioBuffer{pcm_core::Multi{0}, {}, 44100, false}, layout_text},
        {AudioBuffer{pcm_core::Stereo{}, {0.f, 0.f, 0.f}, 44100, false}, input_text},
        {AudioBuffer{pcm_core::Mono{}, {0.f}, 0, false}, input_text},
        {AudioBuffer{pcm_core::Stereo{}, {0.f, 0.f}, 1073741824, false}, input_text},
        {AudioBuffer{pcm_core::Mono{}, {0.f}, 2147483648u, false}, input_text},
    };
    const std::string existing = dir.file("keep.wav");
    // A one-byte marker shows whether a refused export altered the file already there.
    codec_test::write_bytes(existing, {std::byte{7}});
    for (const auto& tc : cases) {
        auto r = export_wav(existing, tc.buffer);
        ASSERT_FALSE(r);
        EXPECT_EQ(describe_codec_error(r.error()), tc.text);
        auto fresh = export_wav(dir.file("new.wav"), tc.buffer);
        EXPECT_FALSE(fresh);
    }
    EXPECT_EQ(codec_test::read_bytes(existing), std::vector<std::byte>{std::byte{7}});
    // Only keep.wav may remain, with neither new.wav nor a temporary. This count must precede the
    // accepted exports below, which add files.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // The largest accepted rate for one and two channels.
    EXPECT_TRUE(export_wav(dir.file("fast1.wav"), AudioBuffer{pcm_core::Mono{}, {0.f}, 2147483647u, false}));
    EXPECT_TRUE(export_wav(dir.file("fast2.wav"), AudioBuffer{pcm_core::Stereo{}, {0.f, 0.f}, 1073741823u, false}));
}

TEST(ExportWav, MissingFolderIsAnIoErrorAndLeavesNothing) {
    codec_test::TempDir dir;
    auto r = export_wav(dir.file("absent/x.wav"), AudioBuffer{pcm_core::Mono{}, {0.f}, 44100, false});
    ASSERT_FALSE(r);
    EXPECT_EQ(describe_codec_error(r.error()), "io error: No such file or directory");
    // The exporter must not create the missing parent folder.
    EXPECT_FALSE(std::filesystem::exists(dir.file("absent")));
}

TEST(ExportWav, ReplacesAnExistingFileAndLeavesNoTemporaryBehind) {
    codec_test::TempDir dir;
    const std::string path = dir.file("x.wav");
    codec_test::write_bytes(path, std::vector<std::byte>(100, std::byte{1}));
    ASSERT_TRUE(export_wav(path, AudioBuffer{pcm_core::Mono{}, {0.25f}, 44100, false}));
    // One mono sample gives 44 + 2 bytes; a larger size would mean some of the old 100 bytes
    // survived.
    EXPECT_EQ(codec_test::read_bytes(path).size(), 46u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ExportWav, DecodesBackToTheWrittenSamples) {
    codec_test::TempDir dir;
    AudioBuffer stereo{pcm_core::Stereo{}, {}, 44100, false};
    // Interleaved, so these are 10000 stereo frames; the 0.9 factor keeps the values clear of the
    // clamp.
    for (int i = 0; i < 20000; ++i) stereo.samples.push_back(std::sin(static_cast<float>(i) * 0.01f) * 0.9f);
    ASSERT_TRUE(export_wav(dir.file("r.wav"), stereo));
    auto back = codec_core::audio::decode::decode_audio_file(dir.file("r.wav"),
                                                             codec_core::audio::decode::UNLIMITED_DECODE_LIMITS);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->samples.size(), stereo.samples.size());
    for (std::size_t i = 0; i < stereo.samples.size(); ++i) {
        // Encoding scales by 32767 but decoding divides by 32768, so the input does not return
        // unchanged: 0.5 becomes 16383 / 32768, about 0.49997. Exact comparison works because a
        // float holds every 16-bit integer over 32768 without rounding.
        ASSERT_EQ(back->samples[i], static_cast<float>(codec_core::wav::wav_sample_of(stereo.samples[i])) / 32768.0f);
    }
}

}  // namespace
