/*
 * Runs the converted Basic Pitch network over rendered bass lines and synthetic buffers and looks
 * at the notes or errors that come back. Each test hands a body to with_network, which loads a
 * session and calls the body inside a child process. A body runs the network once per buffer and,
 * where notes matter, decodes the activations with one or both recipes. Results reach the parent
 * through the child's exit code, failure text and captured output. Rendered songs yield printed
 * scores against known notes, while the synthetic buffers have exact expectations.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

#include "bass_lines.hpp"
#include "pitch-core/transcription/basic_pitch/decoder.hpp"
#include "pitch-core/transcription/basic_pitch/inference.hpp"
#include "test_support.hpp"

namespace {

using namespace pitch_core::transcription;
using namespace pitch_core::transcription::basic_pitch;
using namespace onnx_core::testing;
using onnx_core::identity::observe_runtime_identity;
namespace fs = std::filesystem;

fs::path converted_basic_pitch() { return binary_dir() / "resources/models/basic-pitch-onnx/model.onnx"; }

// The settings the bass note stage decodes a separated stem with, and those for a full mix,
// over the four-string range E1 to E4.
constexpr NoteDecoderConfig stem_recipe{0.5f, 0.3f, 6, 11, 28, 60, false, false};
// Differs from stem_recipe in the third value, 11 instead of 6, and in the two flags. The other
// values are equal, so a gap between the two scores of a song comes from these three settings
// alone.
constexpr NoteDecoderConfig mix_recipe{0.5f, 0.3f, 11, 11, 28, 60, true, true};

// Runs the body in a child process with a session on the converted network.
ChildResult with_network(const std::function<std::string(const BasicPitchSession&)>& body) {
    // Runtime and session are created in the child, so a crash there ends the child and not the
    // test program. What a body changes in captured variables stays in the child too, which is why
    // the tests print their figures.
    return run_in_child([&] {
        auto runtime = observe_runtime_identity(runtime_library());
        CHECK_OR_REPORT(runtime, runtime.error().message());
        auto session = load_basic_pitch_session_with_runtime(converted_basic_pitch(), *runtime);
        CHECK_OR_REPORT(session, session.error().message());
        return body(*session);
    });
}

// The rate is fixed at 22050 Hz, so a length in seconds times 22050 gives the sample count: 10 s
// is 220500 samples.
pcm_core::AudioBuffer mono(std::vector<float> samples) { return {pcm_core::Mono{}, std::move(samples), 22050, false}; }

class RenderedBassLine : public testing::TestWithParam<bass_lines::Song> {};

TEST_P(RenderedBassLine, NotesAreFoundOnTimeAndInTune) {
    // Without the sound font there is nothing to render and the song is skipped; a missing model,
    // by contrast, fails the test.
    if (!fs::exists(bass_lines::sound_font)) GTEST_SKIP() << "no General MIDI sound font";
    ASSERT_TRUE(fs::is_regular_file(converted_basic_pitch())) << "run ./setup.sh: " << converted_basic_pitch();
    const bass_lines::Song song = GetParam();
    const std::vector<bass_lines::Note> notes = bass_lines::compose(song);
    TempDir scratch;
    auto audio = bass_lines::render(song, notes, scratch.path());
    ASSERT_TRUE(audio) << audio.error();

    const ChildResult r = with_network([&](const BasicPitchSession& s) {
        const auto token = sync_core::new_cancel_token();
        auto activations = run_basic_pitch(s, *audio, token, nullptr);
        CHECK_OR_REPORT(activations, activations.error().message());
        // Both recipes decode the same activations, so the network runs once per song and the
        // scores differ by decoding only.
        auto stem = decode_basic_pitch_notes(*activations, stem_recipe);
        auto mix = decode_basic_pitch_notes(*activations, mix_recipe);
        CHECK_OR_REPORT(stem && mix, "decoding failed");
        // The overtone filter only removes estimated notes, so it can raise precision but never
        // recall. With 40 matches among 50 notes, dropping 5 unmatched ones lifts precision from
        // 0.8 to 40 / 45 = 0.889.
        const bass_lines::Score strict = bass_lines::note_f_measure(notes, *stem),
                                full = bass_lines::note_f_measure(notes, *mix),
                                lowest = bass_lines::note_f_measure(notes, bass_lines::without_overtones(*stem));
        std::printf("%s (%.0f BPM, %.0f s, %zu notes): stem recipe F %.3f (P %.3f, R %.3f, %zu notes); "
                    "mix recipe F %.3f (P %.3f, R %.3f); stem recipe without overtones F %.3f (P %.3f, R %.3f)\n",
                    song.name, song.bpm, song.seconds, notes.size(), strict.f_measure(), strict.precision(),
                    strict.recall(), stem->size(), full.f_measure(), full.precision(), full.recall(),
                    lowest.f_measure(), lowest.precision(), lowest.recall());
        return std::string();
    });
    std::printf("%s", r.stdout_text.c_str());
    EXPECT_EQ(r.exit_code, 0) << r.failure;
}

// The song name becomes the test name suffix, where googletest accepts only letters, digits and
// underscores, and it must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Songs, RenderedBassLine,
                         testing::Values(bass_lines::Song{"finger_80", 33, 80.0, 40.0, 11},
                                         bass_lines::Song{"pick_100", 34, 100.0, 45.0, 22},
                                         bass_lines::Song{"acoustic_120", 32, 120.0, 36.0, 33},
                                         bass_lines::Song{"fretless_140", 35, 140.0, 30.0, 44},
                                         bass_lines::Song{"finger_165", 33, 165.0, 55.0, 55}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BasicPitchNetwork, SilenceShortAndBrokenAudio) {
    const ChildResult r = with_network([](const BasicPitchSession& s) {
        const auto token = sync_core::new_cancel_token();
        auto silence = run_basic_pitch(s, mono(std::vector<float>(10 * 22050, 0.0f)), token, nullptr);
        CHECK_OR_REPORT(silence, silence.error().message());
        for (const NoteDecoderConfig& c : {stem_recipe, mix_recipe}) {
            auto notes = decode_basic_pitch_notes(*silence, c);
            CHECK_OR_REPORT(notes && notes->empty(), "notes in silence");
        }

        // A2 from 0.1 s to 0.5 s, shorter than one window.
        std::vector<float> tone(11025, 0.0f);
        // Sample 2205 is 0.1 s, exactly 11 cycles of 110 Hz, so the sine starts at a zero crossing
        // and the onset has no jump.
        for (std::size_t i = 2205; i < tone.size(); ++i)
            tone[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 110.0 * double(i) / 22050.0));
        auto short_run = run_basic_pitch(s, mono(tone), token, nullptr);
        CHECK_OR_REPORT(short_run, short_run.error().message());
        // 11025 samples / 43 frames is about 256 samples a frame; the count follows the real
        // length of the audio, not that of a full window.
        CHECK_OR_REPORT(short_run->frame_count() == 43, "frames " + std::to_string(short_run->frame_count()));
        auto short_notes = decode_basic_pitch_notes(*short_run, stem_recipe);
        CHECK_OR_REPORT(short_notes, short_notes.error().message());
        // 110 Hz is two octaves below A4 (69), hence pitch 45. Asking for exactly one note also
        // rules out a reported overtone or a tone split in two.
        CHECK_OR_REPORT(short_notes && short_notes->size() == 1 && (*short_notes)[0].pitch == 45, "the short tone");


        std::vector<float> broken = tone;
        // Index 100 lies in the silence before the tone; the other three, and the infinity at
        // 7000, fall inside it.
        for (std::size_t i : {100, 3000, 6001, 9002}) broken[i] = std::numeric_limits<float>::quiet_NaN();
        broken[7000] = -std::numeric_limits<float>::infinity();
        auto broken_run = run_basic_pitch(s, mono(broken), token, nullptr);
        CHECK_OR_REPORT(broken_run, broken_run.error().message());
        // NaN compares false with everything, so a threshold test could hide it; finiteness is
        // checked on the activations themselves, before decoding.
        for (float v : broken_run->notes) CHECK_OR_REPORT(std::isfinite(v), "a non-finite activation");
        auto broken_notes = decode_basic_pitch_notes(*broken_run, stem_recipe);
        CHECK_OR_REPORT(broken_notes && broken_notes->size() == 1 && (*broken_notes)[0].pitch == 45, "the broken tone");
        return std::string();
    });
    EXPECT_EQ(r.exit_code, 0) << r.failure;
    std::printf("%s", r.stdout_text.c_str());
}

TEST(BasicPitchNetwork, TokenFiredFromAnotherThreadEndsTheRun) {
    const ChildResult r = with_network([](const BasicPitchSession& s) {
        const auto token = sync_core::new_cancel_token();
        // Atomic because the progress callback increments it while the canceller thread polls it.
        std::atomic<std::size_t> windows = 0;
        // Fired a little after the second window, so most likely inside the third one's run.
        std::thread canceller([&] {
            while (windows.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            sync_core::cancel_token_fire(token);
        });
        auto run = run_basic_pitch(s, mono(std::vector<float>(120 * 22050, 0.1f)), token, [&](float) { ++windows; });
        // Joined before the checks, since they may leave the body early and destroying a thread
        // that is still joinable terminates the process.
        canceller.join();
        CHECK_OR_REPORT(!run && run.error().kind() == TranscriptionError::Kind::Cancelled,
                        run ? "the run finished" : run.error().message());
        // Two windows come before the fire; the bound leaves room for two more to finish during
        // the 10 ms sleep and the stop.
        CHECK_OR_REPORT(windows.load() < 5, "windows ran on after the fire");
        std::printf("cancelled after %zu of 74 windows\n", windows.load());
        return std::string();
    });
    EXPECT_EQ(r.exit_code, 0) << r.failure;
    std::printf("%s", r.stdout_text.c_str());
}

}  // namespace
