#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "tonality-core/chord/spectral/song_chords.hpp"

namespace {

using namespace tonality_core::chord::spectral;
using Q = TemplateQuality;

struct Bar {
    std::vector<int> tones;  // pitch classes sounding above the bass
    int bass = -1;           // pitch class of the bass, none when negative
    float level = 0.05f;     // RMS at the bar's start
    float decay = 0.0f;      // per second, for a struck chord left to ring
    std::vector<std::pair<int, float>> partials{};  // weaker pitch classes beside the tones
    std::vector<float> weights{};                   // of the tones, 1 each when not given
};

constexpr float frame_seconds = 0.1f;
constexpr float bar_seconds = 2.0f;

// Ten frames a second, each bar's tones sharing the chroma; a rung-out chord keeps its tones
// and only gets quieter.
std::vector<FrameEvidence> frames_of(const std::vector<Bar>& bars) {
    std::vector<FrameEvidence> out;
    for (std::size_t b = 0; b < bars.size(); ++b) {
        for (int k = 0; k < static_cast<int>(bar_seconds / frame_seconds); ++k) {
            FrameEvidence f;
            f.time = static_cast<float>(b) * bar_seconds + static_cast<float>(k) * frame_seconds;
            f.end = f.time + frame_seconds;
            const float age = static_cast<float>(k) * frame_seconds;
            f.rms = bars[b].level * std::exp(-bars[b].decay * age);
            for (float& c : f.chroma) c = 0.01f;
            for (std::size_t t = 0; t < bars[b].tones.size(); ++t) {
                const float w = t < bars[b].weights.size() ? bars[b].weights[t] : 1.0f;
                f.chroma[static_cast<std::size_t>(bars[b].tones[t] % 12)] += w;
            }
            for (const auto& [pitch, w] : bars[b].partials) f.chroma[static_cast<std::size_t>(pitch % 12)] += w;
            float sum = 0.0f;
            for (float c : f.chroma) sum += c;
            for (float& c : f.chroma) c /= sum;
            if (bars[b].bass >= 0) f.bass[static_cast<std::size_t>(bars[b].bass)] = 1.0f;
            out.push_back(f);
        }
    }
    return out;
}

struct Named {
    int root;
    Q quality;
};

std::vector<Named> sequence(const std::vector<ChordSegment>& segments) {
    std::vector<Named> out;
    for (const auto& s : segments) out.push_back({s.quality == Q::NoChord ? -1 : s.root, s.quality});
    return out;
}

std::string text(const std::vector<Named>& chords) {
    std::string out;
    for (const auto& c : chords) out += std::to_string(c.root) + ":" + std::to_string(static_cast<int>(c.quality)) + " ";
    return out;
}

// Chord sequences the decoder once got wrong, each with the chords it must give.
TEST(DecodeSongChords, TheCasesThatWentWrong) {
    const int C = 0, Cs = 1, D = 2, Eb = 3, E = 4, F = 5, Fs = 6, G = 7, Gs = 8, A = 9, Bb = 10, B = 11;
    const std::vector<int> every{C, Cs, D, Eb, E, F, Fs, G, Gs, A, Bb, B};
    struct Case {
        const char* label;
        std::vector<Bar> bars;
        std::vector<Named> expected;
    };
    const Case cases[] = {
        {"a triad over its fifth is no sus chord (B major over F#)",
         {{{B, Eb, Fs}, Fs}, {{E, G, B}, E}},
         {{B, Q::Major}, {E, Q::Minor}}},
        {"a seventh chord over its fifth keeps its seventh (Em7 over B)",
         {{{E, G, B, D}, B}, {{C, E, G, B}, C}},
         {{E, Q::Minor7}, {C, Q::Major7}}},
        {"the bass names the root of a minor seventh (Gm7, not A#6)",
         {{{G, Bb, D, F}, G}, {{C, Eb, G, Bb}, C}},
         {{G, Q::Minor7}, {C, Q::Minor7}}},
        {"the relative major's chords in a minor loop (i-VI-III-VII)",
         {{{A, C, E}, A}, {{F, A, C}, F}, {{C, E, G}, C}, {{G, B, D}, G}},
         {{A, Q::Minor}, {F, Q::Major}, {C, Q::Major}, {G, Q::Major}}},
        {"a dominant seventh resolving (B7 to Em)",
         {{{B, Eb, Fs, A}, B}, {{E, G, B}, E}},
         {{B, Q::Dominant7}, {E, Q::Minor}}},
        {"sparse slow piano: one struck chord a bar, ringing out, no bass",
         {{{G, Bb, D}, -1, 0.05f, 1.2f}, {{D, Fs, A}, -1, 0.05f, 1.2f}, {{Bb, D, F}, -1, 0.05f, 1.2f},
          {{F, A, C}, -1, 0.05f, 1.2f}},
         {{G, Q::Minor}, {D, Q::Major}, {Bb, Q::Major}, {F, Q::Major}}},
        {"a sparse piano's chord that rang out before the next is struck rings on through the quiet",
         {{{G, Bb, D}, -1, 0.05f, 3.0f}, {{D, Fs, A}, -1, 0.05f, 3.0f}, {{Bb, D, F}, -1, 0.05f, 1.2f}},
         {{G, Q::Minor}, {D, Q::Major}, {Bb, Q::Major}}},
        {"no chord only where the song is silent",
         {{{C, E, G}, C}, {{}, -1, 0.0f}, {{F, A, C}, F}},
         {{C, Q::Major}, {-1, Q::NoChord}, {F, Q::Major}}},
        // A bright bass: its octaves fill the root, its fifth partial sounds a major third
        // above it, louder than the minor chord's own soft third.
        {"a bright bass's fifth partial does not make a minor chord major (Em over E)",
         {{{E, G, B}, E, 0.05f, 0.0f, {{Gs, 0.5f}}, {1.0f, 0.4f, 1.0f}}, {{A, C, E}, A}},
         {{E, Q::Minor}, {A, Q::Minor}}},
        {"a bright bass's partials do not make a minor triad a dominant seventh (A#m over A#)",
         {{{Bb, Cs, F}, Bb, 0.05f, 0.0f, {{D, 0.55f}, {Gs, 0.3f}}, {1.0f, 0.45f, 1.0f}}, {{Fs, Bb, Cs}, Fs}},
         {{Bb, Q::Minor}, {Fs, Q::Major}}},
        {"a triad over its third, no bass instrument: not the seventh chord a third below (E/G#, not C#m7)",
         {{{E, Gs, B}, Gs}, {{A, Cs, E}, A}, {{E, Gs, B}, Gs}},
         {{E, Q::Major}, {A, Q::Major}, {E, Q::Major}}},
        {"no chord where nothing tonal sounds (a drum kit alone between chords)",
         {{{C, E, G}, C}, {every, C}, {every, -1}, {{F, A, C}, F}},
         {{C, Q::Major}, {-1, Q::NoChord}, {F, Q::Major}}},
        {"a drum kit alone has no chord", {{every, C}, {every, D}, {every, -1}}, {{-1, Q::NoChord}}},
        // A bright organ: every tone's third harmonic sounds a fifth above it at 0.45, so the
        // third lands on the major seventh of F and the minor seventh of Am and Dm.
        {"a bright timbre's triads stay triads (Am Dm F E, not Am7 Dm7 Fmaj7 Emaj7)",
         {{{A, C, E}, A, 0.05f, 0.0f, {{G, 0.45f}, {B, 0.45f}, {E, 0.45f}}},
          {{D, F, A}, D, 0.05f, 0.0f, {{C, 0.45f}, {E, 0.45f}, {A, 0.45f}}},
          {{F, A, C}, F, 0.05f, 0.0f, {{E, 0.45f}, {G, 0.45f}, {C, 0.45f}}},
          {{E, Gs, B}, E, 0.05f, 0.0f, {{Eb, 0.45f}, {Fs, 0.45f}, {B, 0.45f}}}},
         {{A, Q::Minor}, {D, Q::Minor}, {F, Q::Major}, {E, Q::Major}}},
        {"the same timbre's real sevenths stay (Am7 Fmaj7)",
         {{{A, C, E, G}, A, 0.05f, 0.0f, {{G, 0.45f}, {B, 0.45f}, {E, 0.45f}, {D, 0.45f}}, {1.0f, 1.0f, 1.0f, 0.8f}},
          {{F, A, C, E}, F, 0.05f, 0.0f, {{E, 0.45f}, {G, 0.45f}, {C, 0.45f}, {B, 0.45f}}, {1.0f, 1.0f, 1.0f, 0.8f}}},
         {{A, Q::Minor7}, {F, Q::Major7}}},
        // A rock organ's quint drawbar: every tone's fifth at nearly its own level, so the
        // minor chord's third puts the minor seventh beside the triad (Em G B with D and F#).
        {"a rock organ's triads stay triads (Em A, not Em7 Amaj7)",
         {{{E, G, B}, E, 0.05f, 0.0f, {{B, 0.85f}, {D, 0.85f}, {Fs, 0.85f}}},
          {{A, Cs, E}, A, 0.05f, 0.0f, {{E, 0.85f}, {Gs, 0.85f}, {B, 0.85f}}},
          {{E, G, B}, E, 0.05f, 0.0f, {{B, 0.85f}, {D, 0.85f}, {Fs, 0.85f}}}},
         {{E, Q::Minor}, {A, Q::Major}, {E, Q::Minor}}},
        {"the rock organ's real sevenths stay (Em7 Amaj7)",
         {{{E, G, B, D}, E, 0.05f, 0.0f, {{B, 0.85f}, {D, 0.85f}, {Fs, 0.85f}, {A, 0.85f}}},
          {{A, Cs, E, Gs}, A, 0.05f, 0.0f, {{E, 0.85f}, {Gs, 0.85f}, {B, 0.85f}, {Eb, 0.85f}}}},
         {{E, Q::Minor7}, {A, Q::Major7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<FrameEvidence> frames = frames_of(c.bars);
        const float duration = static_cast<float>(c.bars.size()) * bar_seconds;
        const std::vector<ChordSegment> segments = decode_song_chords(frames, duration, {});
        const std::vector<Named> got = sequence(segments);
        ASSERT_EQ(got.size(), c.expected.size()) << text(got);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].root, c.expected[i].root) << text(got);
            EXPECT_EQ(got[i].quality, c.expected[i].quality) << text(got);
        }
        // The regions tile the song without gaps.
        EXPECT_EQ(segments.front().start, 0.0f);
        EXPECT_EQ(segments.back().end, duration);
        for (std::size_t i = 1; i < segments.size(); ++i) EXPECT_EQ(segments[i].start, segments[i - 1].end);
    }
}

// Sounds that stop dead before the bar line (an FM font's keys and bass) leave a tenth of a
// second of quiet there; a chord struck again nearby once pulled the edges of that quiet onto
// the strike, and the song showed no chord for a beat or two of every bar.
TEST(DecodeSongChords, AMomentOfQuietInsideTheMusicIsNoRest) {
    const int C = 0, E = 4, G = 7, B = 11, D = 2;
    for (const std::size_t quiet : {std::size_t{34}, std::size_t{20}}) {
        SCOPED_TRACE("quiet frame " + std::to_string(quiet));
        std::vector<FrameEvidence> frames = frames_of({{{C, E, G}, C}, {{G, B, D}, G}});
        for (std::size_t i = 0; i < frames.size(); ++i) {
            frames[i].treble = frames[i].chroma;
            // The G chord struck again half-way through its bar, twice as loud.
            frames[i].treble_level = i >= 30 ? 2.0f : 1.0f;
        }
        frames[quiet].rms = 0.0f;
        const auto segments = decode_song_chords(frames, 4.0f, {});
        const std::vector<Named> got = sequence(segments);
        ASSERT_EQ(got.size(), 2u) << text(got);
        EXPECT_EQ(got[0].root, C);
        EXPECT_EQ(got[1].root, G);
        EXPECT_NEAR(segments[1].start, 2.0f, 0.15f);
    }
}

// Transcribed bass notes outweigh the mix's own bass register, and a frame between two notes
// keeps the last one's pitch.
TEST(DecodeSongChords, TranscribedBassNotesNameTheRoot) {
    const int C = 0, E = 4, G = 7, A = 9;
    // C6 and Am7 share their tones; the mix's bass register says nothing.
    const Bar same{{C, E, G, A}};
    std::vector<FrameEvidence> frames = frames_of({same, same, same, same});
    const std::vector<BassNoteEvidence> notes{{0.0f, 1.5f, A}, {2.0f, 3.5f, A}, {4.0f, 5.5f, C}, {6.0f, 7.5f, C}};
    const auto segments = decode_song_chords(frames, 8.0f, notes);
    const std::vector<Named> got = sequence(segments);
    ASSERT_EQ(got.size(), 2u) << text(got);
    EXPECT_EQ(got[0].root, A);
    EXPECT_EQ(got[0].quality, Q::Minor7);
    EXPECT_EQ(got[1].root, C);
    EXPECT_NEAR(segments[1].start, 4.0f, 0.3f);
}

// A change of chord where the bass moves (C6 and Am7 share their tones) goes onto a clear strike
// close by, even six frames off; one farther off must be the clearer by more, so among strikes
// every few frames (a fast song with a stab on every "and") the change stays where the bass
// moved.
TEST(DecodeSongChords, AChangeGoesOntoAStrikeCloseBy) {
    const int C = 0, E = 4, G = 7, A = 9;
    struct Case {
        const char* label;
        std::vector<std::pair<std::size_t, float>> strikes;  // frame, level over the usual 1
        float change_at;                                     // seconds
    };
    // The decoder puts the change at 2.2 s, where the bass has mostly moved.
    const Case cases[] = {
        {"struck two frames before the change", {{20, 2.0f}}, 2.0f},
        {"struck softly on the change and louder six frames after it", {{22, 1.35f}, {28, 2.0f}}, 2.8f},
        {"a stab every third frame, the loudest eight frames before the change",
         {{14, 2.0f}, {16, 1.51f}, {19, 1.51f}, {22, 1.51f}, {25, 1.51f}, {28, 1.51f}},
         2.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Bar same{{C, E, G, A}};
        std::vector<FrameEvidence> frames = frames_of({same, same});
        for (auto& f : frames) {
            f.treble = f.chroma;
            f.treble_level = 1.0f;
        }
        for (const auto& [frame, level] : c.strikes) frames[frame].treble_level = level;
        const std::vector<BassNoteEvidence> notes{{0.0f, 1.98f, A}, {2.0f, 3.98f, C}};
        const auto segments = decode_song_chords(frames, 4.0f, notes);
        const std::vector<Named> got = sequence(segments);
        ASSERT_EQ(got.size(), 2u) << text(got);
        EXPECT_EQ(got[0].root, A);
        EXPECT_EQ(got[1].root, C);
        EXPECT_NEAR(segments[1].start, c.change_at, 0.1f);
    }
}

// A frame with nothing above the bass register holds the whole range's chroma, the bass's: beside
// its neighbours' treble it once looked like a new chord struck, and the demo's fourth bar
// changed half a second before its chord was struck.
TEST(DecodeSongChords, AFrameWithoutTrebleStrikesNoChord) {
    const int C = 0, D = 2, E = 4, G = 7, A = 9;
    const Bar same{{C, E, G, A}};
    std::vector<FrameEvidence> frames = frames_of({same, same});
    for (auto& f : frames) {
        f.treble = f.chroma;
        f.treble_level = 1.0f;
    }
    frames[28].treble_level = 2.0f;  // the next chord struck
    for (const std::size_t empty : {std::size_t{19}, std::size_t{21}}) {
        frames[empty].treble = {};
        frames[empty].treble_level = 0.0f;
        frames[empty].chroma = {};
        frames[empty].chroma[D] = 1.0f;
    }
    const std::vector<BassNoteEvidence> notes{{0.0f, 1.98f, A}, {2.0f, 3.98f, C}};
    const auto segments = decode_song_chords(frames, 4.0f, notes);
    const std::vector<Named> got = sequence(segments);
    ASSERT_EQ(got.size(), 2u) << text(got);
    EXPECT_EQ(got[0].root, A);
    EXPECT_EQ(got[1].root, C);
    EXPECT_NEAR(segments[1].start, 2.8f, 0.1f);
}

struct Beat {
    std::vector<int> tones;
    int bass;
};

struct Line {
    std::vector<FrameEvidence> frames;
    std::vector<BassNoteEvidence> notes;
};

// The frame's chroma summed to 1, all of it above the bass register at `level`, over `bass`.
void finish_frame(FrameEvidence& f, float level, int bass) {
    float sum = 0.0f;
    for (const float c : f.chroma) sum += c;
    for (float& c : f.chroma) c /= sum;
    f.treble = f.chroma;
    f.treble_level = level;
    f.bass[static_cast<std::size_t>(bass % 12)] = 1.0f;
}

// A frame at `time` whose chroma holds only the floor every class keeps.
FrameEvidence floor_frame(float time) {
    FrameEvidence f;
    f.time = time;
    f.end = time + frame_seconds;
    for (float& c : f.chroma) c = 0.01f;
    return f;
}

// The level of a chord's tones and of the bass note's octave, fifth and major third in the chroma.
struct Brightness {
    float tones = 0.3f;
    float octave = 1.0f;
    float fifth = 0.5f;
    float third = 0.45f;
};

// A chord struck on every beat over one transcribed note a beat, whose partials (octaves, fifth,
// major third) sound beside the chord above it; by default they outsound it.
Line bright_line(const std::vector<Beat>& beats, int frames_per_beat, Brightness level = {}) {
    Line out;
    for (std::size_t b = 0; b < beats.size(); ++b) {
        const float start = static_cast<float>(b * static_cast<std::size_t>(frames_per_beat)) * frame_seconds;
        out.notes.push_back({start, start + static_cast<float>(frames_per_beat) * frame_seconds - 0.02f,
                             static_cast<std::uint8_t>(beats[b].bass)});
        for (int k = 0; k < frames_per_beat; ++k) {
            FrameEvidence f = floor_frame(start + static_cast<float>(k) * frame_seconds);
            f.rms = 0.05f * std::exp(-2.0f * static_cast<float>(k) * frame_seconds);  // struck on the beat
            for (const int t : beats[b].tones) f.chroma[static_cast<std::size_t>(t)] += level.tones;
            f.chroma[static_cast<std::size_t>(beats[b].bass)] += level.octave;
            f.chroma[static_cast<std::size_t>((beats[b].bass + 7) % 12)] += level.fifth;
            f.chroma[static_cast<std::size_t>((beats[b].bass + 4) % 12)] += level.third;
            finish_frame(f, f.rms, beats[b].bass);
            out.frames.push_back(f);
        }
    }
    return out;
}

// A walking line under chords struck on every beat (a cheap change everywhere): its approach
// note a half step below the next root, on beat 4 under the chord still held, is no chord of its
// own (F for a beat before F#m7).
TEST(DecodeSongChords, AWalkingLinesApproachNoteIsNoChord) {
    const int D = 2, E = 4, F = 5, Fs = 6, A = 9, Cs = 1, B = 11, Ds = 3;
    // Dmaj7 over D F# A F, then F#m7 over F# A C# D#, then Bm7 over B D F# F.
    const std::vector<int> dmaj7{D, Fs, A, Cs}, fsm7{Fs, A, Cs, E}, bm7{B, D, Fs, A};
    const std::vector<Beat> beats{{dmaj7, D}, {dmaj7, Fs}, {dmaj7, A}, {dmaj7, F},  {fsm7, Fs}, {fsm7, A},
                                  {fsm7, Cs}, {fsm7, Ds}, {bm7, B},   {bm7, D},    {bm7, Fs},  {bm7, F},
                                  {dmaj7, D}, {dmaj7, Fs}, {dmaj7, A}, {dmaj7, Cs}};
    const Line line = bright_line(beats, 5, {.tones = 1.0f, .octave = 0.9f, .fifth = 0.6f, .third = 0.35f});
    const float duration = static_cast<float>(line.frames.size()) * frame_seconds;
    const std::vector<Named> got = sequence(decode_song_chords(line.frames, duration, line.notes));
    ASSERT_EQ(got.size(), 4u) << text(got);
    EXPECT_EQ(got[0].root, D);
    EXPECT_EQ(got[1].root, Fs);
    EXPECT_EQ(got[2].root, B);
    EXPECT_EQ(got[3].root, D);
}

}  // namespace

namespace {

struct Case {
    const char* label;
    std::vector<Bar> bars;
    std::vector<Named> expected;
};

void expect_chords(const Case& c, std::span<const BassNoteEvidence> notes, const KeyScale* scale = nullptr) {
    SCOPED_TRACE(c.label);
    const std::vector<FrameEvidence> frames = frames_of(c.bars);
    const float duration = static_cast<float>(c.bars.size()) * bar_seconds;
    const std::vector<Named> got = sequence(decode_song_chords(frames, duration, notes, scale));
    ASSERT_EQ(got.size(), c.expected.size()) << text(got);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].root, c.expected[i].root) << text(got);
        EXPECT_EQ(got[i].quality, c.expected[i].quality) << text(got);
    }
}

// One transcribed note a bar on each bar's bass.
std::vector<BassNoteEvidence> bar_notes(const std::vector<Bar>& bars) {
    std::vector<BassNoteEvidence> notes;
    for (std::size_t b = 0; b < bars.size(); ++b) {
        if (bars[b].bass < 0) continue;
        const float start = static_cast<float>(b) * bar_seconds;
        notes.push_back({start, start + bar_seconds - 0.05f, static_cast<std::uint8_t>(bars[b].bass)});
    }
    return notes;
}

std::vector<std::pair<int, float>> all_but(const std::vector<int>& tones, float level) {
    std::vector<std::pair<int, float>> out;
    for (int p = 0; p < 12; ++p)
        if (std::find(tones.begin(), tones.end(), p) == tones.end()) out.push_back({p, level});
    return out;
}

}  // namespace

// A distorted guitar over a slap line spreads the chroma over every pitch class (its chords
// stand out as little as a drum kit's partials do): with the line transcribed under it, the
// chords hold, where the song read no chord for a third of its time. A drum kit's kick read as
// notes, its pitch nowhere among the strongest classes above it, still has no chord.
TEST(DecodeSongChords, ADistortedGuitarOverATranscribedLineHoldsItsChords) {
    const int C = 0, Cs = 1, Eb = 3, E = 4, G = 7, A = 9, Bb = 10, B = 11, Fs = 6;
    const std::vector<int> em{E, G, B}, am{A, C, E}, b7{B, Eb, Fs, A}, kit{Bb, Eb, Cs};
    const Case guitar{"a distorted guitar over a slap line (Em Am B7 Em)",
                      {{em, E, 0.05f, 0.0f, all_but(em, 0.45f)},
                       {am, A, 0.05f, 0.0f, all_but(am, 0.45f)},
                       {b7, B, 0.05f, 0.0f, all_but(b7, 0.45f)},
                       {em, E, 0.05f, 0.0f, all_but(em, 0.45f)}},
                      {{E, Q::Minor}, {A, Q::Minor}, {B, Q::Dominant7}, {E, Q::Minor}}};
    expect_chords(guitar, bar_notes(guitar.bars));
    const Case drums{"a drum kit alone, its kick transcribed as C",
                     {{kit, C, 0.05f, 0.0f, all_but(kit, 0.45f)}, {kit, C, 0.05f, 0.0f, all_but(kit, 0.45f)}},
                     {{-1, Q::NoChord}}};
    expect_chords(drums, bar_notes(drums.bars));
}

// Once the song's key is known the chords are read in it: a bright bass's partials that add a
// tone outside the key (the seventh harmonic of F on Eb, the fifth of E on G#) no longer make a
// triad a seventh chord or a minor chord major. A chord outside the key that clearly sounds
// stays.
TEST(DecodeSongChords, ChordsReadInTheSongsKey) {
    const int C = 0, D = 2, Eb = 3, E = 4, F = 5, G = 7, Gs = 8, A = 9, Bb = 10, B = 11;
    KeyScale f_major{}, e_minor{}, c_major{};
    for (const int p : {F, G, A, Bb, C, D, E}) f_major[static_cast<std::size_t>(p)] = true;
    for (const int p : {E, 6, G, A, B, C, D, Eb}) e_minor[static_cast<std::size_t>(p)] = true;  // and the raised seventh
    for (const int p : {C, D, E, F, G, A, B}) c_major[static_cast<std::size_t>(p)] = true;
    struct KeyCase {
        Case chords;
        const KeyScale* scale;
    };
    const KeyCase cases[] = {
        {{"F over a bright F whose seventh harmonic sounds Eb, in F major",
          {{{F, A, C}, F, 0.05f, 0.0f, {{Eb, 0.5f}}}, {{Bb, D, F}, Bb}, {{F, A, C}, F, 0.05f, 0.0f, {{Eb, 0.5f}}}},
          {{F, Q::Major}, {Bb, Q::Major}, {F, Q::Major}}},
         &f_major},
        {{"Em over a bright E whose fifth harmonic outsounds the soft G, in E minor",
          {{{E, G, B}, E, 0.05f, 0.0f, {{Gs, 0.75f}}, {1.0f, 0.35f, 1.0f}}, {{A, C, E}, A}, {{E, G, B}, E, 0.05f, 0.0f, {{Gs, 0.75f}}, {1.0f, 0.35f, 1.0f}}},
          {{E, Q::Minor}, {A, Q::Minor}, {E, Q::Minor}}},
         &e_minor},
        {{"E major in C major, its G# clear (a dominant of the relative minor)",
          {{{C, E, G}, C}, {{E, Gs, B}, E}, {{A, C, E}, A}},
          {{C, Q::Major}, {E, Q::Major}, {A, Q::Minor}}},
         &c_major},
    };
    for (const KeyCase& c : cases) expect_chords(c.chords, bar_notes(c.chords.bars), c.scale);
}

namespace {

std::vector<int> roots(const Line& line) {
    const float duration = static_cast<float>(line.frames.size()) * frame_seconds;
    std::vector<int> out;
    for (const Named& c : sequence(decode_song_chords(line.frames, duration, line.notes))) out.push_back(c.root);
    return out;
}

}  // namespace

// A bright walking line whose every note sounds its own major triad above the chords: each beat
// read as a chord of its own (Em G B G# Am C E A#), where a bassist reads a bar of Em and a bar
// of Am. Its notes are tones of the chord or a half step from the next root. A chord of two
// beats over its root struck twice (C G G C, the G a dominant) is a chord all the same.
TEST(DecodeSongChords, ABrightWalkingLinesNotesAreNoChords) {
    const int C = 0, D = 2, E = 4, G = 7, Gs = 8, A = 9, Bb = 10, B = 11, Ds = 3, Fs = 6, F = 5;
    const std::vector<int> em{E, G, B}, am{A, C, E}, b7{B, Ds, Fs, A}, c{C, E, G}, g{G, B, D};
    const Line walking = bright_line({{em, E}, {em, G}, {em, B}, {em, Gs}, {am, A}, {am, C}, {am, E}, {am, Bb},
                                      {b7, B}, {b7, Ds}, {b7, Fs}, {b7, F}, {em, E}, {em, G}, {em, B}, {em, E}},
                                     6);
    EXPECT_EQ(roots(walking), (std::vector<int>{E, A, B, E}));
    const Line dominant = bright_line({{c, C}, {c, C}, {c, G}, {c, C}, {g, G}, {g, G}, {c, C}, {c, C}, {c, G}, {c, C}}, 5);
    EXPECT_EQ(roots(dominant), (std::vector<int>{C, G, C}));
}

// A distorted guitar lifts every pitch class its triad leaves out to a floor (partials and
// intermodulation), the seventh's among them: its triads were read as sevenths of the key (E7
// and Amaj7 in an E-D-A-E loop, A7 in D). A seventh the guitar plays stands above the floor and
// stays.
TEST(DecodeSongChords, ADistortedGuitarsFloorIsNoSeventh) {
    const int D = 2, Eb = 3, E = 4, Fs = 6, Gs = 8, A = 9, B = 11, Cs = 1;
    const std::vector<int> e{E, Gs, B}, d{D, Fs, A}, a{A, Cs, E}, b7{B, Eb, Fs, A};
    const Case triads{"E D A E under a distorted guitar",
                      {{e, E, 0.05f, 0.0f, all_but(e, 0.45f)},
                       {d, D, 0.05f, 0.0f, all_but(d, 0.45f)},
                       {a, A, 0.05f, 0.0f, all_but(a, 0.45f)},
                       {e, E, 0.05f, 0.0f, all_but(e, 0.45f)}},
                      {{E, Q::Major}, {D, Q::Major}, {A, Q::Major}, {E, Q::Major}}};
    expect_chords(triads, bar_notes(triads.bars));
    const Case seventh{"E B7 E under the same guitar",
                       {{e, E, 0.05f, 0.0f, all_but(e, 0.45f)},
                        {b7, B, 0.05f, 0.0f, all_but(b7, 0.45f)},
                        {e, E, 0.05f, 0.0f, all_but(e, 0.45f)}},
                       {{E, Q::Major}, {B, Q::Dominant7}, {E, Q::Major}}};
    expect_chords(seventh, bar_notes(seventh.bars));
}

// The chords read from a line's frames and notes against those expected.
void expect_line_chords(const char* label, const Line& line, const std::vector<Named>& expected) {
    const float duration = static_cast<float>(line.frames.size()) * frame_seconds;
    const std::vector<Named> got = sequence(decode_song_chords(line.frames, duration, line.notes));
    ASSERT_EQ(got.size(), expected.size()) << label << ": " << text(got);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].root, expected[i].root) << label << ": " << text(got);
        EXPECT_EQ(got[i].quality, expected[i].quality) << label << ": " << text(got);
    }
}

// One bar of a held chord over a bright bass playing its root in eighths: struck with the chord's
// tones and the note's fifth partial (a major third above it) softly beside them; after
// `struck_frames` the chord has faded to `faded` of its level, its third gone first, and what
// rings is the root and fifth with the partial at its own level (in the treble, the chord's
// third at `third_left` of what it was).
struct HeldBar {
    int root;
    int third;  // the chord's own third as struck
    int fifth;
    float third_left = 0.0f;
    int struck_frames = 8;
    float faded = 0.45f;
};

Line held_bars(const std::vector<HeldBar>& bars) {
    Line out;
    constexpr int frames_per_bar = 20;
    for (std::size_t b = 0; b < bars.size(); ++b) {
        const HeldBar& bar = bars[b];
        const float start = static_cast<float>(b) * bar_seconds;
        for (int e = 0; e < 8; ++e) {
            const float at = start + static_cast<float>(e) * 0.25f;
            out.notes.push_back({at, at + 0.23f, static_cast<std::uint8_t>(bar.root)});
        }
        for (int k = 0; k < frames_per_bar; ++k) {
            FrameEvidence f = floor_frame(start + static_cast<float>(k) * frame_seconds);
            const bool struck = k < bar.struck_frames;
            f.rms = struck ? 0.05f : 0.05f * bar.faded;
            f.chroma[static_cast<std::size_t>(bar.root)] += 1.0f;
            f.chroma[static_cast<std::size_t>(bar.fifth)] += 0.9f;
            f.chroma[static_cast<std::size_t>(bar.third)] += struck ? 0.8f : 0.8f * bar.third_left;
            f.chroma[static_cast<std::size_t>((bar.root + 4) % 12)] += 0.3f;  // the note's fifth partial
            finish_frame(f, f.rms, bar.root);
            out.frames.push_back(f);
        }
    }
    return out;
}

// A held minor chord fading over a bright bass: once its third has gone, the note's own fifth
// partial is all the third the treble holds, and the bar's second half read major (Bm then B in
// one bar of a piano over a root line). The chord keeps the quality it was struck with. A minor
// chord whose major third is struck (Fm, then F a bar later) changes all the same.
TEST(DecodeSongChords, AHeldChordKeepsItsThirdAsItFades) {
    const int C = 0, Cs = 1, D = 2, E = 4, F = 5, Fs = 6, Gs = 8, A = 9, B = 11;
    struct Case {
        const char* label;
        std::vector<HeldBar> bars;
        std::vector<Named> expected;
    };
    const Case cases[] = {
        {"Bm faded to its root and fifth, then C#",
         {{B, D, Fs}, {Cs, F, Gs, 1.0f, 20}},
         {{B, Q::Minor}, {Cs, Q::Major}}},
        {"F#m and Bm fading in turn",
         {{Fs, A, Cs}, {B, D, Fs}, {Fs, A, Cs}},
         {{Fs, Q::Minor}, {B, Q::Minor}, {Fs, Q::Minor}}},
        {"Fm, then F struck",
         {{F, Gs, C, 1.0f, 20}, {F, A, C, 1.0f, 20}},
         {{F, Q::Minor}, {F, Q::Major}}},
        {"a major chord fading stays major (E over its root)",
         {{E, Gs, B}, {A, Cs, E, 1.0f, 20}},
         {{E, Q::Major}, {A, Q::Major}}},
    };
    for (const Case& c : cases) expect_line_chords(c.label, held_bars(c.bars), c.expected);
}

// One bar of a major chord struck over its root, whose last `tail_frames` the bass walks to a
// note of its own (a step below the next root) as the chord fades: that note's octaves and fifth
// fill the treble, its major third softly, and the chord's tones linger at `linger`. A chord
// struck on the note instead (`struck_tail`) sounds its own triad at full level.
struct TailBar {
    int root;
    int tail_note;
    float linger = 0.35f;
    bool struck_tail = false;
    int tail_frames = 8;
};

Line tail_bars(const std::vector<TailBar>& bars) {
    Line out;
    constexpr int frames_per_bar = 20;
    for (std::size_t b = 0; b < bars.size(); ++b) {
        const TailBar& bar = bars[b];
        const float start = static_cast<float>(b) * bar_seconds;
        const int tail_start = frames_per_bar - bar.tail_frames;
        const float turn = start + static_cast<float>(tail_start) * frame_seconds;
        out.notes.push_back({start, turn - 0.02f, static_cast<std::uint8_t>(bar.root)});
        out.notes.push_back({turn, start + bar_seconds - 0.02f, static_cast<std::uint8_t>(bar.tail_note)});
        for (int k = 0; k < frames_per_bar; ++k) {
            FrameEvidence f = floor_frame(start + static_cast<float>(k) * frame_seconds);
            const bool tail = k >= tail_start;
            const auto add = [&](int pitch_class, float w) { f.chroma[static_cast<std::size_t>(pitch_class % 12)] += w; };
            const int note = tail ? bar.tail_note : bar.root;
            const float chord = !tail ? 1.0f : bar.struck_tail ? 0.0f : bar.linger;
            for (const int d : {0, 4, 7}) add(bar.root + d, chord);
            if (tail && bar.struck_tail)
                for (const int d : {0, 4, 7}) add(bar.tail_note + d, 1.0f);
            add(note, 0.6f);
            add(note + 7, 0.8f);
            add(note + 4, 0.2f);  // the note's fifth partial
            f.rms = tail && !bar.struck_tail ? 0.03f : 0.05f;
            finish_frame(f, f.rms, note);
            out.frames.push_back(f);
        }
    }
    return out;
}

// A bright bass walking to the next root under a fading major chord once named its own note's
// major triad (E G A for a bar of E walking up to A, A C D for A walking to D). The chord that
// still rings holds; a chord struck on the approach note is read all the same.
TEST(DecodeSongChords, AnApproachNoteUnderAFadingChordIsNoChord) {
    const int C = 0, D = 2, E = 4, G = 7, A = 9;
    struct Case {
        const char* label;
        std::vector<TailBar> bars;
        std::vector<Named> expected;
    };
    const Case cases[] = {
        {"E walking up to A through G",
         {{E, G}, {A, A, 0.35f, false, 0}},
         {{E, Q::Major}, {A, Q::Major}}},
        {"A walking up to D through C",
         {{A, C}, {D, D, 0.35f, false, 0}},
         {{A, Q::Major}, {D, Q::Major}}},
        {"a G chord struck on the approach note",
         {{E, G, 0.35f, true}, {A, A, 0.35f, false, 0}},
         {{E, Q::Major}, {G, Q::Major}, {A, Q::Major}}},
    };
    for (const Case& c : cases) expect_line_chords(c.label, tail_bars(c.bars), c.expected);
}

// One bar of a chord struck over a walking line of four notes, five frames each: for the first
// `struck_frames` the chord's tones sound beside the note's partials (octave, fifth, major
// third) at full level; then the chord has rung down to `rung` of that level and the treble
// holds the sounding note's partials alone, as a piano's chord decayed under a bright bass does.
struct RungBar {
    std::vector<int> chord;
    std::array<int, 4> walk;
    float level = 1.0f;  // of the strike, against the other bars'
    float rung = 0.1f;
    int struck_frames = 6;
};

Line rung_bars(const std::vector<RungBar>& bars) {
    Line out;
    constexpr int frames_per_note = 5;
    for (std::size_t b = 0; b < bars.size(); ++b) {
        const RungBar& bar = bars[b];
        const float start = static_cast<float>(b) * bar_seconds;
        for (int n = 0; n < 4; ++n) {
            const float at = start + static_cast<float>(n * frames_per_note) * frame_seconds;
            out.notes.push_back({at, at + static_cast<float>(frames_per_note) * frame_seconds - 0.02f,
                                 static_cast<std::uint8_t>(bar.walk[static_cast<std::size_t>(n)])});
            for (int k = 0; k < frames_per_note; ++k) {
                FrameEvidence f = floor_frame(at + static_cast<float>(k) * frame_seconds);
                const bool struck = n * frames_per_note + k < bar.struck_frames;
                const int note = bar.walk[static_cast<std::size_t>(n)];
                if (struck)
                    for (const int t : bar.chord) f.chroma[static_cast<std::size_t>(t % 12)] += 1.0f;
                f.chroma[static_cast<std::size_t>(note % 12)] += 0.5f;
                f.chroma[static_cast<std::size_t>((note + 7) % 12)] += 0.4f;
                f.chroma[static_cast<std::size_t>((note + 4) % 12)] += 0.15f;
                f.rms = 0.05f;  // the bass sounds on
                finish_frame(f, bar.level * (struck ? 1.0f : bar.rung), note);
                out.frames.push_back(f);
            }
        }
    }
    return out;
}

// A piano's chord struck once a bar over a walking finger bass, rung down to a tenth before the
// bar is out: each later note of the line was read as the chord of its own partials (Dm Em G A
// for a bar of Dm). The chord struck holds until the next strike; a chord struck softly after a
// loud one is a new chord all the same.
TEST(DecodeSongChords, AChordRungDownOverAWalkingLineHolds) {
    const int C = 0, D = 2, E = 4, F = 5, Fs = 6, G = 7, A = 9, Bb = 10;
    const std::vector<int> dm{D, F, A}, bb{Bb, D, F}, gm{G, Bb, D};
    struct Case {
        const char* label;
        std::vector<RungBar> bars;
        std::vector<Named> expected;
    };
    const Case cases[] = {
        {"Dm Bb Gm rung down to a tenth",
         {{dm, {D, E, G, A}}, {bb, {Bb, C, D, A}}, {gm, {G, A, Bb, Fs}}},
         {{D, Q::Minor}, {Bb, Q::Major}, {G, Q::Minor}}},
        {"Bb struck at half the level of Dm, ringing half a bar",
         {{dm, {D, E, G, A}}, {bb, {Bb, C, D, A}, 0.5f, 0.1f, 10}, {gm, {G, A, Bb, Fs}}},
         {{D, Q::Minor}, {Bb, Q::Major}, {G, Q::Minor}}},
    };
    for (const Case& c : cases) expect_line_chords(c.label, rung_bars(c.bars), c.expected);
}

// One bar of a chord over a bright bass whose partials outsound it: the octaves, the fifth and,
// a major third above the note, its fifth partial. The chord is struck on beats 1 and 3 (its
// tones at `struck`), rings at `rung` between, and the treble is loudest at the strikes. The
// line holds the root, or plays root and fifth by turns a beat each; the fifth brings its own
// partials (its fifth, a softer major third, its 9th on the chord's sixth and, at `thirteenth`,
// its 13th on the chord's minor third).
struct BrightBar {
    int root;
    int third;  // 3 minor, 4 major
    bool root_and_fifth = false;
    float struck = 0.6f;
    float rung = 0.1f;
    float thirteenth = 0.0f;
    float ninth = 0.08f;
};

Line bright_bars(const std::vector<BrightBar>& bars) {
    Line out;
    constexpr int frames_per_bar = 20, frames_per_beat = 5;
    for (std::size_t b = 0; b < bars.size(); ++b) {
        const BrightBar& bar = bars[b];
        const float start = static_cast<float>(b) * bar_seconds;
        for (int beat = 0; beat < 4; ++beat) {
            const float at = start + static_cast<float>(beat * frames_per_beat) * frame_seconds;
            const int note = bar.root_and_fifth && beat % 2 == 1 ? bar.root + 7 : bar.root;
            out.notes.push_back({at, at + static_cast<float>(frames_per_beat) * frame_seconds - 0.02f,
                                 static_cast<std::uint8_t>(note % 12)});
        }
        for (int k = 0; k < frames_per_bar; ++k) {
            FrameEvidence f = floor_frame(start + static_cast<float>(k) * frame_seconds);
            const bool struck = k % 10 < 2;
            const bool on_fifth = bar.root_and_fifth && (k / frames_per_beat) % 2 == 1;
            const int note = on_fifth ? bar.root + 7 : bar.root;
            const auto add = [&](int pitch_class, float w) { f.chroma[static_cast<std::size_t>(pitch_class % 12)] += w; };
            const float chord = struck ? bar.struck : bar.rung;
            for (const int d : {0, bar.third, 7}) add(bar.root + d, chord);
            add(note, 1.0f);
            add(note + 7, 0.5f);
            add(note + 4, on_fifth ? 0.25f : 0.45f);
            if (on_fifth) {
                add(note + 2, bar.ninth);
                add(note + 8, bar.thirteenth);
            }
            f.rms = 0.05f;
            finish_frame(f, struck ? 0.08f : 0.05f, note);
            out.frames.push_back(f);
        }
    }
    return out;
}

// A bright bass's fifth partial outsounded the minor third of a guitar or piano between its
// strikes, and minor chords over their roots read major for whole bars (C#m and Bm under an FM
// bass, A#m under a fretless). The strikes, and the beats where the line plays the fifth, show
// the chord's own third. A major chord stays major; a minor third that is no more than the
// fifth's 13th partial, softer than its 9th, makes no chord minor.
TEST(DecodeSongChords, AMinorChordKeepsItsThirdUnderABrightBassesPartial) {
    const int Cs = 1, Fs = 6, A = 9, As = 10, B = 11;
    struct Case {
        const char* label;
        std::vector<BrightBar> bars;
        std::vector<Named> expected;
    };
    const Case cases[] = {
        {"A#m over a held root, its minor third plain at the strikes",
         {{As, 3}, {As, 3}, {Fs, 4}, {Fs, 4}},
         {{As, Q::Minor}, {Fs, Q::Major}}},
        {"C#m and Bm over root and fifth, the chord soft",
         {{Cs, 3, true, 0.12f, 0.1f}, {Fs, 4, true, 0.12f, 0.1f}, {B, 3, true, 0.12f, 0.1f}, {B, 3, true, 0.12f, 0.1f}},
         {{Cs, Q::Minor}, {Fs, Q::Major}, {B, Q::Minor}}},
        {"a major chord over the same bass stays major",
         {{A, 4}, {A, 4, true, 0.15f, 0.15f}},
         {{A, Q::Major}}},
        {"stabs of a major chord: the fifth's 13th partial alone is no minor third",
         {{A, 4, true, 0.3f, 0.03f, 0.1f, 0.15f}, {A, 4, true, 0.3f, 0.03f, 0.1f, 0.15f}},
         {{A, Q::Major}}},
    };
    for (const Case& c : cases) expect_line_chords(c.label, bright_bars(c.bars), c.expected);
}
