#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bass_lines.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/frame_mask.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/ghost_rescue.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/pitch_track.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/repitch.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/velocities.hpp"
#include "murrel-quindle-engine/service/transcribe/note_stage.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/cluster.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/fusion.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/merge.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/session_notes.hpp"
#include "pitch-core/transcription/basic_pitch/inference.hpp"
#include "test_support.hpp"
#include "transcribe_test_support.hpp"

// Bass lines rendered by fluidsynth and heard by the autocorrelation CREPE stand-in (real
// CREPE weights are not available): the refinement must put wrongly pitched notes back on
// the rendered pitches, find notes that were missed and leave one note per attack.
namespace {

namespace fs = std::filesystem;
namespace pc = pitch_core::transcription::crepe;
namespace bp = pitch_core::transcription::basic_pitch;
using namespace murrel_quindle_engine::service::transcribe;
using namespace transcribe_testing;
using namespace onnx_core::testing;
using murrel_quindle_engine::domain::note::BassNote;
using murrel_quindle_engine::domain::note::BassTuning;

constexpr std::uint8_t lowest = 28, highest = 67;

std::uint64_t ms(double seconds) { return static_cast<std::uint64_t>(std::llround(seconds * 1000.0)); }
std::uint64_t duration_ms(const pcm_core::AudioBuffer& audio) { return audio.frame_count() * 1000 / audio.sample_rate; }

std::string score_text(const bass_lines::Score& s) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "F %.3f (P %.3f, R %.3f, %zu notes)", s.f_measure(), s.precision(), s.recall(),
                  s.estimated);
    return buf;
}

bass_lines::Score score(const std::vector<bass_lines::Note>& line, const std::vector<BassNote>& notes) {
    std::vector<NoteEvent> events;
    for (const BassNote& n : notes)
        events.push_back(note(n.start_ms, n.end_ms, static_cast<std::uint8_t>(n.pitch)));
    return bass_lines::note_f_measure(line, events);
}

struct Refined {
    std::vector<BassNote> notes;
    std::size_t rescued = 0;
};

// The stem recipe after decoding: mask, CREPE, pitch track, rescue, re-pitching,
// velocities, clustering, merging and the session's notes.
std::expected<Refined, std::string> refine(const pitch_core::transcription::CrepeSession& crepe_session,
                                           const pcm_core::AudioBuffer& stem, const BasicPitchActivations& fused,
                                           std::vector<NoteEvent> notes) {
    const auto mask = crepe::crepe_frame_mask(duration_ms(stem), fused, notes, lowest, highest);
    auto probabilities = pc::run_crepe_batched(crepe_session, stem, std::span<const std::uint8_t>(mask), 0.001f,
                                               sync_core::new_cancel_token(), {});
    if (!probabilities) return std::unexpected(probabilities.error().message());
    const auto track = crepe::crepe_pitch_track(*probabilities, stem, lowest, highest);
    const std::size_t before = notes.size();
    notes = crepe::rescue_ghost_notes(std::move(notes), fused, track, lowest, highest);
    Refined r;
    r.rescued = notes.size() - before;
    notes = crepe::repitch_notes_with_crepe(std::move(notes), track);
    crepe::velocities_from_pitch_track(notes, track);
    auto timed = postprocess::cluster_notes(std::move(notes), postprocess::pack_cluster_settings(lowest, highest, true));
    timed = postprocess::merge_repeated_notes(std::move(timed), fused, track, lowest, highest);
    r.notes = postprocess::build_session_notes(timed, BassTuning::Standard);
    return r;
}

std::expected<pitch_core::transcription::CrepeSession, std::string> crepe_stand_in() {
    auto runtime = onnx_core::identity::observe_runtime_identity(runtime_library());
    if (!runtime) return std::unexpected(runtime.error().message());
    auto s = pitch_core::transcription::load_crepe_session_with_runtime(test_models() / "crepe_autocorrelation.onnx",
                                                                         256, *runtime);
    if (!s) return std::unexpected(s.error().message());
    return std::move(*s);
}

// What a decoder might hand over, made from the true notes: octave and semitone slips,
// jittered starts, doubled octaves and a few misses, with activations that saw every note.
struct Detection {
    BasicPitchActivations fused;
    std::vector<NoteEvent> notes;
};

Detection slipped_detection(const std::vector<bass_lines::Note>& line, std::uint64_t length_ms) {
    Detection d{silent_activations(static_cast<std::size_t>(length_ms * 22050 / 256000) + 1), {}};
    for (std::size_t i = 0; i < line.size(); ++i) {
        const std::uint64_t start = ms(line[i].start), end = ms(line[i].end);
        const auto pitch = static_cast<std::uint8_t>(line[i].pitch);
        set_pitch(d.fused.notes, pitch, start, end, 0.6f);
        set_pitch(d.fused.onsets, pitch, start - std::min<std::uint64_t>(start, 20), start + 20, 0.7f);
        if (i % 10 == 5) continue;  // missed
        const int slips[] = {0, 12, -1, 1};
        int heard = pitch + slips[i % 4];
        if (heard > highest) heard -= 24;
        const std::uint64_t jittered = start + 12 * (i % 3) - 12;
        d.notes.push_back(note(jittered, end - 10, static_cast<std::uint8_t>(heard), 0.8f));
        if (i % 5 == 0 && pitch + 12 <= highest)
            d.notes.push_back(note(jittered + 25, end - 60, static_cast<std::uint8_t>(pitch + 12), 0.3f));
    }
    return d;
}

TEST(RenderedBass, RefinementRepairsSlippedNotes) {
    if (!fs::exists(bass_lines::sound_font)) GTEST_SKIP() << "no General MIDI sound font";
    const bass_lines::Song song{"finger_100", 33, 100.0, 30.0, 20};
    const auto line = bass_lines::compose(song);
    TempDir scratch;
    auto audio = bass_lines::render(song, line, scratch.path());
    ASSERT_TRUE(audio) << audio.error();
    const ChildResult child = run_in_child([&] {
        auto session = crepe_stand_in();
        CHECK_OR_REPORT(session, session.error());
        Detection d = slipped_detection(line, duration_ms(*audio));
        const auto before = bass_lines::note_f_measure(line, d.notes);
        auto refined = refine(*session, *audio, d.fused, d.notes);
        CHECK_OR_REPORT(refined, refined.error());
        const auto after = score(line, refined->notes);
        std::printf("%s, %zu notes, slipped detection: before %s; after refinement %s, %zu rescued\n", song.name,
                    line.size(), score_text(before).c_str(), score_text(after).c_str(), refined->rescued);
        CHECK_OR_REPORT(after.f_measure() >= 0.9, "refined " + score_text(after));
        CHECK_OR_REPORT(refined->rescued > 0, "nothing rescued");
        return std::string();
    });
    std::printf("%s", child.stdout_text.c_str());
    std::fflush(stdout);
    EXPECT_EQ(child.exit_code, 0) << child.failure;
}

// Renders the song's line, runs the real Basic Pitch network on it in a child process and
// there hands the line, the audio and the activations to `check`, which prints what it
// measured and returns a failure text, or an empty one.
template <typename Check>
void check_network_on_line(const bass_lines::Song& song, const std::vector<bass_lines::Note>& line, Check check,
                           const fs::path& sound_font = bass_lines::sound_font) {
    if (!fs::exists(sound_font)) GTEST_SKIP() << "no sound font " << sound_font;
    const fs::path network = binary_dir() / "resources/models/basic-pitch-onnx/model.onnx";
    ASSERT_TRUE(fs::is_regular_file(network)) << "run ./setup.sh: " << network;
    TempDir scratch;
    auto audio = test_support::rendering::render_midi(bass_lines::line_midi(song, line), scratch.path(), song.name,
                                                      {.gain = 0.8, .sound_font = sound_font});
    ASSERT_TRUE(audio) << audio.error();
    const ChildResult child = run_in_child([&] {
        auto runtime = onnx_core::identity::observe_runtime_identity(runtime_library());
        CHECK_OR_REPORT(runtime, runtime.error().message());
        auto basic_pitch = pitch_core::transcription::load_basic_pitch_session_with_runtime(network, *runtime);
        CHECK_OR_REPORT(basic_pitch, basic_pitch.error().message());
        auto activations = bp::run_basic_pitch(*basic_pitch, *audio, sync_core::new_cancel_token(), {});
        CHECK_OR_REPORT(activations, activations.error().message());
        return check(line, *audio, *activations);
    });
    std::printf("%s", child.stdout_text.c_str());
    std::fflush(stdout);
    EXPECT_EQ(child.exit_code, 0) << child.failure;
}

template <typename Check>
void check_network_on_line(const bass_lines::Song& song, Check check) {
    check_network_on_line(song, bass_lines::compose(song), check);
}

// A bar's root on every eighth, a new root each bar: the same string struck again and again,
// each note let go 15 % before the next.
std::vector<bass_lines::Note> repeated_roots(const bass_lines::Song& song, std::vector<int> roots = {}) {
    if (roots.empty()) roots = {33, 29, 31, 36, 34, 28, 38, 31};
    const double eighth = 30.0 / song.bpm;
    std::vector<bass_lines::Note> notes;
    for (int i = 0; (i + 1) * eighth + 0.5 < song.seconds; ++i)
        notes.push_back({0.5 + i * eighth, 0.5 + (i + 0.85) * eighth, roots[static_cast<std::size_t>(i / 8) % roots.size()],
                         84 + (i * 7) % 23});
    return notes;
}

// The real Basic Pitch network decodes the rendered line with the stem recipe (fused with
// itself: the stem's enhancement belongs to the separation stage), then the refinement runs.
class RenderedBassSong : public testing::TestWithParam<bass_lines::Song> {};

TEST_P(RenderedBassSong, BasicPitchNotesRefinedByTheStandIn) {
    const bass_lines::Song song = GetParam();
    check_network_on_line(song, [&](const std::vector<bass_lines::Note>& line, const pcm_core::AudioBuffer& audio,
                                    const BasicPitchActivations& raw) {
        auto fused = postprocess::fuse_basic_pitch_activations(raw, raw);
        CHECK_OR_REPORT(fused, fused.error());
        const bp::NoteDecoderConfig stem_recipe{0.5f, 0.3f, 6, 11, lowest, highest, false, false};
        auto decoded = bp::decode_basic_pitch_notes(*fused, stem_recipe);
        CHECK_OR_REPORT(decoded, decoded.error().message());
        const auto before = bass_lines::note_f_measure(line, *decoded);

        auto session = crepe_stand_in();
        CHECK_OR_REPORT(session, session.error());
        auto refined = refine(*session, audio, *fused, *decoded);
        CHECK_OR_REPORT(refined, refined.error());
        const auto after = score(line, refined->notes);
        std::printf("%s, %zu notes, Basic Pitch stem recipe: decoded %s; refined %s, %zu rescued\n", song.name,
                    line.size(), score_text(before).c_str(), score_text(after).c_str(), refined->rescued);
        CHECK_OR_REPORT(after.f_measure() >= 0.85, "refined " + score_text(after));
        CHECK_OR_REPORT(after.f_measure() > before.f_measure(), "refinement did not help");
        return std::string();
    });
}

INSTANTIATE_TEST_SUITE_P(Songs, RenderedBassSong,
                         testing::Values(bass_lines::Song{"finger_80", 33, 80.0, 40.0, 11},
                                         bass_lines::Song{"pick_100", 34, 100.0, 45.0, 22}),
                         [](const auto& info) { return std::string(info.param.name); });

// The mix recipe (what the job runs without a separation model) on rendered bass sounds, each
// with its sound font, that once went wrong: the slapped strings came 40-60 ms late and matched
// a third of their notes; fretless and synth notes struck again on the same pitch were joined
// into one held note; slapped eighths on the bass alone came out as held notes or not at all.
struct BassSound {
    bass_lines::Song song;
    const char* sound_font = test_support::rendering::general_midi_sound_font;
    bool repeated = false;  // repeated roots rather than the walking line
    // On repeated roots the network itself hears some notes of a sustained synth as one; the
    // re-attack check once joined more of them, struck again as they were.
    double least_f = 0.95;
    // Read as the bass alone (the job's reading of a bass stem with the mix recipe).
    bool alone = false;
    std::vector<int> roots = {};  // of the repeated roots, when not the usual ones
};

void PrintTo(const BassSound& sound, std::ostream* out) { *out << sound.song.name << " (" << sound.sound_font << ")"; }

class RenderedBassSound : public testing::TestWithParam<BassSound> {};

TEST_P(RenderedBassSound, MixRecipeFindsEveryNoteOnTime) {
    const bass_lines::Song song = GetParam().song;
    check_network_on_line(song, GetParam().repeated ? repeated_roots(song, GetParam().roots) : bass_lines::compose(song), [&](const std::vector<bass_lines::Note>& line, const pcm_core::AudioBuffer& audio,
                                    const BasicPitchActivations& activations) {
        auto timed =
            notes_from_mix_activations(activations, audio, lowest, highest, sync_core::new_cancel_token(), GetParam().alone);
        CHECK_OR_REPORT(timed, timed.error());
        std::vector<NoteEvent> events;
        for (const auto& n : *timed) events.push_back(note(ms(n.start), ms(n.start + n.duration), n.pitch));
        const auto owner = bass_lines::note_pairing(line, events);
        std::vector<double> lags;
        for (std::size_t e = 0; e < events.size(); ++e)
            if (owner[e] >= 0)
                lags.push_back(static_cast<double>(events[e].start_ms) - 1000.0 * line[static_cast<std::size_t>(owner[e])].start);
        std::ranges::sort(lags);
        const double lag = lags.empty() ? 0.0 : lags[lags.size() / 2];
        const auto s = bass_lines::note_f_measure(line, events);
        std::printf("%s, %zu notes, mix recipe: %s, median onset %+.1f ms\n", song.name, line.size(),
                    score_text(s).c_str(), lag);
        CHECK_OR_REPORT(s.f_measure() >= GetParam().least_f, score_text(s));
        CHECK_OR_REPORT(std::fabs(lag) <= 15.0, "median onset " + std::to_string(lag) + " ms");
        return std::string();
    }, GetParam().sound_font);
}

constexpr const char* muse_score = "/usr/share/sounds/sf3/MuseScore_General.sf3";
constexpr const char* tim = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* fm = "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2";

INSTANTIATE_TEST_SUITE_P(Sounds, RenderedBassSound,
                         testing::Values(BassSound{{"slap1_104", 36, 104.0, 24.0, 31}},
                                         BassSound{{"slap2_96", 37, 96.0, 24.0, 32}},
                                         BassSound{{"slap2_126", 37, 126.0, 24.0, 33}},
                                         BassSound{{"finger_118", 33, 118.0, 24.0, 34}},
                                         BassSound{{"synth1_tim_150", 38, 150.0, 20.0, 0}, tim, true},
                                         BassSound{{"fretless_tim_132", 35, 132.0, 20.0, 0}, tim, true, 0.94},
                                         BassSound{{"synth2_muse_104", 39, 104.0, 20.0, 0}, muse_score, true, 0.93},
                                         BassSound{{"synth1_muse_150", 38, 150.0, 20.0, 0}, muse_score, true, 0.87},
                                         BassSound{{"synth2_muse_140", 39, 140.0, 20.0, 0}, muse_score, true, 0.79},
                                         // Slapped roots in eighths at 174 BPM on the bass alone: short
                                         // notes under the decoder's thresholds and repeats heard as one
                                         // held note (F 0.70 and below once; a wrong semitone on some
                                         // roots still keeps it under 0.85).
                                         BassSound{{"slap2_alone_174", 37, 174.0, 16.0, 0},
                                                   test_support::rendering::general_midi_sound_font,
                                                   true,
                                                   0.8,
                                                   true,
                                                   {37, 39, 32, 29}},
                                         // An FM synth bass alone in eighths: its low notes build
                                         // up slowly in the network's ear, first heard one or two
                                         // octaves up (F 0.52 once, 0.65 now: the shortest low
                                         // notes are never heard at their pitch).
                                         BassSound{{"synth1_fm_alone_112", 38, 112.0, 18.0, 0},
                                                   fm,
                                                   true,
                                                   0.60,
                                                   true,
                                                   {29, 34, 31, 36}}),
                         [](const auto& info) { return std::string(info.param.song.name); });

}  // namespace
