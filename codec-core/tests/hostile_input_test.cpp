#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec-core/decode.hpp"
#include "fixtures.hpp"

namespace {

using namespace codec_core::audio::decode;
using codec_core::describe_codec_error;

void put_le32(std::vector<std::byte>& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(std::byte((v >> (8 * k)) & 0xFF));
}
void put_be32(std::vector<std::byte>& out, std::uint32_t v) {
    for (int k = 3; k >= 0; --k) out.push_back(std::byte((v >> (8 * k)) & 0xFF));
}
void put_be16(std::vector<std::byte>& out, std::uint16_t v) {
    out.push_back(std::byte(v >> 8));
    out.push_back(std::byte(v & 0xFF));
}
void put_tag(std::vector<std::byte>& out, const char* tag) {
    for (int k = 0; k < 4; ++k) out.push_back(std::byte(static_cast<unsigned char>(tag[k])));
}

long peak_rss_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A 4 KB WAV whose LIST/INFO chunk declares about 2 GB made the framework zero-fill that much
// before failing. Now the allocation is refused at once and the process stays small.
TEST(HostileInput, HugeDeclaredListChunkCostsNoMemory) {
    std::vector<std::byte> wav;
    put_tag(wav, "RIFF");
    put_le32(wav, 4000);
    put_tag(wav, "WAVE");
    put_tag(wav, "fmt ");
    put_le32(wav, 16);
    for (const std::uint32_t v : {0x00020001u, 44100u, 44100u * 4u, 0x00100004u}) put_le32(wav, v);
    put_tag(wav, "LIST");
    put_le32(wav, 0x7FFFFFF0u);
    put_tag(wav, "INFO");
    put_tag(wav, "INAM");
    put_le32(wav, 0x7FFFFFE0u);
    wav.resize(4096, std::byte{'a'});

    const long before = peak_rss_kib();
    auto out = decode_audio_snapshot(wav, UNLIMITED_DECODE_LIMITS);
    const long grown_mib = (peak_rss_kib() - before) / 1024;
    EXPECT_LT(grown_mib, 300) << "peak resident size grew by " << grown_mib << " MiB";
    if (!out) {
        EXPECT_FALSE(describe_codec_error(out.error()).empty());
    }
}

// An AIFF declaring 0xFFFFFFFF frames: the framework answers -1, once shown as "Operation not
// permitted"; the text now says what is wrong with the file.
TEST(HostileInput, MalformedHeaderIsNamedAsInvalidData) {
    std::vector<std::byte> comm;
    put_be16(comm, 2);
    put_be32(comm, 0xFFFFFFFFu);
    put_be16(comm, 16);
    // 44100 as an 80-bit extended float.
    for (const unsigned char b : {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}) comm.push_back(std::byte(b));
    std::vector<std::byte> body;
    put_tag(body, "AIFF");
    put_tag(body, "COMM");
    put_be32(body, static_cast<std::uint32_t>(comm.size()));
    body.insert(body.end(), comm.begin(), comm.end());
    put_tag(body, "SSND");
    put_be32(body, 8 + 64);
    body.resize(body.size() + 8 + 64, std::byte{0});
    std::vector<std::byte> aiff;
    put_tag(aiff, "FORM");
    put_be32(aiff, static_cast<std::uint32_t>(body.size()));
    aiff.insert(aiff.end(), body.begin(), body.end());

    auto out = decode_audio_snapshot(aiff, UNLIMITED_DECODE_LIMITS);
    if (out) GTEST_SKIP() << "this framework build accepts the header";
    const std::string text = describe_codec_error(out.error());
    EXPECT_EQ(text, "decode failed: Probe failed: Invalid data found when processing input");
}

// A FLAC whose metadata reads but whose frames are noise once imported as a song of no frames;
// it fails now, saying nothing could be decoded. An empty recording (no frames declared, none
// present) still decodes as empty.
TEST(HostileInput, FlacWithAGarbageBodyDecodesNothingAndSaysSo) {
    codec_test::TempDir dir;
    const std::string flac = dir.file("song.flac");
    ASSERT_TRUE(codec_test::run_tool("ffmpeg -nostdin -y -f lavfi -i sine=frequency=110:duration=2 -ac 1 -ar 44100 " + flac));
    std::vector<std::byte> bytes = codec_test::read_bytes(flac);
    // Past "fLaC" and its metadata blocks (a 4-byte header each: last flag, 24-bit length).
    std::size_t at = 4;
    for (bool last = false; !last && at + 4 <= bytes.size();) {
        last = (std::to_integer<unsigned>(bytes[at]) & 0x80) != 0;
        const std::size_t length = std::to_integer<std::size_t>(bytes[at + 1]) << 16 |
                                   std::to_integer<std::size_t>(bytes[at + 2]) << 8 | std::to_integer<std::size_t>(bytes[at + 3]);
        at += 4 + length;
    }
    ASSERT_LT(at, bytes.size());
    std::uint32_t noise = 12345;
    for (std::size_t i = at; i < bytes.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        // No frame sync code (0xFFF8) can arise from bytes below 0xFF.
        bytes[i] = std::byte(static_cast<unsigned char>((noise >> 24) % 0xFF));
    }
    auto out = decode_audio_snapshot(bytes, UNLIMITED_DECODE_LIMITS);
    ASSERT_FALSE(out) << "decoded " << out->frame_count() << " frames";
    EXPECT_EQ(describe_codec_error(out.error()), "decode failed: no audio could be decoded");
}

}  // namespace
