/*
 * Tests model file verification, the search for a runtime library near a model, error texts and
 * progress delivery. The verification tests use small files in a temporary folder and tell by the
 * kind of error how far a call got: with a token that has already fired, success means a
 * remembered result was used, while Cancelled means the file was about to be hashed again. The
 * runtime tests run in child processes, so that loading a library leaves this process untouched.
 */
#include <gtest/gtest.h>

#include <vector>

#include "demix-core/separation/model_digests.hpp"
#include "demix-core/separation/verification.hpp"
#include "onnx-core/identity.hpp"
#include "test_support.hpp"

namespace {

using namespace demix_core::separation;
using namespace onnx_core::testing;
namespace fs = std::filesystem;

// abc
const std::string abc_sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Keeps progress records in a shared vector that the callback also owns, so options() may outlive
// the recorder. There is no lock, so reports must not arrive from several threads at once.
struct Recorder {
    std::shared_ptr<std::vector<SeparationProgress>> seen = std::make_shared<std::vector<SeparationProgress>>();
    SeparationOptions options() const {
        SeparationOptions o;
        auto into = seen;
        o.progress = std::make_shared<const std::function<void(const SeparationProgress&)>>(
            [into](const SeparationProgress& p) { into->push_back(p); });
        return o;
    }
    // Also checks that each record belongs to model verification and names no segment, so tests
    // that report other stages must read seen directly.
    std::vector<float> fractions() const {
        std::vector<float> out;
        for (const auto& p : *seen) {
            EXPECT_EQ(p.stage, SeparationStage::VerifyingModel);
            EXPECT_FALSE(p.segment);
            out.push_back(p.fraction);
        }
        return out;
    }
};

// The token has fired before the call under test begins, so any step that checks it fails at once.
SeparationOptions fired_options() {
    SeparationOptions o;
    o.cancel = sync_core::new_cancel_token();
    sync_core::cancel_token_fire(*o.cancel);
    return o;
}

// Sets the time explicitly instead of rewriting the file, so the change shows even on file systems
// with coarse timestamps and the test needs no sleep.
void touch_later(const fs::path& p) {
    fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
}

// The 0.22 report comes before the file is looked at; 0.28 is missing because it follows only a
// successful check.
TEST(ModelVerification, MissingFileFailsAfterOneReport) {
    TempDir dir;
    Recorder rec;
    auto r = verify_model_file(dir / "none.onnx", abc_sha256, rec.options());
    ASSERT_FALSE(r);
    EXPECT_EQ(fmt_separation_error(r.error()), "inference failed: model file does not exist: " + (dir / "none.onnx").string());
    EXPECT_EQ(rec.fractions(), (std::vector<float>{0.22f}));
}

TEST(ModelVerification, PassedFilesAreRememberedUntilTheyChange) {
    TempDir dir;
    write_file(dir / "m.onnx", "abc");
    Recorder rec;
    ASSERT_TRUE(verify_model_file(dir / "m.onnx", abc_sha256, rec.options()));
    EXPECT_EQ(rec.fractions(), (std::vector<float>{0.22f, 0.28f}));

    // A fired token stops any hashing, so success here means the file was not read again.
    EXPECT_TRUE(verify_model_file(dir / "m.onnx", abc_sha256, fired_options()));
    // A remembered file still reports both fractions, so a listener sees the same progress whether
    // or not hashing took place.
    Recorder again;
    ASSERT_TRUE(verify_model_file(dir / "m.onnx", abc_sha256, again.options()));
    EXPECT_EQ(again.fractions(), (std::vector<float>{0.22f, 0.28f}));

    // The content is still "abc"; only the modification time differs, and that alone must make the
    // remembered pass invalid.
    touch_later(dir / "m.onnx");
    auto touched = verify_model_file(dir / "m.onnx", abc_sha256, fired_options());
    ASSERT_FALSE(touched);
    EXPECT_EQ(touched.error().kind, SeparationError::Kind::Cancelled);
}

// The second call would succeed if the failed check had been stored as a pass, and would repeat
// the mismatch if the failure itself were remembered. Cancelled rules out both.
TEST(ModelVerification, MismatchIsNotRecorded) {
    TempDir dir;
    write_file(dir / "m.onnx", "abd");
    auto bad = verify_model_file(dir / "m.onnx", abc_sha256, {});
    ASSERT_FALSE(bad);
    EXPECT_EQ(fmt_separation_error(bad.error()), "inference failed: model checksum mismatch: " + (dir / "m.onnx").string());
    auto rehashed = verify_model_file(dir / "m.onnx", abc_sha256, fired_options());
    ASSERT_FALSE(rehashed);
    EXPECT_EQ(rehashed.error().kind, SeparationError::Kind::Cancelled);
}

TEST(ModelVerification, UppercaseDigestMatches) {
    TempDir dir;
    write_file(dir / "m.onnx", "abc");
    std::string upper = abc_sha256;
    // std::toupper is undefined for negative values other than EOF, hence the detour through
    // unsigned char; the digits of the digest stay as they are.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(verify_model_file(dir / "m.onnx", upper, {}));
    // The same unchanged file has just passed, so this also shows that a remembered pass does not
    // cover another expected digest, here one of 63 characters.
    EXPECT_FALSE(verify_model_file(dir / "m.onnx", abc_sha256.substr(1), {}));
}

TEST(ModelVerification, TokenFiredDuringVerificationCancelsBeforeTheNextChunk) {
    TempDir dir;
    write_file(dir / "big.onnx", std::string(1 << 20, 'x'));
    SeparationOptions o;
    o.cancel = sync_core::new_cancel_token();
    auto token = *o.cancel;
    // Fires the token from inside the first progress report, so cancellation arrives once
    // verification is under way and not before the call.
    o.progress = std::make_shared<const std::function<void(const SeparationProgress&)>>(
        [token](const SeparationProgress&) { sync_core::cancel_token_fire(token); });
    auto r = verify_model_file(dir / "big.onnx", std::string(64, '0'), o);
    ASSERT_FALSE(r);
    EXPECT_EQ(fmt_separation_error(r.error()), "operation cancelled");
}

// A directory exists, so it gets past the missing-file check and fails on reading, with the
// system's own message after the prefix.
TEST(ModelVerification, UnreadableFileIsAnIoError) {
    TempDir dir;
    fs::create_directories(dir / "folder.onnx");
    auto r = verify_model_file(dir / "folder.onnx", abc_sha256, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(fmt_separation_error(r.error()), "io error: Is a directory");
}

// Ties the model on disk to the digest compiled into the build: regenerating one without the other
// fails here.
TEST(ModelVerification, SyntheticModelMatchesTheBuildSetting) {
    EXPECT_TRUE(verify_model_file(test_models() / "htdemucs_ft_bass.onnx", bass_specialist_sha256(), {}))
        << "the synthetic separation model no longer has the digest MQ_HTDEMUCS_FT_BASS_SHA256 expects";
}

TEST(RuntimeNearModel, NoLibraryNearTheModel) {
    const ChildResult r = run_in_child([] {
        TempDir dir;
        write_file(dir / "models/m.onnx", "m");
        auto bound = find_runtime_near_model(dir / "models/m.onnx");
        CHECK_OR_REPORT(!bound, "bound without a library");
        // The first candidate treats the model's own path as a folder. Only the first and last
        // paths searched are pinned, so those between may vary with the folder layout.
        const std::string prefix = "inference failed: model runtime unavailable: ONNX Runtime binary was not found. "
                                   "Searched: " + (dir / "models/m.onnx/Frameworks/linux-x64/libonnxruntime.so").string() +
                                   ", ";
        const std::string text = fmt_separation_error(bound.error());
        CHECK_OR_REPORT(text.rfind(prefix, 0) == 0, text);
        CHECK_OR_REPORT(text.ends_with("/onnxruntime/libonnxruntime.so.1"), text);
        return std::string();
    });
    EXPECT_EQ(r.exit_code, 0) << r.failure;
}

// The library sits beside the model's folder, one level above the file, so the search has to
// climb. The load count of 1 relies on the child process having made no earlier attempt.
TEST(RuntimeNearModel, BindsTheLibraryInAnOnnxruntimeFolderAbove) {
    const ChildResult r = run_in_child([] {
        TempDir dir;
        write_file(dir / "app/models/htdemucs-ft-bass/htdemucs_ft_bass.onnx", "m");
        fs::create_directories(dir / "app/models/onnxruntime");
        fs::create_symlink(runtime_library(), dir / "app/models/onnxruntime/libonnxruntime.so");
        auto bound = find_runtime_near_model(dir / "app/models/htdemucs-ft-bass/htdemucs_ft_bass.onnx");
        CHECK_OR_REPORT(bound, fmt_separation_error(bound.error()));
        CHECK_OR_REPORT(onnx_core::identity::runtime_load_attempts() == 1, "not loaded once");
        return std::string();
    });
    EXPECT_EQ(r.exit_code, 0) << r.failure;
    EXPECT_EQ(r.stderr_text, "");
}

TEST(SeparationErrors, Messages) {
    using K = SeparationError::Kind;
    struct Case {
        SeparationError error;
        std::string text;
    };
    // Pins the exact wording, including the order of numbers: scratch_storage takes the bytes
    // required (10) before those available (3).
    const std::vector<Case> cases = {
        {SeparationError::cancelled(), "operation cancelled"},
        {SeparationError::io_error(std::make_error_code(std::errc::no_such_file_or_directory)),
         "io error: No such file or directory"},
        {SeparationError::with_text(K::Decode, "d"), "decode failed: d"},
        {SeparationError::with_text(K::Encode, "e"), "encode failed: e"},
        {SeparationError::with_text(K::UnsupportedFormat, "f"), "unsupported format: f"},
        {SeparationError::unsupported_sample_rate(48000), "unsupported sample rate: 48000"},
        {SeparationError::with_text(K::UnsupportedChannelLayout, "HTDemucs requires stereo input"),
         "unsupported channel layout: HTDemucs requires stereo input"},
        {SeparationError::with_text(K::InvalidInput, "i"), "invalid input: i"},
        {SeparationError::with_text(K::Resample, "r"), "resample failed: r"},
        {SeparationError::allocation("stems", 42), "audio allocation failed for stems (42 bytes requested)"},
        {SeparationError::scratch_storage("/tmp/s", 10, 3), "insufficient scratch storage at /tmp/s: 10 bytes required, 3 available"},
        {SeparationError::with_text(K::ModelNotFound, "m"), "model not found: m"},
        {SeparationError::integrity_mismatch("aa", "bb"), "model integrity check failed, expected aa, actual bb"},
        {SeparationError::with_text(K::BackendUnavailable, "b"), "backend unavailable: b"},
        {SeparationError::inference("x"), "inference failed: x"},
        {SeparationError::with_text(K::StemNotFound, "s"), "stem not found: s"},
    };
    for (const auto& c : cases) EXPECT_EQ(fmt_separation_error(c.error), c.text);
}

// Of three reports, 0.3 goes out with no token set and 0.38 with an unfired one; 0.9 comes after
// firing and is dropped, which leaves two records.
TEST(SeparationProgressDelivery, NothingAfterTheTokenFires) {
    Recorder rec;
    SeparationOptions o = rec.options();
    report_separation_progress(o, {std::nullopt, std::nullopt, 0.3f, SeparationStage::LoadingModel});
    o.cancel = sync_core::new_cancel_token();
    report_separation_progress(o, {std::nullopt, std::nullopt, 0.38f, SeparationStage::LoadingModel});
    sync_core::cancel_token_fire(*o.cancel);
    report_separation_progress(o, {std::nullopt, std::nullopt, 0.9f, SeparationStage::Merging});
    ASSERT_EQ(rec.seen->size(), 2u);
    EXPECT_EQ((*rec.seen)[1].fraction, 0.38f);
    report_separation_progress(SeparationOptions{}, {});  // no callable: nothing happens
}

}  // namespace
