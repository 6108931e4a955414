/*
 * Runs the whole separation on ONNX models from the test folder and compares the resulting stem
 * with the input. select_separation_model goes through the request, the choice of specialist and
 * the digest check, while ModelRun fills in the details by hand and calls run_separation, so that
 * other model files pass the checksum. The comparisons work because the rows read are the mix
 * times a fixed gain. Progress callbacks serve both as a record of the stages and as the signal by
 * which the cancellation tests time their fire.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "demix-core/separation/model_digests.hpp"
#include "demix-core/separation/runner.hpp"
#include "demix-core/separation/select.hpp"
#include "separation_support.hpp"

namespace {

using namespace demix_core::separation;
using demix_core::testing::file_digest;
using demix_core::testing::ProgressLog;
using demix_core::testing::stereo_song;
using demix_core::testing::test_runtime;
using onnx_core::testing::test_models;
namespace fs = std::filesystem;
using K = SeparationError::Kind;

// Names both the model and the runtime. The specialist stays at its default, which gives the bass
// stem in the tests below.
SeparationRequest bass_request(const fs::path& model) {
    return with_exact_onnx_runtime(with_model_path(SeparationRequest{}, model), test_runtime());
}

const fs::path& default_model() {
    // Built on the first call and kept, so the returned reference stays valid for the whole run.
    static const fs::path path = test_models() / "htdemucs_ft_bass.onnx";
    return path;
}

// Details for one of the stand-in models, checked against that file's own digest.
struct ModelRun {
    fs::path path;
    onnx_core::identity::ExactRuntimeIdentity runtime = test_runtime();
    SeparationModelDetails details;

    explicit ModelRun(const std::string& file, std::uint64_t row = 1) : path(test_models() / file) {
        details.target = SpecialistTarget{row};
        details.file_id = "htdemucs-ft-bass";
        details.display_id = "htdemucs_ft_bass";
        // The file's own digest is the expected one, so the checksum passes for any content and a
        // bad model fails at a later step.
        details.expected_sha256 = file_digest(path);
        details.stem_names = htdemucs_stem_names();
        // These point at this object's own members. It must outlive the run, and the details of a
        // copy would still point at the original.
        details.model_path = &path;
        details.runtime = &runtime;
    }
    std::expected<SeparationResult, SeparationError> run(const pcm_core::AudioBuffer& input,
                                                         const SeparationOptions& options = {}) const {
        return run_separation(details, input, options);
    }
};

// Largest difference between the stem and the input scaled by `gain`, from the second frame.
float worst_difference(const pcm_core::AudioBuffer& stem, const pcm_core::AudioBuffer& input, float gain) {
    float worst = 0.0f;
    // Starts at sample 2, the second frame, as the first has window weight 0 and comes out silent.
    // The stem is indexed by the input's length, so it must be no shorter.
    for (std::size_t i = 2; i < input.samples.size(); ++i)
        worst = std::max(worst, std::abs(stem.samples[i] - gain * input.samples[i]));
    return worst;
}

TEST(Separation, IdentityModelGivesTheInputBackForTwentySeconds) {
    const auto song = stereo_song(20.0);
    ProgressLog log;
    SeparationOptions options;
    options.progress = log.callback();
    options.cancel = sync_core::new_cancel_token();
    auto r = select_separation_model(bass_request(default_model()), song, options);
    ASSERT_TRUE(r) << fmt_separation_error(r.error());
    ASSERT_EQ(r->stems.size(), 1u);
    const StemOutput& bass = r->stems[0];
    EXPECT_EQ(bass.kind.member, StemKind::Member::Bass);
    EXPECT_EQ(bass.relative_level, 1.0f);
    ASSERT_EQ(bass.audio.samples.size(), song.samples.size());
    EXPECT_EQ(bass.audio.sample_rate, 44100u);
    EXPECT_EQ(bass.audio.layout, pcm_core::ChannelLayout(pcm_core::Stereo{}));
    EXPECT_EQ(bass.audio.samples[0], 0.0f);  // the first frame has weight 0
    EXPECT_EQ(bass.audio.samples[1], 0.0f);
    EXPECT_LT(worst_difference(bass.audio, song, 1.0f), 1e-6f);

    EXPECT_EQ(r->backend_id.size(), 17u);
    EXPECT_EQ(r->model_display_id, "htdemucs_ft_bass");
    EXPECT_EQ(r->model_file_id, "htdemucs-ft-bass");
    // The model in the test folder has the digest the program expects for bass, which is why the
    // request route accepts it.
    EXPECT_EQ(r->model_sha256, std::string(bass_specialist_sha256()));
    EXPECT_EQ(r->input_sample_rate, 44100u);
    EXPECT_EQ(r->model_sample_rate, 44100u);

    // 882000 frames at the model's hop: four segments.
    const std::vector<std::pair<SeparationStage, float>> expected = {
        {SeparationStage::VerifyingModel, 0.22f}, {SeparationStage::VerifyingModel, 0.28f},
        {SeparationStage::LoadingModel, 0.30f},   {SeparationStage::LoadingModel, 0.38f},
        {SeparationStage::Separating, 0.515f},    {SeparationStage::Separating, 0.63f},
        {SeparationStage::Separating, 0.745f},    {SeparationStage::Separating, 0.86f},
        {SeparationStage::Merging, 0.90f},        {SeparationStage::Finished, 1.0f}};
    // Verified files are remembered for the process, yet this list holds whether or not an earlier
    // test used the file: both paths report 0.22 and then 0.28.
    const auto seen = log.records();
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].stage, expected[i].first) << i;
        EXPECT_FLOAT_EQ(seen[i].fraction, expected[i].second) << i;
        const bool separating = seen[i].stage == SeparationStage::Separating;
        // Segments count from 1: the first Separating record has index 4, after two records each
        // for verifying and loading, and 4 - 3 is 1.
        EXPECT_EQ(seen[i].segment, separating ? std::optional<std::uint64_t>(i - 3) : std::nullopt) << i;
        EXPECT_EQ(seen[i].segments, separating ? std::optional<std::uint64_t>(4) : std::nullopt) << i;
    }
}

TEST(Separation, EveryOverlapAndPlanarInputGiveTheInputBack) {
    auto song = stereo_song(9.0);
    // 9 seconds are 396900 frames, so the hops of 257985, 171990 and 85995 give 2, 3 and 5
    // segments.
    for (const std::uint8_t overlap : {0, 1, 2}) {
        SeparationOptions options;
        options.overlap = overlap;
        auto r = select_separation_model(bass_request(default_model()), song, options);
        ASSERT_TRUE(r) << fmt_separation_error(r.error());
        EXPECT_LT(worst_difference(r->stems[0].audio, song, 1.0f), 1e-6f) << int(overlap);
    }
    // The same song planar: the stem is still interleaved.
    pcm_core::AudioBuffer planar = song;
    // Planar means all left samples, then all right ones, so the right channel starts at index
    // frames.
    planar.planar = true;
    const std::size_t frames = song.samples.size() / 2;
    for (std::size_t f = 0; f < frames; ++f) {
        planar.samples[f] = song.samples[2 * f];
        planar.samples[frames + f] = song.samples[2 * f + 1];
    }
    auto r = select_separation_model(bass_request(default_model()), planar, {});
    ASSERT_TRUE(r) << fmt_separation_error(r.error());
    EXPECT_FALSE(r->stems[0].audio.planar);
    EXPECT_LT(worst_difference(r->stems[0].audio, song, 1.0f), 1e-6f);
}

TEST(Separation, TheSpecialistsRowIsTaken) {
    const auto song = stereo_song(3.0);
    // Rows scaled 0.25, 0.5, 0.75, 1: the bass row is half the mix.
    auto scaled = ModelRun("separation_rows_scaled.onnx").run(song);
    ASSERT_TRUE(scaled) << fmt_separation_error(scaled.error());
    EXPECT_LT(worst_difference(scaled->stems[0].audio, song, 0.5f), 1e-6f);
    // The level compares stems with each other, not with the input, so a lone stem at half the mix
    // still gets 1.
    EXPECT_EQ(scaled->stems[0].relative_level, 1.0f);

    // The drums specialist reads row 0 of the bass stand-in, a quarter of the mix.
    SeparationRequest drums = bass_request(default_model());
    drums.specialist = 0;
    auto r = select_separation_model(std::move(drums), song, {});
    ASSERT_TRUE(r) << fmt_separation_error(r.error());
    EXPECT_EQ(r->stems[0].kind.member, StemKind::Member::Drums);
    EXPECT_EQ(r->model_display_id, "htdemucs_ft_drums");
    // Row 1 of this model returns the mix itself, as the earlier tests show, so a gain of 0.25
    // proves that row 0 was read.
    EXPECT_LT(worst_difference(r->stems[0].audio, song, 0.25f), 1e-6f);
}

TEST(Separation, InputAndOutputNamesFallBackToTheFirst) {
    const auto song = stereo_song(1.0);
    for (const char* file : {"separation_mix_second_input.onnx", "separation_other_names.onnx"}) {
        // Getting the mix back needs the right input to be fed and the right output to be read,
        // since a name other than the preferred one falls back to the first in the list.
        auto r = ModelRun(file).run(song);
        ASSERT_TRUE(r) << file << ": " << fmt_separation_error(r.error());
        EXPECT_LT(worst_difference(r->stems[0].audio, song, 1.0f), 1e-6f) << file;
    }
}

TEST(Separation, LengthsAroundOneSegment) {
    struct Case {
        std::size_t frames;
        std::vector<float> fractions;
    };
    // An empty song skips the segments altogether, although segment_count gives 1 for it. The last
    // length, 343981 frames, is one more than a segment and makes two at hop 257985.
    const Case cases[] = {{0, {}}, {1000, {0.86f}}, {htdemucs_segment_samples + 1, {0.63f, 0.86f}}};
    for (const auto& c : cases) {
        // One second more than needed is made and then cut, so resize only shortens, and rounding
        // in the division cannot leave silent frames at the end.
        pcm_core::AudioBuffer song = stereo_song(double(c.frames) / 44100.0 + 1.0);
        song.samples.resize(2 * c.frames);
        ProgressLog log;
        SeparationOptions options;
        options.progress = log.callback();
        auto r = select_separation_model(bass_request(default_model()), song, options);
        ASSERT_TRUE(r) << fmt_separation_error(r.error());
        EXPECT_EQ(r->stems[0].audio.samples.size(), 2 * c.frames);
        if (c.frames > 0) {
            EXPECT_LT(worst_difference(r->stems[0].audio, song, 1.0f), 1e-6f);
        }
        std::vector<float> fractions;
        for (const auto& p : log.records())
            if (p.stage == SeparationStage::Separating) fractions.push_back(p.fraction);
        ASSERT_EQ(fractions.size(), c.fractions.size()) << c.frames;
        for (std::size_t i = 0; i < fractions.size(); ++i) EXPECT_FLOAT_EQ(fractions[i], c.fractions[i]);
        EXPECT_EQ(log.records().back().stage, SeparationStage::Finished);
    }
}

TEST(Separation, RequestAndInputErrors) {
    const auto song = stereo_song(0.1);
    auto fired = sync_core::new_cancel_token();
    sync_core::cancel_token_fire(fired);
    // The copies keep the song's samples and each gets one field changed below, so only that field
    // can cause the error.
    pcm_core::AudioBuffer at48k = song, mono = song, two_of_many = song;
    const pcm_core::AudioBuffer empty;
    at48k.sample_rate = 48000;
    mono.layout = pcm_core::Mono{};
    two_of_many.layout = pcm_core::Multi{2};
    struct Case {
        const char* what;
        std::uint8_t specialist;
        bool path;
        std::uint8_t mode;
        bool cancelled;
        const pcm_core::AudioBuffer* audio;
        std::string text;
    };
    // The rows also fix the order of the checks. The first has no path, mode 0 and a 48 kHz song,
    // yet cancellation is reported; the second has the wrong rate as well, yet the mode is named.
    // A default buffer has sample rate 0 and fails on that.
    const Case cases[] = {
        {"fired token wins", 9, false, 0, true, &at48k, "operation cancelled"},
        {"mode 0", 1, true, 0, false, &at48k, "invalid input: specialist backend requires FourStem mode"},
        {"48 kHz", 1, true, 1, false, &at48k, "unsupported sample rate: 48000"},
        {"mono", 1, true, 1, false, &mono, "unsupported channel layout: HTDemucs requires stereo input"},
        {"empty buffer", 1, true, 1, false, &empty, "unsupported sample rate: 0"},
        {"general model", 2, true, 1, false, &song, "model not found: htdemucs_ort_v1 requires a local ONNX model"},
        {"two channels of a multi layout pass the input check", 2, true, 1, false, &two_of_many,
         "model not found: htdemucs_ort_v1 requires a local ONNX model"},
        {"no model path", 1, false, 1, false, &song, "model not found: htdemucs_ft_bass requires an explicit local ONNX model"},
    };
    for (const auto& c : cases) {
        SeparationRequest request;
        request.specialist = c.specialist;
        // No runtime is named in the request: the expected errors all come before a model is
        // loaded.
        if (c.path) request = with_model_path(std::move(request), default_model());
        SeparationOptions options;
        options.mode = c.mode;
        if (c.cancelled) options.cancel = fired;
        auto r = select_separation_model(std::move(request), *c.audio, options);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(fmt_separation_error(r.error()), c.text) << c.what;
    }
}

TEST(Separation, ModelErrors) {
    const auto song = stereo_song(1.0);
    const fs::path junk = test_models() / "not_a_model.onnx";
    struct Case {
        const char* file;
        std::uint64_t row;
        std::string text;  // the message, or its beginning when it ends with the runtime's own words
        bool prefix;
    };
    const Case cases[] = {
        {"separation_three_dim_output.onnx", 1, "inference failed: unexpected HTDemucs output shape: [4, 2, 343980]", false},
        {"separation_one_channel.onnx", 1, "inference failed: unexpected HTDemucs output shape: [1, 4, 1, 343980]", false},
        {"separation_single_stem.onnx", 1,
         "inference failed: HTDemucs output has 1 stems, but the selected specialist row is missing", false},
        {"separation_double_output.onnx", 1, "inference failed: tensor element type 11 is not float", false},
        {"separation_double_input.onnx", 1, "inference failed: Inference failed: ", true},
        {"not_a_model.onnx", 1, "inference failed: model runtime unavailable: ", true},
        {"htdemucs_ft_bass.onnx", 4, "inference failed: HTDemucs specialist target row 4 is outside 4 declared stems", false},
    };
    // Each file passes the checksum by its own digest, so the errors come from planning, loading,
    // running or reading the output.
    for (const auto& c : cases) {
        auto r = ModelRun(c.file, c.row).run(song);
        ASSERT_FALSE(r) << c.file;
        const std::string text = fmt_separation_error(r.error());
        if (c.prefix) {
            EXPECT_TRUE(text.starts_with(c.text)) << text;
            // Something has to follow the prefix, so that the runtime's own reason is passed on.
            EXPECT_GT(text.size(), c.text.size()) << text;
        } else {
            EXPECT_EQ(text, c.text) << c.file;
        }
    }

    // The bass specialist's digest is the build's; another file fails before anything loads.
    const fs::path other = test_models() / "separation_rows_scaled.onnx";
    ProgressLog log;
    SeparationOptions options;
    options.progress = log.callback();
    auto mismatch = select_separation_model(bass_request(other), song, options);
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(fmt_separation_error(mismatch.error()), "inference failed: model checksum mismatch: " + other.string());
    // This is the 0.22 report alone: verification sends 0.28 only after a match, and loading is
    // not reached.
    EXPECT_EQ(log.records().size(), 1u);

    auto missing = select_separation_model(bass_request(test_models() / "absent.onnx"), song, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(fmt_separation_error(missing.error()),
              "inference failed: model file does not exist: " + (test_models() / "absent.onnx").string());
}

TEST(Separation, CancelFromAnotherThreadBetweenSegments) {
    const auto song = stereo_song(20.0);
    auto token = sync_core::new_cancel_token();
    std::mutex lock;
    std::condition_variable changed;
    // Both flags are read and written only under lock. The callback sets asked, and the canceller
    // answers with done.
    bool asked = false, done = false;
    std::thread canceller([&] {
        std::unique_lock guard(lock);
        // The predicate covers a wake-up without cause and an asked that was set before this
        // thread began to wait.
        changed.wait(guard, [&] { return asked; });
        // Fired before done is set, so the callback cannot go on until the token has fired.
        sync_core::cancel_token_fire(token);
        done = true;
        changed.notify_all();
    });
    ProgressLog log;
    SeparationOptions options;
    options.cancel = token;
    // The lambda holds its own copy of this pointer and logs each report before the handshake, so
    // the record of segment 2 is there when the token fires.
    auto logged = log.callback();
    // After the second segment, have the other thread fire the token and wait until it has.
    options.progress = std::make_shared<const std::function<void(const SeparationProgress&)>>(
        [&, logged](const SeparationProgress& p) {
            (*logged)(p);
            if (p.segment != std::optional<std::uint64_t>(2)) return;
            std::unique_lock guard(lock);
            asked = true;
            changed.notify_all();
            // Waiting gives up the lock, which the other thread needs to wake and set done. The
            // run is held inside this callback meanwhile, so the fire falls between segments 2 and
            // 3.
            changed.wait(guard, [&] { return done; });
        });
    auto r = select_separation_model(bass_request(default_model()), song, options);
    {
        std::lock_guard guard(lock);  // a run that ended early must not leave the other thread waiting
        asked = true;
        changed.notify_all();
    }
    // Joined before any ASSERT: an early return with a joinable std::thread would call
    // std::terminate.
    canceller.join();
    ASSERT_FALSE(r);
    EXPECT_EQ(fmt_separation_error(r.error()), "operation cancelled");
    const auto seen = log.records();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().segment, std::optional<std::uint64_t>(2));  // nothing after the fire
}

TEST(Separation, CancelWhileTheRuntimeRunsASegment) {
    ModelRun slow("separation_slow.onnx");
    const auto song = stereo_song(20.0);
    auto token = sync_core::new_cancel_token();
    // Atomic because the progress callback sets it while the canceller thread polls it.
    std::atomic<bool> loaded{false};
    SeparationOptions options;
    options.cancel = token;
    options.progress = std::make_shared<const std::function<void(const SeparationProgress&)>>(
        [&](const SeparationProgress& p) {
            // Loading reports 0.30 and then 0.38; the limit of 0.35 picks the second, so the
            // canceller's delay starts after that last loading report.
            if (p.stage == SeparationStage::LoadingModel && p.fraction > 0.35f) loaded = true;
        });
    std::thread canceller([&] {
        while (!loaded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Well inside the first segment's run, which takes seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        sync_core::cancel_token_fire(token);
    });
    auto r = slow.run(song, options);
    canceller.join();
    ASSERT_FALSE(r);
    // A run broken off by the token must read as cancelled, not as a failed inference.
    EXPECT_EQ(fmt_separation_error(r.error()), "operation cancelled");
}

}  // namespace
