/*
 * Calls packing, restoring and verifying directly, without the program, and checks the results
 * with zstd's own functions and by listing the folder. Most suites run once with unnamed and once
 * with named staging, because the two take different paths to the final name. The restore failures
 * share a fixture that packs one model and then hands over wrong expectations or damaged bytes.
 * After a failure the folder must hold the same names as before, which also shows that no
 * temporary file stayed.
 */
#include <fcntl.h>
#include <unistd.h>
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <fstream>
#include <set>

#include "murrel_model_codec/pack.hpp"
#include "murrel_model_codec/packed_stream.hpp"
#include "murrel_model_codec/restore.hpp"
#include "test_support.hpp"

namespace {

using namespace codec_test;
using murrel_model_codec::CodecOperation;
using murrel_model_codec::file::Staging;
using murrel_model_codec::pack::pack_model;
using murrel_model_codec::restore::ExpectedContent;
using murrel_model_codec::restore::restore_model;
using murrel_model_codec::restore::verify_packed;
using murrel_model_codec::stream::PackedModelStream;

constexpr std::size_t MiB = 1048576;

struct RoundTripCase {
    std::size_t size;
    Staging staging;
};

class RoundTrip : public TempDirTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTrip, PacksOneFrameOfShuffledBlocksAndRestoresTheSameBytes) {
    const auto [size, staging] = GetParam();
    const Bytes model = model_like_bytes(size, static_cast<std::uint32_t>(size));
    write_file(path("m.onnx"), model);

    ASSERT_TRUE(pack_model(str("m.onnx"), str("m.pk"), staging));
    const Bytes packed = read_file(path("m.pk"));

    // This struct and ZSTD_getFrameHeader belong to the part of zstd.h that is declared only when
    // ZSTD_STATIC_LINKING_ONLY is defined before the include.
    ZSTD_frameHeader header{};
    // Zero means the header was read in full; a positive result asks for more bytes or is an error
    // code.
    ASSERT_EQ(ZSTD_getFrameHeader(&header, packed.data(), packed.size()), 0u);
    EXPECT_EQ(header.frameType, ZSTD_frame);
    EXPECT_EQ(header.frameContentSize, size);
    EXPECT_EQ(header.checksumFlag, 0u);
    // Restoring refuses a frame with a window above this limit, so packing must not produce one.
    EXPECT_LE(header.windowSize, 1u << PackedModelStream::max_window_log);
    EXPECT_EQ(ZSTD_findFrameCompressedSize(packed.data(), packed.size()), packed.size()) << "one frame, nothing after";
    Bytes decoded(size);
    // The result is the decoded length or an error code, so comparing it with the size covers
    // both.
    ASSERT_EQ(ZSTD_decompress(decoded.data(), decoded.size(), packed.data(), packed.size()), size);
    EXPECT_EQ(decoded, shuffled_blocks(model));

    EXPECT_TRUE(verify_packed(str("m.pk"), content_of(packed)));
    ASSERT_TRUE(restore_model(str("m.pk"), str("back.onnx"), content_of(model), staging));
    EXPECT_EQ(read_file(path("back.onnx")), model);
    // The exact set of names shows that neither step left a temporary file.
    EXPECT_EQ(entries(), (std::set<std::string>{"m.onnx", "m.pk", "back.onnx"}));
}

std::vector<RoundTripCase> round_trip_cases() {
    std::vector<RoundTripCase> cases;
    // 5, 6 and 7 leave one, two and three bytes after the whole groups of four. The larger sizes
    // sit just below, on and just above whole mebibytes, where an error at a block's edge would
    // show.
    for (std::size_t size : {std::size_t{1}, std::size_t{5}, std::size_t{6}, std::size_t{7}, std::size_t{4099},
                             MiB - 1, MiB, MiB + 1, 2 * MiB, 2 * MiB + 3})
        for (Staging staging : {Staging::unnamed_if_possible, Staging::named}) cases.push_back({size, staging});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip, ::testing::ValuesIn(round_trip_cases()),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores; size 5 gives 5_named and 5_unnamed.
                             return std::to_string(info.param.size) +
                                    (info.param.staging == Staging::named ? "_named" : "_unnamed");
                         });

class PackModel : public TempDirTest, public ::testing::WithParamInterface<Staging> {};

TEST_P(PackModel, NeverTouchesAnExistingTarget) {
    write_file(path("m.onnx"), model_like_bytes(3000));
    const Bytes old = model_like_bytes(10, 99);
    write_file(path("m.pk"), old);
    // A link to a missing file. A check that followed the link would find nothing there, so the
    // name itself has to count as taken.
    ASSERT_EQ(::symlink("nowhere", path("dangling.pk").c_str()), 0);

    const auto r = pack_model(str("m.onnx"), str("m.pk"), GetParam());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().operation, CodecOperation::pack);
    EXPECT_EQ(r.error().message(), "The model could not be packed.");
    EXPECT_EQ(read_file(path("m.pk")), old);
    EXPECT_FALSE(pack_model(str("m.onnx"), str("dangling.pk"), GetParam()));
    // The link still points to the same place, so it was neither replaced nor written through.
    EXPECT_EQ(fs::read_symlink(path("dangling.pk")), "nowhere");
    EXPECT_EQ(entries(), (std::set<std::string>{"m.onnx", "m.pk", "dangling.pk"}));
}

TEST_P(PackModel, SourcesOutsideOneByteToOneGibibyteFail) {
    write_file(path("empty.onnx"), {});
    ASSERT_EQ(::truncate(str("empty.onnx").c_str(), 0), 0);
    { std::ofstream(path("huge.onnx")); }
    // Extending with truncate sets the length without writing the data, so a file one byte over
    // the limit costs little time or disk space.
    ASSERT_EQ(::truncate(str("huge.onnx").c_str(), PackedModelStream::max_model_size + 1), 0);
    EXPECT_FALSE(pack_model(str("empty.onnx"), str("a.pk"), GetParam()));
    EXPECT_FALSE(pack_model(str("huge.onnx"), str("b.pk"), GetParam()));
    EXPECT_FALSE(pack_model(str("missing.onnx"), str("c.pk"), GetParam()));
    // This source is a folder, which exists but is not a file that can be packed.
    EXPECT_FALSE(pack_model(str("."), str("d.pk"), GetParam()));
    EXPECT_EQ(entries(), (std::set<std::string>{"empty.onnx", "huge.onnx"}));
}

TEST_P(PackModel, TargetsWithoutAFileNameOrFolderFail) {
    write_file(path("m.onnx"), model_like_bytes(100));
    // StagedFile::create takes the text after the last slash as the name, and refuses it when it
    // is empty, "." or "..". The target in no-folder has a good name but fails when its folder is
    // opened.
    for (const std::string& target : {str("") + "/", str("no-folder/m.pk"), str("."), str(".."), std::string()})
        EXPECT_FALSE(pack_model(str("m.onnx"), target, GetParam())) << target;
    EXPECT_EQ(entries(), std::set<std::string>{"m.onnx"});
}

INSTANTIATE_TEST_SUITE_P(Staging, PackModel, ::testing::Values(Staging::unnamed_if_possible, Staging::named));

class ModelFiles : public TempDirTest {};

TEST_F(ModelFiles, PacksASourceOfExactlyOneGibibyte) {
    { std::ofstream(path("zeros.onnx")); }
    // The limit itself is allowed; one byte more fails in the test above. The zeros also pack
    // small enough to read the result back whole.
    ASSERT_EQ(::truncate(str("zeros.onnx").c_str(), PackedModelStream::max_model_size), 0);
    ASSERT_TRUE(pack_model(str("zeros.onnx"), str("zeros.pk")));
    const Bytes packed = read_file(path("zeros.pk"));
    EXPECT_EQ(ZSTD_getFrameContentSize(packed.data(), packed.size()), PackedModelStream::max_model_size);
    EXPECT_EQ(ZSTD_findFrameCompressedSize(packed.data(), packed.size()), packed.size());
}

// A packed file of model m.onnx, with a way to damage it, and what restore is told.
class RestoreFailure : public TempDirTest, public ::testing::WithParamInterface<Staging> {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        model_ = model_like_bytes(MiB + 4097);
        write_file(path("m.onnx"), model_);
        ASSERT_TRUE(pack_model(str("m.onnx"), str("m.pk")));
        packed_ = read_file(path("m.pk"));
        // The tests compare with model_ in memory, and the folder starts out with m.pk alone.
        fs::remove(path("m.onnx"));
    }
    // Restores m.pk to out.onnx; the folder must afterwards hold exactly what it held before.
    void expect_fails(const ExpectedContent& told, const char* what, std::string_view reason) {
        const auto before = entries();
        // Empty when there is no target yet; it is compared below only if out.onnx was there
        // before.
        const Bytes out_before = fs::exists(path("out.onnx")) ? read_file(path("out.onnx")) : Bytes{};
        const auto r = restore_model(str("m.pk"), str("out.onnx"), told, GetParam());
        // In a helper this assertion leaves only the helper, so the calling test goes on with its
        // next case.
        ASSERT_FALSE(r) << what;
        // The reason is a fragment of the detail text, and an empty one matches any detail.
        EXPECT_NE(r.error().detail.find(reason), std::string::npos) << what << ": " << r.error().detail;
        EXPECT_EQ(r.error().message(), "The packed model could not be verified and restored.");
        EXPECT_EQ(entries(), before) << what << ": " << r.error().detail;
        if (before.contains("out.onnx")) {
            EXPECT_EQ(read_file(path("out.onnx")), out_before) << what;
        }
    }
    Bytes model_;
    Bytes packed_;
};

TEST_P(RestoreFailure, WrongSizeOrDigestLeavesNoTargetAndNoTemporaryFile) {
    ExpectedContent told = content_of(model_);
    // The first pass has no out.onnx. The second finds one of 77 bytes, which has to survive the
    // same three failures.
    for (int pass = 0; pass < 2; ++pass) {
        ExpectedContent longer = told, shorter = told, other_digest = told;
        ++longer.size;
        --shorter.size;
        other_digest.sha256[31] ^= 1;
        // The reason describes the model and not the number given: a size one too large makes the
        // model the shorter of the two.
        expect_fails(longer, "size one more", "shorter than the size given");
        expect_fails(shorter, "size one less", "longer than the size given");
        expect_fails(other_digest, "digest off in one digit", "SHA-256 is not the one given");
        write_file(path("out.onnx"), model_like_bytes(77, 5));  // then again over an existing target
    }
}

TEST_P(RestoreFailure, DamagedStreamsFail) {
    const ExpectedContent told = content_of(model_);
    struct Damage {
        const char* what;
        Bytes bytes;
        std::string_view reason;
    };
    Bytes extra = packed_;
    extra.push_back(std::byte{0});
    // zstd's one-call decoder accepts frames placed one after another, but here a second frame
    // counts as bytes after the end.
    Bytes two_frames = packed_;
    two_frames.insert(two_frames.end(), packed_.begin(), packed_.end());
    Bytes flipped = packed_;
    // XOR with a value other than zero is sure to change the byte. What the decoder notices first
    // depends on the data, so this case has no fixed reason.
    flipped[packed_.size() / 2] ^= std::byte{0x5a};
    const std::vector<Damage> damages = {
        {"one byte added", extra, "after its end"},
        {"one byte removed", Bytes(packed_.begin(), packed_.end() - 1), "cut short"},
        {"header only", Bytes(packed_.begin(), packed_.begin() + 12), "cut short"},
        {"a second frame after the first", two_frames, "after its end"},
        {"a byte changed inside", flipped, ""},
        {"window above 8 MiB", wide_window_frame(model_), ZSTD_getErrorString(ZSTD_error_frameParameter_windowTooLarge)},
        {"empty file", {}, "cut short"},
        {"not a frame", model_, "does not decode"},
    };
    ZSTD_frameHeader wide{};
    // Index 5 is the wide-window case, so a case inserted before it has to move this index. The
    // check proves that the header is readable and the window really exceeds the limit, so the
    // case tests what it claims.
    ASSERT_EQ(ZSTD_getFrameHeader(&wide, damages[5].bytes.data(), damages[5].bytes.size()), 0u);
    ASSERT_GT(wide.windowSize, 1u << PackedModelStream::max_window_log);
    for (const auto& d : damages) {
        // Written before expect_fails lists the folder, so the damaged file is part of the state
        // that must stay.
        write_file(path("m.pk"), d.bytes);
        expect_fails(told, d.what, d.reason);
    }
}

TEST_P(RestoreFailure, MissingPackedFileOrTargetFolderFails) {
    const ExpectedContent told = content_of(model_);
    EXPECT_FALSE(restore_model(str("none.pk"), str("out.onnx"), told, GetParam()));
    EXPECT_FALSE(restore_model(str("m.pk"), str("no-folder/out.onnx"), told, GetParam()));
    EXPECT_FALSE(restore_model(str("m.pk"), str("") + "/", told, GetParam()));
    EXPECT_EQ(entries(), std::set<std::string>{"m.pk"});
}

TEST_P(RestoreFailure, ReplacesAnExistingTargetInOneStep) {
    write_file(path("out.onnx"), model_like_bytes(77, 5));
    // A second name for the old file: writing into out.onnx in place would change what old-link
    // shows as well.
    ASSERT_TRUE(::link(str("out.onnx").c_str(), str("old-link").c_str()) == 0);
    ASSERT_TRUE(restore_model(str("m.pk"), str("out.onnx"), content_of(model_), GetParam()));
    EXPECT_EQ(read_file(path("out.onnx")), model_);
    // A new file took the name: the old one is intact under its other name.
    EXPECT_EQ(read_file(path("old-link")), model_like_bytes(77, 5));
    EXPECT_EQ(entries(), (std::set<std::string>{"m.pk", "out.onnx", "old-link"}));
}

INSTANTIATE_TEST_SUITE_P(Staging, RestoreFailure, ::testing::Values(Staging::unnamed_if_possible, Staging::named));

TEST_F(ModelFiles, RestoreFailsWhenItsTemporaryNameIsTaken) {
    const Bytes model = model_like_bytes(5000);
    write_file(path("m.onnx"), model);
    ASSERT_TRUE(pack_model(str("m.onnx"), str("m.pk")));
    // Built as StagedFile::create builds it, from the target's name, the infix and the process id.
    // The test and the restore share one process, so the ids agree.
    const std::string taken = "out.onnx.tmp-model-" + std::to_string(::getpid());
    write_file(path(taken), {});
    // Named staging meets the taken name when it creates its file. Unnamed staging meets it when
    // publish_replacing links the finished file under that name before the rename.
    for (Staging staging : {Staging::unnamed_if_possible, Staging::named})
        EXPECT_FALSE(restore_model(str("m.pk"), str("out.onnx"), content_of(model), staging));
    // The file that held the name is still there, since a failed restore may remove only a
    // temporary name it made itself.
    EXPECT_EQ(entries(), (std::set<std::string>{"m.onnx", "m.pk", taken}));
}

TEST_F(ModelFiles, VerifyChecksThePackedFileItself) {
    const Bytes model = model_like_bytes(MiB + 3);
    write_file(path("m.onnx"), model);
    ASSERT_TRUE(pack_model(str("m.onnx"), str("m.pk")));
    const ExpectedContent packed = content_of(read_file(path("m.pk")));
    EXPECT_TRUE(verify_packed(str("m.pk"), packed));

    ExpectedContent longer = packed, shorter = packed, other = packed;
    ++longer.size;
    --shorter.size;
    other.sha256[0] ^= 0x10;
    // The last entry is the model's own size and digest, right for a restore but wrong for the
    // packed file.
    for (const auto& told : {longer, shorter, other, content_of(model)}) {
        const auto r = verify_packed(str("m.pk"), told);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "The packed model could not be verified and restored.");
    }
    EXPECT_FALSE(verify_packed(str("none.pk"), packed));
    EXPECT_EQ(entries(), (std::set<std::string>{"m.onnx", "m.pk"}));
}

TEST_F(ModelFiles, OneWorkspaceServesRestoresAfterAFrameCutShort) {
    // The kept decoder must not carry the half-read frame into the next restore.
    const Bytes model = model_like_bytes(2 * MiB + 3, 7);
    write_file(path("m.onnx"), model);
    ASSERT_TRUE(pack_model(str("m.onnx"), str("m.pk")));
    Bytes cut = read_file(path("m.pk"));
    cut.resize(cut.size() / 2);
    write_file(path("cut.pk"), cut);

    murrel_model_codec::restore::Workspace work;
    ASSERT_TRUE(work);
    // Alternating the sources puts a whole file after a cut one twice, and a cut one after a whole
    // one, all with the same workspace.
    for (const char* source : {"cut.pk", "m.pk", "cut.pk", "m.pk"}) {
        const bool whole = std::string(source) == "m.pk";
        // The cut file is also measured against the content of the whole m.pk, so it must fail.
        EXPECT_EQ(verify_packed(str(source), content_of(read_file(path("m.pk"))), work).has_value(), whole) << source;
        const auto r = restore_model(str(source), str("out.onnx"), content_of(model), work);
        EXPECT_EQ(r.has_value(), whole) << source;
        if (whole) {
            EXPECT_EQ(read_file(path("out.onnx")), model);
        }
    }
    EXPECT_EQ(entries(), (std::set<std::string>{"m.onnx", "m.pk", "cut.pk", "out.onnx"}));
}

}  // namespace
