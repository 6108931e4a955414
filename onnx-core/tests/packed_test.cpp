/*
 * Checks the reader of packed model files: how a path is resolved, how packed content is told from
 * a plain model, and how a payload is decoded and verified. Many inputs are put together in memory
 * with the writers from the support header and go straight to decode(); the path tests go through
 * files in a temporary directory. Broken inputs often pair a header with a payload that does not
 * fit it. Since the exact error text is compared, these tests also fix which check comes first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "onnx-core/packed.hpp"
#include "onnx-core/sha256.hpp"
#include "pack_support.hpp"
#include "test_support.hpp"

namespace {

using namespace onnx_core::packed;
using namespace onnx_core::testing;
using onnx_core::testing::TempDir;
using onnx_core::testing::write_file;

std::vector<std::byte> bytes_of(const std::string& s) {
    std::vector<std::byte> out(s.size());
    std::memcpy(out.data(), s.data(), s.size());
    return out;
}

std::string text_of(const std::vector<std::byte>& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

// Lets tests join headers and frames as strings and pass the result to the decoder without a file.
std::expected<std::vector<std::byte>, std::string> decode(const std::string& file) {
    const auto b = bytes_of(file);
    return decode_packed_model(b);
}

TEST(PackedPath, AppendsTheExtensionToTheWholeName) {
    // The suffix is added behind .onnx; replacing the extension would give /m/model.cpak instead.
    EXPECT_EQ(packed_model_path("/m/model.onnx"), std::filesystem::path("/m/model.onnx.cpak"));
    EXPECT_EQ(packed_model_path("model"), std::filesystem::path("model.cpak"));
}

TEST(PackedPath, ResolvesPlainFirstThenPackedNeighbour) {
    TempDir dir;
    const auto plain = dir / "model.onnx";
    // Neither file exists yet, so there is no path to return, and the read error names the plain
    // path the caller asked for, not the packed neighbour.
    EXPECT_FALSE(resolve_packed_model_path(plain));
    auto missing = read_model_bytes(plain);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "ONNX model file was not found: " + plain.string());

    // The packed neighbour is taken only while the plain file is absent. Once the plain file is
    // written below, it wins although both exist.
    write_file(dir / "model.onnx.cpak", pack("packed", 1));
    EXPECT_EQ(resolve_packed_model_path(plain), dir / "model.onnx.cpak");
    write_file(plain, "plain");
    EXPECT_EQ(resolve_packed_model_path(plain), plain);

    // A directory of the right name exists but does not count as a model.
    std::filesystem::create_directories(dir / "folder.onnx");
    EXPECT_FALSE(resolve_packed_model_path(dir / "folder.onnx"));
}

TEST(PackedPath, PackedContentIsRecognisedByItsBytesNotItsName) {
    TempDir dir;
    // 15 bytes at stride 2 make 7 pairs and one tail byte, so the read also has to undo the
    // shuffle.
    write_file(dir / "model.onnx", pack("the model bytes", 2));
    EXPECT_TRUE(is_packed_model_file(dir / "model.onnx"));
    auto got = read_model_bytes(dir / "model.onnx");
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(text_of(*got), "the model bytes");
}

TEST(PackedPath, ShortOrOtherVersionFilesPassAsPlain) {
    TempDir dir;
    // The first file has the magic but no version byte, the second a version other than 1. Reading
    // hands both on unchanged as plain models.
    write_file(dir / "four", "CPAK");
    write_file(dir / "v2", "CPAK\x02 rest of it");
    EXPECT_FALSE(is_packed_model_file(dir / "four"));
    EXPECT_FALSE(is_packed_model_file(dir / "v2"));
    EXPECT_FALSE(is_packed_model_file(dir / "missing"));
    EXPECT_EQ(text_of(*read_model_bytes(dir / "four")), "CPAK");
    EXPECT_EQ(text_of(*read_model_bytes(dir / "v2")), "CPAK\x02 rest of it");
    // The decoder itself is stricter than the read path: given the same bytes directly, it reports
    // an error instead of passing them through.
    EXPECT_EQ(decode("CPAK\x02 rest of it").error(), "invalid packed-model header");
}

TEST(PackedDecode, UndoesEveryStride) {
    std::string model;
    // 37 is odd, so the values run through all 256 bytes before repeating. The length 1031 leaves
    // a tail of 1 byte at stride 2 and 3 bytes at stride 4.
    for (int i = 0; i < 1031; ++i) model.push_back(static_cast<char>((i * 37) & 0xff));
    for (std::uint8_t stride : {1, 2, 4}) {
        auto got = decode(pack(model, stride));
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(text_of(*got), model) << "stride " << int(stride);
    }
}

TEST(PackedDecode, StrideFourOfTenBytesKeepsTheTail) {
    const std::string in = "ABCDEFGHIJ";  // planes AB CD EF GH, tail IJ
    // The payload is shuffled by hand, so this case does not rest on shuffle() being right. The
    // header takes its digest from the model in its original order.
    auto got = decode(header(4, 10, "ACEGBDFHIJ") + zstd_frame(in));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(text_of(*got), "ACEGBDFHIJ");
    // One byte is less than the stride: there are no planes and the whole model is tail.
    auto one = decode(pack("Z", 2));
    ASSERT_TRUE(one) << one.error();
    EXPECT_EQ(text_of(*one), "Z");
}

TEST(PackedDecode, EmptyModel) {
    // An empty model still carries a real zstd frame; a payload with no bytes at all is an error,
    // as the "no payload" case below shows.
    auto got = decode(header(1, 0, "") + zstd_frame(""));
    ASSERT_TRUE(got) << got.error();
    EXPECT_TRUE(got->empty());
}

TEST(PackedDecode, ErrorTexts) {
    const std::string good = pack("0123456789", 1);
    std::string flipped_content = "0123456789";
    flipped_content[3] = 'x';
    const std::string frame = zstd_frame("0123456789");
    struct Case {
        const char* what;
        std::string file;
        std::string text;
    };
    // 45 bytes is one short of the header. In "short content" the digest does not fit either, yet
    // the length is reported, so length is checked before digest. "flipped byte" keeps the length
    // at 10, which leaves only the digest to catch it. "no payload" is cut right after the 46
    // header bytes.
    const std::vector<Case> cases = {
        {"45 bytes", std::string("CPAK\x01") + std::string(40, '\0'), "invalid packed-model header"},
        {"bad magic", "XPAK" + good.substr(4), "invalid packed-model header"},
        {"stride 0", header(0, 10, "0123456789") + frame, "invalid packed-model stride: 0"},
        {"stride 3", header(3, 10, "0123456789") + frame, "invalid packed-model stride: 3"},
        {"short content", header(1, 100, "x") + zstd_frame(std::string(99, 'a')),
         "packed-model length mismatch: expected 100, decoded 99"},
        {"flipped byte", header(1, 10, "0123456789") + zstd_frame(flipped_content),
         "packed-model SHA-256 verification failed"},
        {"cut frame", good.substr(0, good.size() - 3), "packed-model zstd decode failed: incomplete frame"},
        {"no payload", good.substr(0, 46), "packed-model zstd decode failed: incomplete frame"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        auto got = decode(c.file);
        ASSERT_FALSE(got) << c.what;
        EXPECT_EQ(got.error(), c.text) << c.what;
        // The same through a file that stands where the plain model is missing.
        write_file(dir / "model.onnx.cpak", c.file);
        auto read = read_model_bytes(dir / "model.onnx");
        // Only "bad magic" lacks this five-byte start and takes the other branch.
        if (c.file.starts_with(std::string("CPAK\x01", 5))) {
            ASSERT_FALSE(read) << c.what;
            EXPECT_EQ(read.error(), c.text) << c.what;
        } else {
            EXPECT_TRUE(read) << c.what;  // not packed content: handed on as a plain model
        }
    }
}

TEST(PackedDecode, TrailingBytesThatAreNoFrameGiveTheDecoderText) {
    // The first frame is complete and holds the whole model, but the decoder goes on to the bytes
    // behind it and passes on zstd's own message.
    auto got = decode(pack("0123456789", 1) + "garbage!");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "packed-model zstd decode failed: Unknown frame descriptor");
}

// Frames of zstd's early formats reach decoder code that does unsound arithmetic on crafted
// input (the fuzzer found one at once): they are refused, first or after a frame.
TEST(PackedDecode, FramesOfOldZstdFormatsAreRefused) {
    const std::string model = "0123456789";
    for (const std::string& magic : {std::string("\x27\xb5\x2f\xfd", 4), std::string("\x22\xb5\x2f\xfd", 4),
                                    std::string("\xfd\x2f\xb5\x1e", 4)}) {
        const std::string old_frame = magic + std::string(40, '\x01');
        // The second payload already yields the full declared model before the old frame begins,
        // so the check has to be made at later frames too, not just at the start.
        for (const std::string& payload : {old_frame, zstd_frame(model) + old_frame}) {
            auto got = decode(header(1, model.size(), model) + payload);
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), "packed-model zstd decode failed: a frame of an old zstd format");
        }
    }
}

TEST(PackedDecode, ConcatenatedFramesAreOneContent) {
    const std::string model = "first half|second half";
    // Length (11 + 11 = 22) and digest cover the joined content, so decoding must not stop at the
    // end of the first frame.
    auto got = decode(header(1, model.size(), model) + zstd_frame("first half|") + zstd_frame("second half"));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(text_of(*got), model);
}

TEST(PackedDecode, InflationStopsPastTheDeclaredLength) {
    // 64 MiB of zeros compress to a few KiB; one byte past the declared length is kept, also
    // where the declared length ends on one of the output buffer's sizes.
    const std::size_t big = std::size_t{64} << 20;
    std::string zeros(big, '\0');
    const std::string frame = zstd_frame(zeros);
    // clear() alone keeps the capacity; the 64 MiB are given up before the decoding loop starts.
    zeros.clear();
    zeros.shrink_to_fit();
    for (const std::uint64_t declared : {std::uint64_t{16}, std::uint64_t{65535}, std::uint64_t{65536},
                                         std::uint64_t{131072}, std::uint64_t{1} << 20}) {
        // The digest of "" matches none of these contents, but the length error comes first. For
        // 16 declared bytes the text says 17 decoded: one extra byte is enough to prove the
        // mismatch.
        auto got = decode(header(1, declared, "") + frame);
        ASSERT_FALSE(got) << declared;
        EXPECT_EQ(got.error(), "packed-model length mismatch: expected " + std::to_string(declared) + ", decoded " +
                                   std::to_string(declared + 1));
    }
}

// Lengths whose last output piece exactly fills the buffer (zstd's 131,072-byte block, the
// output's 65,536-byte first size and its doublings) once failed as "incomplete frame"; their
// neighbours decoded.
TEST(PackedDecode, OutputEndingOnAChunkBoundaryDecodes) {
    for (const std::size_t n : {std::size_t{65535}, std::size_t{65536}, std::size_t{65537}, std::size_t{131072},
                                std::size_t{131073}, std::size_t{262144}, std::size_t{393216}, std::size_t{393221},
                                std::size_t{1} << 20, std::size_t{1000}}) {
        std::string model(n, '\0');
        // Varied bytes make a lost, repeated or misplaced piece show up in the comparison, which a
        // run of zeros would hide.
        for (std::size_t i = 0; i < n; ++i) model[i] = static_cast<char>((i * 7919u) >> 5);
        for (const std::uint8_t stride : {std::uint8_t{1}, std::uint8_t{4}}) {
            auto got = decode(pack(model, stride));
            ASSERT_TRUE(got) << n << " bytes, stride " << int(stride) << ": " << got.error();
            EXPECT_EQ(got->size(), n);
            // A plain bool check keeps a failure from printing up to 1 MiB of binary text.
            EXPECT_TRUE(text_of(*got) == model) << n;
        }
    }
    // Two frames, the first ending on the boundary.
    const std::string a(131072, 'a'), b(5, 'b');
    // The decoder must carry on after a first frame that ends exactly at 131072 bytes; the 5 bytes
    // of the second bring the total to 131077.
    auto got = decode(header(1, a.size() + b.size(), a + b) + zstd_frame(a) + zstd_frame(b));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->size(), a.size() + b.size());
}

TEST(PackedDecode, DeclaredLengthAboveOneGibIsRefusedBeforeDecoding) {
    // A few bytes of zstd would expand to the declared 2 GiB of zeros.
    const std::uint64_t two_gib = std::uint64_t{2} << 30;
    // The payload really holds 1024 bytes. Decoding it would end in a length mismatch, so this
    // text shows that the declared size is tested first.
    auto got = decode(header(1, two_gib, "") + zstd_frame(std::string(1024, '\0')));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "packed-model declares 2147483648 bytes, more than the 1073741824 a model may have");
}

TEST(PackedRead, ReportsReadErrorsWithThePath) {
    // A regular file whose first page is unmapped: reading it fails with EIO.
    const std::filesystem::path mem = "/proc/self/mem";
    // Guards the premise: the path has to pass as a regular file for the failure to come from
    // reading it.
    ASSERT_TRUE(std::filesystem::is_regular_file(mem));
    auto got = read_model_bytes(mem);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "failed to read ONNX model /proc/self/mem: Input/output error");
    // A file that cannot be read is simply reported as not packed; the error itself comes from
    // read_model_bytes.
    EXPECT_FALSE(is_packed_model_file(mem));
}

}  // namespace
