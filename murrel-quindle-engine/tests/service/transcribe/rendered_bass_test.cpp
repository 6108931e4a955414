#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "codec-core/decode.hpp"
#include "murrel-quindle-engine/domain/session/export_view.hpp"
#include "murrel-quindle-engine/service/export/midi.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/frame_mask.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/ghost_rescue.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/pitch_track.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/repitch.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/velocities.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/cluster.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/merge.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/session_notes.hpp"
#include "test_support.hpp"
#include "transcribe_test_support.hpp"

// A bass line rendered by fluidsynth, heard by the autocorrelation CREPE stand-in: the
// refinement must put the wrongly pitched notes that Basic Pitch might deliver back on the
// rendered pitches, find the notes it missed and leave one note per attack.
namespace {

namespace fs = std::filesystem;
namespace pc = pitch_core::transcription::crepe;
using namespace murrel_quindle_engine::service::transcribe;
using namespace transcribe_testing;
using namespace onnx_core::testing;
using murrel_quindle_engine::domain::note::BassNote;
using murrel_quindle_engine::domain::note::TimedNote;

constexpr const char* sound_font = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr std::uint8_t lowest = 28, highest = 67;

struct TrueNote {
    std::uint64_t start_ms, end_ms;
    std::uint8_t pitch;
};

// 100 BPM, quarters and eighths on an E minor pentatonic line from E1 to E3, 24 seconds.
std::vector<TrueNote> bass_line() {
    const std::uint8_t scale[] = {28, 31, 33, 35, 38, 40, 43, 45, 47, 50, 52};
    std::mt19937 random(20);
    std::uniform_int_distribution<std::size_t> step(0, std::size(scale) - 1);
    std::bernoulli_distribution eighth(0.4);
    std::vector<TrueNote> notes;
    for (std::uint64_t t = 500; t < 24000;) {
        const std::uint64_t length = eighth(random) ? 300 : 600;
        notes.push_back({t, t + length - 40, scale[step(random)]});
        t += length;
    }
    return notes;
}

bool render(const fs::path& midi, const fs::path& wav) {
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("fluidsynth", "fluidsynth", "-ni", "-q", "-g", "0.6", "-r", "44100", "-F", wav.c_str(), sound_font,
               midi.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::expected<pcm_core::AudioBuffer, std::string> rendered(const std::vector<TrueNote>& line, const fs::path& dir) {
    murrel_quindle_engine::domain::session::ExportView view;
    for (const TrueNote& n : line)
        view.notes.push_back(TimedNote{n.start_ms / 1000.0, (n.end_ms - n.start_ms) / 1000.0, n.pitch, 100});
    const fs::path midi = dir / "line.mid", wav = dir / "line.wav";
    std::ofstream(midi, std::ios::binary) << murrel_quindle_engine::service::exports::build_midi_file(view, 120.0f);
    if (!render(midi, wav)) return std::unexpected(std::string("fluidsynth failed"));
    auto audio = codec_core::audio::decode::decode_audio_file(wav.string(), codec_core::audio::decode::UNLIMITED_DECODE_LIMITS);
    if (!audio) return std::unexpected(std::string("decode failed"));
    return std::move(*audio);
}

// What Basic Pitch might hand over: the activations it saw, and notes with octave and
// semitone slips, jittered starts, doubled octaves and a few misses.
struct Detection {
    BasicPitchActivations fused;
    std::vector<NoteEvent> notes;
};

Detection detection(const std::vector<TrueNote>& line, std::uint64_t duration_ms) {
    Detection d{silent_activations(static_cast<std::size_t>(duration_ms * 22050 / 256000) + 1), {}};
    for (std::size_t i = 0; i < line.size(); ++i) {
        const TrueNote& n = line[i];
        set_pitch(d.fused.notes, n.pitch, n.start_ms, n.end_ms, 0.6f);
        set_pitch(d.fused.onsets, n.pitch, n.start_ms - 20, n.start_ms + 20, 0.7f);
        if (i % 10 == 5) continue;  // missed
        const int slips[] = {0, 12, -1, 1};
        int pitch = n.pitch + slips[i % 4];
        if (pitch > highest) pitch -= 24;
        const std::uint64_t start = n.start_ms + 12 * (i % 3) - 12;
        d.notes.push_back(note(start, n.end_ms - 10, static_cast<std::uint8_t>(pitch), 0.8f));
        if (i % 5 == 0 && n.pitch + 12 <= highest)
            d.notes.push_back(note(start + 25, n.end_ms - 60, static_cast<std::uint8_t>(n.pitch + 12), 0.3f));
    }
    return d;
}

struct Score {
    std::size_t right = 0, wrong_pitch = 0, missing = 0, extra = 0;
    std::string text(std::size_t total) const {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%zu of %zu notes on the right pitch (%.1f %%), %zu wrong pitch, %zu missing, %zu extra",
                      right, total, 100.0 * static_cast<double>(right) / static_cast<double>(total), wrong_pitch,
                      missing, extra);
        return buf;
    }
};

template <typename Note, typename Start, typename Pitch>
Score score(const std::vector<TrueNote>& line, const std::vector<Note>& found, Start start_of, Pitch pitch_of) {
    Score s;
    std::vector<bool> used(found.size(), false);
    for (const TrueNote& t : line) {
        std::optional<std::size_t> match;
        for (std::size_t j = 0; j < found.size(); ++j) {
            const auto st = start_of(found[j]);
            const std::uint64_t gap = st > t.start_ms ? st - t.start_ms : t.start_ms - st;
            if (!used[j] && gap <= 50 && (!match || pitch_of(found[j]) == t.pitch)) match = j;
        }
        if (!match) {
            ++s.missing;
            continue;
        }
        used[*match] = true;
        if (pitch_of(found[*match]) == t.pitch) ++s.right;
        else ++s.wrong_pitch;
    }
    s.extra = static_cast<std::size_t>(std::count(used.begin(), used.end(), false));
    return s;
}

TEST(RenderedBass, RefinementRepitchesRescuesAndCleansUp) {
    if (!fs::exists(sound_font)) GTEST_SKIP() << "no General MIDI sound font";
    const ChildResult child = run_in_child([] {
        TempDir dir;
        const std::vector<TrueNote> line = bass_line();
        auto audio = rendered(line, dir.path());
        CHECK_OR_REPORT(audio, audio.error());
        const std::uint64_t duration_ms = audio->frame_count() * 1000 / audio->sample_rate;
        Detection d = detection(line, duration_ms);
        const Score before = score(line, d.notes, [](const NoteEvent& n) { return n.start_ms; },
                                   [](const NoteEvent& n) { return n.pitch; });
        std::printf("before refinement: %s\n", before.text(line.size()).c_str());

        auto runtime = onnx_core::identity::observe_runtime_identity(runtime_library());
        CHECK_OR_REPORT(runtime, runtime.error().message());
        {
            const char* model = "crepe_autocorrelation.onnx";
            auto session = pitch_core::transcription::load_crepe_session_with_runtime(test_models() / model, 256, *runtime);
            CHECK_OR_REPORT(session, session.error().message());
            const auto mask = crepe::crepe_frame_mask(duration_ms, d.fused, d.notes, lowest, highest);
            auto probabilities = pc::run_crepe_batched(*session, *audio, std::span<const std::uint8_t>(mask), 0.001f,
                                                       sync_core::new_cancel_token(), {});
            CHECK_OR_REPORT(probabilities, probabilities.error().message());
            const auto track = crepe::crepe_pitch_track(*probabilities, *audio, lowest, highest);
            auto notes = crepe::rescue_ghost_notes(d.notes, d.fused, track, lowest, highest);
            const std::size_t rescued = static_cast<std::size_t>(std::ranges::count_if(
                notes, [](const NoteEvent& n) { return n.source == "crepe-ghost-rescue"; }));
            notes = crepe::repitch_notes_with_crepe(std::move(notes), track);
            crepe::velocities_from_pitch_track(notes, track);
            const Score refined = score(line, notes, [](const NoteEvent& n) { return n.start_ms; },
                                        [](const NoteEvent& n) { return n.pitch; });
            auto timed = postprocess::cluster_notes(std::move(notes), postprocess::pack_cluster_settings(lowest, highest, true));
            timed = postprocess::merge_repeated_notes(std::move(timed), d.fused, track, lowest, highest);
            const auto session_notes = postprocess::build_session_notes(timed, murrel_quindle_engine::domain::note::BassTuning::Standard);
            const Score final_score = score(line, session_notes, [](const BassNote& n) { return n.start_ms; },
                                            [](const BassNote& n) { return static_cast<std::uint8_t>(n.pitch); });
            std::printf("%s: %zu rescued; after re-pitching: %s\n", model, rescued, refined.text(line.size()).c_str());
            std::printf("%s: session notes: %s\n", model, final_score.text(line.size()).c_str());
            CHECK_OR_REPORT(final_score.right * 100 >= line.size() * 85, "too few right: " + final_score.text(line.size()));
            CHECK_OR_REPORT(final_score.extra * 20 <= line.size(), "too many extra: " + final_score.text(line.size()));
            CHECK_OR_REPORT(rescued > 0, "nothing rescued");
        }
        return std::string();
    });
    EXPECT_EQ(child.exit_code, 0) << child.failure << child.stdout_text;
    std::printf("%s", child.stdout_text.c_str());
}

}  // namespace
