/*
 * Checks the AIFF chunk scan and the two byte sources that a decoder can read from. Small FORM
 * files are built in memory with zero-filled chunk bodies, so that ids, sizes and order decide the
 * outcome, and the scan result is turned into text for a table of cases. A second pass writes such
 * files to disk and compares the scan of an opened file with the scan of the bytes. The remaining
 * tests cover which paths can be opened, a length that is fixed at opening, and seeks that must
 * stay inside it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "codec-core/aiff.hpp"
#include "codec-core/byte_source.hpp"
#include "fixtures.hpp"

namespace {

using namespace codec_core::audio::decode;
using codec_core::describe_codec_error;

// The id is written as it stands, without padding, so it has to be four characters long to keep
// the size field in its place.
struct Chunk {
    std::string id;
    std::uint32_t size;  // declared size; the body holds min(size, actual) bytes
};

// Most significant byte first, as AIFF requires: 18 becomes 00 00 00 12 in hex.
void put_be32(std::vector<std::byte>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::byte((v >> s) & 0xFF));
}
void put_tag(std::vector<std::byte>& out, const std::string& tag) {
    for (char c : tag) out.push_back(std::byte(c));
}

// FORM file of the given type; form_size_delta adjusts the declared form size.
std::vector<std::byte> form_file(const std::string& type, const std::vector<Chunk>& chunks,
                                 std::int64_t form_size_delta = 0) {
    // The chunks are laid out first because the FORM size, which comes before them, depends on
    // their total.
    std::vector<std::byte> body;
    for (const auto& c : chunks) {
        put_tag(body, c.id);
        put_be32(body, c.size);
        // An odd chunk gets one pad byte that its declared size leaves out: ANNO with size 5 takes
        // 6 body bytes.
        body.insert(body.end(), c.size + (c.size & 1), std::byte{0});
    }
    std::vector<std::byte> out;
    put_tag(out, "FORM");
    // The FORM size counts the 4-byte type and the chunks, but not the tag and size field before
    // them. COMM 18 and SSND 8 give 26 + 16 = 42 body bytes, so 46 is declared; a delta of 2
    // claims two bytes too many, and -2 puts the end of SSND outside the form.
    put_be32(out, static_cast<std::uint32_t>(4 + static_cast<std::int64_t>(body.size()) + form_size_delta));
    put_tag(out, type);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::string scan_text(const std::vector<std::byte>& bytes) {
    auto r = aiff::scan_aiff_bytes(bytes);
    return r ? "ok" : describe_codec_error(r.error());
}

TEST(AiffScan, AcceptsWellFormedAndRejectsBrokenChunkLists) {
    const std::string bad = "decode failed: invalid or truncated AIFF chunk";
    const Chunk comm{"COMM", 18}, ssnd{"SSND", 8};
    // Both AIFF types need a COMM of at least 18 bytes followed by an SSND of at least 8. Input
    // that is not such a form passes, even with no COMM at all. The 11-byte case is one byte short
    // of the tag, size and type.
    const struct {
        const char* name;
        std::vector<std::byte> bytes;
        std::string expected;
    } cases[] = {
        {"plain AIFF", form_file("AIFF", {comm, ssnd}), "ok"},
        {"AIFF-C follows the same rules", form_file("AIFC", {{"FVER", 4}, comm, ssnd}), "ok"},
        {"SSND before COMM", form_file("AIFF", {ssnd, comm}), bad},
        {"no SSND", form_file("AIFF", {comm, {"MARK", 2}}), bad},
        {"COMM of 17 bytes does not count", form_file("AIFF", {{"COMM", 17}, ssnd}), bad},
        {"SSND of 7 bytes", form_file("AIFF", {comm, {"SSND", 7}}), bad},
        {"odd chunk is followed by its pad byte", form_file("AIFF", {{"ANNO", 5}, comm, {"SSND", 9}}), "ok"},
        {"form size beyond the input", form_file("AIFF", {comm, ssnd}, 2), bad},
        {"chunk end beyond the form", form_file("AIFF", {comm, ssnd}, -2), bad},
        {"other FORM type is left alone", form_file("8SVX", {ssnd}), "ok"},
        {"not a FORM file", std::vector<std::byte>(64, std::byte{'R'}), "ok"},
        {"shorter than a header", std::vector<std::byte>(11, std::byte{0}), "ok"},
    };
    for (const auto& tc : cases) EXPECT_EQ(scan_text(tc.bytes), tc.expected) << tc.name;
}

TEST(AiffScan, FileFormAgreesWithMemoryFormAndLeavesTheFileAlone) {
    codec_test::TempDir dir;
    const Chunk comm{"COMM", 18};
    // One accepted and one rejected order, so agreement is tested on both outcomes.
    for (const auto& bytes : {form_file("AIFF", {comm, {"SSND", 12}}), form_file("AIFF", {{"SSND", 12}, comm})}) {
        const std::string path = dir.file("x.aiff");
        codec_test::write_bytes(path, bytes);
        auto src = source::FileSnapshotSource::open(path);
        ASSERT_TRUE(src);
        auto file_result = aiff::scan_aiff_source(*src);
        EXPECT_EQ(file_result.has_value(), aiff::scan_aiff_bytes(bytes).has_value());
        EXPECT_EQ(codec_test::read_bytes(path), bytes);
    }
}

// Opening a FIFO for reading normally waits for a writer, and there is none here, so a blocking
// open would hang the test.
TEST(FileSnapshotSource, RefusesWhatIsNotARegularFileWithoutBlocking) {
    codec_test::TempDir dir;
    const std::string fifo = dir.file("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, dir.path().string(), std::string("/dev/null")}) {
        auto src = source::FileSnapshotSource::open(path);
        ASSERT_FALSE(src) << path;
        EXPECT_EQ(describe_codec_error(src.error()), "invalid input: audio source '" + path + "' is not a regular file");
    }
    auto missing = source::FileSnapshotSource::open(dir.file("missing.wav"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(describe_codec_error(missing.error()), "io error: No such file or directory");
}

TEST(FileSnapshotSource, SeesOnlyTheBytesPresentWhenOpened) {
    codec_test::TempDir dir;
    const std::string path = dir.file("grow.bin");
    codec_test::write_bytes(path, std::vector<std::byte>(10, std::byte{1}));
    auto src = source::FileSnapshotSource::open(path);
    ASSERT_TRUE(src);
    codec_test::write_bytes(path, std::vector<std::byte>(20, std::byte{2}));  // same inode, now longer
    EXPECT_EQ(src->length(), 10u);
    // Larger than both versions of the file, so the 10 bytes read are capped by the snapshot and
    // not by the buffer.
    std::vector<std::byte> buf(64);
    auto got = source::read_fully(*src, buf);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 10u);

    // Both ends are valid positions: 10 is the end itself, and -10 from the end is 0, from which
    // the next seek reaches 3.
    EXPECT_TRUE(src->seek(10, source::SeekFrom::start));
    EXPECT_TRUE(src->seek(-10, source::SeekFrom::end));
    EXPECT_EQ(*src->seek(3, source::SeekFrom::current), 3u);
    // From position 3 these aim at 11, 11 and -1, then at the extremes of the offset type;
    // INT64_MAX + 3 does not even fit in 64 signed bits.
    for (auto [offset, from] : {std::pair{11LL, source::SeekFrom::start}, {1LL, source::SeekFrom::end},
                                {-4LL, source::SeekFrom::current}, {INT64_MIN, source::SeekFrom::end},
                                {INT64_MAX, source::SeekFrom::current}}) {
        auto r = src->seek(offset, from);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "audio decoder attempted to seek outside the inspected file snapshot");
        EXPECT_EQ(r.error(), std::errc::invalid_argument);
    }
    // A refused seek leaves the position where it was.
    EXPECT_EQ(*src->position(), 3u);
}

TEST(MemorySource, ReadsAndSeeksWithinItsBytes) {
    source::MemorySource src(std::vector<std::byte>{std::byte{1}, std::byte{2}, std::byte{3}});
    std::byte two[2];
    // Three bytes read two at a time give 2, then a short read of 1, then 0, which marks the end
    // and is not an error.
    EXPECT_EQ(*src.read(two), 2u);
    EXPECT_EQ(*src.read(two), 1u);
    EXPECT_EQ(*src.read(two), 0u);
    EXPECT_FALSE(src.seek(4, source::SeekFrom::start));
    EXPECT_EQ(*src.seek(-1, source::SeekFrom::end), 2u);
}

}  // namespace
