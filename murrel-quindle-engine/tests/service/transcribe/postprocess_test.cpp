#include <gtest/gtest.h>

#include <cmath>

#include "murrel-quindle-engine/service/transcribe/postprocess/cluster.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/fusion.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/merge.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/session_notes.hpp"
#include "pluck_audio.hpp"
#include "transcribe_test_support.hpp"

namespace {

using namespace murrel_quindle_engine::service::transcribe::postprocess;
using namespace transcribe_testing;
using murrel_quindle_engine::domain::note::BassNote;
using murrel_quindle_engine::domain::note::BassTuning;
using murrel_quindle_engine::domain::note::NoteTechnique;

BasicPitchActivations filled(std::size_t frames, float note, float onset) {
    return {std::vector<float>(frames * 88, note), std::vector<float>(frames * 88, onset)};
}

TEST(Fusion, FrameCountsMustMatch) {
    auto r = fuse_basic_pitch_activations(silent_activations(512), silent_activations(511));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Basic Pitch raw/enhanced shapes differ: 512x88 vs 511x88");
}

TEST(Fusion, EnhancedStemRaisesNotesAtMostToTheGeometricMean) {
    const struct {
        float raw, enhanced, note, onset;
    } cases[] = {
        {0.25f, 0.81f, 0.45f, 0.45f},
        {0.5f, 0.3f, 0.5f, std::sqrt(0.15f)},
        {1.7f, 0.25f, 1.0f, 0.5f},   // clamped to 1 first
        {-0.3f, 0.9f, 0.0f, 0.0f},   // clamped to 0 first
        {0.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        auto r = fuse_basic_pitch_activations(filled(3, c.raw, c.raw), filled(3, c.enhanced, c.enhanced));
        ASSERT_TRUE(r) << r.error();
        ASSERT_EQ(r->notes.size(), 3u * 88);
        EXPECT_NEAR(r->notes[100], c.note, 1e-6) << c.raw << " " << c.enhanced;
        EXPECT_NEAR(r->onsets[100], c.onset, 1e-6) << c.raw << " " << c.enhanced;
    }
}

std::uint32_t song(std::uint8_t lo = 28, std::uint8_t hi = 67) { return pack_cluster_settings(lo, hi, false); }
std::uint32_t stem(std::uint8_t lo = 28, std::uint8_t hi = 67) { return pack_cluster_settings(lo, hi, true); }

TEST(ClusterNotes, SettingsPackIntoOneValue) {
    EXPECT_EQ(pack_cluster_settings(28, 67, true), 0x431C01u);
    EXPECT_EQ(pack_cluster_settings(23, 67, false), 0x431700u);
}

TEST(ClusterNotes, FilterByRangeAndQuality) {
    const struct {
        const char* name;
        NoteEvent note;
        bool song_passes, stem_passes;
    } cases[] = {
        {"120 ms, 0.35, pitch 45", note(0, 120, 45, 0.35f), true, true},
        {"the same at pitch 60 needs 140 ms and 0.46", note(0, 120, 60, 0.35f), false, true},
        {"pitch 60 at 140 ms and 0.46", note(0, 140, 60, 0.46f), true, true},
        {"pitch 55 at 0.33 needs 0.34", note(0, 120, 55, 0.33f), false, true},
        {"109 ms", note(0, 109, 45, 0.9f), false, true},
        {"amplitude 0.29", note(0, 500, 45, 0.29f), false, true},
        {"below the range", note(0, 500, 27, 0.9f), false, false},
        {"above the range", note(0, 500, 68, 0.9f), false, false},
        {"ends where it starts", note(300, 300, 45, 0.9f), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cluster_notes({c.note}, song()).size(), c.song_passes ? 1u : 0u) << c.name;
        EXPECT_EQ(cluster_notes({c.note}, stem()).size(), c.stem_passes ? 1u : 0u) << c.name;
    }
}

TEST(ClusterNotes, NotesWithin70MsFormOneClusterWonByTheStrongest) {
    // 0, 50 and 70 ms cluster; 71 ms starts the next one.
    auto timed = cluster_notes({note(0, 400, 40, 0.5f), note(50, 400, 45, 0.7f), note(70, 400, 33, 0.6f),
                                note(71, 400, 38, 0.4f)},
                               stem());
    ASSERT_EQ(timed.size(), 2u);
    EXPECT_EQ(timed[0].pitch, 45);
    EXPECT_DOUBLE_EQ(timed[0].start, 0.05);
    EXPECT_DOUBLE_EQ(timed[0].duration, 0.021);  // cut at the next winner's start
    EXPECT_EQ(timed[1].pitch, 38);
    EXPECT_DOUBLE_EQ(timed[1].start, 0.071);
    EXPECT_DOUBLE_EQ(timed[1].duration, 0.329);

    // Equal amplitudes: the lower pitch; equal pitch too: the later candidate (here the longer one).
    timed = cluster_notes({note(0, 300, 45, 0.5f), note(20, 300, 40, 0.5f)}, stem());
    ASSERT_EQ(timed.size(), 1u);
    EXPECT_EQ(timed[0].pitch, 40);
    timed = cluster_notes({note(10, 300, 40, 0.5f, 90), note(10, 300, 40, 0.5f, 60)}, stem());
    ASSERT_EQ(timed.size(), 1u);
    EXPECT_EQ(timed[0].velocity, 60);
}

TEST(ClusterNotes, WinnersEndByTheNextWinnersStart) {
    auto timed = cluster_notes({note(0, 1000, 40, 0.9f), note(200, 250, 43, 0.9f), note(200, 900, 45, 0.8f),
                                note(300, 400, 47, 0.9f)},
                               stem());
    ASSERT_EQ(timed.size(), 3u);
    EXPECT_DOUBLE_EQ(timed[0].duration, 0.2);
    EXPECT_EQ(timed[1].pitch, 43);
    EXPECT_DOUBLE_EQ(timed[1].duration, 0.05);  // ends at 250, before the next start
    EXPECT_EQ(timed[2].pitch, 47);
}

struct Span {
    std::uint8_t pitch;
    std::uint64_t start_ms, end_ms;
    friend bool operator==(const Span&, const Span&) = default;
};
std::ostream& operator<<(std::ostream& o, const Span& s) {
    return o << "{" << int(s.pitch) << ", " << s.start_ms << ", " << s.end_ms << "}";
}
std::vector<Span> spans(const std::vector<TimedNote>& timed) {
    std::vector<Span> out;
    for (const TimedNote& t : timed)
        out.push_back({t.pitch, static_cast<std::uint64_t>(std::llround(t.start * 1000.0)),
                       static_cast<std::uint64_t>(std::llround((t.start + t.duration) * 1000.0))});
    return out;
}

TEST(ClusterNotes, FromTheSongItselfTheLineIsTheLowestVoiceAndStartsWithItsOvertones) {
    const struct {
        const char* what;
        std::vector<NoteEvent> notes;
        std::vector<Span> song, stem;
    } cases[] = {
        {"a low note starting 60 ms after its octave starts with it, and the octave loses",
         {note(500, 900, 52, 0.7f), note(560, 1000, 40, 0.5f)},
         {{40, 500, 1000}},
         {{52, 500, 900}}},
        {"the same from the 12th, the double octave and the 5th harmonic",
         {note(500, 900, 59, 0.5f), note(500, 900, 64, 0.5f), note(500, 900, 68, 0.5f), note(590, 1000, 40, 0.4f)},
         {{40, 500, 1000}},
         {{59, 500, 590}, {40, 590, 1000}}},
        {"an overtone 121 ms before belongs to the note before",
         {note(500, 900, 52, 0.7f), note(621, 1000, 40, 0.5f)},
         {{52, 500, 621}, {40, 621, 1000}},
         {{52, 500, 621}, {40, 621, 1000}}},
        {"an overtone that ended does not move the start",
         {note(400, 550, 52, 0.7f), note(560, 1000, 40, 0.5f)},
         {{52, 400, 550}, {40, 560, 1000}},
         {{52, 400, 550}, {40, 560, 1000}}},
        {"an octave more than twice as strong wins", {note(500, 900, 52, 0.9f), note(510, 900, 40, 0.4f)},
         {{52, 500, 900}}, {{52, 500, 900}}},
        {"a fifth is no overtone: the stronger wins", {note(500, 900, 47, 0.7f), note(510, 900, 40, 0.5f)},
         {{47, 500, 900}}, {{47, 500, 900}}},
        // An organ's sub-octave puts the keys' E3 over the bass's C2 (set 16, percussive organ).
        {"a chord tone a tenth above, heard louder, loses to the bass under it",
         {note(3745, 5628, 52, 0.62f), note(3768, 5640, 36, 0.41f)},
         {{36, 3768, 5640}},
         {{52, 3745, 5628}}},
        {"a chord tone more than twice as strong still wins", {note(500, 900, 55, 0.9f), note(510, 900, 36, 0.4f)},
         {{55, 500, 900}}, {{55, 500, 900}}},
        {"a chord tone above a held root is left out",
         {note(0, 2000, 33, 0.6f), note(400, 900, 52, 0.7f), note(1000, 1500, 57, 0.7f)},
         {{33, 0, 2000}},
         {{33, 0, 400}, {52, 400, 900}, {57, 1000, 1500}}},
        {"a chord tone within the octave, heard weaker than the held root, is left out",
         {note(0, 2000, 33, 0.6f), note(400, 900, 40, 0.5f)},
         {{33, 0, 2000}},
         {{33, 0, 400}, {40, 400, 900}}},
        // A fast line's next note while the network still hears the one before ringing out.
        {"the line moving a third up, heard as strongly as the note under it, stands",
         {note(0, 700, 33, 0.6f), note(400, 650, 37, 0.6f)},
         {{33, 0, 400}, {37, 400, 650}},
         {{33, 0, 400}, {37, 400, 650}}},
        // A harp's off-beat stab in the bass's range rings past the root it sounds over (set 16).
        {"a stab more than an octave above a held root is left out even when it rings on",
         {note(0, 700, 31, 0.6f), note(410, 830, 51, 0.7f)},
         {{31, 0, 700}},
         {{31, 0, 410}, {51, 410, 830}}},
        {"a next note that outlasts a lingering lower one stands",
         {note(0, 560, 31, 0.6f), note(450, 1200, 38, 0.7f)},
         {{31, 0, 450}, {38, 450, 1200}},
         {{31, 0, 450}, {38, 450, 1200}}},
        {"an overtone of a held note is left out even when it rings on",
         {note(0, 1000, 33, 0.6f), note(300, 1400, 45, 0.7f)},
         {{33, 0, 1000}},
         {{33, 0, 300}, {45, 300, 1400}}},
        {"a next note that the last one overlaps by under 100 ms stands",
         {note(0, 480, 33, 0.6f), note(400, 900, 45, 0.7f)},
         {{33, 0, 400}, {45, 400, 900}},
         {{33, 0, 400}, {45, 400, 900}}},
        {"a lower note may start inside a higher one", {note(0, 2000, 45, 0.6f), note(400, 900, 33, 0.7f)},
         {{45, 0, 400}, {33, 400, 900}},
         {{45, 0, 400}, {33, 400, 900}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spans(cluster_notes(c.notes, song())), c.song) << c.what;
        EXPECT_EQ(spans(cluster_notes(c.notes, stem())), c.stem) << "stem: " << c.what;
    }
}

// The plucks over a band's faint noise, each string on its own (a note cut short stops there).
pcm_core::AudioBuffer played(const std::vector<Pluck>& strings) {
    pcm_core::AudioBuffer audio = plucks({}, 0.005);
    for (const Pluck& p : strings) {
        const pcm_core::AudioBuffer one = plucks({p});
        for (std::size_t i = 0; i < audio.samples.size(); ++i) audio.samples[i] += one.samples[i];
    }
    return audio;
}

// With the song's audio, of an octave pair starting together the lower note wins on its
// fundamental only where the audio holds that fundamental: a string plucked an octave up, heard
// more strongly, with the network also hearing it an octave down (sets 19-80, ~200 such pairs).
TEST(ClusterNotes, TheLowerOctaveWinsOnlyWhereTheAudioHoldsItsFundamental) {
    const struct {
        const char* what;
        std::vector<Pluck> played;
        std::uint8_t low, high;
        float low_amplitude, high_amplitude;
        std::uint8_t winner;  // read with the audio; without it the lower note wins
    } cases[] = {
        {"E2 alone, heard more strongly than its shadow an octave down", {{0.5, 1.5, 40}}, 28, 40, 0.5f, 0.7f, 40},
        {"a muted A2 alone", {{0.5, 1.5, 45, 0.3, 4.0, 3}}, 33, 45, 0.45f, 0.6f, 45},
        {"E1 plucked: its fundamental is there", {{0.5, 1.5, 28}}, 28, 40, 0.5f, 0.7f, 28},
        {"E1 and E2 struck together", {{0.5, 1.5, 28}, {0.5, 1.5, 40}}, 28, 40, 0.5f, 0.7f, 28},
        {"E2 alone but its shadow heard more strongly: the lower note stays", {{0.5, 1.5, 40}}, 28, 40, 0.7f, 0.6f, 28},
        {"a fifth apart is no octave pair: the stronger wins", {{0.5, 1.5, 47}}, 40, 47, 0.5f, 0.7f, 47},
    };
    for (const auto& c : cases) {
        const pcm_core::AudioBuffer audio = played(c.played);
        const std::vector<NoteEvent> notes{note(500, 1400, c.low, c.low_amplitude), note(510, 1400, c.high, c.high_amplitude)};
        const auto heard = cluster_notes(notes, song(), false, &audio);
        ASSERT_EQ(heard.size(), 1u) << c.what;
        EXPECT_EQ(heard[0].pitch, c.winner) << c.what;
        const auto blind = cluster_notes(notes, song());
        ASSERT_EQ(blind.size(), 1u) << c.what;
        EXPECT_EQ(blind[0].pitch, c.high - c.low == 12 ? c.low : c.winner) << "without the audio: " << c.what;
    }
}

// With the song's audio, an octave begun over a held lower note stays where the lower string
// stopped as it was struck: the network still hears the root ringing (sets 19-80, ~130 pops).
TEST(ClusterNotes, AnOctavePoppedOverAStoppedRootStaysWithTheAudio) {
    const struct {
        const char* what;
        std::vector<Pluck> played;
        float root_amplitude, octave_amplitude;
        std::vector<Span> with_audio;  // without it the octave is left out
    } cases[] = {
        {"E1 stopped as E2 is struck", {{0.0, 0.5, 28}, {0.5, 1.5, 40}}, 0.5f, 0.6f, {{28, 0, 500}, {40, 500, 1000}}},
        {"A1 stopped as A2 is struck, both muted", {{0.0, 0.5, 33, 0.3, 4.0, 3}, {0.5, 1.5, 45, 0.3, 4.0, 3}}, 0.5f, 0.5f,
         {{33, 0, 500}, {45, 500, 1000}}},
        {"E1 ringing on under the keys' E2", {{0.0, 1.5, 28}, {0.5, 1.5, 40}}, 0.5f, 0.6f, {{28, 0, 1200}}},
        {"E1 ringing on under the keys' E2 loud over its fundamental", {{0.0, 1.5, 28}, {0.5, 1.5, 40, 1.0}}, 0.5f, 0.7f,
         {{28, 0, 1200}}},
        {"E1 stopped but the octave heard more weakly than the root", {{0.0, 0.5, 28}, {0.5, 1.5, 40}}, 0.6f, 0.5f,
         {{28, 0, 1200}}},
    };
    for (const auto& c : cases) {
        const pcm_core::AudioBuffer audio = played(c.played);
        const auto root = static_cast<std::uint8_t>(c.played.front().pitch);
        const std::vector<NoteEvent> notes{note(0, 1200, root, c.root_amplitude),
                                           note(500, 1000, static_cast<std::uint8_t>(root + 12), c.octave_amplitude)};
        EXPECT_EQ(spans(cluster_notes(notes, song(), false, &audio)), c.with_audio) << c.what;
        EXPECT_EQ(spans(cluster_notes(notes, song())), (std::vector<Span>{{root, 0, 1200}})) << "without the audio: " << c.what;
    }
}

// Read from the bass alone without the separated flag, the line has one voice: what the
// song's own reading leaves out as a voice above a held note is the bass moving on. The
// notes are the network's, decoded, from rendered bass lines where that reading lost them.
TEST(ClusterNotes, TheBassAloneKeepsNotesAboveAHeldNote) {
    const struct {
        const char* what;
        std::vector<NoteEvent> notes;
        std::vector<Span> bass_alone;
        bool song_too;  // the song's own reading keeps them too: within the octave, heard as strongly
    } cases[] = {
        {"a synth root's tail carried past the octave the line jumps to",
         {note(4337, 4801, 39, 0.55f), note(4685, 4943, 51, 0.85f)},
         {{39, 4337, 4685}, {51, 4685, 4943}},
         false},
        {"a fifth struck while the root still rings", {note(0, 900, 33, 0.6f), note(450, 880, 40, 0.7f)},
         {{33, 0, 450}, {40, 450, 880}},
         true},
        {"a double octave struck while the root still rings", {note(0, 1200, 28, 0.6f), note(500, 1400, 52, 0.6f)},
         {{28, 0, 500}, {52, 500, 1400}},
         false},
        {"a walk up inside a long decoded root", {note(0, 2000, 33, 0.6f), note(400, 900, 36, 0.7f),
                                                   note(1000, 1500, 38, 0.7f)},
         {{33, 0, 400}, {36, 400, 900}, {38, 1000, 1500}},
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spans(cluster_notes(c.notes, song(), true)), c.bass_alone) << c.what;
        // Otherwise the song's own reading takes the later note for another voice.
        if (c.song_too) {
            EXPECT_EQ(spans(cluster_notes(c.notes, song())), c.bass_alone) << "song: " << c.what;
        } else {
            EXPECT_LT(cluster_notes(c.notes, song()).size(), c.bass_alone.size()) << "song: " << c.what;
        }
    }
}

// Pitch frames: loud before and after t = 500, a dip just before it.
std::vector<PitchFrame> dip_before_500(float dip = 0.02f) {
    auto track = quiet_track(100);
    hear(track, 30, 20, 40.0f, 0.9f, 0.1f);  // 300..490
    hear(track, 42, 8, 40.0f, 0.9f, dip);    // 420..490: the gap window
    hear(track, 50, 10, 40.0f, 0.9f, 0.1f);  // 500..590
    return track;
}

TEST(HasOnsetDip, GapQuieterThanBothSides) {
    EXPECT_TRUE(has_onset_dip(dip_before_500(), 500));
    EXPECT_TRUE(has_onset_dip(dip_before_500(0.089f), 500));  // at most 0.9 of the louder sides
    EXPECT_FALSE(has_onset_dip(dip_before_500(0.091f), 500));
    EXPECT_FALSE(has_onset_dip(quiet_track(100), 500));       // silent sides
    EXPECT_FALSE(has_onset_dip({}, 500));                     // no frame in the gap window
    EXPECT_FALSE(has_onset_dip(dip_before_500(), 50));        // the before window falls below 0
}

TEST(MergeRepeatedNotes, RepeatsWithin90MsJoinUnlessANewAttackShows) {
    const TimedNote first{0.2, 0.25, 40, 100};  // ends at 450 ms
    const auto strong = [] {
        auto acts = silent_activations(100);
        set_pitch(acts.onsets, 40, 460, 540, 0.52f);
        return acts;
    }();
    const auto weak = [] {
        auto acts = silent_activations(100);
        set_pitch(acts.onsets, 40, 460, 540, 0.51f);
        return acts;
    }();
    const struct {
        const char* name;
        TimedNote second;
        const BasicPitchActivations* acts;
        std::vector<PitchFrame> frames;
        std::size_t notes;
    } cases[] = {
        {"90 ms after the end: merged", {0.54, 0.1, 40, 90}, &weak, dip_before_500(), 1},
        {"91 ms after the end: separate", {0.541, 0.1, 40, 90}, &weak, dip_before_500(), 2},
        {"another pitch: separate", {0.45, 0.1, 41, 90}, &weak, dip_before_500(), 2},
        {"onset and dip: a new attack", {0.5, 0.1, 40, 90}, &strong, dip_before_500(), 2},
        {"onset without a dip: merged", {0.5, 0.1, 40, 90}, &strong, quiet_track(100), 1},
        {"dip without an onset: merged", {0.5, 0.1, 40, 90}, &weak, dip_before_500(), 1},
    };
    for (const auto& c : cases) {
        const auto merged = merge_repeated_notes({c.second, first}, *c.acts, c.frames, 28, 67);
        ASSERT_EQ(merged.size(), c.notes) << c.name;
        EXPECT_DOUBLE_EQ(merged[0].start, 0.2) << c.name;  // sorted by start
        if (c.notes == 1) {
            const double end = c.second.start + c.second.duration;
            EXPECT_NEAR(merged[0].duration, end - 0.2, 1e-12) << c.name;
            EXPECT_EQ(merged[0].velocity, 100) << c.name;
        }
    }
    // A repeat that ends inside the previous note leaves its end alone.
    const auto inside = merge_repeated_notes({{0.0, 1.0, 40, 100}, {0.3, 0.1, 40, 90}}, weak, {}, 28, 67);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_DOUBLE_EQ(inside[0].duration, 1.0);
}

TEST(SessionNotes, IdsLengthsPlacesAndVelocities) {
    const std::vector<TimedNote> timed{
        {0.5, 0.010, 41, 0},    // 10 ms becomes 25 ms; velocity 0 becomes 1
        {0.1, 0.2, 10, 130},    // below the tuning: the nearest place, the pitch follows it
        {-0.2, 0.3, 43, 100},   // a negative start counts as 0
    };
    const std::vector<BassNote> notes = build_session_notes(timed, BassTuning::Standard);
    ASSERT_EQ(notes.size(), 3u);
    // Sorted by start; ids follow the input order.
    EXPECT_EQ(notes[0].id, "note-4");
    EXPECT_EQ(notes[0].start_ms, 0u);
    EXPECT_EQ(notes[0].end_ms, 300u);
    EXPECT_EQ(notes[1].id, "note-3");
    EXPECT_EQ(notes[1].string, 3u);
    EXPECT_EQ(notes[1].fret, 0);
    EXPECT_EQ(notes[1].pitch, 28);
    EXPECT_EQ(notes[1].velocity, 127);
    EXPECT_EQ(notes[2].id, "note-2");
    EXPECT_EQ(notes[2].start_ms, 500u);
    EXPECT_EQ(notes[2].end_ms, 525u);
    EXPECT_EQ(notes[2].velocity, 1);
    // Placed first, with nothing before it: string 1 fret 3 of the Standard tuning, pitch 38 + 3.
    EXPECT_EQ(notes[2].string, 1u);
    EXPECT_EQ(notes[2].fret, 3);
    EXPECT_EQ(notes[2].pitch, 41);
    for (const BassNote& n : notes) {
        EXPECT_EQ(n.source_stem, "bass");
        EXPECT_FALSE(n.bend_cents);
        EXPECT_FLOAT_EQ(n.confidence, 0.9f);
        EXPECT_EQ(n.technique, NoteTechnique::Normal);
        EXPECT_EQ(n.pitch, murrel_quindle_engine::domain::note::open_string_pitch(BassTuning::Standard, n.string) + n.fret);
    }
}

TEST(SessionNotes, NoNotesNoSessionNotes) { EXPECT_TRUE(build_session_notes({}, BassTuning::FiveString).empty()); }

}  // namespace
