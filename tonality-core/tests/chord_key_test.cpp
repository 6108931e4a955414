#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tonality-core/chord/spectral/candidates.hpp"
#include "tonality-core/key/chord_key.hpp"

namespace {

using namespace tonality_core::key;
using tonality_core::chord::spectral::ChordSegment;
using tonality_core::chord::spectral::TemplateQuality;
using Q = TemplateQuality;

struct Chord {
    std::uint8_t root;
    Q quality;
    float confidence = 0.9f;
};

// One chord every two seconds, the progression repeated `times` times, then `ending` held for
// four seconds when given.
std::vector<ChordSegment> song(const std::vector<Chord>& progression, int times, std::optional<Chord> ending) {
    std::vector<ChordSegment> out;
    float t = 0.0f;
    auto add = [&](Chord c, float seconds) {
        ChordSegment s;
        s.start = t;
        s.end = t + seconds;
        s.root = c.root;
        s.quality = c.quality;
        s.confidence = c.confidence;
        out.push_back(s);
        t += seconds;
    };
    for (int i = 0; i < times; ++i) {
        for (const Chord& c : progression) add(c, 2.0f);
    }
    if (ending) add(*ending, 4.0f);
    return out;
}

// The chroma those chords' tones make, each weighted by its time.
std::array<float, 12> chroma_of(const std::vector<ChordSegment>& chords) {
    std::array<float, 12> chroma{};
    float sum = 0.0f;
    for (const auto& c : chords) {
        for (const auto& tone : tonality_core::chord::spectral::template_tones(c.quality)) {
            chroma[(c.root + tone.semitone) % 12] += c.end - c.start;
            sum += c.end - c.start;
        }
    }
    for (float& v : chroma) v /= sum > 0.0f ? sum : 1.0f;
    return chroma;
}

KeyEstimate key(KeyMode mode, std::uint8_t tonic) { return {key_tracker_method, 0.3f, mode, tonic}; }

TEST(SettleSongKey, ChordsDecideBetweenRelativeAndParallelKeys) {
    const KeyMode major = KeyMode::Major, minor = KeyMode::Minor;
    struct Case {
        const char* name;
        std::vector<ChordSegment> chords;
        std::optional<std::array<float, 12>> chroma;  // of the chords themselves when none
        KeyEstimate tracked;
        KeyMode mode;
        std::uint8_t tonic;
    };
    const std::vector<ChordSegment> a_minor_cadence = song({{9, Q::Minor}, {2, Q::Minor}, {4, Q::Major}, {9, Q::Minor}}, 3, Chord{9, Q::Minor});
    const Case cases[] = {
        {"i-iv-V-i over a major dominant, read as the parallel major", a_minor_cadence, {}, key(major, 9), minor, 9},
        {"I-IV-V-I read as the parallel minor",
         song({{11, Q::Major}, {4, Q::Major}, {6, Q::Major}, {11, Q::Major}}, 3, Chord{11, Q::Major}), {}, key(minor, 11), major, 11},
        {"I-IV-ii-V7 read as the relative minor",
         song({{10, Q::Major}, {3, Q::Major}, {0, Q::Minor}, {5, Q::Dominant7}}, 3, Chord{10, Q::Major}), {}, key(minor, 7), major, 10},
        {"natural minor i-VI-III-VII read as the relative major",
         song({{4, Q::Minor}, {0, Q::Major}, {7, Q::Major}, {2, Q::Major}}, 3, Chord{4, Q::Minor}), {}, key(major, 7), minor, 4},
        {"i-VII-VI-V, the dominant major, read a tone below",
         song({{7, Q::Minor}, {5, Q::Major}, {3, Q::Major}, {2, Q::Dominant7}}, 3, Chord{7, Q::Minor}), {}, key(major, 5), minor, 7},
        // Loops that never come to rest, each read as the key of one of its chords by the track.
        {"i-VI-III-VII without an ending opens on its tonic, read as the relative major",
         song({{9, Q::Minor}, {5, Q::Major}, {0, Q::Major}, {7, Q::Major}}, 4, std::nullopt), {}, key(major, 0), minor, 9},
        {"i-VII-VI-VII without an ending, read as the major key a tone below",
         song({{2, Q::Minor}, {0, Q::Major}, {10, Q::Major}, {0, Q::Major}}, 4, std::nullopt), {}, key(major, 0), minor, 2},
        {"I-IV-V-IV without an ending, read as the key of IV",
         song({{0, Q::Major}, {5, Q::Major}, {7, Q::Major}, {5, Q::Major}}, 4, std::nullopt), {}, key(major, 5), major, 0},
        {"I-V-vi-IV without an ending, read as the relative minor",
         song({{2, Q::Major}, {9, Q::Major}, {11, Q::Minor}, {7, Q::Major}}, 4, std::nullopt), {}, key(minor, 11), major, 2},
        // Loops cut wherever they were: their last chord is no ending, their opening is.
        {"i-iv-VII-III cut on III, read as the relative major",
         song({{4, Q::Minor}, {9, Q::Minor}, {2, Q::Major}, {7, Q::Major}}, 3, std::nullopt), {}, key(major, 7), minor, 4},
        {"im7-VImaj7-ivm7-VImaj7 dwelling on VI, read as VI's key",
         song({{3, Q::Minor7}, {11, Q::Major7}, {8, Q::Minor7}, {11, Q::Major7}}, 3, std::nullopt), {}, key(major, 11), minor, 3},
        {"i-VI-VII-VII with sevenths misheard on VI and VII, read as VII's key",
         song({{5, Q::Minor}, {1, Q::Major7}, {3, Q::Major7}, {3, Q::Major7}}, 3, std::nullopt), {}, key(major, 3), minor, 5},
        // Rock's major loops with the flat seventh's chord, opening on their tonic: not in the
        // key a fifth below, where every chord is diatonic.
        {"I-bVII cut on bVII, read as the key a fifth below",
         song({{9, Q::Major}, {7, Q::Major}}, 6, std::nullopt), {}, key(major, 2), major, 9},
        {"I-bVII-IV-I, read as the key of IV",
         song({{4, Q::Major}, {2, Q::Major}, {9, Q::Major}, {4, Q::Major}}, 3, Chord{4, Q::Major}), {}, key(major, 9), major, 4},
        // A mixolydian loop resting on its I, under a distorted guitar whose partials add the
        // I's flat seventh and the IV's major seventh: in I, not in the key of IV where those
        // misheard sevenths are diatonic (E7-D-Amaj7-E7 read A major).
        {"I-bVII-IV-I cut on I, its I heard as I7 and its IV as IVmaj7, tracked in IV's key",
         song({{4, Q::Dominant7, 0.6f}, {2, Q::Major, 0.8f}, {9, Q::Major7, 0.75f}, {4, Q::Dominant7, 0.6f}}, 3,
              std::nullopt),
         {}, key(major, 9), major, 4},
        // Where the loop rests on another chord than its opening one, that chord is the tonic:
        // V-I-IV-I (G-C-F-C: C half the time, resolved to from G and from F, the loop ending on
        // it), not the mixolydian I-IV-bVII-IV of its opening G.
        {"V-I-IV-I cut on I reads I, not the key of its opening V",
         song({{7, Q::Major}, {0, Q::Major}, {5, Q::Major}, {0, Q::Major}}, 3, std::nullopt), {}, key(major, 7), major, 0},
        {"I-IV-V-IV opening on I stays in I, not in V with IV as its flat seventh",
         song({{7, Q::Major}, {0, Q::Major}, {2, Q::Major}, {0, Q::Major}}, 4, std::nullopt), {}, key(major, 2), major, 7},
        // Dorian vamps, opening on their minor tonic with the major chord on its fourth: not in
        // the key of IV, nor in the major key a tone below where both chords are diatonic.
        {"im7-IV cut on IV, read as the key of IV",
         song({{7, Q::Minor7}, {0, Q::Major}}, 6, std::nullopt), {}, key(major, 0), minor, 7},
        {"im7-IV cut on IV, the IV louder in the mix: read as the key of IV",
         song({{7, Q::Minor7}, {0, Q::Major}}, 6, std::nullopt),
         chroma_of(song({{7, Q::Minor7}, {0, Q::Major}, {0, Q::Major}}, 6, std::nullopt)), key(major, 0), minor, 7},
        {"i-IV7 cut on IV7, read as the major key a tone below",
         song({{2, Q::Minor}, {7, Q::Dominant7}}, 6, std::nullopt), {}, key(major, 0), minor, 2},
        {"ii7-V7-Imaj7 ending on I stays in I, not in the dorian key of ii",
         song({{2, Q::Minor7}, {7, Q::Dominant7}, {0, Q::Major7}, {0, Q::Major7}}, 3, Chord{0, Q::Major7}), {}, key(major, 0),
         major, 0},
        // A loop opening with a ii-V-I opens on its approach; cut anywhere, it rests on its I.
        {"ii-V-I-I cut on V, tracked in its ii's minor key, rests on its I",
         song({{10, Q::Minor}, {3, Q::Major}, {8, Q::Major}, {8, Q::Major}, {10, Q::Minor}, {3, Q::Major}, {8, Q::Major},
               {8, Q::Major}, {10, Q::Minor}, {3, Q::Major}},
              1, std::nullopt),
         {}, key(minor, 10), major, 8},
        {"ii7-V7-Imaj7-Imaj7 cut on V7, tracked in its ii's minor key, rests on its I",
         song({{6, Q::Minor7}, {11, Q::Dominant7}, {4, Q::Major7}, {4, Q::Major7}, {6, Q::Minor7}, {11, Q::Dominant7},
               {4, Q::Major7}, {4, Q::Major7}, {6, Q::Minor7}, {11, Q::Dominant7}},
              1, std::nullopt),
         {}, key(minor, 6), major, 4},
        {"ii-V-I-I cut on V, a passing chord of half a second between its V and I",
         [] {
             auto chords = song({{11, Q::Minor}, {4, Q::Major}, {9, Q::Major}, {9, Q::Major}, {11, Q::Minor},
                                 {4, Q::Major}, {9, Q::Major}, {9, Q::Major}, {11, Q::Minor}, {4, Q::Major}},
                                1, std::nullopt);
             ChordSegment passing = chords[1];
             passing.start = chords[1].end - 0.5f;
             passing.root = 7;
             chords[1].end = passing.start;
             chords.insert(chords.begin() + 2, passing);
             return chords;
         }(),
         {}, key(minor, 11), major, 9},
        // Loops that open away from their tonic, cut wherever they were.
        {"ii-IV-I-V, tracked in its ii's minor key whose scale lacks V's third",
         song({{4, Q::Minor}, {7, Q::Major}, {2, Q::Major}, {9, Q::Major}}, 4, std::nullopt), {}, key(minor, 4), major, 2},
        {"ii-IV-I-V in a flat key, tracked in its ii's minor key",
         song({{0, Q::Minor}, {3, Q::Major}, {10, Q::Major}, {5, Q::Major}}, 4, std::nullopt), {}, key(minor, 0), major, 10},
        {"i-III-VII-IV leaving its loop to end on i stays minor, not the ii-IV-I-V of the key of VII",
         song({{7, Q::Minor}, {10, Q::Major}, {5, Q::Major}, {0, Q::Major}, {7, Q::Minor}, {10, Q::Major}, {5, Q::Major},
               {0, Q::Major}, {7, Q::Minor}, {10, Q::Major}, {5, Q::Major}, {7, Q::Minor}},
              1, std::nullopt),
         {}, key(major, 5), minor, 7},
        {"dorian i-bVII-IV-i dwelling on its i stays minor, not in the key of bVII",
         song({{4, Q::Minor}, {2, Q::Major}, {9, Q::Major}, {4, Q::Minor}}, 3, std::nullopt), {}, key(major, 2), minor, 4},
        {"IV-I-V-vi, tracked in its IV's key",
         song({{7, Q::Major}, {2, Q::Major}, {9, Q::Major}, {11, Q::Minor}}, 4, std::nullopt), {}, key(major, 7), major, 2},
        {"minor ii-iv-i-v with the dorian ii, tracked in its ii's key",
         song({{11, Q::Minor}, {2, Q::Minor}, {9, Q::Minor}, {4, Q::Minor}}, 4, std::nullopt), {}, key(minor, 11), minor, 9},
        {"minor ii-iv-i-v with the dorian ii, no key tracked",
         song({{11, Q::Minor}, {2, Q::Minor}, {9, Q::Minor}, {4, Q::Minor}}, 4, std::nullopt), {},
         KeyEstimate{key_tracker_method, 0.0f, KeyMode::Unknown, 0}, minor, 9},
        {"i-iv7-v7-iv7 with its iv read twice, tracked in its own key, not in the key of iv",
         song({{4, Q::Minor}, {9, Q::Minor7}, {11, Q::Minor7}, {9, Q::Minor7}}, 3, std::nullopt), {}, key(minor, 4), minor, 4},
        {"i7-iv7-v7-i7, tracked in the relative major",
         song({{9, Q::Minor7}, {2, Q::Minor7}, {4, Q::Minor7}, {9, Q::Minor7}}, 3, std::nullopt), {}, key(major, 0), minor, 9},
        {"i-iv-V-i stays minor beside the dorian allowance",
         song({{9, Q::Minor}, {2, Q::Minor}, {4, Q::Major}, {9, Q::Minor}}, 3, std::nullopt), {}, key(major, 0), minor, 9},
        {"an unclear track takes the chords' key",
         song({{7, Q::Major}, {0, Q::Major}, {2, Q::Major}, {7, Q::Major}}, 2, Chord{7, Q::Major}), {},
         KeyEstimate{key_tracker_method, 0.0f, KeyMode::Unknown, 0}, major, 7},
        {"misread chords cannot take the song to a key its chroma denies",
         song({{9, Q::Sus4}, {2, Q::Sus2}, {4, Q::Major}, {4, Q::Major}}, 3, Chord{4, Q::Major}), chroma_of(a_minor_cadence),
         key(minor, 9), minor, 9},
        {"no chords keep the tracked key", {}, std::array<float, 12>{}, key(minor, 2), minor, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyEstimate settled = settle_song_key(c.tracked, {}, c.chords, c.chroma.value_or(chroma_of(c.chords)));
        EXPECT_EQ(settled.mode, c.mode);
        EXPECT_EQ(settled.tonic, c.tonic);
        EXPECT_EQ(settled.method, key_tracker_method);
    }
}

// A bright bass's fifth partial sounds a major third over each of its notes: a bass line alone
// (a user's exported stem) reads every chord major. Its own notes play the mode; they choose
// between a key and its parallel key, never between relative keys, which share a scale.
TEST(SettleSongKey, TheBassLinesNotesTellTheMode) {
    const KeyMode major = KeyMode::Major, minor = KeyMode::Minor;
    // Seconds of each pitch class, C to B.
    using Line = std::array<float, 12>;
    struct Case {
        const char* name;
        std::vector<ChordSegment> chords;
        Line line;
        KeyEstimate tracked;
        KeyMode mode;
        std::uint8_t tonic;
    };
    // Em-C-Am-B7 read E-C-A-B, and the line that plays it: E, G and B over E, C, E and G over C,
    // A, C and E over A, B, D# and F# over B.
    const auto all_major = song({{4, Q::Major}, {0, Q::Major}, {9, Q::Major}, {11, Q::Major}}, 3, std::nullopt);
    const Line e_minor_line{2.0f, 0.0f, 0.5f, 0.5f, 4.0f, 0.0f, 0.5f, 1.5f, 0.0f, 2.5f, 0.0f, 3.0f};
    // A-F#m-D-E read as such over a walking line whose approach notes take F and D# now and then.
    const auto a_major = song({{9, Q::Major}, {6, Q::Minor}, {2, Q::Major}, {4, Q::Major}}, 3, Chord{9, Q::Major});
    const Line walking_line{0.0f, 2.5f, 2.0f, 0.3f, 3.0f, 0.4f, 2.5f, 0.0f, 1.0f, 3.5f, 0.0f, 1.0f};
    // Em-A-Dm-Dm over root and fifth: E and B, A and E, D and A.
    const auto d_minor = song({{4, Q::Minor}, {9, Q::Major}, {2, Q::Minor}, {2, Q::Minor}}, 3, std::nullopt);
    const Line d_minor_line{0.0f, 0.0f, 6.0f, 0.0f, 6.0f, 0.0f, 0.0f, 0.0f, 0.0f, 9.0f, 0.0f, 3.0f};
    const Case cases[] = {
        {"a line alone in E minor, its chords read major", all_major, e_minor_line, key(major, 4), minor, 4},
        {"the same chords without notes stay major", all_major, Line{}, key(major, 4), major, 4},
        {"a walking line's approach notes leave a major key's relative minor where it was", a_major, walking_line,
         key(major, 9), major, 9},
        {"a D minor ii-V-i whose line plays the dorian ii's fifth stays minor", d_minor, d_minor_line, key(major, 9),
         minor, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyEstimate settled = settle_song_key(c.tracked, {}, c.chords, chroma_of(c.chords), c.line);
        EXPECT_EQ(settled.mode, c.mode);
        EXPECT_EQ(settled.tonic, c.tonic);
    }
}

TEST(SettleSongKey, TooLittleChordTimeAndConfidence) {
    // Four seconds of chords in a song of forty: the tracked key stays.
    std::vector<ChordSegment> chords = song({{11, Q::Major}, {6, Q::Major}}, 1, std::nullopt);
    ChordSegment silence;
    silence.start = 4.0f;
    silence.end = 40.0f;
    chords.push_back(silence);
    EXPECT_EQ(settle_song_key(key(KeyMode::Minor, 11), {}, chords, chroma_of(chords)), key(KeyMode::Minor, 11));

    // A changed key takes the confidence the windows gave it, or keeps the tracked one.
    const auto major_song = song({{11, Q::Major}, {4, Q::Major}, {6, Q::Major}, {11, Q::Major}}, 3, Chord{11, Q::Major});
    const std::vector<KeySegment> windows{{key_tracker_method, 0.0f, 8.0f, 0.4f, KeyMode::Minor, 11},
                                          {key_tracker_method, 8.0f, 12.0f, 0.2f, KeyMode::Major, 11}};
    EXPECT_FLOAT_EQ(settle_song_key(key(KeyMode::Minor, 11), windows, major_song, chroma_of(major_song)).confidence, 0.2f);
    EXPECT_FLOAT_EQ(settle_song_key(key(KeyMode::Minor, 11), {}, major_song, chroma_of(major_song)).confidence, 0.3f);
}

TEST(ChordKeyEvidence, MinorKeysTakeTheirDominantAndLeadingToneChords) {
    // E major and G sharp diminished belong to A minor through its raised seventh; in C major
    // they are foreign, so A minor leads although both scales share every other note.
    const auto chords = song({{9, Q::Minor}, {4, Q::Major}, {8, Q::Diminished}, {9, Q::Minor}}, 2, std::nullopt);
    const ChordKeyEvidence e = chord_key_evidence(chords);
    EXPECT_FLOAT_EQ(e.chord_seconds, 16.0f * (0.5f + 0.5f * 0.9f));
    EXPECT_GT(e.score[2 * 9 + 1], e.score[0] + 0.5f);
    EXPECT_GT(e.score[2 * 9 + 1], e.score[2 * 9] + 0.5f);
    EXPECT_EQ(chord_key_evidence({}).chord_seconds, 0.0f);
}

}  // namespace

namespace {

std::string scale_text(const tonality_core::chord::spectral::KeyScale& scale) {
    std::string out;
    for (std::size_t p = 0; p < 12; ++p) out += scale[p] ? 'x' : '.';
    return out;
}

}  // namespace

// The pitch classes the chords are read in: the key's scale, a minor key's raised seventh, and
// the tone a modal loop's borrowed chord brings only when that chord holds a share of the song.
TEST(KeyScale, TheKeysTonesAndWhatItsLoopsBorrow) {
    struct Case {
        const char* label;
        KeyEstimate key;
        std::vector<ChordSegment> chords;
        const char* scale;  // C to B
    };
    const Case cases[] = {
        {"C major", {"m", 0.8f, KeyMode::Major, 0}, song({{0, Q::Major}, {5, Q::Major}, {7, Q::Major}}, 2, std::nullopt),
         "x.x.xx.x.x.x"},
        {"A minor and its major dominant", {"m", 0.8f, KeyMode::Minor, 9},
         song({{9, Q::Minor}, {4, Q::Major}}, 2, std::nullopt), "x.x.xx.xxx.x"},
        {"A mixolydian loop: G's G comes in for G#", {"m", 0.8f, KeyMode::Major, 9},
         song({{9, Q::Major}, {7, Q::Major}, {2, Q::Major}, {9, Q::Major}}, 2, std::nullopt), ".xx.x.xx.x.x"},
        {"a mixolydian loop with its V: G comes in beside E's G#", {"m", 0.8f, KeyMode::Major, 9},
         song({{9, Q::Major}, {7, Q::Major}, {2, Q::Major}, {4, Q::Major}}, 2, std::nullopt), ".xx.x.xxxx.x"},
        {"a G dorian vamp: C's E comes in for Eb", {"m", 0.8f, KeyMode::Minor, 7},
         song({{7, Q::Minor7}, {0, Q::Major}}, 3, std::nullopt), "x.x.xxxx.xx."},
        {"a D minor ii-V-i with the dorian ii: Em's B comes in for Bb", {"m", 0.8f, KeyMode::Minor, 2},
         song({{4, Q::Minor}, {9, Q::Major}, {2, Q::Minor}, {2, Q::Minor}}, 2, std::nullopt), "xxx.xx.x.x.x"},
        {"no key: every pitch class", {"m", 0.0f, KeyMode::Unknown, 0}, song({{0, Q::Major}}, 1, std::nullopt),
         "xxxxxxxxxxxx"},
    };
    for (const Case& c : cases) EXPECT_EQ(scale_text(key_scale(c.key, c.chords)), c.scale) << c.label;
}

// A major dominant moving straight onto the key's tonic chord, counted wherever the loop brings
// it round; a minor v, a dominant onto another chord or a key the chords never resolve onto has none.
TEST(DominantResolutions, AMajorDominantOntoTheTonicChord) {
    struct Case {
        const char* label;
        KeyEstimate key;
        std::vector<ChordSegment> chords;
        std::size_t count;
    };
    std::vector<ChordSegment> with_gap = song({{5, Q::Major}, {7, Q::Dominant7}, {0, Q::Major}}, 2, std::nullopt);
    with_gap.insert(with_gap.begin() + 2, ChordSegment{});  // NoChord between the G7 and the C
    const Case cases[] = {
        {"G minor i-iv-ii-V, D onto Gm each round", key(KeyMode::Minor, 7),
         song({{7, Q::Minor}, {0, Q::Minor}, {9, Q::Minor}, {2, Q::Major}}, 4, std::nullopt), 3},
        {"C major IV-V7-I, a stretch without chord between V7 and I", key(KeyMode::Major, 0), with_gap, 2},
        {"A minor i-iv-v-i: a minor v has no leading tone", key(KeyMode::Minor, 9),
         song({{9, Q::Minor}, {2, Q::Minor}, {4, Q::Minor}, {9, Q::Minor}}, 3, std::nullopt), 0},
        {"E major ii-V-I-I held in its ii's key, F# minor", key(KeyMode::Minor, 6),
         song({{6, Q::Minor}, {11, Q::Major}, {4, Q::Major}, {4, Q::Major}}, 3, std::nullopt), 0},
        {"C major V onto vi, a deceptive move", key(KeyMode::Major, 0),
         song({{9, Q::Minor}, {5, Q::Major}, {7, Q::Major}}, 3, std::nullopt), 0},
        {"G onto Cm in C major: the tonic chord in the wrong mode", key(KeyMode::Major, 0),
         song({{7, Q::Major}, {0, Q::Minor}}, 3, std::nullopt), 0},
        {"no key", key(KeyMode::Unknown, 0), song({{7, Q::Major}, {0, Q::Major}}, 3, std::nullopt), 0},
    };
    for (const Case& c : cases) {
        const DominantResolutions r = dominant_resolutions(c.key, c.chords);
        EXPECT_EQ(r.count, c.count) << c.label;
        EXPECT_FLOAT_EQ(r.confidence, c.count > 0 ? 0.9f : 0.0f) << c.label;
    }
}

// A key whose tonic, subdominant and dominant chords all sound, inside its scale, is held
// however its tones spread over the key profiles.
TEST(PrimaryChords, HoldTheKeyOnlyWhenAllThreeSoundInItsScale) {
    struct Case {
        const char* label;
        KeyEstimate key;
        std::vector<ChordSegment> chords;
        bool held;
    };
    const auto dorian_loop = song({{11, Q::Minor}, {2, Q::Minor}, {9, Q::Minor}, {4, Q::Minor}}, 4, std::nullopt);
    const Case cases[] = {
        {"A minor ii-iv-i-v, the ii a minor triad", key(KeyMode::Minor, 9), dorian_loop, true},
        {"the same loop in B minor: no iv, a v off the scale", key(KeyMode::Minor, 11), dorian_loop, false},
        {"C minor i-iv-V7", key(KeyMode::Minor, 0), song({{0, Q::Minor}, {5, Q::Minor}, {7, Q::Dominant7}}, 3, std::nullopt),
         true},
        {"D major ii-IV-I-V", key(KeyMode::Major, 2), song({{4, Q::Minor}, {7, Q::Major}, {2, Q::Major}, {9, Q::Major}}, 3, std::nullopt),
         true},
        {"C major I-V without its IV", key(KeyMode::Major, 0), song({{0, Q::Major}, {7, Q::Major}}, 4, std::nullopt), false},
        {"G major I-IV-V with a minor IV: the subdominant in the wrong mode", key(KeyMode::Major, 7),
         song({{7, Q::Major}, {0, Q::Minor}, {2, Q::Major}}, 3, std::nullopt), false},
        {"C major I-IV-V half of it off the scale", key(KeyMode::Major, 0),
         song({{0, Q::Major}, {5, Q::Major}, {7, Q::Major}, {1, Q::Major}, {6, Q::Major}, {3, Q::Major}}, 2, std::nullopt), false},
        {"no key", key(KeyMode::Unknown, 0), song({{0, Q::Major}, {5, Q::Major}, {7, Q::Major}}, 3, std::nullopt), false},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(primary_chords_confidence(c.key, c.chords), c.held ? 0.9f : 0.0f) << c.label;
    }
}
