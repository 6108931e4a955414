/*
 * Runs Basic Pitch inference end to end on small synthetic models whose output can be computed by
 * hand from the mean of each window. Every test body gets its session from with_model, which loads
 * it in a child process and turns the text reported there into a test failure. The run helper
 * collects the activations or error together with the progress values, so the tests can check both
 * what a run returns and how far it came. They cover joined windows, input formats, undefined
 * samples, malformed outputs, cancellation and a throwing callback.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "pitch-core/transcription/basic_pitch/inference.hpp"
#include "test_support.hpp"

namespace {

using namespace pitch_core::transcription;
using namespace pitch_core::transcription::basic_pitch;
using namespace onnx_core::testing;
using onnx_core::identity::observe_runtime_identity;

// The synthetic model: every frame's notes are sigmoid(|mean of the window| + ramp[bin])
// with the ramp running from -4 to 4 over the bins; onsets are half the notes.
float synthetic_note(float window_mean, std::size_t bin) {
    // Bin 0 gets -4 and bin 87 gets 4, so a silent window gives notes of about 0.018 and 0.982 at
    // the two ends.
    const float ramp = -4.0f + 8.0f * static_cast<float>(bin) / 87.0f;
    return 1.0f / (1.0f + std::exp(-(std::fabs(window_mean) + ramp)));
}

pcm_core::AudioBuffer mono(std::vector<float> samples, std::uint32_t rate = 22050) {
    return {pcm_core::Mono{}, std::move(samples), rate, false};
}

// What one run returned, with the progress values in the order they were reported.
struct Outcome {
    std::expected<BasicPitchActivations, TranscriptionError> result;
    std::vector<float> progress;
};

Outcome run(const BasicPitchSession& s, const pcm_core::AudioBuffer& audio, const sync_core::CancelToken& token) {
    // The record has to exist before the run because the callback appends to its progress list;
    // the error placed here is replaced by the next line.
    Outcome r{std::unexpected(TranscriptionError::cancelled()), {}};
    r.result = run_basic_pitch(s, audio, token, [&](float p) { r.progress.push_back(p); });
    return r;
}

// Runs the body in a child process with a session on the named synthetic model.
void with_model(const char* model, const std::function<std::string(const BasicPitchSession&)>& body) {
    // The runtime is bound and the session loaded inside the child, so neither is left behind in
    // the test process for the next model.
    const ChildResult r = run_in_child([&] {
        auto runtime = observe_runtime_identity(runtime_library());
        CHECK_OR_REPORT(runtime, runtime.error().message());
        auto session = load_basic_pitch_session_with_runtime(test_models() / model, *runtime);
        CHECK_OR_REPORT(session, session.error().message());
        return body(*session);
    });
    // The exit code decides the test, and the reported text says which check failed on which
    // model.
    EXPECT_EQ(r.exit_code, 0) << model << ": " << r.failure;
}

std::string describe(const std::vector<float>& v) {
    std::string s = "[";
    for (float x : v) s += std::to_string(x) + " ";
    return s + "]";
}

TEST(BasicPitchInference, JoinsTheTrimmedRowsOfEachWindowInOrder) {
    with_model("basic_pitch.onnx", [](const BasicPitchSession& s) {
        // Three regions of different level, so each window has its own mean.
        std::vector<float> audio(80000);
        // The level changes at 30000 and 60000 do not fall on window starts, so a frame taken from
        // the wrong window shows up as a wrong mean.
        for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = i < 30000 ? 0.25f : i < 60000 ? -1.0f : 2.0f;
        const auto token = sync_core::new_cancel_token();
        Outcome r = run(s, mono(audio), token);
        CHECK_OR_REPORT(r.result, r.result.error().message());
        const std::size_t total = 80000 * 142 / 36164;  // 314 frames from three windows
        CHECK_OR_REPORT(r.result->frame_count() == total, "frames " + std::to_string(r.result->frame_count()));
        // One value follows each window and a final 1 closes the run. The third window brings 142
        // frames where only 30 are still needed, so its share is already 1.
        const std::vector<float> want_progress = {142.0f / 314.0f, 284.0f / 314.0f, 1.0f, 1.0f};
        CHECK_OR_REPORT(r.progress == want_progress, "progress " + describe(r.progress));

        // Rebuilds the padded track that the windows are cut from, so the expected means do not
        // depend on the windowing code.
        std::vector<float> padded(3840, 0.0f);
        padded.insert(padded.end(), audio.begin(), audio.end());
        for (std::size_t frame = 0; frame < total; ++frame) {
            // Frame 300, for example, belongs to window 2, which starts at padded sample 72328.
            const std::size_t w = frame / 142, start = w * 36164;
            double sum = 0.0;
            // The last window reaches past the track and is filled with zeros. The sum can stop at
            // the end of the track, but the division still uses the full window length.
            for (std::size_t i = start; i < std::min(start + 43844, padded.size()); ++i) sum += padded[i];
            const float mean = static_cast<float>(sum / 43844.0);
            for (std::size_t b : {0, 40, 87}) {
                const float note = r.result->notes[frame * 88 + b], onset = r.result->onsets[frame * 88 + b];
                CHECK_OR_REPORT(std::fabs(note - synthetic_note(mean, b)) < 1e-4f,
                                "frame " + std::to_string(frame) + " bin " + std::to_string(b) + ": " + std::to_string(note));
                CHECK_OR_REPORT(std::fabs(onset - note / 2) < 1e-6f, "onset of frame " + std::to_string(frame));
            }
        }
        return std::string();
    });
}

TEST(BasicPitchInference, LengthsRatesAndLayouts) {
    with_model("basic_pitch.onnx", [](const BasicPitchSession& s) {
        struct Case {
            const char* what;
            pcm_core::AudioBuffer audio;
            std::size_t frames;
            std::vector<float> progress;
        };
        // One hop of samples needs 142 frames, which the first window supplies, so one window
        // reports although the padded track reaches into a second. For 50000 samples the total is
        // 196 frames, and the second window completes it.
        const Case cases[] = {
            {"empty", mono({}), 0, {}},
            {"100 samples: one window, all of it trimmed", mono(std::vector<float>(100, 0.5f)), 0, {1.0f}},
            {"one hop of samples", mono(std::vector<float>(36164, 0.5f)), 142, {1.0f, 1.0f}},
            {"44100 Hz is converted first", mono(std::vector<float>(72328, 0.5f), 44100), 142, {1.0f, 1.0f}},
            {"stereo is mixed to mono", {pcm_core::Stereo{}, std::vector<float>(2 * 36164, 0.5f), 22050, false}, 142,
             {1.0f, 1.0f}},
            {"silence", mono(std::vector<float>(50000, 0.0f)), 196, {142.0f / 196.0f, 1.0f, 1.0f}},
        };
        const auto token = sync_core::new_cancel_token();
        for (const Case& c : cases) {
            Outcome r = run(s, c.audio, token);
            CHECK_OR_REPORT(r.result, std::string(c.what) + ": " + r.result.error().message());
            // The onsets are checked by their size as well, since the frame count alone would not
            // show that the two lists match.
            CHECK_OR_REPORT(r.result->frame_count() == c.frames && r.result->onsets.size() == c.frames * 88,
                            std::string(c.what) + ": frames " + std::to_string(r.result->frame_count()));
            CHECK_OR_REPORT(r.progress == c.progress, std::string(c.what) + ": progress " + describe(r.progress));
        }
        return std::string();
    });
}

TEST(BasicPitchInference, NonFiniteSamplesCountAsSilence) {
    with_model("basic_pitch.onnx", [](const BasicPitchSession& s) {
        // The copy is taken before the loops below change either list, so both differ from the
        // same signal only at every 997th sample.
        std::vector<float> clean(40000, 0.5f), dirty = clean;
        for (std::size_t i = 0; i < clean.size(); i += 997) clean[i] = 0.0f;
        // The step is odd, so even and odd positions alternate and both NaN and infinity occur.
        for (std::size_t i = 0; i < dirty.size(); i += 997)
            dirty[i] = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
        const auto token = sync_core::new_cancel_token();
        Outcome a = run(s, mono(clean), token), b = run(s, mono(dirty), token);
        CHECK_OR_REPORT(a.result && b.result, "a run failed");
        // Exact equality is expected: the bad samples must be zeros before the model sees them, as
        // a single NaN would make the mean of its whole window undefined.
        CHECK_OR_REPORT(a.result->notes == b.result->notes && a.result->onsets == b.result->onsets, "activations differ");
        // and at 44100 Hz, where the resampler would smear an undefined sample
        Outcome c = run(s, mono(dirty, 44100), token);
        CHECK_OR_REPORT(c.result, c.result.error().message());
        // No clean run exists at this rate to compare with, so only finiteness is checked.
        for (float v : c.result->notes) CHECK_OR_REPORT(std::isfinite(v), "non-finite activation");
        return std::string();
    });
}

TEST(BasicPitchInference, OutputShapes) {
    struct Case {
        const char* model;
        const char* error;  // empty when the run succeeds
    };
    const Case cases[] = {
        {"basic_pitch_batchless.onnx", ""},
        {"basic_pitch_30_frames.onnx", "analysis failed: Basic Pitch output StatefulPartitionedCall:1 shape is not a note matrix"},
        {"basic_pitch_89_bins.onnx", "analysis failed: Basic Pitch output StatefulPartitionedCall:1 shape is not a note matrix"},
        {"basic_pitch_four_dims.onnx",
         "analysis failed: Basic Pitch output StatefulPartitionedCall:1 has invalid shape [1, 172, 88, 1]"},
        {"basic_pitch_no_onsets.onnx", "analysis failed: Basic Pitch output StatefulPartitionedCall:2 missing"},
    };
    // Each model gets a child process of its own, so a failure is reported with the name of its
    // model.
    for (const Case& c : cases)
        with_model(c.model, [&](const BasicPitchSession& s) {
            const auto token = sync_core::new_cancel_token();
            Outcome r = run(s, mono(std::vector<float>(40000, 0.5f)), token);
            if (*c.error == '\0') {
                CHECK_OR_REPORT(r.result, r.result.error().message());
                // 40000 * 142 / 36164 rounds down to 157, so an output without a batch dimension
                // gives the same count as one with it.
                CHECK_OR_REPORT(r.result->frame_count() == 157, "frames " + std::to_string(r.result->frame_count()));
                return std::string();
            }
            CHECK_OR_REPORT(!r.result, "a malformed model was read");
            CHECK_OR_REPORT(r.result.error().message() == c.error, r.result.error().message());
            // The first window already fails, so no progress may have been reported.
            CHECK_OR_REPORT(r.progress.empty(), "progress after a failure");
            return std::string();
        });
}

TEST(BasicPitchInference, FailuresComeBackAsErrors) {
    with_model("basic_pitch.onnx", [](const BasicPitchSession& s) {
        const auto fired = sync_core::new_cancel_token();
        sync_core::cancel_token_fire(fired);
        // The token has fired before the run begins, so not even one window may report.
        Outcome cancelled = run(s, mono(std::vector<float>(40000, 0.5f)), fired);
        CHECK_OR_REPORT(!cancelled.result && cancelled.result.error().kind() == TranscriptionError::Kind::Cancelled,
                        "a fired token did not cancel");
        CHECK_OR_REPORT(cancelled.progress.empty(), "progress after a cancel");

        const auto token = sync_core::new_cancel_token();
        // A rate of 0 has to come back as a resampling error with its own message, not as a failed
        // analysis.
        Outcome no_rate = run(s, mono(std::vector<float>(100, 0.5f), 0), token);
        CHECK_OR_REPORT(!no_rate.result && no_rate.result.error().kind() == TranscriptionError::Kind::Resample,
                        "a rate of 0 was accepted");
        CHECK_OR_REPORT(no_rate.result.error().message() == "unsupported sample rate: 0", no_rate.result.error().message());

        // A fire from the progress callback stops the run before its next window.
        std::size_t calls = 0;
        const auto stop = sync_core::new_cancel_token();
        // 200000 samples give 785 frames, which need six windows, so a single report shows that
        // the run stopped early.
        auto stopped = run_basic_pitch(s, mono(std::vector<float>(200000, 0.5f)), stop, [&](float) {
            ++calls;
            sync_core::cancel_token_fire(stop);
        });
        CHECK_OR_REPORT(!stopped && stopped.error().kind() == TranscriptionError::Kind::Cancelled, "not cancelled");
        CHECK_OR_REPORT(calls == 1, "windows ran after the fire");

        // An exception from the callback must not escape the run; its text ends up in the returned
        // error. The session has been through cancelled runs by now and still gets as far as
        // reporting progress.
        auto thrown = run_basic_pitch(s, mono(std::vector<float>(40000, 0.5f)), token,
                                      [](float) { throw std::runtime_error("display gone"); });
        CHECK_OR_REPORT(!thrown && thrown.error().message() == "analysis failed: Basic Pitch failed: display gone",
                        thrown ? "no error" : thrown.error().message());
        return std::string();
    });
}

}  // namespace
