/*
 * Checks batched CREPE inference against small synthetic models whose output can be computed by
 * hand, so that framing, batching, row placement, masking, resampling and errors can be compared
 * with known values. Each test runs in a child process through RUN_CHILD, loads a model with
 * session_for, and mostly calls run, which collects the result together with the progress values.
 * Audio is cut into frames 160 samples apart at 16 kHz, giving samples / 160 + 1 frames, and each
 * frame owns 360 consecutive probabilities. The cancellation and callback tests call
 * run_crepe_batched directly because they need their own token or callback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pitch-core/transcription/crepe/inference.hpp"
#include "test_support.hpp"

namespace {

using namespace pitch_core::transcription;
using namespace pitch_core::transcription::crepe;
using namespace onnx_core::testing;
using onnx_core::identity::observe_runtime_identity;

// The default rate is the 16 kHz at which the frame arithmetic in these tests holds, so a buffer
// that passes no rate has one frame per 160 samples, plus one.
pcm_core::AudioBuffer mono(std::vector<float> samples, std::uint32_t rate = 16000) {
    return pcm_core::AudioBuffer{pcm_core::Mono{}, std::move(samples), rate, false};
}

// The phase is computed from the index in double precision, so no error builds up over long tones;
// only the finished sample is narrowed to float.
std::vector<float> sine(double hz, std::size_t n, float level = 0.5f, std::uint32_t rate = 16000) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return v;
}

// A session over a synthetic model, bound to the build's runtime (inside a child process).
std::expected<CrepeSession, std::string> session_for(const char* model, std::uint64_t batch = 256) {
    auto runtime = observe_runtime_identity(runtime_library());
    if (!runtime) return std::unexpected(runtime.error().message());
    // The batch size is the largest number of frames sent to the model at once; the tests choose
    // it to fix how many batches, and so how many progress calls, a run makes.
    auto s = load_crepe_session_with_runtime(test_models() / model, batch, *runtime);
    if (!s) return std::unexpected(s.error().message());
    return std::move(*s);
}

struct CrepeRun {
    std::expected<CrepeActivations, TranscriptionError> result;
    std::vector<float> progress;
};
CrepeRun run(const CrepeSession& s, const pcm_core::AudioBuffer& audio,
        std::optional<std::span<const std::uint8_t>> mask = std::nullopt, float gate = 0.0f) {
    // The cancelled error is only a starting value, because the result type needs one. The object
    // has to exist before the call, since the callback appends to its progress list while the run
    // is under way.
    CrepeRun r{std::unexpected(TranscriptionError::cancelled()), {}};
    r.result = run_crepe_batched(s, audio, mask, gate, sync_core::new_cancel_token(),
                                 [&](float p) { r.progress.push_back(p); });
    return r;
}

std::string progress_text(const std::vector<float>& p) {
    std::string t;
    for (float v : p) t += std::to_string(v) + " ";
    return t;
}

// Variadic because the preprocessor splits arguments at commas that stand inside braces but not
// parentheses, as in a lambda body. It declares child in the caller's scope, so it can be used
// once per scope, and the caller supplies the last semicolon.
#define RUN_CHILD(...)                           \
    const ChildResult child = run_in_child(__VA_ARGS__); \
    EXPECT_EQ(child.exit_code, 0) << child.failure

TEST(CrepeInference, FrameCountsBatchesAndProgress) {
    RUN_CHILD([] {
        auto s = session_for("crepe_full.onnx");
        CHECK_OR_REPORT(s, s.error());
        const struct {
            std::size_t samples;
            std::size_t frames;
            std::vector<float> progress;
        } cases[] = {
            {96000, 601, {256.0f / 601.0f, 512.0f / 601.0f, 1.0f, 1.0f}},
            {16000, 101, {1.0f, 1.0f}},
            {1, 1, {1.0f, 1.0f}},
            {0, 0, {}},
        };
        // 96000 samples make 601 frames, run as 256 + 256 + 89, which gives three progress values
        // and then a closing 1.0. One sample still makes a frame (1 / 160 + 1 = 1), while empty
        // audio makes none and reports no progress.
        for (const auto& c : cases) {
            CrepeRun r = run(*s, mono(std::vector<float>(c.samples, 0.1f)));
            CHECK_OR_REPORT(r.result, r.result.error().message());
            CHECK_OR_REPORT(r.result->probabilities.size() == c.frames * 360,
                            "frames of " + std::to_string(c.samples) + ": " + std::to_string(r.result->frame_count()));
            CHECK_OR_REPORT(r.progress == c.progress, "progress of " + std::to_string(c.samples) + ": " + progress_text(r.progress));
            // sigmoid(mean * 10 + k / 360 - 0.5) of every frame that was run.
            if (c.samples == 96000) {
                // Bin 180 of frame 300, far from both ends of the audio, so the frame holds
                // nothing but 0.1. The formula gives 0.1 * 10 + 180 / 360 - 0.5 = 1, and
                // sigmoid(1) is about 0.731. The shorter cases have no frame 300.
                const float centre = r.result->probabilities[300 * 360 + 180];
                CHECK_OR_REPORT(std::fabs(centre - 1.0f / (1.0f + std::exp(-1.0f))) < 1e-5f, "frame 300 value");
            }
        }
        return std::string();
    });
}

// The echo model returns the 360 samples around each frame's centre: sample 160 t sits in bin 180.
TEST(CrepeInference, RowsComeBackToTheirFrames) {
    RUN_CHILD([] {
        auto s = session_for("crepe_echo.onnx", 100);
        CHECK_OR_REPORT(s, s.error());
        std::vector<float> samples(96000);
        // Every sample gets its own value, starting at 1, so that 0 can only mean padding. Floats
        // hold whole numbers exactly up to 2^24, so the comparison below can be exact.
        for (std::size_t j = 0; j < samples.size(); ++j) samples[j] = static_cast<float>(j + 1);
        CrepeRun r = run(*s, mono(samples));
        CHECK_OR_REPORT(r.result, r.result.error().message());
        const auto& p = r.result->probabilities;
        CHECK_OR_REPORT(r.result->frame_count() == 601, "frame count");
        for (std::size_t t = 0; t < 601; ++t)
            for (std::size_t k = 0; k < 360; ++k) {
                // Signed, because the first frames reach back before the audio: frame 0 has j =
                // -180 in bin 0 and j = 0 in bin 180. At the other end, frame 600 is centred on
                // 96000, one past the last sample, so its bins from 180 up are padding.
                const std::int64_t j = 160 * static_cast<std::int64_t>(t) - 180 + static_cast<std::int64_t>(k);
                const float want = j >= 0 && j < 96000 ? static_cast<float>(j + 1) : 0.0f;
                CHECK_OR_REPORT(p[t * 360 + k] == want, "frame " + std::to_string(t) + " bin " + std::to_string(k));
            }
        // 601 frames in batches of 100 are six full batches and one of a single frame: seven
        // progress values plus the closing 1.0.
        CHECK_OR_REPORT(r.progress.size() == 8 && r.progress.back() == 1.0f, progress_text(r.progress));
        return std::string();
    });
}

// With a stride of 3 only every third frame is run; its row also fills the two after it.
TEST(CrepeInference, StrideRunsEveryNthFrameAndRepeatsItsRow) {
    RUN_CHILD([] {
        auto s = session_for("crepe_echo.onnx");
        CHECK_OR_REPORT(s, s.error());
        s->frame_stride = 3;
        std::vector<float> samples(16000);
        for (std::size_t j = 0; j < samples.size(); ++j) samples[j] = static_cast<float>(j + 1);
        CrepeRun r = run(*s, mono(samples));
        CHECK_OR_REPORT(r.result && r.result->frame_count() == 101, "stride run");
        const auto& p = r.result->probabilities;
        for (std::size_t t = 0; t < 101; ++t) {
            // Integer division rounds down to the frame that was run: 100 / 3 * 3 = 99, so frame
            // 100 must show sample 15840, whose value is 15841.
            const std::size_t run_frame = t / 3 * 3;
            CHECK_OR_REPORT(p[t * 360 + 180] == static_cast<float>(160 * run_frame + 1), "frame " + std::to_string(t));
        }
        // Only 34 of the 101 frames are run (0, 3, up to 99). They fit in one batch, and progress
        // still ends at 1.0.
        CHECK_OR_REPORT(r.progress == (std::vector<float>{1.0f, 1.0f}), progress_text(r.progress));
        return std::string();
    });
}

TEST(CrepeInference, MaskAndGateLeaveUnrunFramesAtZero) {
    RUN_CHILD([] {
        auto s = session_for("crepe_full.onnx");
        CHECK_OR_REPORT(s, s.error());
        // The mask is shorter than the 101 frames; those past its end count as switched off.
        const std::vector<std::uint8_t> mask(50, 1);
        CrepeRun masked = run(*s, mono(std::vector<float>(16000, 0.1f)), std::span<const std::uint8_t>(mask));
        CHECK_OR_REPORT(masked.result && masked.result->frame_count() == 101, "masked run");
        const auto& p = masked.result->probabilities;
        // A sigmoid is above zero for inputs of this size, so a zero marks a frame that never went
        // through the model.
        CHECK_OR_REPORT(std::all_of(p.begin(), p.begin() + 50 * 360, [](float v) { return v > 0.0f; }), "frames 0-49 run");
        CHECK_OR_REPORT(std::all_of(p.begin() + 50 * 360, p.end(), [](float v) { return v == 0.0f; }), "frames 50-100 zero");

        CrepeRun silent = run(*s, mono(std::vector<float>(16000, 0.0f)), std::nullopt, 0.001f);
        CHECK_OR_REPORT(silent.result && silent.result->frame_count() == 101, "silent run");
        CHECK_OR_REPORT(std::ranges::all_of(silent.result->probabilities, [](float v) { return v == 0.0f; }), "silence zero");
        // The gate drops every frame, so no batch runs and only the closing 1.0 arrives, unlike
        // empty audio, which reports nothing.
        CHECK_OR_REPORT(silent.progress == std::vector<float>{1.0f}, progress_text(silent.progress));
        return std::string();
    });
}

// Frames go to the model unnormalised, so a silent frame divides nothing; the pitch
// follower's own output for silence is zero and finite.
TEST(CrepeInference, SilentFramesStayFinite) {
    RUN_CHILD([] {
        auto s = session_for("crepe_crossing_rate.onnx");
        CHECK_OR_REPORT(s, s.error());
        std::vector<float> samples(32000, 0.0f);
        const auto tone = sine(110.0, 16000);
        std::copy(tone.begin(), tone.end(), samples.begin() + 16000);
        CrepeRun r = run(*s, mono(samples));
        CHECK_OR_REPORT(r.result, r.result.error().message());
        const auto& p = r.result->probabilities;
        CHECK_OR_REPORT(std::ranges::all_of(p, [](float v) { return std::isfinite(v); }), "non-finite probability");
        // Frame 39 is centred on sample 6240, well short of the tone's start at 16000, so none of
        // these frames touches it.
        CHECK_OR_REPORT(std::all_of(p.begin(), p.begin() + 40 * 360, [](float v) { return v == 0.0f; }), "silence not zero");
        // Inside the tone the peak sits at 110 Hz: MIDI 45, within a fifth of a semitone.
        const auto row = p.begin() + 150 * 360;
        const std::size_t peak = static_cast<std::size_t>(std::max_element(row, row + 360) - row);
        // CREPE bins are 20 cents apart, so a tolerance of 0.2 semitones lets the peak be about
        // one bin off.
        CHECK_OR_REPORT(std::fabs(crepe_bin_midi(peak) - 45.0) <= 0.2, "peak at bin " + std::to_string(peak));
        CHECK_OR_REPORT(row[peak] > 0.9f, "weak peak " + std::to_string(row[peak]));
        return std::string();
    });
}

TEST(CrepeInference, StereoAt44100IsDownmixedAndConverted) {
    RUN_CHILD([] {
        auto s = session_for("crepe_crossing_rate.onnx");
        CHECK_OR_REPORT(s, s.error());
        // Left 220 Hz, right silent: the mix is a 220 Hz tone at half level.
        const auto left = sine(220.0, 44100, 0.5f, 44100);
        pcm_core::AudioBuffer stereo{pcm_core::Stereo{}, {}, 44100, false};
        // Samples are interleaved, left then right, so 44100 pairs last one second.
        for (float v : left) stereo.samples.insert(stereo.samples.end(), {v, 0.0f});
        CrepeRun r = run(*s, stereo);
        CHECK_OR_REPORT(r.result, r.result.error().message());
        // One second must come out as 101 frames. Reading the 88200 interleaved values as mono
        // would give 201, and skipping the rate conversion would give 276.
        CHECK_OR_REPORT(r.result->frame_count() == 16000 / 160 + 1, "frames " + std::to_string(r.result->frame_count()));
        const auto row = r.result->probabilities.begin() + 50 * 360;
        const std::size_t peak = static_cast<std::size_t>(std::max_element(row, row + 360) - row);
        // 220 Hz is MIDI 57. Read at 16 kHz without conversion, the tone would appear near 80 Hz
        // instead.
        CHECK_OR_REPORT(std::fabs(crepe_bin_midi(peak) - 57.0) <= 0.2, "peak at bin " + std::to_string(peak));
        return std::string();
    });
}

TEST(CrepeInference, MalformedOutputAndMissingOutput) {
    RUN_CHILD([] {
        // A batch of 64 is smaller than the 101 frames, so the first batch is full and the message
        // names a shape of 64 rows.
        auto wide = session_for("crepe_361_bins.onnx", 64);
        CHECK_OR_REPORT(wide, wide.error());
        CrepeRun r = run(*wide, mono(std::vector<float>(16000, 0.1f)));
        CHECK_OR_REPORT(!r.result, "361 bins accepted");
        CHECK_OR_REPORT(r.result.error().message() ==
                            "analysis failed: CREPE output probabilities has shape [64, 361], expected [64, 360]",
                        r.result.error().message());
        // Progress is reported after a batch has been accepted, so a failure in the first one
        // leaves the list empty.
        CHECK_OR_REPORT(r.progress.empty(), "progress after a failed batch");

        // A model of another kind has no "probabilities" output (and its input is not "frames").
        auto other = session_for("basic_pitch.onnx");
        // Loading does not look at the model's input and output names; the mismatch surfaces as
        // AnalysisFailed when the session is run.
        CHECK_OR_REPORT(other, other.error());
        CrepeRun o = run(*other, mono(std::vector<float>(1600, 0.1f)));
        CHECK_OR_REPORT(!o.result && o.result.error().kind() == TranscriptionError::Kind::AnalysisFailed,
                        o.result ? "ran" : o.result.error().message());
        return std::string();
    });
}

TEST(CrepeInference, CancellationEndsTheRunBetweenBatches) {
    RUN_CHILD([] {
        auto s = session_for("crepe_full.onnx", 16);
        CHECK_OR_REPORT(s, s.error());
        const auto audio = mono(std::vector<float>(96000, 0.1f));

        const auto fired = sync_core::new_cancel_token();
        sync_core::cancel_token_fire(fired);
        int calls = 0;
        // A token that has already fired stops the run before its first batch, hence no callback
        // at all.
        auto before = run_crepe_batched(*s, audio, std::nullopt, 0.0f, fired, [&](float) { ++calls; });
        CHECK_OR_REPORT(!before && before.error().message() == "operation cancelled", "fired token ran");
        CHECK_OR_REPORT(calls == 0, "progress with a fired token");

        // Fired after the second batch: no third batch, no partial result.
        const auto token = sync_core::new_cancel_token();
        std::vector<float> progress;
        auto during = run_crepe_batched(*s, audio, std::nullopt, 0.0f, token, [&](float p) {
            progress.push_back(p);
            // Firing inside the callback makes the moment exact: with 601 frames in batches of 16
            // there are 38 batches, and the run must stop after the second.
            if (progress.size() == 2) sync_core::cancel_token_fire(token);
        });
        CHECK_OR_REPORT(!during && during.error().kind() == TranscriptionError::Kind::Cancelled, "not cancelled");
        CHECK_OR_REPORT(progress.size() == 2, "batches after the fire: " + progress_text(progress));

        // Fired from another thread while batches run.
        const auto late = sync_core::new_cancel_token();
        std::thread firer([late] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sync_core::cancel_token_fire(late);
        });
        // 240 s make 24001 frames, or 1501 batches of 16, so that the run is still going when the
        // token fires after 5 ms.
        std::vector<float> big(16000 * 240, 0.1f);
        auto threaded = run_crepe_batched(*s, mono(std::move(big)), std::nullopt, 0.0f, late, {});
        // The thread is joined before the result is examined, because a check may return early and
        // a joinable thread must not be destroyed.
        firer.join();
        CHECK_OR_REPORT(!threaded && threaded.error().kind() == TranscriptionError::Kind::Cancelled,
                        threaded ? "finished despite the fire" : threaded.error().message());
        return std::string();
    });
}

TEST(CrepeInference, AThrowingProgressCallbackIsAFailureNotAnException) {
    RUN_CHILD([] {
        auto s = session_for("crepe_full.onnx");
        CHECK_OR_REPORT(s, s.error());
        // 1600 samples are 11 frames, a single batch, so the first progress call already throws.
        // The exception must not leave the function; its text ends up in the returned error.
        auto r = run_crepe_batched(*s, mono(std::vector<float>(1600, 0.1f)), std::nullopt, 0.0f,
                                   sync_core::new_cancel_token(), [](float) { throw std::runtime_error("boom"); });
        CHECK_OR_REPORT(!r && r.error().message() == "analysis failed: CREPE failed: boom",
                        r ? "no failure" : r.error().message());
        return std::string();
    });
}

}  // namespace
