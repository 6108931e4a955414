/*
 * Checks how model files are found on disk and reported, how many threads a machine gets, and what
 * the error texts say. A lookup holds a list of roots and an optional explicit path; an accepted
 * explicit path wins, otherwise the roots are searched in order. The result carries the path, a
 * ready flag and a sentence for display. The lookup tests build their own folder trees in
 * temporary directories, so they do not depend on models installed on the machine.
 */
#include <gtest/gtest.h>

#include "pitch-core/transcription/model_status.hpp"
#include "pitch-core/transcription/sessions.hpp"
#include "test_support.hpp"

namespace {

using namespace pitch_core::transcription;
using onnx_core::testing::TempDir;
using onnx_core::testing::write_file;
namespace fs = std::filesystem;

const std::string bp_missing = "Basic Pitch ONNX model is not available in the explicitly configured model paths.";

TEST(PitchModelStatus, FoundModelIsReadyWithTheDigestText) {
    TempDir dir;
    // One byte is enough to be ready: the status rests on finding the file, and the digest in the
    // text comes from a constant, not from hashing the contents.
    write_file(dir / "root/models/basic-pitch-onnx/model.onnx", "m");
    write_file(dir / "root/models/crepe-onnx/full.onnx", "m");
    const ModelLookup lookup{{dir / "root"}, std::nullopt};

    const ModelStatus bp = basic_pitch_model_status(lookup);
    EXPECT_EQ(bp.format, "onnx");
    EXPECT_EQ(bp.model_id, "basic-pitch-onnx");
    EXPECT_TRUE(bp.ready);
    EXPECT_EQ(bp.path, dir / "root/models/basic-pitch-onnx/model.onnx");
    EXPECT_EQ(bp.detail, std::string("Basic Pitch ONNX model is ready (SHA-256 ") + MQ_BASIC_PITCH_SHA256 + ").");

    const ModelStatus crepe = crepe_model_status(lookup);
    EXPECT_EQ(crepe.model_id, "crepe-onnx-full-v1.1.0");
    EXPECT_TRUE(crepe.ready);
    EXPECT_EQ(crepe.path, dir / "root/models/crepe-onnx/full.onnx");
    EXPECT_EQ(crepe.detail, std::string("CREPE full ONNX v1.1.0 is ready (SHA-256 ") + MQ_CREPE_SHA256 + ").");
}

TEST(PitchModelStatus, UnacceptedExplicitPathsAreIgnored) {
    TempDir dir;
    fs::create_directories(dir / "folder.onnx");
    write_file(dir / "model.bin", "m");
    write_file(dir / "model", "m");
    // In turn a directory with the right extension, a path that does not exist, a wrong extension
    // and none at all.
    for (const fs::path& p : {dir / "folder.onnx", dir / "missing.onnx", dir / "model.bin", dir / "model"}) {
        const ModelStatus s = basic_pitch_model_status({{}, p});
        EXPECT_FALSE(s.ready) << p;
        EXPECT_FALSE(s.path) << p;
        EXPECT_EQ(s.detail, bp_missing);
    }
    // Ignored, the roots are searched instead.
    write_file(dir / "root/basic-pitch-onnx/model.onnx", "m");
    // Here the model folder lies directly under the root; other tests put it under models/, and
    // both layouts are found.
    EXPECT_EQ(basic_pitch_model_status({{dir / "root"}, dir / "model.bin"}).path, dir / "root/basic-pitch-onnx/model.onnx");
}

TEST(PitchModelStatus, ExplicitPathWinsAndExtensionCaseIsFree) {
    TempDir dir;
    write_file(dir / "MODEL.ONNX", "m");
    write_file(dir / "root/models/basic-pitch-onnx/model.onnx", "m");
    EXPECT_EQ(basic_pitch_model_status({{dir / "root"}, dir / "MODEL.ONNX"}).path, dir / "MODEL.ONNX");
    write_file(dir / "net.ORT", "m");
    EXPECT_EQ(basic_pitch_model_status({{}, dir / "net.ORT"}).path, dir / "net.ORT");
}

TEST(PitchModelStatus, RootsAreSearchedBeforeCandidates) {
    TempDir dir;
    write_file(dir / "first/basic-pitch-onnx/model.ort", "m");
    write_file(dir / "second/models/basic-pitch-onnx/model.onnx", "m");
    // The first root holds only the .ort file, yet it beats the .onnx in the second: a root is
    // tried with its candidate names before the next root is looked at.
    EXPECT_EQ(basic_pitch_model_status({{dir / "first", dir / "second"}, std::nullopt}).path,
              dir / "first/basic-pitch-onnx/model.ort");
    EXPECT_FALSE(basic_pitch_model_status({}).ready);
    EXPECT_EQ(crepe_model_status({}).detail,
              "CREPE full ONNX v1.1.0 is not available in the explicitly configured model paths.");
}

TEST(PitchModelStatus, CrepeAcceptsOnlyOnnx) {
    TempDir dir;
    write_file(dir / "root/crepe-onnx/full.ort", "m");
    write_file(dir / "full.ort", "m");
    // Both the explicit path and the root offer an .ort file, which Basic Pitch would take but
    // CREPE refuses.
    EXPECT_FALSE(crepe_model_status({{dir / "root"}, dir / "full.ort"}).ready);
    write_file(dir / "root/crepe-onnx/full.onnx", "m");
    EXPECT_EQ(crepe_model_status({{dir / "root"}, std::nullopt}).path, dir / "root/crepe-onnx/full.onnx");
}

TEST(PitchThreads, BudgetPerMachine) {
    struct Case {
        unsigned logical, basic_pitch, crepe;
    };
    // Half the logical processors, rounded down, at least 2 and at most the model's cap of 6 or 8:
    // 7 gives 3, and 20 gives 10, cut to 6 and 8. A count of 0 also gives 2.
    for (const Case c : {Case{0, 2, 2}, {1, 2, 2}, {4, 2, 2}, {5, 2, 2}, {6, 3, 3}, {7, 3, 3}, {12, 6, 6}, {16, 6, 8},
                         {20, 6, 8}, {64, 6, 8}}) {
        EXPECT_EQ(pitch_thread_count(c.logical, basic_pitch_thread_cap), c.basic_pitch) << c.logical;
        EXPECT_EQ(pitch_thread_count(c.logical, crepe_thread_cap), c.crepe) << c.logical;
    }
}

TEST(TranscriptionErrors, DisplayTexts) {
    EXPECT_EQ(TranscriptionError::cancelled().message(), "operation cancelled");
    EXPECT_EQ(TranscriptionError::backend_unavailable("x").message(), "backend unavailable: x");
    EXPECT_EQ(TranscriptionError::analysis_failed("y").message(), "analysis failed: y");
    // Unlike the two above, this text gets no prefix; the caller's string already carries it.
    EXPECT_EQ(TranscriptionError::resample("resample failed: z").message(), "resample failed: z");
}

}  // namespace
