// Key and chord accuracy as the user reads them after "AI Transcribe": each song goes through
// the whole transcription job (full-mix recipe, the harmony analysis on its own thread, the
// bass notes it transcribes) and its key and chords are scored against the song's MIDI.
// - key: weighted 1 key / 0.5 fifth above / 0.3 relative / 0.2 parallel, and the confidence;
// - majmin: the share of chord time whose root and triad match (no region counts as wrong);
// - sevenths: the same with the seventh, on songs that play sevenths;
// - gap: the share of chord time with no region; sus: seconds labelled sus (no song plays one);
// - tail: seconds of a chord other than the last after the last bar; f7th: the share of time a
//   seventh is read on a plain triad.
// MQ_HARMONY_SET=tune (default), fresh and fresh2 (tuned on since), fresh3 (made after that
// tuning and run once, with its own drums-only and noise cases; tuned on since), fresh4 (made
// after the sevenths-on-triads work), fresh5 (modal loops and the FM font; tuned on), fresh6
// (made after that, run once; tuned on since), fresh7 (made after that round's tuning and run
// once; its 140 BPM miss tuned on since), fresh8 (made after that and run once; tuned on since),
// fresh9 (made after that round's tuning and run once; tuned on since), fresh10 (made after that
// tuning and run once; tuned on since), fresh11 (made after that round's tuning and run once),
// fresh12 (every bass sound under every font, made after the next round's tuning, run once),
// fresh13 (all 24 keys, bright basses, loops that never sound the I; made after this round's
// tuning and run once), away (loops opening away from their tonic, minor sevenths; tuned on),
// demo or quiet (the key confidence on noise
// and drums). MQ_HARMONY_SONGS=name,name runs only those songs;
// MQ_HARMONY_DUMP=1 lists each song's regions; MQ_HARMONY_QUICK=1 runs the harmony analysis
// alone (no transcription), for the tempo, grid and bar 1 columns; MQ_HARMONY_NOTES=dir keeps
// each song's bass notes there and reads them back on the next run instead of transcribing the
// song again. MQ_HARMONY_BASS_ALONE=1 plays each song's bass line alone (no chords, melody or
// drums) and scores it against the song's own key and chords.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harmony-core/note/chord_quality.hpp"
#include "murrel-quindle-engine/infra/decode/demo.hpp"
#include "murrel-quindle-engine/infra/resources.hpp"
#include "murrel-quindle-engine/service/harmony/harmony_job.hpp"
#include "murrel-quindle-engine/service/transcribe/pipeline.hpp"
#include "support/rendered_songs.hpp"
#include "support/beat_scoring.hpp"
#include "support/digest.hpp"
#include "support/kept_notes.hpp"
#include "test-support/rendering/fluidsynth.hpp"
#include "test-support/rendering/key_songs.hpp"
#include "test-support/rendering/midi_track.hpp"

namespace {

namespace ks = test_support::rendering::key_songs;
namespace transcribe = murrel_quindle_engine::service::transcribe;
using murrel_quindle_engine::domain::harmony::ChordRegion;
using ks::Bass;
using ks::KeySong;
using Q = ks::Quality;

// A song carries one of these paths as its font: render_midi is given it, harmony_of_song hashes
// it and font_label turns it into a table heading. They are absolute, so a machine that keeps its
// sound fonts elsewhere needs them changed here, and one song that fails to render stops the whole
// set.
constexpr const char* gm = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr const char* tim = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* muse = "/usr/share/sounds/sf3/MuseScore_General.sf3";
constexpr const char* opl = "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2";

// Maps a font path to the label that run_set groups its tallies by. Song::font is a std::string,
// so == compares the text of the paths and not pointers. A font used by a song but not listed here
// falls under "other", where it shares one tally with further unlisted fonts.
const char* font_label(const std::string& font) {
    if (font == gm) return "FluidR3_GM";
    if (font == tim) return "TimGM6mb";
    if (font == muse) return "MuseScore";
    if (font == opl) return "OPL3 FM";
    return "other";
}

// Builders for one bar's chord. The argument is semitones above the tonic, not a scale degree:
// M(7) is the major chord on the fifth and M(10) the one on the flat seventh. In D (tonic 2),
// M(10) has the root (2 + 10) % 12 = 0, a C major chord. The 7 forms add a seventh, and one of
// them in a progression makes plays_sevenths true for the song.
constexpr ks::Step M(int d) { return {d, Q::Major}; }
constexpr ks::Step m(int d) { return {d, Q::Minor}; }
constexpr ks::Step D7(int d) { return {d, Q::Dominant7}; }
constexpr ks::Step m7(int d) { return {d, Q::Minor7}; }
constexpr ks::Step M7(int d) { return {d, Q::Major7}; }

// The KeySong decides both the MIDI that gets rendered and the truth it is scored against, while
// the font decides how it sounds. Because audio and truth come from the same object, a change to a
// progression or a tempo moves the two together and no second table has to be kept in step.
struct Song {
    KeySong key;
    std::string font;
};

// The settings that few songs change, filled by position, so the order of these fields matters to
// the Shape lines below. {false} changes rest alone; {true, 0, false, 10} means rest on, comp 0,
// no drums and ten bars with the default bass. The bass program comes last, so choosing one means
// writing out the four fields before it.
struct Shape {
    bool rest = true;
    int comp = -1;
    bool drums = true;
    int bars = 12;
    int bass_program = 33;
};

// Flattens one row of the song tables into a KeySong. Fields it does not set, such as
// keys_velocity, keep KeySong's own defaults. A lead of -1 means no melody, the value alone() also
// uses to silence it. The seed is written in the row and not drawn at run time, so a row stands
// for the same song from one run to the next.
Song song(std::string name, int tonic, bool minor, float bpm, std::vector<ks::Step> progression, int keys, Bass bass,
          int lead, std::uint32_t seed, const char* font, Shape shape = {}) {
    KeySong s;
    s.name = std::move(name);
    s.tonic = tonic;
    s.minor = minor;
    s.bpm = bpm;
    s.progression = std::move(progression);
    s.keys_program = keys;
    s.bass = bass;
    s.lead_program = lead;
    s.seed = seed;
    s.rest_on_tonic = shape.rest;
    s.comp = shape.comp;
    s.drums = shape.drums;
    s.bars = shape.bars;
    s.bass_program = shape.bass_program;
    return {std::move(s), font};
}

// Tuned on: 17 major and 15 minor, the loops that fooled the key (relative major's chords
// only, i-VII-VI-VII, I-IV-V-IV), sevenths, a bass on the fifth and sparse slow piano.
std::vector<Song> tuning_songs() {
    // loop clears rest_on_tonic; sparse leaves out the drums and uses comp 0. The rest flag
    // reaches the truth through KeySong, since truth_of asks chord_of_bar for a bar's chord
    // instead of indexing the progression itself. Twelve bars at 66 BPM last 12 * 240 / 66 = 43.6
    // s.
    const Shape loop{false};
    const Shape sparse{true, 0, false, 12};
    return {
        song("c-I-IV-V-IV", 0, false, 112, {M(0), M(5), M(7), M(5)}, 0, Bass::RootQuarters, -1, 11, gm, loop),
        song("g-I-IV-V-IV", 7, false, 96, {M(0), M(5), M(7), M(5)}, 4, Bass::Eighths, 73, 12, gm),
        song("d-I-V-vi-IV", 2, false, 120, {M(0), M(7), m(9), M(5)}, 24, Bass::RootFifth, -1, 13, gm, loop),
        song("a-I-vi-IV-V", 9, false, 104, {M(0), m(9), M(5), M(7)}, 0, Bass::Walking, -1, 14, gm),
        song("e-I-IV", 4, false, 128, {M(0), M(5), M(0), M(5)}, 16, Bass::RootFifth, -1, 15, gm, loop),
        song("f-ii-V-I", 5, false, 92, {m7(2), D7(7), M7(0), M7(0)}, 4, Bass::Walking, -1, 16, gm),
        song("bb-I-vi-ii-V7", 10, false, 100, {M7(0), m7(9), m7(2), D7(7)}, 0, Bass::RootFifth, -1, 17, gm),
        song("eb-IV-I-V", 3, false, 116, {M(5), M(0), M(7), M(0)}, 25, Bass::RootQuarters, -1, 18, gm),
        song("ab-I-iii-IV-V", 8, false, 84, {M(0), m(4), M(5), M(7)}, 48, Bass::LongRoot, -1, 19, gm),
        song("b-I-V-IV", 11, false, 138, {M(0), M(7), M(5), M(5)}, 0, Bass::Eighths, -1, 20, gm, loop),
        song("f#-I-IV-V", 6, false, 108, {M(0), M(5), M(7), M(0)}, 4, Bass::RootFifth, 71, 21, gm),
        song("c#-I-vi-IV-V", 1, false, 100, {M(0), m(9), M(5), M(7)}, 16, Bass::Walking, -1, 22, gm),
        song("g-maj7-vamp", 7, false, 88, {M7(0), M7(5), M7(0), D7(7)}, 4, Bass::RootQuarters, -1, 23, gm),
        song("d-sparse-66", 2, false, 66, {M(0), m(11), M(7), M(9)}, 0, Bass::None, -1, 24, gm, sparse),
        song("c-I-V7", 0, false, 124, {M(0), D7(7), M(0), D7(7)}, 24, Bass::RootFifth, -1, 25, gm, loop),
        song("e-I-ii-V", 4, false, 96, {M(0), m(2), M(7), M(0)}, 0, Bass::RootFifth, -1, 26, gm),
        song("a-I-V-vi-iii", 9, false, 112, {M(0), M(7), m(9), m(4)}, 25, Bass::Eighths, -1, 27, gm, loop),
        // Minor.
        song("a-i-VI-III-VII", 9, true, 100, {m(0), M(8), M(3), M(10)}, 0, Bass::RootQuarters, -1, 31, gm, loop),
        song("e-i-VI-III-VII", 4, true, 120, {m(0), M(8), M(3), M(10)}, 4, Bass::Eighths, 73, 32, gm),
        song("d-i-VII-VI-VII", 2, true, 96, {m(0), M(10), M(8), M(10)}, 24, Bass::RootFifth, -1, 33, gm, loop),
        song("g-i-VII-VI-VII", 7, true, 132, {m(0), M(10), M(8), M(10)}, 0, Bass::Eighths, -1, 34, gm),
        song("b-i-iv-v-i", 11, true, 90, {m(0), m(5), m(7), m(0)}, 16, Bass::Walking, -1, 35, gm),
        song("c-i-iv-V7", 0, true, 104, {m(0), m(5), D7(7), m(0)}, 4, Bass::RootFifth, 65, 36, gm),
        song("f-i-VI-VII", 5, true, 112, {m(0), M(8), M(10), M(10)}, 25, Bass::RootQuarters, -1, 37, gm, loop),
        song("c#-i-III-VII-VI", 1, true, 86, {m(0), M(3), M(10), M(8)}, 48, Bass::LongRoot, -1, 38, gm),
        song("f#-im7-ivm7", 6, true, 98, {m7(0), m7(5), m7(0), M7(8)}, 4, Bass::Walking, -1, 39, gm),
        song("e-im7-VImaj7-ivm7-V7", 4, true, 112, {m7(0), M7(8), m7(5), D7(7)}, 0, Bass::RootFifth, -1, 40, gm),
        song("g#-i-VI-III-VII", 8, true, 108, {m(0), M(8), M(3), M(10)}, 16, Bass::RootFifth, -1, 41, gm, loop),
        song("bb-i-iv-VI-V", 10, true, 140, {m(0), m(5), M(8), M(7)}, 0, Bass::Eighths, -1, 42, gm),
        song("a-sparse-66", 9, true, 66, {m(0), M(5), M(0), M(7)}, 0, Bass::LongRoot, -1, 43, gm, sparse),
        song("g-sparse-64", 7, true, 64, {m(0), M(3), M(10), M(5)}, 0, Bass::None, -1, 44, gm, sparse),
        song("d#-i-VII-VI-V", 3, true, 118, {m(0), M(10), M(8), M(7)}, 24, Bass::RootFifth, -1, 45, gm),
    };
}

// Written after the first tuning and run once: other seeds, keys, progressions, tempi, programs
// and the two sound fonts that tuning never heard. Tuned on since (its failures were studied).
std::vector<Song> fresh_songs() {
    // Sparse songs have ten bars here against twelve in the tuning set; at 68 BPM that is about 35
    // s of audio. loop_sparse drops the rest flag as well. The fr- prefix keeps these names apart
    // from those of the other sets, which matters because MQ_HARMONY_SONGS and the kept-notes
    // files go by name.
    const Shape loop{false};
    const Shape sparse{true, 0, false, 10};
    const Shape loop_sparse{false, 0, false, 10};
    return {
        song("fr-g-I-IV-V-IV", 7, false, 104, {M(0), M(5), M(7), M(5)}, 1, Bass::RootFifth, -1, 501, tim, loop),
        song("fr-bb-I-IV-V-IV", 10, false, 126, {M(0), M(5), M(7), M(5)}, 27, Bass::Eighths, -1, 502, muse),
        song("fr-e-I-V-vi-IV", 4, false, 98, {M(0), M(7), m(9), M(5)}, 5, Bass::Walking, 80, 503, tim),
        song("fr-c-I-vi-ii-V", 0, false, 116, {M(0), m(9), m(2), M(7)}, 19, Bass::RootQuarters, -1, 504, muse, loop),
        song("fr-d-ii7-V7-Imaj7", 2, false, 90, {m7(2), D7(7), M7(0), M7(0)}, 1, Bass::Walking, -1, 505, muse),
        song("fr-a-Imaj7-IVmaj7", 9, false, 82, {M7(0), M7(5), M7(0), M7(5)}, 5, Bass::RootFifth, -1, 506, tim, loop),
        song("fr-f-I-iii-vi-IV", 5, false, 134, {M(0), m(4), m(9), M(5)}, 29, Bass::Eighths, -1, 507, tim),
        song("fr-b-IV-V-I", 11, false, 110, {M(5), M(7), M(0), M(0)}, 0, Bass::RootFifth, -1, 508, muse),
        song("fr-eb-I-IV-I-V", 3, false, 120, {M(0), M(5), M(0), M(7)}, 26, Bass::RootQuarters, 56, 509, tim, loop),
        song("fr-ab-I-V7", 8, false, 100, {M(0), D7(7), M(5), D7(7)}, 17, Bass::Walking, -1, 510, muse),
        song("fr-c#-sparse-68", 1, false, 68, {M(0), M(5), m(9), M(7)}, 1, Bass::None, -1, 511, tim, sparse),
        song("fr-f#-I-vi-IV-V", 6, false, 92, {M(0), m(9), M(5), M(7)}, 0, Bass::LongRoot, -1, 512, muse, loop),
        song("fr-d-I-IV", 2, false, 144, {M(0), M(5), M(0), M(5)}, 30, Bass::Eighths, -1, 513, tim),
        song("fr-g-I-ii-IV-V", 7, false, 96, {M(0), m(2), M(5), M(7)}, 4, Bass::RootFifth, 73, 514, muse),
        song("fr-c-maj7-ii7", 0, false, 86, {M7(0), m7(2), M7(0), D7(7)}, 5, Bass::RootQuarters, -1, 515, tim),
        song("fr-e-I-V-IV-V", 4, false, 122, {M(0), M(7), M(5), M(7)}, 19, Bass::RootFifth, -1, 516, tim, loop),
        song("fr-a-I-IV-vi-V", 9, false, 108, {M(0), M(5), m(9), M(7)}, 27, Bass::Walking, -1, 517, muse),
        // Minor.
        song("fr-b-i-VI-III-VII", 11, true, 104, {m(0), M(8), M(3), M(10)}, 1, Bass::RootFifth, -1, 601, tim, loop),
        song("fr-f-i-VI-III-VII", 5, true, 124, {m(0), M(8), M(3), M(10)}, 27, Bass::Eighths, -1, 602, muse),
        song("fr-c-i-VII-VI-VII", 0, true, 100, {m(0), M(10), M(8), M(10)}, 5, Bass::RootQuarters, -1, 603, tim, loop),
        song("fr-a-i-VII-VI-VII", 9, true, 136, {m(0), M(10), M(8), M(10)}, 29, Bass::Eighths, -1, 604, muse),
        song("fr-e-i-iv-v", 4, true, 92, {m(0), m(5), m(7), m(5)}, 0, Bass::Walking, -1, 605, tim),
        song("fr-d-i-iv-V7-i", 2, true, 108, {m(0), m(5), D7(7), m(0)}, 17, Bass::RootFifth, 65, 606, muse),
        song("fr-g-i-VI-VII-i", 7, true, 118, {m(0), M(8), M(10), m(0)}, 19, Bass::RootQuarters, -1, 607, tim, loop),
        song("fr-c#-im7-ivm7-V7", 1, true, 96, {m7(0), m7(5), D7(7), m7(0)}, 1, Bass::Walking, -1, 608, muse),
        song("fr-f#-im7-VImaj7", 6, true, 88, {m7(0), M7(8), m7(0), M7(8)}, 5, Bass::RootFifth, -1, 609, tim, loop),
        song("fr-bb-i-III-VII-iv", 10, true, 114, {m(0), M(3), M(10), m(5)}, 26, Bass::Eighths, -1, 610, tim),
        song("fr-eb-i-VI-III-VII", 3, true, 100, {m(0), M(8), M(3), M(10)}, 0, Bass::LongRoot, 73, 611, muse, loop),
        song("fr-g#-sparse-62", 8, true, 62, {m(0), M(8), M(10), m(5)}, 1, Bass::None, -1, 612, muse, sparse),
        song("fr-d-sparse-70", 2, true, 70, {m(0), M(10), M(8), M(7)}, 5, Bass::LongRoot, -1, 613, tim, loop_sparse),
        song("fr-a-i-iv-VII-III", 9, true, 128, {m(0), m(5), M(10), M(3)}, 16, Bass::RootFifth, -1, 614, tim),
    };
}

// A second fresh set, written after the first was run and the bass spread over a second:
// new keys, seeds, programs and progressions again, run once. Tuned on since, like the first.
std::vector<Song> second_fresh_songs() {
    // Seeds tell the mode: 701 onward for the major songs and 801 onward for the minor ones, a
    // split the later hand-written sets keep with numbers of their own. f2-eb-ii7-V7-I shows a
    // loop that opens off its tonic: its first chord has the root (3 + 2) % 12 = 5, an F minor
    // seventh, while the key to find is E flat.
    const Shape loop{false};
    const Shape sparse{true, 0, false, 10};
    return {
        song("f2-a-I-IV-V-IV", 9, false, 118, {M(0), M(5), M(7), M(5)}, 2, Bass::RootQuarters, -1, 701, muse, loop),
        song("f2-f-I-IV-V-IV", 5, false, 94, {M(0), M(5), M(7), M(5)}, 18, Bass::Walking, -1, 702, tim),
        song("f2-c#-I-V-vi-IV", 1, false, 106, {M(0), M(7), m(9), M(5)}, 3, Bass::RootFifth, -1, 703, muse, loop),
        song("f2-g-I-vi-IV-V", 7, false, 130, {M(0), m(9), M(5), M(7)}, 28, Bass::Eighths, -1, 704, tim),
        song("f2-eb-ii7-V7-I", 3, false, 96, {m7(2), D7(7), M7(0), M7(5)}, 0, Bass::Walking, -1, 705, gm),
        song("f2-b-Imaj7-vi7", 11, false, 84, {M7(0), m7(9), M7(5), D7(7)}, 4, Bass::RootFifth, -1, 706, muse, loop),
        song("f2-d-I-V-IV", 2, false, 140, {M(0), M(7), M(5), M(0)}, 29, Bass::Eighths, -1, 707, muse),
        song("f2-ab-I-iii-IV", 8, false, 102, {M(0), m(4), M(5), M(7)}, 1, Bass::RootQuarters, -1, 708, tim, loop),
        song("f2-e-sparse-66", 4, false, 66, {M(0), M(5), M(7), M(5)}, 0, Bass::None, -1, 709, muse, sparse),
        song("f2-bb-I-ii-V7", 10, false, 112, {M(0), m(2), D7(7), M(0)}, 5, Bass::RootFifth, 71, 710, tim),
        song("f2-c-IV-I-V-vi", 0, false, 124, {M(5), M(0), M(7), m(9)}, 26, Bass::Walking, -1, 711, gm, loop),
        song("f2-f#-I-IV", 6, false, 100, {M(0), M(5), M(0), M(5)}, 16, Bass::RootQuarters, -1, 712, tim),
        song("f2-a-I-V7-IV", 9, false, 88, {M(0), D7(7), M(5), M(0)}, 24, Bass::LongRoot, -1, 713, muse),
        song("f2-e-I-vi-ii-V", 4, false, 120, {M(0), m(9), m(2), M(7)}, 0, Bass::Eighths, 65, 714, tim, loop),
        song("f2-g-Imaj7-IVmaj7", 7, false, 92, {M7(0), M7(5), m7(9), D7(7)}, 5, Bass::Walking, -1, 715, muse),
        song("f2-d-I-IV-vi-V", 2, false, 110, {M(0), M(5), m(9), M(7)}, 19, Bass::RootFifth, -1, 716, gm),
        song("f2-b-i-VI-III-VII", 11, true, 116, {m(0), M(8), M(3), M(10)}, 4, Bass::RootQuarters, -1, 801, muse, loop),
        song("f2-d-i-VI-III-VII", 2, true, 98, {m(0), M(8), M(3), M(10)}, 28, Bass::Eighths, -1, 802, tim),
        song("f2-e-i-VII-VI-VII", 4, true, 126, {m(0), M(10), M(8), M(10)}, 1, Bass::RootFifth, -1, 803, tim, loop),
        song("f2-f#-i-VII-VI-VII", 6, true, 104, {m(0), M(10), M(8), M(10)}, 25, Bass::RootQuarters, -1, 804, muse),
        song("f2-c-i-iv-v-i", 0, true, 90, {m(0), m(5), m(7), m(0)}, 2, Bass::Walking, -1, 805, muse),
        song("f2-g#-i-iv-V7", 8, true, 108, {m(0), m(5), D7(7), m(0)}, 18, Bass::RootFifth, -1, 806, tim),
        song("f2-a-im7-ivm7-V7", 9, true, 94, {m7(0), m7(5), D7(7), m7(0)}, 4, Bass::Walking, -1, 807, gm),
        song("f2-eb-im7-VImaj7", 3, true, 86, {m7(0), M7(8), m7(5), M7(8)}, 0, Bass::RootFifth, -1, 808, muse, loop),
        song("f2-bb-i-VI-VII-i", 10, true, 120, {m(0), M(8), M(10), m(0)}, 29, Bass::Eighths, -1, 809, tim),
        song("f2-f-i-III-VII-iv", 5, true, 112, {m(0), M(3), M(10), m(5)}, 3, Bass::RootQuarters, 73, 810, muse),
        song("f2-c#-sparse-64", 1, true, 64, {m(0), M(8), M(3), M(10)}, 0, Bass::LongRoot, -1, 811, tim, sparse),
        song("f2-g-sparse-70", 7, true, 70, {m(0), m(5), M(10), M(3)}, 4, Bass::None, -1, 812, muse, sparse),
        song("f2-e-i-iv-VII-III", 4, true, 132, {m(0), m(5), M(10), M(3)}, 16, Bass::RootFifth, -1, 813, gm, loop),
        song("f2-b-i-VI-iv-V", 11, true, 100, {m(0), M(8), m(5), M(7)}, 24, Bass::Walking, -1, 814, tim),
    };
}

// A third fresh set, written after the tuning on the first two was finished and run once: new
// keys, seeds, tempi, progressions, chord and bass programs. (FluidR3_GS.sf2 holds only the GS
// variation banks, no bank 0 programs or drum kit, so it renders GM songs silent; its songs
// were given the other three fonts.)
std::vector<Song> third_fresh_songs() {
    // The five-value shapes also choose the bass. Programs count from zero, and 32 to 39 are the
    // General MIDI basses: 32 is acoustic, 34 picked, 35 fretless and 38 the first synth bass. The
    // two cases without a key that belong to this set are not in the list; run_quiet_job plays
    // them after it.
    const Shape loop{false};
    const Shape sparse{true, 0, false, 10};
    const Shape loop_sparse{false, 0, false, 10};
    const Shape acoustic{true, -1, true, 12, 32};
    const Shape picked_loop{false, -1, true, 12, 34};
    const Shape fretless{true, -1, true, 12, 35};
    const Shape synth_loop{false, -1, true, 12, 38};
    return {
        song("f3-b-I-IV-V-IV", 11, false, 113, {M(0), M(5), M(7), M(5)}, 6, Bass::Eighths, -1, 901, gm, picked_loop),
        song("f3-db-I-IV-V-IV", 1, false, 87, {M(0), M(5), M(7), M(5)}, 21, Bass::RootFifth, -1, 902, muse),
        song("f3-ab-I-V-vi-IV", 8, false, 121, {M(0), M(7), m(9), M(5)}, 90, Bass::RootQuarters, -1, 903, tim, synth_loop),
        song("f3-f-I-vi-IV-V", 5, false, 76, {M(0), m(9), M(5), M(7)}, 11, Bass::Walking, 40, 904, tim),
        song("f3-g-ii7-V7-Imaj7-vi7", 7, false, 101, {m7(2), D7(7), M7(0), m7(9)}, 7, Bass::Walking, -1, 905, gm),
        song("f3-e-Imaj7-IVmaj7-iii7-vi7", 4, false, 93, {M7(0), M7(5), m7(4), m7(9)}, 89, Bass::RootFifth, -1, 906, muse,
             fretless),
        song("f3-d-I-V-IV-I", 2, false, 146, {M(0), M(7), M(5), M(0)}, 61, Bass::Eighths, -1, 907, tim),
        song("f3-eb-IV-V-iii-vi", 3, false, 107, {M(5), M(7), m(4), m(9)}, 49, Bass::LongRoot, -1, 908, muse, loop),
        song("f3-a-I-bVII-IV-I", 9, false, 127, {M(0), M(10), M(5), M(0)}, 20, Bass::RootFifth, 68, 909, gm),
        song("f3-bb-I-vi-ii-V7", 10, false, 83, {M(0), m(9), m(2), D7(7)}, 0, Bass::Walking, -1, 910, muse, acoustic),
        song("f3-g-sparse-63", 7, false, 63, {M(0), M(7), m(9), M(5)}, 0, Bass::None, -1, 911, gm, sparse),
        song("f3-f#-sparse-69", 6, false, 69, {M(0), M(5), m(2), M(7)}, 46, Bass::LongRoot, -1, 912, tim, sparse),
        song("f3-c-I-IV", 0, false, 133, {M(0), M(5), M(0), M(5)}, 7, Bass::RootQuarters, -1, 913, tim, loop),
        song("f3-d-I-V-vi-iii-IV", 2, false, 152, {M(0), M(7), m(9), m(4), M(5), M(0), M(5), M(7)}, 50, Bass::Eighths, -1,
             914, muse),
        song("f3-a-I-ii-iii-IV", 9, false, 97, {M(0), m(2), m(4), M(5)}, 52, Bass::RootFifth, 74, 915, tim),
        song("f3-db-Imaj7-vi7-ii7-V7", 1, false, 88, {M7(0), m7(9), m7(2), D7(7)}, 88, Bass::Walking, -1, 916, muse, loop),
        song("f3-b-I-IV-I-V7", 11, false, 116, {M(0), M(5), M(0), D7(7)}, 8, Bass::RootQuarters, -1, 917, gm),
        // Minor.
        song("f3-c#-i-VI-III-VII", 1, true, 109, {m(0), M(8), M(3), M(10)}, 89, Bass::RootQuarters, -1, 1001, gm, loop),
        song("f3-g-i-VI-III-VII", 7, true, 84, {m(0), M(8), M(3), M(10)}, 6, Bass::Eighths, 81, 1002, tim),
        song("f3-b-i-VII-VI-VII", 11, true, 118, {m(0), M(10), M(8), M(10)}, 90, Bass::RootFifth, -1, 1003, muse, synth_loop),
        song("f3-f-i-VII-VI-VII", 5, true, 93, {m(0), M(10), M(8), M(10)}, 49, Bass::Walking, -1, 1004, tim),
        song("f3-eb-i-III-VII-VI", 3, true, 102, {m(0), M(3), M(10), M(8)}, 7, Bass::RootQuarters, -1, 1005, gm, picked_loop),
        song("f3-e-i-VI-VII-i", 4, true, 131, {m(0), M(8), M(10), m(0)}, 61, Bass::Eighths, -1, 1006, muse),
        song("f3-d-i-iv-V7-i", 2, true, 96, {m(0), m(5), D7(7), m(0)}, 20, Bass::RootFifth, -1, 1007, tim, fretless),
        song("f3-c-im7-ivm7-VII7-IIImaj7", 0, true, 86, {m7(0), m7(5), D7(10), M7(3)}, 11, Bass::Walking, -1, 1008, muse),
        song("f3-g#-im7-VImaj7-IIImaj7-VII7", 8, true, 92, {m7(0), M7(8), M7(3), D7(10)}, 88, Bass::RootFifth, -1, 1009, gm,
             loop),
        song("f3-a-i-iv-VI-V", 9, true, 124, {m(0), m(5), M(8), M(7)}, 21, Bass::Eighths, 40, 1010, gm),
        song("f3-bb-i-VI-iv-V7", 10, true, 105, {m(0), M(8), m(5), D7(7)}, 52, Bass::RootQuarters, -1, 1011, tim, acoustic),
        song("f3-e-sparse-58", 4, true, 58, {m(0), M(8), M(3), M(10)}, 0, Bass::None, -1, 1012, muse, sparse),
        song("f3-d-sparse-67", 2, true, 67, {m(0), m(5), M(10), M(3)}, 46, Bass::LongRoot, -1, 1013, tim, sparse),
        song("f3-f#-sparse-61", 6, true, 61, {m(0), M(10), M(8), M(7)}, 1, Bass::None, -1, 1014, tim, loop_sparse),
        song("f3-b-i-iv-v-iv", 11, true, 138, {m(0), m(5), m(7), m(5)}, 22, Bass::RootFifth, -1, 1015, muse, loop),
    };
}

// The switch is whether the variable exists, not what it holds: MQ_HARMONY_DUMP=0 turns the region
// lists on just as 1 does, and it has to be unset to turn them off. quick() and bass_alone() work
// the same way, while MQ_HARMONY_NOTES also takes an empty value as unset.
bool dumping() { return std::getenv("MQ_HARMONY_DUMP") != nullptr; }

// Indexed by pitch class with C at 0, and spelled with sharps throughout. A song named for E flat
// therefore shows its true key as D#, and one in B flat as A#.
const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The inverse of names, by exact match. A flat spelling such as Eb gives -1, and run_set then
// leaves the key score at 0, so a found tonic has to use the same sharps to count.
int pitch_class_of(const std::string& name) {
    for (int p = 0; p < 12; ++p)
        if (name == names[p]) return p;
    return -1;
}

// One bar as it should be read. Times are seconds from the start of the audio, and root is a pitch
// class from 0 to 11. tones begins with the root's own 0 and must rise, because score() compares
// it with the sorted list from tones_of by plain equality: a dominant seventh is {0, 4, 7, 10}.
struct Truth {
    double start, end;
    int root;
    std::vector<int> tones;  // above the root
};

// Finds the region that covers a time, start included and end left out, so at 2.0 s the regions
// 0-2000 and 2000-4000 ms give the second. The result is null both where no region lies and where
// one lies without a chord, and score() counts the two alike as gap. The pointer leads into the
// caller's vector, which has to outlive it.
const ChordRegion* region_at(const std::vector<ChordRegion>& regions, double t) {
    const auto ms = static_cast<std::uint64_t>(t * 1000.0);
    for (const auto& r : regions)
        if (r.start_ms <= ms && ms < r.end_ms) return r.chord ? &r : nullptr;
    return nullptr;
}

// The estimate's tones above its root, up to the seventh (ninths reduce to their seventh chord).
std::vector<int> tones_of(const ChordRegion& r, bool with_seventh) {
    // Needs a region that has a chord; region_at and the tail loop's own test see to that for
    // score(). A ninth goes whether it is written as 14 or as 2: {0, 4, 7, 10, 14} becomes {0, 4,
    // 7, 10}, or {0, 4, 7} without the seventh. 9 is grouped with 10 and 11, which fits the
    // diminished seventh {0, 3, 6, 9} and also strips a sixth when sevenths are not wanted.
    std::vector<int> out;
    for (const std::uint8_t t : r.chord->tones) {
        if (t >= 12 || t == 2) continue;
        if (!with_seventh && (t == 9 || t == 10 || t == 11)) continue;
        out.push_back(t);
    }
    // Without a fixed order, the equality tests in score() would turn on how a chord happens to
    // list its tones.
    std::sort(out.begin(), out.end());
    return out;
}

// Reads r.chord without testing it, so the caller must have a chord in hand; score() gets its
// region from region_at, which returns null when there is none. Sus time is kept apart from gap
// time, but it also fails majmin, because the chord has no third to match the triad.
bool is_sus(const ChordRegion& r) {
    using harmony_core::note::pitch::ChordQuality;
    const auto q = r.chord->quality;
    return q == ChordQuality::Sus2 || q == ChordQuality::Sus4 || q == ChordQuality::SevenSus4;
}

// The fields use different units: majmin, sevenths, gap and false_sevenths are shares from 0 to 1,
// sus and tail are seconds, and boundary_ms is milliseconds. sevenths starts at -1 for a song that
// plays none, and run_set tests for >= 0 before printing or averaging it, so a real score of 0
// still counts.
struct Score {
    double majmin = 0, sevenths = -1, gap = 0, sus = 0, boundary_ms = 0, tail = 0, false_sevenths = 0;
};

// Compares truth and regions by sampling both every 10 ms, then adds two figures that need the
// regions' own edges: the tail and the farthest missed change. The shares have different bases.
// majmin divides by the time of the spans that are not diminished, sevenths by the time of all
// spans, and gap and false_sevenths by the length from the first start to the last end.
Score score(const std::vector<Truth>& truth, const std::vector<ChordRegion>& regions, bool has_sevenths) {
    constexpr double step = 0.01;
    double total = 0, majmin = 0, sevenths = 0, sevenths_total = 0, gap = 0, sus = 0, false_sevenths = 0;
    for (const Truth& span : truth) {
        std::vector<int> triad(span.tones.begin(), span.tones.end());
        // Cuts 9, 10 and 11 off the true chord, so {0, 4, 7, 10} leaves {0, 4, 7}, the form
        // tones_of gives when sevenths are not wanted. A diminished triad, being neither major nor
        // minor, is then kept out of majmin, but its time still counts towards gap, sus and
        // sevenths.
        std::erase_if(triad, [](int t) { return t >= 9; });
        const bool dim = triad == std::vector<int>{0, 3, 6};
        // Samples sit in the middle of their 10 ms steps, the first of them 5 ms into the span,
        // which keeps them clear of a chord change that falls on a whole step. A two-second bar
        // gets 200 samples.
        for (double t = span.start + step / 2; t < span.end; t += step) {
            const ChordRegion* at = region_at(regions, t);
            if (!at) gap += step;
            else if (is_sus(*at)) sus += step;
            if (!dim) {
                total += step;
                if (at && at->chord->root == span.root && tones_of(*at, false) == triad) majmin += step;
            }
            // A seventh read on a plain triad: right under majmin, wrong to a player.
            if (at && span.tones.size() == 3 && tones_of(*at, true).size() > tones_of(*at, false).size())
                false_sevenths += step;
            // Taken on triads as well as on seventh chords, so in a song that plays sevenths a
            // plain triad has to be read as plain to count. C7 found over a C major bar earns
            // majmin time but no sevenths time, and it adds to false_sevenths. The sum goes unused
            // when has_sevenths is false.
            sevenths_total += step;
            if (at && at->chord->root == span.root && tones_of(*at, true) == span.tones) sevenths += step;
        }
    }
    Score s;
    s.majmin = total > 0 ? majmin / total : 0;
    if (has_sevenths) s.sevenths = sevenths_total > 0 ? sevenths / sevenths_total : 0;
    // The length of the whole song, with 1 in its place when there is no truth, which keeps the
    // divisions below from being zero by zero. sus is stored undivided, in seconds.
    const double all = truth.empty() ? 1 : truth.back().end - truth.front().start;
    s.gap = gap / all;
    s.sus = sus;
    s.false_sevenths = false_sevenths / all;
    // After the last bar only the ringing last chord (or no chord) is right.
    if (!truth.empty()) {
        const Truth& last = truth.back();
        for (const auto& r : regions) {
            // Takes just the part of a region that lies after the last bar. If that bar ends at
            // 24.0 s, a wrong chord held from 23.5 to 26.0 adds 2.0 s, and a region that ends by
            // 24.0 gives to <= from and adds nothing. The match below includes the seventh, so a
            // last C that rings on as C7 counts as tail.
            const double from = std::max(last.end, r.start_ms / 1000.0), to = r.end_ms / 1000.0;
            if (!r.chord || to <= from) continue;
            if (r.chord->root == last.root && tones_of(r, true) == last.tones) continue;
            s.tail += to - from;
        }
    }
    // The farthest true chord change from a region boundary.
    for (std::size_t i = 1; i < truth.size(); ++i) {
        // Two bars of the same chord have no change between them, so no region edge is expected
        // there. Loops such as I-V-IV-IV hold one chord for two bars, and without this test a
        // correct single region over both would be charged with a missed edge.
        if (truth[i].root == truth[i - 1].root && truth[i].tones == truth[i - 1].tones) continue;
        // Region starts are the edges measured, those of regions without a chord included. When
        // there are no regions the value stays at 1e9, so the edge column shows a huge number for
        // such a song and not a perfect 0.
        double nearest = 1e9;
        for (const auto& r : regions)
            nearest = std::min(nearest, std::fabs(static_cast<double>(r.start_ms) - 1000.0 * truth[i].start));
        // Keeps the worst change of the song and not the average: one change 900 ms from its
        // closest edge sets the figure even if the others are exact.
        s.boundary_ms = std::max(s.boundary_ms, nearest);
    }
    return s;
}

// One span for each bar of four beats, counted from 0, so the audio has to begin on bar 1. At 120
// BPM a bar is 2 s and b = 3 covers 6 to 8 s. Times come from b * bar and not from a running sum,
// so rounding does not build up. Roots wrap at the octave: tonic 9 with degree 5 gives 14 % 12 =
// 2, a D chord.
std::vector<Truth> truth_of(const KeySong& k) {
    std::vector<Truth> out;
    const double bar = 4.0 * 60.0 / k.bpm;
    for (int b = 0; b < k.bars; ++b) {
        const ks::Step step = ks::chord_of_bar(k, b);
        out.push_back({b * bar, (b + 1) * bar, (k.tonic + step.degree) % 12, ks::chord_tones(step.quality)});
    }
    return out;
}

// One four-note chord in the progression is enough. {m(0), m(5), D7(7), m(0)} brings the whole
// song into the sevenths figure, its triad bars included, as score() then asks for the exact tones
// in every bar.
bool plays_sevenths(const KeySong& k) {
    return std::any_of(k.progression.begin(), k.progression.end(),
                       [](const ks::Step& s) { return ks::chord_tones(s.quality).size() == 4; });
}

std::string regions_text(const std::vector<ChordRegion>& regions) {
    std::ostringstream out;
    for (const auto& r : regions) {
        char at[48];
        std::snprintf(at, sizeof at, "@%.2f", static_cast<double>(r.start_ms) / 1000.0);
        out << ' ' << r.name() << at;
    }
    return out.str();
}

std::optional<transcribe::TranscriptionResult> transcribe_song(const pcm_core::AudioBuffer& audio, const std::string& name,
                                                             const murrel_quindle_engine::infra::resources::AiModelPaths& paths,
                                                             std::string& error) {
    // Runs the whole job, with default options, on audio that is already in memory; the name with
    // .wav is what the job is told, and no file is written under it here. lent has to live until
    // the call returns, because the pipeline is given its address. The cancel token is made for
    // this call and kept nowhere, so the bench itself never cancels.
    transcribe::TranscribeOptions options;
    const pcm_core::SharedAudioBuffer lent = pcm_core::share_audio_buffer(audio);
    auto outcome = transcribe::run_transcription_pipeline(name + ".wav", &lent, nullptr, options, paths,
                                                          sync_core::new_cancel_token(), {});
    // The outcome is a variant. A result is moved out of it, since outcome ends with this
    // function; a failure hands over its own text, and whatever else it holds is reported as
    // cancelled. Callers get an empty optional together with a filled error, and on success error
    // is left as it was.
    if (auto* result = std::get_if<transcribe::TranscriptionResult>(&outcome)) return std::move(*result);
    const auto* f = std::get_if<transcribe::TranscriptionFailed>(&outcome);
    error = f ? f->text : "cancelled";
    return std::nullopt;
}

// The job's result as the harmony analysis alone leaves it, without notes.
transcribe::TranscriptionResult result_of(murrel_quindle_engine::service::harmony::HarmonyAnalysis& analysis) {
    // Moves the chords and the key out, so the analysis should not be read for them afterwards,
    // and a step that still changes them, such as settle_with_bass_notes, has to run first. The
    // type is the one the full job returns, which lets run_set score both ways of running with the
    // same code.
    transcribe::TranscriptionResult r;
    r.chords = std::move(analysis.chords);
    r.key = std::move(analysis.key);
    r.tempo_valid = analysis.tempo_valid;
    r.bpm = analysis.bpm;
    r.grid_origin_ms = analysis.grid_origin_ms;
    return r;
}

// MQ_HARMONY_QUICK: the harmony analysis alone, without the bass notes the transcription would
// bring to the chords and bar 1. The tempo is the same; the figures of key and chords are not.
bool quick() { return std::getenv("MQ_HARMONY_QUICK") != nullptr; }

// Takes no model paths, which is what lets BM_HarmonyAccuracy go on without models in quick mode.
// The analysis reports failure through its expected value; this turns it into the empty optional
// and error text that transcribe_song also uses, so run_set has one way to handle both.
std::optional<transcribe::TranscriptionResult> harmony_only(const pcm_core::AudioBuffer& audio, std::string& error) {
    auto analysis = murrel_quindle_engine::service::harmony::run_harmony_analysis(audio);
    if (!analysis) {
        error = analysis.error();
        return std::nullopt;
    }
    return result_of(*analysis);
}

// With MQ_HARMONY_NOTES=dir a song's notes come from an earlier run's transcription of the same
// MIDI and font when that left them there, and the harmony analysis is settled with them as the
// job settles it; otherwise the whole job runs and leaves its notes for the next run.
std::optional<transcribe::TranscriptionResult> harmony_of_song(const pcm_core::AudioBuffer& audio, const Song& s,
                                                             const murrel_quindle_engine::infra::resources::AiModelPaths& paths,
                                                             std::string& error) {
    namespace harmony = murrel_quindle_engine::service::harmony;
    // An empty value counts as unset, as an empty directory would make the notes' path relative to
    // wherever the bench was started. Without a directory the whole job runs and its notes are not
    // kept.
    const char* kept = std::getenv("MQ_HARMONY_NOTES");
    if (!kept || !*kept) return transcribe_song(audio, s.key.name, paths, error);
    // The digest ties a notes file to what was played: the MIDI bytes and the font's path. When a
    // change to a song alters its MIDI, the file name changes too and the old notes are passed
    // over. The digest does not cover the transcriber, so after a change there the directory has
    // to be emptied to get fresh notes.
    mq_bench::Digest digest;
    digest.text(ks::key_song_midi(s.key));
    digest.text(s.font);
    const std::filesystem::path file = std::filesystem::path(kept) / (s.key.name + "-" + digest.hex() + ".notes");
    const auto notes = mq_bench::read_kept_notes(file);
    // The first run of a song does the full job, which gives both the result to score and the
    // notes to keep. A failed job keeps nothing, so the next run tries that song again.
    if (!notes) {
        auto result = transcribe_song(audio, s.key.name, paths, error);
        if (result) mq_bench::keep_notes(file, result->notes);
        return result;
    }
    // The order matters. run_harmony_analysis fills evidence as it works, settle_with_bass_notes
    // then settles the analysis from that evidence and the kept notes, and result_of comes last
    // because it moves the chords and the key away. The notes are added by hand afterwards, since
    // result_of leaves them empty.
    harmony::HarmonyEvidence evidence;
    auto analysis = harmony::run_harmony_analysis(audio, nullptr, &evidence);
    if (!analysis) {
        error = analysis.error();
        return std::nullopt;
    }
    harmony::settle_with_bass_notes(*analysis, evidence, *notes);
    auto result = result_of(*analysis);
    result.notes = *notes;
    return result;
}

// Tempo and bar grid as the session keeps them: bar 1 at the grid origin, beats at the tempo.
struct GridScore {
    // The defaults are the score of a song whose tempo was not found: "none" in the table, tempo
    // wrong, an F of 0 and no bar 1. grid_score returns them unchanged in that case, so the song
    // still counts in the averages, as a miss.
    std::string found = "none";
    bool tempo_right = false;
    double f = 0;
    bool bar1 = false;
};

GridScore grid_score(const KeySong& k, const transcribe::TranscriptionResult& r) {
    GridScore g;
    if (!r.tempo_valid) return g;
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(r.bpm));
    g.found = text;
    // Within 4 percent of the true tempo: for 120 BPM that is 115.2 to 124.8. Half and double
    // tempo fall outside, so 60 or 240 found for a song at 120 is wrong.
    g.tempo_right = std::fabs(r.bpm - k.bpm) <= 0.04 * k.bpm;
    const double beat = 60.0 / k.bpm, period = 60.0 / r.bpm, origin = static_cast<double>(r.grid_origin_ms) / 1000.0;
    std::vector<double> truth, drawn;
    // The true beats start at 0 and come four to a bar, so twelve bars give 48 of them, the last
    // at 47 * beat.
    for (int b = 0; b < 4 * k.bars; ++b) truth.push_back(b * beat);
    // Carries the found grid back from its origin to the first line no earlier than half a beat
    // before 0, then on to half a beat past the last true beat. With 120 BPM found and true and an
    // origin of 2.1 s, floor((2.1 + 0.25) / 0.5) is 4 and the first line falls at 2.1 - 2.0 = 0.1
    // s. Lines beyond that range would have no true beat to pair with and would drag the score
    // down.
    for (double x = origin - period * std::floor((origin + 0.5 * beat) / period); x <= truth.back() + 0.5 * beat; x += period)
        drawn.push_back(x);
    g.f = bpm_test::score_beats(truth, drawn).f_measure;
    // The origin may sit on the downbeat of a later bar. At 120 BPM an origin of 4.05 s is 50 ms
    // from the start of the third bar and passes, while 4.5 s, one beat late, is not within 70 ms
    // of a downbeat and fails.
    for (int b = 0; b < k.bars; ++b) g.bar1 = g.bar1 || std::fabs(origin - 4 * b * beat) <= 0.07;
    return g;
}

// Running sums for one font. Nothing is averaged before print_tally, which lets run_set add the
// fonts' tallies into one for the whole set without weighting them. n7 counts the songs that play
// sevenths and is the divisor for sevenths; grid_good counts the songs with the right tempo and a
// beat F of at least 0.95.
struct FontTally {
    int n = 0, n7 = 0, tempo_right = 0, grid_good = 0, bar1 = 0;
    double key = 0, majmin = 0, sevenths = 0, beat_f = 0;
};

void print_tally(const std::string& label, const FontTally& t) {
    // An empty tally prints nothing, which also keeps the divisions by n below from dividing by
    // zero.
    if (t.n == 0) return;
    // The sevenths mean is passed as text because a group without such songs shows a dash.
    // to_string gives six decimals and substr keeps five characters, so 0.812345 prints as 0.812.
    // The beat F count is set against the songs with the right tempo and not against the whole
    // group, since grid_good asks for both.
    std::printf("  %-11s %2d songs: key %.3f, majmin %.3f, sevenths %s, tempo within 4 %% %d/%d, beat F %.3f "
                "(>= 0.95 on %d of the %d right), bar 1 on a downbeat %d/%d\n",
                label.c_str(), t.n, t.key / t.n, t.majmin / t.n,
                t.n7 ? std::to_string(t.sevenths / t.n7).substr(0, 5).c_str() : "-", t.tempo_right, t.n, t.beat_f / t.n,
                t.grid_good, t.tempo_right, t.bar1, t.n);
}

// Matches whole names exactly, with spaces kept, so a space after a comma makes the next name
// miss. Unset means the whole set; set but empty matches nothing, and run_set then prints its
// header and no mean line. The names are those in the tables, without the -alone suffix, because
// run_set asks before it strips a song down.
bool wanted(const std::string& name) {
    const char* only = std::getenv("MQ_HARMONY_SONGS");
    if (!only) return true;
    std::stringstream list(only);
    for (std::string item; std::getline(list, item, ',');)
        if (item == name) return true;
    return false;
}

// MQ_HARMONY_BASS_ALONE: each song's bass line alone, as a user opens an exported bass stem: no
// chords, melody or drums sound, and the key and chords are still the song's.
bool bass_alone() { return std::getenv("MQ_HARMONY_BASS_ALONE") != nullptr; }

// Works on its own copy, so the song in the table stays whole. Tonic, mode, progression and tempo
// are untouched, and the truth with them. The suffix marks the row in the printed table and gives
// the render and the kept notes a different name from the full song's.
Song alone(Song s) {
    s.key.keys_velocity = 0;
    s.key.lead_program = -1;
    s.key.drums = false;
    s.key.name += "-alone";
    return s;
}

// Takes a set through render, analysis and scoring one song at a time, printing a row as it goes,
// then the means and the tallies by font. A render or an analysis that fails ends the set at once
// through SkipWithError, so the means and counters come from sets that ran to their end.
void run_set(benchmark::State& state, const std::vector<Song>& songs,
             const murrel_quindle_engine::infra::resources::AiModelPaths& paths) {
    // The process id keeps two benches that run side by side from writing into, or deleting, each
    // other's renders.
    const auto dir = std::filesystem::temp_directory_path() / ("harmony-accuracy-" + std::to_string(::getpid()));
    // The widths here repeat those of the row format further down. When a column changes, both
    // have to change or the headings drift away from their figures.
    std::printf("\n%-22s %-5s %-5s %5s %5s | %6s %6s %5s %5s %7s %6s %5s | %5s %7s %6s %4s\n", "song", "key", "found", "score",
                "conf", "majmin", "7ths", "gap", "sus s", "edge ms", "tail s", "f7th", "bpm", "found", "grid F", "bar1");
    std::map<std::string, FontTally> fonts;
    double key = 0, majmin = 0, sevenths = 0, gap = 0, sus = 0, conf = 0, tail = 0, false_sevenths = 0;
    int n = 0, n7 = 0, minor = 0, minor_right = 0;
    for (const Song& sung : songs) {
        if (!wanted(sung.key.name)) continue;
        const Song s = bass_alone() ? alone(sung) : sung;
        // A song without a bass line would be silent once alone() has muted the rest. It is passed
        // over before the render and stays out of the counts, so it does not lower the means.
        if (bass_alone() && s.key.bass == Bass::None) continue;
        auto audio = test_support::rendering::render_midi(ks::key_song_midi(s.key), dir, s.key.name,
                                                          {.gain = 0.6, .sound_font = s.font});
        if (!audio) return state.SkipWithError(audio.error().c_str());
        std::string error;
        // Quick mode wins over MQ_HARMONY_NOTES: with both set, kept notes are neither read nor
        // written.
        auto result = quick() ? harmony_only(*audio, error) : harmony_of_song(*audio, s, paths, error);
        if (!result) return state.SkipWithError(error.c_str());
        const std::string truth_key = std::string(names[s.key.tonic]) + (s.key.minor ? "m" : "");
        std::string found = "none";
        // Stays 0 unless the job gives a key whose mode is known and whose tonic pitch_class_of
        // can place. A song with no key is therefore scored like one with a wrong key, and its
        // confidence of 0 goes into the mean as well.
        double key_score = 0;
        float confidence = 0;
        if (result->key) {
            const int tonic = pitch_class_of(result->key->tonic);
            const bool is_minor = result->key->mode == "minor";
            // Minor is shown as a trailing m and major as the bare tonic, the way truth_key is
            // written, so the two columns can be compared by eye. A question mark stands for a
            // mode that is neither.
            found = result->key->tonic + (is_minor ? "m" : result->key->mode == "major" ? "" : "?");
            confidence = result->key->confidence;
            if (tonic >= 0 && result->key->mode != "unknown")
                key_score = ks::weighted_key_score(s.key.tonic, s.key.minor, tonic, is_minor);
        }
        const Score sc = score(truth_of(s.key), result->chords, plays_sevenths(s.key));
        // The dash is what a song without sevenths shows. The column is printed as text so that it
        // can hold either the dash or a number.
        char sevenths_text[16] = "   -";
        if (sc.sevenths >= 0) std::snprintf(sevenths_text, sizeof sevenths_text, "%6.3f", sc.sevenths);
        const GridScore g = grid_score(s.key, *result);
        std::printf("%-22s %-5s %-5s %5.2f %5.3f | %6.3f %6s %5.3f %5.1f %7.0f %6.2f %5.3f | %5.0f %7s %6.3f %4s\n",
                    s.key.name.c_str(), truth_key.c_str(), found.c_str(), key_score, static_cast<double>(confidence),
                    sc.majmin, sevenths_text, sc.gap, sc.sus, sc.boundary_ms, sc.tail, sc.false_sevenths,
                    static_cast<double>(s.key.bpm), g.found.c_str(), g.f, g.bar1 ? "yes" : "no");
        // operator[] makes an empty tally the first time a label turns up, and because the map is
        // ordered, the fonts are printed in alphabetical order of their labels, whatever order the
        // songs came in.
        FontTally& tally = fonts[font_label(s.font)];
        ++tally.n;
        tally.key += key_score;
        tally.majmin += sc.majmin;
        // The comma puts both updates under the one if, so the sum and the count it is divided by
        // move together.
        if (sc.sevenths >= 0) tally.sevenths += sc.sevenths, ++tally.n7;
        tally.tempo_right += g.tempo_right;
        tally.grid_good += g.tempo_right && g.f >= 0.95;
        tally.beat_f += g.f;
        tally.bar1 += g.bar1;
        if (dumping()) std::printf("   %s\n", regions_text(result->chords).c_str());
        // Pushes the row out as soon as the song is done. Otherwise output sent to a file or a
        // pipe would sit in the buffer, and a long run would seem to stand still.
        std::fflush(stdout);
        key += key_score;
        conf += confidence;
        majmin += sc.majmin;
        gap += sc.gap;
        sus += sc.sus;
        tail += sc.tail;
        false_sevenths += sc.false_sevenths;
        if (sc.sevenths >= 0) sevenths += sc.sevenths, ++n7;
        // Right means a score of exactly 1, the weight for the key itself. A minor song read as
        // its relative major scores 0.3 and is not counted here, though it still adds to the mean.
        if (s.key.minor) ++minor, minor_right += key_score == 1.0;
        ++n;
    }
    // Comes before the early return, so the directory is cleared even when no song was run.
    std::filesystem::remove_all(dir);
    // Reached with n at 0 when MQ_HARMONY_SONGS names no song of this set; the means below would
    // otherwise divide by zero.
    if (n == 0) return;
    // Means go by song and not by second, so a fast song of 17 s weighs as much as a slow one of
    // 43 s. sus and tail are totals over the set, and sevenths is divided by the number of songs
    // that play them.
    std::printf("%-22s %-5s %-5s %5.3f %5.3f | %6.3f %6.3f %5.3f %5.1f tail %.1f s, false 7ths %.3f, minor right %d/%d, "
                "%d songs\n",
                "mean", "", "", key / n, conf / n, majmin / n, n7 ? sevenths / n7 : 0.0, gap / n, sus, tail,
                false_sevenths / n, minor_right, minor, n);
    // Built by adding up the per-font sums, so a field added to FontTally has to be added in this
    // loop too or the whole-set line will show it as 0.
    FontTally all;
    for (const auto& [font, t] : fonts) {
        print_tally(font, t);
        all.n += t.n, all.n7 += t.n7, all.key += t.key, all.majmin += t.majmin, all.sevenths += t.sevenths;
        all.tempo_right += t.tempo_right, all.grid_good += t.grid_good, all.beat_f += t.beat_f, all.bar1 += t.bar1;
    }
    print_tally("whole set", all);
    // Puts the figures into the benchmark's own report beside the time. The two counters in
    // seconds are sums, so they grow with the number of songs, and runs compare on them just when
    // they cover the same songs.
    state.counters["key"] = key / n;
    state.counters["majmin"] = majmin / n;
    state.counters["sevenths"] = n7 ? sevenths / n7 : 0.0;
    state.counters["gap"] = gap / n;
    state.counters["sus_seconds"] = sus;
    state.counters["tail_seconds"] = tail;
    state.counters["false_sevenths"] = false_sevenths / n;
}

// The built-in demo through the same job: E minor, Em7 - Cmaj7 - Am7 - B7 a bar each.
void run_demo(benchmark::State& state, const murrel_quindle_engine::infra::resources::AiModelPaths& paths) {
    namespace decode = murrel_quindle_engine::infra::decode;
    // The demo supplies its own audio, so no MIDI render or sound font is involved, and it goes
    // through the whole job even when quick mode is on.
    const auto session = decode::build_demo_groove();
    const auto audio = decode::render_demo_groove(session);
    std::string error;
    auto result = transcribe_song(audio.mix, "demo", paths, error);
    if (!result) return state.SkipWithError(error.c_str());
    std::vector<Truth> truth;
    // Read in step with roots: entry 0 is the E minor seventh (root 4), then the C major seventh
    // (0), the A minor seventh (9) and the B dominant seventh (11). b % 4 goes through the four
    // twice to fill eight bars.
    const std::vector<std::vector<int>> tones{{0, 3, 7, 10}, {0, 4, 7, 11}, {0, 3, 7, 10}, {0, 4, 7, 10}};
    const int roots[] = {4, 0, 9, 11};
    for (int b = 0; b < 8; ++b) {
        // At 112 BPM a bar lasts 60 / 112 * 4 = 2.143 s, so the eight bars end at about 17.143 s,
        // the limit that a span's end is held to.
        const double bar = 60.0 / 112.0 * 4.0;
        truth.push_back({b * bar, std::min((b + 1) * bar, 17.143), roots[b % 4], tones[static_cast<std::size_t>(b % 4)]});
    }
    const Score sc = score(truth, result->chords, true);
    std::printf("\ndemo: key %s %s (confidence %.3f)\n  chords%s\n  majmin %.3f sevenths %.3f gap %.3f sus %.1f s, "
                "farthest change %.0f ms from a boundary\n",
                result->key ? result->key->tonic.c_str() : "none", result->key ? result->key->mode.c_str() : "",
                result->key ? static_cast<double>(result->key->confidence) : 0.0, regions_text(result->chords).c_str(),
                sc.majmin, sc.sevenths, sc.gap, sc.sus, sc.boundary_ms);
    state.counters["majmin"] = sc.majmin;
    state.counters["sevenths"] = sc.sevenths;
    // The demo's own bass stem, as a user exports it and opens it alone: the line plays G and B
    // over E, so it is in E minor too.
    auto alone = transcribe_song(audio.bass, "demo-bass", paths, error);
    // The stem is scored against the same truth as the mix, since it comes from the same bars.
    // majmin is the one figure reported for it, under a counter name of its own so that it does
    // not replace the mix's.
    if (!alone) return state.SkipWithError(error.c_str());
    const Score bass_sc = score(truth, alone->chords, true);
    std::printf("demo bass stem: key %s %s (confidence %.3f), tempo %s %.1f\n  chords%s\n  majmin %.3f\n",
                alone->key ? alone->key->tonic.c_str() : "none", alone->key ? alone->key->mode.c_str() : "",
                alone->key ? static_cast<double>(alone->key->confidence) : 0.0, alone->tempo_valid ? "valid" : "none",
                static_cast<double>(alone->bpm), regions_text(alone->chords).c_str(), bass_sc.majmin);
    state.counters["bass_stem_majmin"] = bass_sc.majmin;
}

// Stereo white noise.
pcm_core::AudioBuffer white_noise(std::size_t seconds, std::uint32_t seed, float amplitude) {
    // Two interleaved channels, so 20 s take 2 * 44100 * 20 = 1,764,000 values. Left and right get
    // successive draws and are therefore not copies of each other.
    pcm_core::AudioBuffer noise{pcm_core::Stereo{}, std::vector<float>(2 * 44100 * seconds), 44100, false};
    for (float& v : noise.samples) {
        // A linear congruential generator that relies on unsigned arithmetic wrapping at 32 bits.
        // The same seed gives the same noise again, so the confidence printed for it can be
        // compared between runs.
        seed = seed * 1664525u + 1013904223u;
        // Keeps the upper 24 bits, because the low bits of such a generator repeat in short cycles
        // and a float holds 24 bits exactly. Dividing by 8388608, which is 2 to the 23rd, and
        // taking off 1 gives -1 up to just under 1: 12582912 becomes 1.5 - 1 = 0.5, or 0.1 at an
        // amplitude of 0.2.
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return noise;
}

std::expected<pcm_core::AudioBuffer, std::string> render_drums(const test_support::rendering::MidiTrack& track,
                                                               const std::string& name, const char* font) {
    // A directory apart from run_set's, as it is deleted straight after the render, whether that
    // worked or not. The audio is held in memory by then. The 480 in the file settings has to
    // agree with the callers, which place their beats 480 ticks apart.
    const auto dir = std::filesystem::temp_directory_path() / ("harmony-quiet-" + std::to_string(::getpid()));
    auto drums = test_support::rendering::render_midi(track.file({0, 480, false}), dir, name,
                                                      {.gain = 0.6, .sound_font = font});
    std::filesystem::remove_all(dir);
    return drums;
}

// The key confidence where there is no key: white noise and a drum kit alone.
void run_quiet(benchmark::State& state) {
    namespace harmony = murrel_quindle_engine::service::harmony;
    // These cases run the harmony analysis by itself, without models. There is no truth to score,
    // so the printed confidence is the result to look at and no counters are set.
    pcm_core::AudioBuffer noise = white_noise(20, 12345, 0.2f);
    test_support::rendering::MidiTrack track;
    track.tempo(0, 500000);
    // At 500,000 microseconds a beat, 48 beats last 24 s. Channel 9 is the General MIDI drum
    // channel counted from 0. Kick (36) falls on even beats and snare (38) on odd ones, with a
    // closed hi-hat (42) on the beat and a softer one 240 ticks later, halfway to the next.
    for (std::uint32_t b = 0; b < 48; ++b) {
        track.note(b * 480, b * 480 + 60, 9, b % 2 == 0 ? 36 : 38, 100);
        track.note(b * 480, b * 480 + 60, 9, 42, 70);
        track.note(b * 480 + 240, b * 480 + 300, 9, 42, 50);
    }
    auto drums = render_drums(track, "drums", gm);
    if (!drums) return state.SkipWithError(drums.error().c_str());
    // Pointers let one loop serve both buffers without copying them. &*drums takes the address of
    // the buffer inside the expected value, which gives both pairs the same type, as the braced
    // list requires.
    for (const auto& [name, audio] : {std::pair{"noise", &noise}, std::pair{"drums", &*drums}}) {
        auto a = harmony::run_harmony_analysis(*audio);
        if (!a) return state.SkipWithError(a.error().c_str());
        std::printf("%-6s key %s %s confidence %.3f, %zu chord regions\n", name, a->key->tonic.c_str(),
                    a->key->mode.c_str(), static_cast<double>(a->key->confidence), a->chords.size());
    }
}

// The third set's cases with no key, through the whole job: a drum kit alone (toms and ride
// besides kick and snare, another sound font) and louder noise from another seed.
void run_quiet_job(benchmark::State& state, const murrel_quindle_engine::infra::resources::AiModelPaths& paths) {
    // Shorter but louder than run_quiet's noise: 16 s with peaks near 0.35 against 20 s near 0.2.
    pcm_core::AudioBuffer noise = white_noise(16, 987654, 0.35f);
    test_support::rendering::MidiTrack track;
    track.tempo(0, 560000);
    // 64 beats of 0.56 s make about 107 BPM and 36 s. Four beats go kick (36), ride (51), snare
    // (38), ride. The off-beat is a hi-hat except after beats 7, 15, 23 and so on, where a low tom
    // (45) sounds, and beats 15, 31, 47 and 63 add another tom (47) a sixteenth before the next
    // beat.
    for (std::uint32_t b = 0; b < 64; ++b) {
        const std::uint32_t at = b * 480;
        track.note(at, at + 60, 9, b % 4 == 0 ? 36 : b % 4 == 2 ? 38 : 51, 96);
        track.note(at + 240, at + 300, 9, b % 8 == 7 ? 45 : 42, 60);
        if (b % 16 == 15) track.note(at + 360, at + 420, 9, 47, 90);
    }
    auto drums = render_drums(track, "f3-drums", tim);
    if (!drums) return state.SkipWithError(drums.error().c_str());
    for (const auto& [name, audio] : {std::pair{"f3-noise", &noise}, std::pair{"f3-drums", &*drums}}) {
        std::string error;
        // The full job and not the analysis alone, so notes the transcription finds in noise or
        // drums can bear on the chords too. A result without a key prints "none" and a confidence
        // of 0.
        auto result = transcribe_song(*audio, name, paths, error);
        if (!result) return state.SkipWithError(error.c_str());
        std::printf("%-9s key %s %s confidence %.3f, %zu chord regions\n", name,
                    result->key ? result->key->tonic.c_str() : "none", result->key ? result->key->mode.c_str() : "",
                    result->key ? static_cast<double>(result->key->confidence) : 0.0, result->chords.size());
        if (dumping()) std::printf("   %s\n", regions_text(result->chords).c_str());
    }
}

// Made after the sevenths-on-triads work and run once: bright organs, guitars, brass and
// strings as well as pianos, triads and sevenths, every font.
std::vector<Song> fourth_fresh_songs() {
    // Because the bass program is the last field, these shapes write out -1, true and 12, the
    // defaults for comp, drums and bars, just to reach it. slap_loop is the first slap bass (36)
    // with the rest flag off, and synth is the second synth bass (39) with it on.
    const Shape loop{false};
    const Shape sparse{true, 0, false, 10};
    const Shape acoustic{true, -1, true, 12, 32};
    const Shape picked{true, -1, true, 12, 34};
    const Shape slap_loop{false, -1, true, 12, 36};
    const Shape synth{true, -1, true, 12, 39};
    return {
        song("f4-e-I-V-vi-IV", 4, false, 118, {M(0), M(7), m(9), M(5)}, 16, Bass::Eighths, -1, 1201, tim),
        song("f4-bb-I-IV-vi-V", 10, false, 94, {M(0), M(5), m(9), M(7)}, 30, Bass::RootFifth, -1, 1202, gm, picked),
        song("f4-g-I-iii-IV-V", 7, false, 132, {M(0), m(4), M(5), M(7)}, 18, Bass::RootQuarters, -1, 1203, muse),
        song("f4-c-I-vi-IV-V", 0, false, 72, {M(0), m(9), M(5), M(7)}, 62, Bass::Walking, 56, 1204, tim, acoustic),
        song("f4-f#-I-IV-I-V", 6, false, 141, {M(0), M(5), M(0), M(7)}, 25, Bass::Eighths, -1, 1205, gm, loop),
        song("f4-d-Imaj7-ii7-iii7-IVmaj7", 2, false, 98, {M7(0), m7(2), m7(4), M7(5)}, 4, Bass::Walking, -1, 1206, muse),
        song("f4-ab-I-V-IV-V", 8, false, 109, {M(0), M(7), M(5), M(7)}, 48, Bass::LongRoot, -1, 1207, tim),
        song("f4-eb-I-vi-ii-V7", 3, false, 88, {M(0), m(9), m(2), D7(7)}, 5, Bass::RootFifth, -1, 1208, gm, synth),
        song("f4-a-I-IV-V-IV", 9, false, 155, {M(0), M(5), M(7), M(5)}, 29, Bass::Eighths, 65, 1209, muse, slap_loop),
        song("f4-b-sparse-66", 11, false, 66, {M(0), m(9), M(5), M(7)}, 1, Bass::None, -1, 1210, tim, sparse),
        song("f4-db-I-ii-V7-I", 1, false, 102, {M(0), m(2), D7(7), M(0)}, 17, Bass::RootQuarters, -1, 1211, gm),
        song("f4-f-IV-I-V-vi", 5, false, 124, {M(5), M(0), M(7), m(9)}, 27, Bass::RootFifth, -1, 1212, tim, loop),
        song("f4-g-Imaj7-vi7-IVmaj7-V7", 7, false, 79, {M7(0), m7(9), M7(5), D7(7)}, 0, Bass::Walking, -1, 1213, muse),
        song("f4-c#-I-V-IV", 1, false, 137, {M(0), M(7), M(5), M(5)}, 19, Bass::Eighths, -1, 1214, gm),
        song("f4-d-sparse-71", 2, false, 71, {M(0), M(5), m(9), M(7)}, 0, Bass::LongRoot, -1, 1215, muse, sparse),
        // Minor.
        song("f4-a-i-VI-VII-i", 9, true, 112, {m(0), M(8), M(10), m(0)}, 16, Bass::RootQuarters, -1, 1301, gm),
        song("f4-e-i-iv-VII-III", 4, true, 96, {m(0), m(5), M(10), M(3)}, 30, Bass::Eighths, -1, 1302, tim, picked),
        song("f4-c-i-VII-VI-V", 0, true, 128, {m(0), M(10), M(8), M(7)}, 61, Bass::RootFifth, 73, 1303, muse),
        song("f4-g-i-iv-v-i", 7, true, 83, {m(0), m(5), m(7), m(0)}, 18, Bass::Walking, -1, 1304, gm, acoustic),
        song("f4-b-i-VI-III-VII", 11, true, 146, {m(0), M(8), M(3), M(10)}, 29, Bass::Eighths, -1, 1305, tim, loop),
        song("f4-f-im7-ivm7-v7-im7", 5, true, 90, {m7(0), m7(5), m7(7), m7(0)}, 4, Bass::Walking, -1, 1306, muse),
        song("f4-d-i-VI-iv-V7", 2, true, 104, {m(0), M(8), m(5), D7(7)}, 48, Bass::LongRoot, -1, 1307, gm),
        song("f4-f#-i-III-VII-VI", 6, true, 119, {m(0), M(3), M(10), M(8)}, 25, Bass::RootQuarters, -1, 1308, muse, synth),
        song("f4-c#-i-VII-VI-VII", 1, true, 99, {m(0), M(10), M(8), M(10)}, 62, Bass::RootFifth, -1, 1309, tim, loop),
        song("f4-g#-im7-VImaj7-VII7", 8, true, 86, {m7(0), M7(8), D7(10), m7(0)}, 5, Bass::Walking, -1, 1310, gm),
        song("f4-eb-i-iv-i-V", 3, true, 135, {m(0), m(5), m(0), M(7)}, 27, Bass::Eighths, -1, 1311, tim, slap_loop),
        song("f4-bb-sparse-64", 10, true, 64, {m(0), M(8), M(3), M(10)}, 0, Bass::None, -1, 1312, muse, sparse),
        song("f4-e-sparse-70", 4, true, 70, {m(0), m(5), M(8), M(7)}, 1, Bass::LongRoot, -1, 1313, gm, sparse),
        song("f4-a-i-v-VI-VII", 9, true, 150, {m(0), m(7), M(8), M(10)}, 19, Bass::RootFifth, -1, 1314, muse),
        song("f4-d-i-III-iv-V", 2, true, 108, {m(0), M(3), m(5), M(7)}, 17, Bass::RootQuarters, 40, 1315, tim),
    };
}

// This round's tuning set: modal loops (dorian, mixolydian, aeolian), slow and fast songs,
// sparse piano and full bands, and the FM sound font beside the three sample fonts.
std::vector<Song> fifth_songs() {
    // KeySong has one flag for the mode, so modal songs are labelled by their third: mixolydian
    // loops count as major on their tonic and dorian ones as minor. f5-d-dorian-i-IV plays D minor
    // and, at (2 + 5) % 12 = 7, G major. It is scored as D minor, although C major has the same
    // notes.
    const Shape loop{false};
    const Shape sparse{true, 0, false, 10};
    const Shape loop_sparse{false, 0, false, 10};
    const Shape picked{true, -1, true, 12, 34};
    const Shape fretless_loop{false, -1, true, 12, 35};
    const Shape synth{true, -1, true, 12, 38};
    return {
        song("f5-g-I-IV-V-I", 7, false, 100, {M(0), M(5), M(7), M(0)}, 0, Bass::RootFifth, -1, 1401, opl),
        song("f5-c-I-vi-IV-V", 0, false, 145, {M(0), m(9), M(5), M(7)}, 4, Bass::Eighths, 73, 1402, opl, picked),
        song("f5-d-mixo-I-bVII-IV", 2, false, 118, {M(0), M(10), M(5), M(0)}, 29, Bass::RootFifth, -1, 1403, gm, loop),
        song("f5-a-mixo-I-bVII", 9, false, 96, {M(0), M(10), M(0), M(10)}, 16, Bass::RootQuarters, -1, 1404, opl, loop),
        song("f5-e-I-V-vi-IV", 4, false, 76, {M(0), M(7), m(9), M(5)}, 0, Bass::LongRoot, -1, 1405, muse),
        song("f5-bb-ii7-V7-Imaj7", 10, false, 84, {m7(2), D7(7), M7(0), M7(0)}, 4, Bass::Walking, -1, 1406, opl),
        song("f5-f-I-IV-vi-V", 5, false, 162, {M(0), M(5), m(9), M(7)}, 30, Bass::Eighths, -1, 1407, tim, synth),
        song("f5-ab-sparse-62", 8, false, 62, {M(0), M(5), M(7), M(5)}, 0, Bass::None, -1, 1408, opl, sparse),
        song("f5-c#-I-iii-vi-IV", 1, false, 110, {M(0), m(4), m(9), M(5)}, 18, Bass::RootQuarters, 56, 1409, muse),
        song("f5-b-Imaj7-IVmaj7", 11, false, 70, {M7(0), M7(5), M7(0), M7(5)}, 5, Bass::RootFifth, -1, 1410, gm, loop),
        song("f5-eb-I-V7-I-IV", 3, false, 128, {M(0), D7(7), M(0), M(5)}, 0, Bass::Walking, -1, 1411, tim),
        song("f5-g-sparse-68", 7, false, 68, {M(0), m(4), M(5), M(7)}, 1, Bass::LongRoot, -1, 1412, muse, sparse),
        song("f5-e-mixo-I-bVII-IV-I", 4, false, 138, {M(0), M(10), M(5), M(0)}, 25, Bass::Eighths, -1, 1413, muse),
        song("f5-d-I-IV-I-V", 2, false, 88, {M(0), M(5), M(0), M(7)}, 19, Bass::RootFifth, 71, 1414, opl),
        song("f5-f#-I-V-IV-V", 6, false, 104, {M(0), M(7), M(5), M(7)}, 27, Bass::RootQuarters, -1, 1415, gm, loop),
        // Minor and minor modes.
        song("f5-d-dorian-i-IV", 2, true, 98, {m(0), M(5), m(0), M(5)}, 4, Bass::RootFifth, -1, 1501, opl, loop),
        song("f5-e-dorian-im7-IV7", 4, true, 112, {m7(0), D7(5), m7(0), D7(5)}, 16, Bass::Walking, -1, 1502, tim, loop),
        song("f5-a-dorian-i-ii-IV", 9, true, 86, {m(0), m(2), M(5), m(0)}, 0, Bass::RootQuarters, -1, 1503, muse),
        song("f5-g-aeolian-i-VI-VII", 7, true, 140, {m(0), M(8), M(10), m(0)}, 29, Bass::Eighths, -1, 1504, opl),
        song("f5-b-i-VII-VI-VII", 11, true, 74, {m(0), M(10), M(8), M(10)}, 0, Bass::LongRoot, -1, 1505, gm, loop),
        song("f5-c-i-iv-V7-i", 0, true, 166, {m(0), m(5), D7(7), m(0)}, 30, Bass::Eighths, -1, 1506, muse, picked),
        song("f5-f-sparse-64", 5, true, 64, {m(0), M(8), M(3), M(10)}, 0, Bass::None, -1, 1507, opl, sparse),
        song("f5-c#-im7-VImaj7-VII7", 1, true, 92, {m7(0), M7(8), D7(10), m7(0)}, 5, Bass::RootFifth, -1, 1508, tim),
        song("f5-eb-i-III-VII-iv", 3, true, 122, {m(0), M(3), M(10), m(5)}, 18, Bass::RootQuarters, 65, 1509, gm),
        song("f5-g#-i-VI-III-VII", 8, true, 80, {m(0), M(8), M(3), M(10)}, 24, Bass::Walking, -1, 1510, opl, fretless_loop),
        song("f5-a-i-iv-v-i", 9, true, 150, {m(0), m(5), m(7), m(0)}, 17, Bass::RootFifth, -1, 1511, tim),
        song("f5-e-sparse-66", 4, true, 66, {m(0), m(5), M(8), M(7)}, 46, Bass::LongRoot, -1, 1512, gm, loop_sparse),
        song("f5-bb-i-VI-iv-V", 10, true, 106, {m(0), M(8), m(5), M(7)}, 0, Bass::Eighths, 40, 1513, muse),
        song("f5-f#-im7-ivm7", 6, true, 90, {m7(0), m7(5), m7(0), m7(5)}, 4, Bass::Walking, -1, 1514, opl, loop),
        song("f5-d-i-VII-VI-V", 2, true, 132, {m(0), M(10), M(8), M(7)}, 19, Bass::RootFifth, -1, 1515, tim, synth),
    };
}

// Made after this round's tuning and run once: new seeds, keys, progressions, chord, lead and
// bass programs, modal loops among them, every font with the FM one.
std::vector<Song> sixth_fresh_songs() {
    // Shape names are local to their function: synth_loop is program 39 here and 38 in the third
    // set, so a row copied from one set to another can change its bass without a compile error. In
    // f6-e-aeolian-i-VI-VII the degrees 0, 8, 10, 8 on tonic 4 give the roots 4, 0, 2, 0: E minor,
    // C, D, C.
    const Shape loop{false};
    const Shape sparse{true, 0, false, 10};
    const Shape acoustic{true, -1, true, 12, 32};
    const Shape picked_loop{false, -1, true, 12, 34};
    const Shape slap{true, -1, true, 12, 36};
    const Shape synth_loop{false, -1, true, 12, 39};
    return {
        song("f6-a-I-V-vi-IV", 9, false, 124, {M(0), M(7), m(9), M(5)}, 2, Bass::Eighths, -1, 1601, opl),
        song("f6-eb-I-IV-V-IV", 3, false, 92, {M(0), M(5), M(7), M(5)}, 26, Bass::RootFifth, -1, 1602, muse, loop),
        song("f6-g-mixo-I-bVII-IV-I", 7, false, 134, {M(0), M(10), M(5), M(0)}, 30, Bass::Eighths, -1, 1603, tim),
        song("f6-c-mixo-I-bVII", 0, false, 102, {M(0), M(10), M(0), M(10)}, 19, Bass::RootQuarters, -1, 1604, gm, loop),
        song("f6-f-I-vi-ii-V7", 5, false, 78, {M(0), m(9), m(2), D7(7)}, 0, Bass::Walking, -1, 1605, opl, acoustic),
        song("f6-d-Imaj7-vi7-ii7-V7", 2, false, 96, {M7(0), m7(9), m7(2), D7(7)}, 11, Bass::RootFifth, -1, 1606, gm),
        song("f6-b-I-IV-I-V", 11, false, 158, {M(0), M(5), M(0), M(7)}, 29, Bass::Eighths, -1, 1607, muse),
        song("f6-c#-sparse-65", 1, false, 65, {M(0), m(9), M(5), M(7)}, 0, Bass::None, -1, 1608, tim, sparse),
        song("f6-ab-I-iii-IV-V", 8, false, 114, {M(0), m(4), M(5), M(7)}, 7, Bass::RootQuarters, 56, 1609, opl),
        song("f6-e-I-IV-vi-V", 4, false, 84, {M(0), M(5), m(9), M(7)}, 48, Bass::LongRoot, 71, 1610, muse),
        song("f6-bb-I-V-IV-I", 10, false, 146, {M(0), M(7), M(5), M(0)}, 61, Bass::RootFifth, -1, 1611, tim, slap),
        song("f6-g-sparse-72", 7, false, 72, {M(0), M(5), m(2), M(7)}, 1, Bass::LongRoot, -1, 1612, opl, sparse),
        song("f6-f#-Imaj7-IVmaj7-V7", 6, false, 106, {M7(0), M7(5), D7(7), M7(0)}, 4, Bass::Walking, -1, 1613, gm),
        song("f6-d-I-bVII-IV", 2, false, 120, {M(0), M(10), M(5), M(5)}, 25, Bass::RootFifth, -1, 1614, muse, picked_loop),
        song("f6-a-I-IV-ii-V", 9, false, 88, {M(0), M(5), m(2), M(7)}, 88, Bass::RootQuarters, -1, 1615, tim),
        // Minor and minor modes.
        song("f6-c-dorian-i-IV", 0, true, 108, {m(0), M(5), m(0), M(5)}, 16, Bass::Eighths, -1, 1701, gm, loop),
        song("f6-g-dorian-im7-IV", 7, true, 94, {m7(0), M(5), m7(0), M(5)}, 26, Bass::RootFifth, -1, 1702, opl, loop),
        song("f6-e-i-VI-III-VII", 4, true, 128, {m(0), M(8), M(3), M(10)}, 0, Bass::RootQuarters, 73, 1703, tim),
        song("f6-a-i-VII-VI-VII", 9, true, 76, {m(0), M(10), M(8), M(10)}, 48, Bass::LongRoot, -1, 1704, muse, loop),
        song("f6-d-i-iv-v-i", 2, true, 142, {m(0), m(5), m(7), m(0)}, 29, Bass::Eighths, -1, 1705, opl),
        song("f6-b-im7-ivm7-V7", 11, true, 86, {m7(0), m7(5), D7(7), m7(0)}, 4, Bass::Walking, -1, 1706, gm),
        song("f6-f-i-VI-VII-i", 5, true, 116, {m(0), M(8), M(10), m(0)}, 61, Bass::RootFifth, 65, 1707, muse),
        song("f6-c#-sparse-63", 1, true, 63, {m(0), M(8), M(3), M(10)}, 0, Bass::None, -1, 1708, opl, sparse),
        song("f6-g#-i-iv-VII-III", 8, true, 98, {m(0), m(5), M(10), M(3)}, 19, Bass::RootQuarters, -1, 1709, tim, synth_loop),
        song("f6-eb-im7-VImaj7-VII7", 3, true, 90, {m7(0), M7(8), D7(10), m7(0)}, 5, Bass::RootFifth, -1, 1710, muse),
        song("f6-f#-i-VI-iv-V7", 6, true, 152, {m(0), M(8), m(5), D7(7)}, 30, Bass::Eighths, -1, 1711, gm, slap),
        song("f6-a-sparse-69", 9, true, 69, {m(0), m(5), M(8), M(7)}, 46, Bass::LongRoot, -1, 1712, tim, sparse),
        song("f6-bb-i-III-VII-VI", 10, true, 110, {m(0), M(3), M(10), M(8)}, 18, Bass::RootQuarters, 40, 1713, opl),
        song("f6-e-aeolian-i-VI-VII", 4, true, 138, {m(0), M(8), M(10), M(8)}, 27, Bass::Eighths, -1, 1714, gm, loop),
        song("f6-d-i-VII-VI-V7", 2, true, 82, {m(0), M(10), M(8), D7(7)}, 0, Bass::Walking, -1, 1715, muse),
    };
}

// Made after this round's tuning (passing chords of a walking line, chords struck once a bar,
// dorian vamps, lone notes) and run once: new seeds, keys, progressions and programs, sparse
// slow piano, walking lines and modal loops on every font.
std::vector<Song> seventh_fresh_songs() {
    // slap_loop is the second slap bass, 37, in this set. Sparse songs with Bass::None, such as
    // f7-f-sparse-61, have no bass and no drums and, with a lead of -1, no melody, so chords are
    // all that sounds. MQ_HARMONY_BASS_ALONE passes over them for that reason.
    const Shape loop{false};
    const Shape sparse{true, 0, false, 10};
    const Shape loop_sparse{false, 0, false, 10};
    const Shape fretless{true, -1, true, 12, 35};
    const Shape slap_loop{false, -1, true, 12, 37};
    const Shape synth{true, -1, true, 12, 38};
    return {
        song("f7-e-I-IV-V-I", 4, false, 118, {M(0), M(5), M(7), M(0)}, 0, Bass::Walking, -1, 1801, opl),
        song("f7-bb-I-vi-IV-V", 10, false, 96, {M(0), m(9), M(5), M(7)}, 4, Bass::RootFifth, 73, 1802, tim),
        song("f7-a-mixo-I-bVII-IV-I", 9, false, 126, {M(0), M(10), M(5), M(0)}, 29, Bass::Eighths, -1, 1803, muse, loop),
        song("f7-f-sparse-61", 5, false, 61, {M(0), M(5), m(9), M(7)}, 0, Bass::None, -1, 1804, gm, sparse),
        song("f7-d-ii7-V7-Imaj7", 2, false, 88, {m7(2), D7(7), M7(0), M7(0)}, 4, Bass::Walking, -1, 1805, tim),
        song("f7-g-I-V-vi-IV", 7, false, 144, {M(0), M(7), m(9), M(5)}, 30, Bass::Eighths, -1, 1806, opl, synth),
        song("f7-c#-sparse-70", 1, false, 70, {M(0), M(7), m(9), M(5)}, 1, Bass::LongRoot, -1, 1807, opl, sparse),
        song("f7-eb-mixo-I-bVII", 3, false, 108, {M(0), M(10), M(0), M(10)}, 16, Bass::RootQuarters, -1, 1808, gm, loop),
        song("f7-b-Imaj7-vi7-IVmaj7-V7", 11, false, 80, {M7(0), m7(9), M7(5), D7(7)}, 5, Bass::Walking, -1, 1809, opl),
        song("f7-ab-I-IV-I-V", 8, false, 132, {M(0), M(5), M(0), M(7)}, 25, Bass::RootFifth, 56, 1810, muse),
        song("f7-c-I-iii-IV-V", 0, false, 100, {M(0), m(4), M(5), M(7)}, 18, Bass::RootQuarters, -1, 1811, tim, fretless),
        song("f7-f#-sparse-66", 6, false, 66, {M(0), M(5), M(7), M(5)}, 0, Bass::None, -1, 1812, tim, sparse),
        song("f7-d-I-IV-V-IV", 2, false, 156, {M(0), M(5), M(7), M(5)}, 27, Bass::Eighths, -1, 1813, gm, slap_loop),
        song("f7-a-I-V-IV-V", 9, false, 92, {M(0), M(7), M(5), M(7)}, 0, Bass::LongRoot, 71, 1814, muse),
        song("f7-g-mixo-I-IV-bVII-IV", 7, false, 114, {M(0), M(5), M(10), M(5)}, 29, Bass::RootFifth, -1, 1815, opl, loop),
        // Minor and minor modes.
        song("f7-a-dorian-im7-IV7", 9, true, 104, {m7(0), D7(5), m7(0), D7(5)}, 4, Bass::Walking, -1, 1901, opl, loop),
        song("f7-e-dorian-i-IV", 4, true, 90, {m(0), M(5), m(0), M(5)}, 16, Bass::RootFifth, -1, 1902, tim, loop),
        song("f7-c-i-VI-III-VII", 0, true, 122, {m(0), M(8), M(3), M(10)}, 0, Bass::RootQuarters, 73, 1903, muse),
        song("f7-f#-sparse-64", 6, true, 64, {m(0), m(5), M(8), M(7)}, 0, Bass::None, -1, 1904, opl, sparse),
        song("f7-b-i-iv-V7-i", 11, true, 140, {m(0), m(5), D7(7), m(0)}, 30, Bass::Eighths, -1, 1905, gm),
        song("f7-g-im7-ivm7-V7", 7, true, 84, {m7(0), m7(5), D7(7), m7(0)}, 4, Bass::Walking, -1, 1906, tim),
        song("f7-d-i-VII-VI-VII", 2, true, 76, {m(0), M(10), M(8), M(10)}, 48, Bass::LongRoot, -1, 1907, gm, loop),
        song("f7-bb-sparse-68", 10, true, 68, {m(0), M(8), M(3), M(10)}, 46, Bass::LongRoot, -1, 1908, muse, loop_sparse),
        song("f7-e-i-iv-VII-III", 4, true, 116, {m(0), m(5), M(10), M(3)}, 19, Bass::RootQuarters, -1, 1909, opl),
        song("f7-c#-im7-VImaj7-VII7", 1, true, 98, {m7(0), M7(8), D7(10), m7(0)}, 5, Bass::RootFifth, -1, 1910, muse),
        song("f7-g#-i-VI-VII-i", 8, true, 150, {m(0), M(8), M(10), m(0)}, 29, Bass::Eighths, -1, 1911, tim, synth),
        song("f7-f-i-III-VII-VI", 5, true, 110, {m(0), M(3), M(10), M(8)}, 18, Bass::RootQuarters, 40, 1912, gm),
        song("f7-a-sparse-72", 9, true, 72, {m(0), m(5), M(8), M(7)}, 1, Bass::LongRoot, -1, 1913, tim, sparse),
        song("f7-eb-aeolian-i-VI-VII", 3, true, 134, {m(0), M(8), M(10), M(8)}, 27, Bass::Eighths, -1, 1914, opl, loop),
        song("f7-d-i-VI-iv-V", 2, true, 86, {m(0), M(8), m(5), M(7)}, 0, Bass::Walking, -1, 1915, gm),
    };
}

// Made after this round's tuning (eighth notes between the beats of a fast song) and run once:
// new seeds, keys, progressions and programs, fast songs of one-bar chords over eighth-note
// roots, sparse slow piano, walking lines and modal loops on every font.
std::vector<Song> eighth_fresh_songs() {
    // Bars get short in this set: at 170 BPM one lasts 240 / 170 = 1.41 s, about 141 samples in
    // score(), while at 63 BPM it lasts 3.81 s. The same 10 ms error at a chord change therefore
    // costs a fast song more than twice the share it costs a slow one.
    const Shape loop{false};
    const Shape sparse{true, 0, false, 10};
    const Shape loop_sparse{false, 0, false, 10};
    const Shape picked{true, -1, true, 12, 34};
    const Shape slap{true, -1, true, 12, 36};
    const Shape synth_loop{false, -1, true, 12, 39};
    const Shape acoustic{true, -1, true, 12, 32};
    return {
        song("f8-c-I-V-IV-I", 0, false, 146, {M(0), M(7), M(5), M(0)}, 29, Bass::Eighths, -1, 2101, tim),
        song("f8-g-I-vi-ii-V", 7, false, 98, {M(0), m(9), m(2), M(7)}, 4, Bass::Walking, -1, 2102, opl),
        song("f8-d-sparse-63", 2, false, 63, {M(0), M(7), M(5), M(7)}, 0, Bass::None, -1, 2103, muse, sparse),
        song("f8-e-I-IV-vi-V", 4, false, 124, {M(0), M(5), m(9), M(7)}, 27, Bass::RootFifth, 73, 2104, gm),
        song("f8-bb-Imaj7-IVmaj7", 10, false, 86, {M7(0), M7(5), M7(0), M7(5)}, 4, Bass::RootQuarters, -1, 2105, tim, loop),
        song("f8-a-I-bVII-IV-I", 9, false, 136, {M(0), M(10), M(5), M(0)}, 30, Bass::Eighths, -1, 2106, opl),
        song("f8-f-ii7-V7-I", 5, false, 104, {m7(2), D7(7), M7(0), M7(0)}, 0, Bass::Walking, -1, 2107, gm, acoustic),
        song("f8-eb-I-iii-vi-IV", 3, false, 112, {M(0), m(4), m(9), M(5)}, 5, Bass::RootQuarters, 71, 2108, muse),
        song("f8-ab-sparse-69", 8, false, 69, {M(0), m(9), M(5), M(7)}, 1, Bass::LongRoot, -1, 2109, tim, sparse),
        song("f8-b-I-V-vi-IV", 11, false, 158, {M(0), M(7), m(9), M(5)}, 29, Bass::Eighths, -1, 2110, muse, picked),
        song("f8-c#-I-IV-V7", 1, false, 92, {M(0), M(5), D7(7), M(0)}, 16, Bass::RootFifth, -1, 2111, opl),
        song("f8-d-mixo-I-bVII-IV", 2, false, 118, {M(0), M(10), M(5), M(0)}, 25, Bass::Eighths, -1, 2112, gm, slap),
        song("f8-g-I-IV-I-V", 7, false, 78, {M(0), M(5), M(0), M(7)}, 48, Bass::LongRoot, -1, 2113, tim),
        song("f8-f#-Imaj7-vi7-ii7-V7", 6, false, 100, {M7(0), m7(9), m7(2), D7(7)}, 4, Bass::Walking, -1, 2114, muse),
        song("f8-e-I-V-IV-V", 4, false, 170, {M(0), M(7), M(5), M(7)}, 30, Bass::Eighths, -1, 2115, opl, synth_loop),
        // Minor and minor modes.
        song("f8-a-i-iv-v-i", 9, true, 142, {m(0), m(5), m(7), m(0)}, 29, Bass::Eighths, -1, 2201, gm),
        song("f8-e-i-VI-VII-i", 4, true, 96, {m(0), M(8), M(10), m(0)}, 0, Bass::RootFifth, 73, 2202, tim),
        song("f8-d-sparse-65", 2, true, 65, {m(0), m(5), M(10), M(7)}, 0, Bass::None, -1, 2203, opl, sparse),
        song("f8-c-im7-ivm7-V7", 0, true, 88, {m7(0), m7(5), D7(7), m7(0)}, 4, Bass::Walking, -1, 2204, muse),
        song("f8-g-dorian-i-IV", 7, true, 108, {m(0), M(5), m(0), M(5)}, 18, Bass::RootQuarters, -1, 2205, gm, loop),
        song("f8-f#-i-VII-VI-V", 6, true, 128, {m(0), M(10), M(8), M(7)}, 27, Bass::Eighths, -1, 2206, opl),
        song("f8-b-i-III-VII-iv", 11, true, 74, {m(0), M(3), M(10), m(5)}, 48, Bass::LongRoot, -1, 2207, tim),
        song("f8-f-i-VI-III-VII", 5, true, 150, {m(0), M(8), M(3), M(10)}, 30, Bass::Eighths, -1, 2208, muse, picked),
        song("f8-c#-sparse-70", 1, true, 70, {m(0), M(8), m(5), M(7)}, 46, Bass::LongRoot, -1, 2209, gm, loop_sparse),
        song("f8-bb-im7-VImaj7-VII7", 10, true, 102, {m7(0), M7(8), D7(10), m7(0)}, 5, Bass::RootFifth, -1, 2210, opl),
        song("f8-g#-aeolian-i-VI-VII", 8, true, 120, {m(0), M(8), M(10), M(8)}, 16, Bass::Eighths, -1, 2211, tim, loop),
        song("f8-e-i-iv-V7-i", 4, true, 162, {m(0), m(5), D7(7), m(0)}, 29, Bass::Eighths, -1, 2212, gm, slap),
        song("f8-a-dorian-im7-IV7", 9, true, 94, {m7(0), D7(5), m7(0), D7(5)}, 4, Bass::Walking, -1, 2213, muse, loop),
        song("f8-d-i-VI-iv-V", 2, true, 82, {m(0), M(8), m(5), M(7)}, 0, Bass::RootQuarters, 40, 2214, opl),
        song("f8-eb-i-VII-VI-VII", 3, true, 132, {m(0), M(10), M(8), M(10)}, 19, Bass::RootFifth, -1, 2215, tim, synth_loop),
    };
}

// Made after this round's tuning (chords read in the song's key, distorted guitars over slap
// lines, bright walking lines) and run once: slap and other bright basses under distorted
// guitars, sevenths beside triads, modal loops and walking lines, sparse slow piano, every font.
std::vector<Song> ninth_fresh_songs() {
    // slap and slap_loop share program 36 and differ in the rest flag alone; slap2 is the other
    // slap bass, 37. In f9-b-I-IV-V7-I, tonic 11 gives the roots 11, (11 + 5) % 12 = 4 and (11 +
    // 7) % 12 = 6, so the chords are B, E and F#7, and that one seventh puts the song into the
    // sevenths mean.
    const Shape loop{false};
    const Shape sparse{true, 0, false, 10};
    const Shape loop_sparse{false, 0, false, 10};
    const Shape acoustic{true, -1, true, 12, 32};
    const Shape picked_loop{false, -1, true, 12, 34};
    const Shape slap{true, -1, true, 12, 36};
    const Shape slap_loop{false, -1, true, 12, 36};
    const Shape slap2{true, -1, true, 12, 37};
    const Shape synth{true, -1, true, 12, 38};
    const Shape synth_loop{false, -1, true, 12, 39};
    return {
        song("f9-a-I-IV-V-IV", 9, false, 132, {M(0), M(5), M(7), M(5)}, 30, Bass::Eighths, -1, 2301, gm, slap),
        song("f9-c-ii7-V7-Imaj7", 0, false, 96, {m7(2), D7(7), M7(0), M7(0)}, 4, Bass::Walking, -1, 2302, tim),
        song("f9-e-mixo-I-bVII-IV-I", 4, false, 124, {M(0), M(10), M(5), M(0)}, 29, Bass::RootFifth, -1, 2303, muse,
             picked_loop),
        song("f9-g-sparse-67", 7, false, 67, {M(0), m(9), M(5), M(7)}, 0, Bass::None, -1, 2304, opl, sparse),
        song("f9-bb-I-V-vi-IV", 10, false, 150, {M(0), M(7), m(9), M(5)}, 30, Bass::Eighths, -1, 2305, opl, slap2),
        song("f9-d-I-vi-ii-V7", 2, false, 88, {M(0), m(9), m(2), D7(7)}, 0, Bass::Walking, -1, 2306, gm, acoustic),
        song("f9-f-Imaj7-IVmaj7", 5, false, 78, {M7(0), M7(5), M7(0), M7(5)}, 5, Bass::RootFifth, -1, 2307, tim, loop),
        song("f9-ab-I-IV-I-V", 8, false, 112, {M(0), M(5), M(0), M(7)}, 27, Bass::RootQuarters, 56, 2308, muse, synth),
        song("f9-c#-I-iii-IV-V", 1, false, 104, {M(0), m(4), M(5), M(7)}, 18, Bass::Walking, -1, 2309, opl),
        song("f9-b-I-IV-V7-I", 11, false, 140, {M(0), M(5), D7(7), M(0)}, 29, Bass::Eighths, -1, 2310, tim, slap_loop),
        song("f9-eb-I-V7-IV-I", 3, false, 92, {M(0), D7(7), M(5), M(0)}, 16, Bass::Walking, -1, 2311, gm),
        song("f9-g-mixo-I-IV-bVII-IV", 7, false, 118, {M(0), M(5), M(10), M(5)}, 25, Bass::RootFifth, -1, 2312, opl, loop),
        song("f9-a-sparse-72", 9, false, 72, {M(0), M(5), m(2), M(7)}, 1, Bass::LongRoot, -1, 2313, muse, sparse),
        song("f9-f#-Imaj7-vi7-ii7-V7", 6, false, 84, {M7(0), m7(9), m7(2), D7(7)}, 4, Bass::Walking, -1, 2314, tim),
        song("f9-d-I-V-IV-V", 2, false, 166, {M(0), M(7), M(5), M(7)}, 30, Bass::Eighths, -1, 2315, muse, synth_loop),
        // Minor and minor modes.
        song("f9-e-i-iv-V7-i", 4, true, 158, {m(0), m(5), D7(7), m(0)}, 29, Bass::Eighths, -1, 2401, muse, slap),
        song("f9-a-i-VI-VII-i", 9, true, 100, {m(0), M(8), M(10), m(0)}, 30, Bass::RootFifth, 73, 2402, tim, slap2),
        song("f9-d-dorian-im7-IV7", 2, true, 98, {m7(0), D7(5), m7(0), D7(5)}, 4, Bass::Walking, -1, 2403, opl, loop),
        song("f9-c-sparse-64", 0, true, 64, {m(0), m(5), M(8), M(7)}, 0, Bass::None, -1, 2404, gm, sparse),
        song("f9-f#-i-VII-VI-VII", 6, true, 126, {m(0), M(10), M(8), M(10)}, 29, Bass::Eighths, -1, 2405, gm, picked_loop),
        song("f9-g-im7-ivm7-V7", 7, true, 90, {m7(0), m7(5), D7(7), m7(0)}, 0, Bass::Walking, -1, 2406, tim),
        song("f9-b-aeolian-i-VI-VII", 11, true, 136, {m(0), M(8), M(10), M(8)}, 30, Bass::Eighths, -1, 2407, opl, loop),
        song("f9-bb-i-iv-v-i", 10, true, 76, {m(0), m(5), m(7), m(0)}, 48, Bass::LongRoot, 71, 2408, muse),
        song("f9-c#-i-III-VII-VI", 1, true, 114, {m(0), M(3), M(10), M(8)}, 27, Bass::RootQuarters, -1, 2409, gm, synth),
        song("f9-g#-im7-VImaj7-VII7", 8, true, 94, {m7(0), M7(8), D7(10), m7(0)}, 5, Bass::RootFifth, -1, 2410, muse),
        song("f9-e-dorian-i-IV", 4, true, 104, {m(0), M(5), m(0), M(5)}, 18, Bass::RootFifth, -1, 2411, tim, slap_loop),
        song("f9-f-i-VI-iv-V7", 5, true, 146, {m(0), M(8), m(5), D7(7)}, 29, Bass::Eighths, 65, 2412, opl),
        song("f9-a-sparse-69", 9, true, 69, {m(0), M(8), M(3), M(10)}, 46, Bass::LongRoot, -1, 2413, tim, loop_sparse),
        song("f9-d-i-VII-VI-V", 2, true, 82, {m(0), M(10), M(8), M(7)}, 0, Bass::Walking, 40, 2414, gm),
        song("f9-eb-i-iv-VII-III", 3, true, 120, {m(0), m(5), M(10), M(3)}, 30, Bass::RootQuarters, -1, 2415, muse, slap2),
    };
}

// Made after the distorted guitars' floor and the mixolydian I (this round's tuning) and run
// once: triads and sevenths under overdriven and distorted guitars and drawbar, percussive,
// rock and church organs, mixolydian and dorian loops, every font, 60 to 175 BPM.
std::vector<Song> tenth_fresh_songs() {
    // A long-held bass does not by itself mean a sparse song: f10-g-I-IV-V-IV has LongRoot at 68
    // BPM but takes the fretless shape, so it has drums and runs twelve bars, about 42 s. The
    // sparse shape gives ten bars without drums, 40 s at 60 BPM.
    const Shape loop{false};
    const Shape sparse{true, 0, false, 10};
    const Shape picked{true, -1, true, 12, 34};
    const Shape picked_loop{false, -1, true, 12, 34};
    const Shape slap{true, -1, true, 12, 36};
    const Shape slap_loop{false, -1, true, 12, 36};
    const Shape slap2_loop{false, -1, true, 12, 37};
    const Shape synth{true, -1, true, 12, 38};
    const Shape fretless{true, -1, true, 12, 35};
    return {
        song("f10-g-I-V-IV-V", 7, false, 152, {M(0), M(7), M(5), M(7)}, 30, Bass::Eighths, -1, 2501, tim, slap_loop),
        song("f10-f-mixo-I-bVII-IV-I", 5, false, 132, {M(0), M(10), M(5), M(0)}, 29, Bass::RootFifth, -1, 2502, gm,
             picked_loop),
        song("f10-a-mixo-I-bVII", 9, false, 112, {M(0), M(10), M(0), M(10)}, 18, Bass::RootQuarters, -1, 2503, opl, loop),
        song("f10-c-I-IV-V7-I", 0, false, 96, {M(0), M(5), D7(7), M(0)}, 16, Bass::Walking, -1, 2504, muse),
        song("f10-e-I-vi-IV-V", 4, false, 175, {M(0), m(9), M(5), M(7)}, 30, Bass::Eighths, -1, 2505, muse, slap),
        song("f10-bb-Imaj7-IVmaj7", 10, false, 84, {M7(0), M7(5), M7(0), M7(5)}, 17, Bass::RootFifth, -1, 2506, tim, loop),
        song("f10-d-sparse-62", 2, false, 62, {M(0), M(5), m(4), M(7)}, 0, Bass::None, -1, 2507, gm, sparse),
        song("f10-ab-I-bVII-IV", 8, false, 126, {M(0), M(10), M(5), M(5)}, 29, Bass::Eighths, -1, 2508, opl, picked_loop),
        song("f10-b-ii7-V7-Imaj7", 11, false, 100, {m7(2), D7(7), M7(0), M7(0)}, 19, Bass::Walking, -1, 2509, gm),
        song("f10-eb-I-IV-I-V", 3, false, 144, {M(0), M(5), M(0), M(7)}, 30, Bass::RootQuarters, 56, 2510, muse, synth),
        song("f10-c#-mixo-I-bVII-IV-I", 1, false, 104, {M(0), M(10), M(5), M(0)}, 16, Bass::RootFifth, -1, 2511, tim,
             picked),
        song("f10-f#-I-V-vi-IV", 6, false, 118, {M(0), M(7), m(9), M(5)}, 18, Bass::Eighths, -1, 2512, gm, slap2_loop),
        song("f10-a-Imaj7-vi7-ii7-V7", 9, false, 88, {M7(0), m7(9), m7(2), D7(7)}, 4, Bass::Walking, -1, 2513, opl),
        song("f10-g-I-IV-V-IV", 7, false, 68, {M(0), M(5), M(7), M(5)}, 29, Bass::LongRoot, -1, 2514, muse, fretless),
        song("f10-d-I-iii-IV-V7", 2, false, 138, {M(0), m(4), M(5), D7(7)}, 27, Bass::RootFifth, -1, 2515, tim),
        // Minor and minor modes.
        song("f10-a-i-iv-V7-i", 9, true, 168, {m(0), m(5), D7(7), m(0)}, 30, Bass::Eighths, -1, 2601, gm, slap),
        song("f10-b-dorian-i-IV", 11, true, 116, {m(0), M(5), m(0), M(5)}, 29, Bass::RootFifth, -1, 2602, muse, picked_loop),
        song("f10-g-dorian-im7-IV7", 7, true, 92, {m7(0), D7(5), m7(0), D7(5)}, 16, Bass::Walking, -1, 2603, tim, loop),
        song("f10-c-i-VII-VI-VII", 0, true, 134, {m(0), M(10), M(8), M(10)}, 30, Bass::Eighths, -1, 2604, opl, slap_loop),
        song("f10-e-i-VI-III-VII", 4, true, 122, {m(0), M(8), M(3), M(10)}, 18, Bass::RootQuarters, -1, 2605, gm, loop),
        song("f10-f#-im7-ivm7-V7", 6, true, 86, {m7(0), m7(5), D7(7), m7(0)}, 19, Bass::Walking, -1, 2606, muse),
        song("f10-d-sparse-60", 2, true, 60, {m(0), M(8), m(5), M(7)}, 0, Bass::None, -1, 2607, tim, sparse),
        song("f10-g#-i-iv-v-i", 8, true, 74, {m(0), m(5), m(7), m(0)}, 17, Bass::LongRoot, 71, 2608, opl),
        song("f10-bb-i-VI-VII-i", 10, true, 146, {m(0), M(8), M(10), m(0)}, 29, Bass::Eighths, -1, 2609, tim, slap),
        song("f10-f-aeolian-i-VI-VII", 5, true, 128, {m(0), M(8), M(10), M(8)}, 16, Bass::RootFifth, -1, 2610, muse, loop),
        song("f10-c#-im7-VImaj7-VII7", 1, true, 98, {m7(0), M7(8), D7(10), m7(0)}, 5, Bass::RootFifth, -1, 2611, gm),
        song("f10-e-dorian-i-ii-IV", 4, true, 108, {m(0), m(2), M(5), m(0)}, 30, Bass::RootQuarters, -1, 2612, opl, synth),
        song("f10-a-i-VII-VI-V", 9, true, 80, {m(0), M(10), M(8), M(7)}, 0, Bass::Walking, 40, 2613, tim),
        song("f10-eb-i-III-VII-VI", 3, true, 140, {m(0), M(3), M(10), M(8)}, 29, Bass::Eighths, -1, 2614, gm, slap_loop),
        song("f10-d-i-VI-iv-V7", 2, true, 158, {m(0), M(8), m(5), D7(7)}, 18, Bass::RootFifth, -1, 2615, muse, picked),
    };
}

// Made after this round's tuning (the third's own fifth left out of the triad's reading where
// the seventh shows no fifth of its own) and run once: pianos and electric pianos with real
// sevenths, organs and guitars with triads, modal loops, walking lines, every font, 62-174 BPM.
std::vector<Song> eleventh_fresh_songs() {
    // Names are labels, and no code here reads chords from them. f11-bb-im7-ivm7 closes its loop
    // on M7(8), which the name leaves out; truth_of gets it from the progression. Renaming a row
    // changes no truth, but its kept notes are then no longer found and MQ_HARMONY_SONGS lists
    // need the new name.
    const Shape loop{false};
    const Shape sparse{true, 0, false, 10};
    const Shape acoustic{true, -1, true, 12, 32};
    const Shape picked{true, -1, true, 12, 34};
    const Shape picked_loop{false, -1, true, 12, 34};
    const Shape slap{true, -1, true, 12, 36};
    const Shape slap_loop{false, -1, true, 12, 36};
    const Shape synth_loop{false, -1, true, 12, 38};
    const Shape fretless{true, -1, true, 12, 35};
    return {
        song("f11-eb-ii7-V7-Imaj7", 3, false, 94, {m7(2), D7(7), M7(0), M7(0)}, 0, Bass::Walking, -1, 2731, tim, acoustic),
        song("f11-a-Imaj7-vi7-ii7-V7", 9, false, 90, {M7(0), m7(9), m7(2), D7(7)}, 4, Bass::Walking, -1, 2732, muse),
        song("f11-d-Imaj7-IVmaj7", 2, false, 82, {M7(0), M7(5), M7(0), M7(5)}, 5, Bass::RootFifth, -1, 2733, gm, loop),
        song("f11-c-I-vi7-ii7-V7", 0, false, 108, {M(0), m7(9), m7(2), D7(7)}, 2, Bass::RootQuarters, -1, 2734, opl),
        song("f11-g-I-IV-V-IV", 7, false, 134, {M(0), M(5), M(7), M(5)}, 18, Bass::Eighths, -1, 2735, gm, slap_loop),
        song("f11-e-mixo-I-bVII-IV-I", 4, false, 120, {M(0), M(10), M(5), M(0)}, 16, Bass::RootFifth, -1, 2736, muse,
             picked_loop),
        song("f11-bb-I-V-vi-IV", 10, false, 146, {M(0), M(7), m(9), M(5)}, 30, Bass::Eighths, -1, 2737, tim, slap),
        song("f11-f-I-IV-I-V", 5, false, 116, {M(0), M(5), M(0), M(7)}, 29, Bass::RootQuarters, -1, 2738, muse, picked),
        song("f11-ab-I-iii-IV-V", 8, false, 100, {M(0), m(4), M(5), M(7)}, 17, Bass::Walking, -1, 2739, opl),
        song("f11-b-sparse-62", 11, false, 62, {M(0), M(5), m(9), M(7)}, 0, Bass::None, -1, 2740, tim, sparse),
        song("f11-c#-I-bVII-IV-I", 1, false, 126, {M(0), M(10), M(5), M(0)}, 19, Bass::RootFifth, -1, 2741, gm, loop),
        song("f11-f#-Imaj7-IVmaj7-iii7-vi7", 6, false, 86, {M7(0), M7(5), m7(4), m7(9)}, 4, Bass::RootFifth, -1, 2742, opl,
             fretless),
        song("f11-a-I-IV-V7-I", 9, false, 120, {M(0), M(5), D7(7), M(0)}, 27, Bass::Walking, -1, 2743, tim),
        song("f11-e-I-V-IV-V", 4, false, 174, {M(0), M(7), M(5), M(7)}, 30, Bass::Eighths, -1, 2744, gm, synth_loop),
        song("f11-g-I-vi-ii-V7", 7, false, 98, {M(0), m(9), m(2), D7(7)}, 1, Bass::Walking, 73, 2745, muse),
        // Minor and minor modes.
        song("f11-d-im7-ivm7-V7", 2, true, 92, {m7(0), m7(5), D7(7), m7(0)}, 5, Bass::Walking, -1, 2831, gm),
        song("f11-b-im7-VImaj7-VII7", 11, true, 102, {m7(0), M7(8), D7(10), m7(0)}, 4, Bass::RootFifth, -1, 2832, opl),
        song("f11-c#-dorian-i-IV", 1, true, 110, {m(0), M(5), m(0), M(5)}, 18, Bass::RootFifth, -1, 2833, muse, slap_loop),
        song("f11-f-dorian-i-ii-IV", 5, true, 106, {m(0), m(2), M(5), m(0)}, 16, Bass::RootQuarters, -1, 2834, gm, loop),
        song("f11-g-i-VII-VI-VII", 7, true, 140, {m(0), M(10), M(8), M(10)}, 29, Bass::Eighths, -1, 2835, tim, picked_loop),
        song("f11-c-i-VI-III-VII", 0, true, 124, {m(0), M(8), M(3), M(10)}, 30, Bass::RootQuarters, -1, 2836, muse, slap),
        song("f11-e-i-iv-v-i", 4, true, 78, {m(0), m(5), m(7), m(0)}, 19, Bass::LongRoot, -1, 2837, opl),
        song("f11-eb-i-VI-VII-i", 3, true, 150, {m(0), M(8), M(10), m(0)}, 18, Bass::Eighths, -1, 2838, gm, slap),
        song("f11-bb-im7-ivm7", 10, true, 88, {m7(0), m7(5), m7(0), M7(8)}, 2, Bass::Walking, -1, 2839, tim),
        song("f11-f#-i-iv-V7-i", 6, true, 162, {m(0), m(5), D7(7), m(0)}, 30, Bass::Eighths, -1, 2840, opl, slap),
        song("f11-a-aeolian-i-VI-VII", 9, true, 116, {m(0), M(8), M(10), M(8)}, 17, Bass::RootFifth, -1, 2841, muse, loop),
        song("f11-g#-sparse-68", 8, true, 68, {m(0), M(8), m(5), M(7)}, 1, Bass::None, -1, 2842, gm, sparse),
        song("f11-c-i-VII-VI-V", 0, true, 84, {m(0), M(10), M(8), M(7)}, 0, Bass::Walking, 40, 2843, muse),
        song("f11-e-dorian-im7-IV7", 4, true, 96, {m7(0), D7(5), m7(0), D7(5)}, 5, Bass::Walking, -1, 2844, tim, loop),
        song("f11-d-i-III-VII-VI", 2, true, 130, {m(0), M(3), M(10), M(8)}, 27, Bass::RootFifth, -1, 2845, opl, synth_loop),
    };
}

// Made after the rounds' rules for quiet between chords and changes on strikes, run once: every
// GM bass sound 32 to 39 under the four fonts (the synth basses held under long chords on two of
// them), electric pianos, organs, guitars and strings, whole-bar, half-bar and quarter strikes,
// sevenths in half the progressions, 60 to 176 BPM; keys, tempi and seeds no other set uses.
std::vector<Song> twelfth_fresh_songs() {
    // fonts and font_names are read with the same index, so their order has to agree. The short
    // names go into the song names, which end up in file names, where the slashes of a font path
    // would be taken for directories.
    static const char* const fonts[] = {gm, tim, muse, opl};
    static const char* const font_names[] = {"fluid", "timgm", "muse", "opl3"};
    // Of the four loops for a mode, the second is all sevenths, the fourth has a single dominant
    // seventh and the other two are plain triads. Half of them thus make plays_sevenths true.
    const std::vector<ks::Step> majors[] = {{M(0), m(9), M(5), M(7)},
                                            {M7(0), m7(9), m7(2), D7(7)},
                                            {M(0), M(7), m(9), M(5)},
                                            {M(0), M(5), M(0), D7(7)}};
    const std::vector<ks::Step> minors[] = {{m(0), M(8), M(3), M(10)},
                                            {m7(0), m7(5), D7(7), m7(0)},
                                            {m(0), m(5), m(7), m(0)},
                                            {m(0), M(10), M(8), D7(7)}};
    static const int keys[] = {4, 5, 0, 25, 16, 27, 48, 5};
    static const Bass lines[] = {Bass::RootQuarters, Bass::RootFifth, Bass::Eighths, Bass::Walking};
    std::vector<Song> out;
    // Eight bass programs under four fonts make 32 songs, with each pairing once. The other
    // settings are worked out from k (bass, 0 to 7), f (font, 0 to 3) and i (song, 0 to 31)
    // instead of being drawn at random, so the set is the same in every run.
    for (int program = 32; program <= 39; ++program) {
        for (int f = 0; f < 4; ++f) {
            const int k = program - 32, i = 4 * k + f;
            // A step in k moves the tonic up a fifth and a step in f up a fourth. Program 33 (k =
            // 1) under the third font (f = 2) gives (7 + 10 + 4) % 12 = 9, which is A, and since 1
            // + 2 is odd the song is major.
            const int tonic = (7 * k + 5 * f + 4) % 12;
            const bool minor = (k + f) % 2 == 0;
            // i is even exactly when f is, so the first and third fonts get the slow songs, from
            // 60 to at most 89 BPM, and the other two the fast ones, from 92 to at most 176. i = 2
            // gives 60 + 22 = 82, and i = 3 gives 92 + 51 = 143.
            const int bpm = i % 2 == 0 ? 60 + (i * 11) % 30 : 92 + (i * 17) % 85;
            const auto& progression = minor ? minors[(k + 2 * f) % 4] : majors[(k + 2 * f) % 4];
            const bool synth = program >= 38;
            // Programs 38 and 39 are the synth basses. With f even they hold long roots, which
            // puts the held notes on the slow songs, and with f odd they play eighths on the fast
            // ones. The other six programs take the four lines in turn.
            const Bass line = synth && f % 2 == 0 ? Bass::LongRoot : synth ? Bass::Eighths : lines[(k + f) % 4];
            // The rest flag is off for songs 0, 3, 6 and so on, and comp goes round 0, 1 and 2
            // with k + f. The drums play in the whole set, so a song here is not sparse even when
            // its chords are struck seldom.
            Shape shape{i % 3 != 0, (k + f) % 3, true, 12, program};
            // The name spells out bass, font, tempo and mode: song 0 is f12-b32-fluid-60-minor. A
            // change to the formulas above can rename songs, and MQ_HARMONY_SONGS lists and kept
            // notes under the old names then no longer match.
            const std::string name = "f12-b" + std::to_string(program) + "-" + font_names[f] + "-" + std::to_string(bpm) +
                                     (minor ? "-minor" : "-major");
            // Songs 3, 10, 17, 24 and 31 get a lead, program 73, and the rest have none. Stepping
            // through keys by 3 gives one bass four different places in the list under the four
            // fonts.
            out.push_back(song(name, tonic, minor, static_cast<float>(bpm), progression, keys[(k + 3 * f) % 8], line,
                               i % 7 == 3 ? 73 : -1, static_cast<std::uint32_t>(3101 + i), fonts[f], shape));
        }
    }
    return out;
}

// Made after the bass line's own notes came to tell the mode, and run once: all 24 keys, the even songs over the bright sounds (both slap basses and both synth
// basses), the odd ones over the other four, the four fonts in turn, loops that never sound the
// I or i among them (labelled in the key their chords were written in), overdriven guitars,
// electric pianos, organs and pads, a few songs without drums, 62-171 BPM.
std::vector<Song> thirteenth_fresh_songs() {
    static const char* const fonts[] = {gm, tim, muse, opl};
    static const char* const font_names[] = {"fluid", "timgm", "muse", "opl3"};
    const std::vector<ks::Step> majors[] = {{M(0), m(4), m(9), M(7)},
                                            {M(0), M(5), m(2), D7(7)},
                                            {M7(0), M7(5), m7(9), D7(7)},
                                            {M(0), m(9), M(5), M(7)}};
    const std::vector<ks::Step> minors[] = {{m(0), M(8), M(10), m(0)},
                                            {m7(0), m7(5), m7(0), D7(7)},
                                            {m(0), M(3), M(10), M(8)},
                                            {m(0), m(5), M(8), D7(7)}};
    // Loops that never sound their tonic chord.
    const std::vector<ks::Step> major_loops[] = {{m(9), M(7), M(5), M(7)}, {M(5), M(7), m(9), m(9)}, {m(2), M(7), M(5), M(7)}};
    // On tonic 9 the first loop is F, G, F, G and the second D minor, G, C, F, with A minor
    // nowhere in them. The key to find is still A minor, because run_set takes it from the song's
    // tonic and mode and not from the chords that sound.
    const std::vector<ks::Step> minor_loops[] = {{M(8), M(10), M(8), M(10)}, {m(5), M(10), M(3), M(8)}};
    static const int keys[] = {29, 4, 16, 0, 27, 5, 48, 19, 30, 24, 88, 61};
    static const Bass lines[] = {Bass::Walking, Bass::RootFifth, Bass::Eighths, Bass::RootQuarters, Bass::Walking,
                                 Bass::LongRoot};
    std::vector<Song> out;
    for (int i = 0; i < 32; ++i) {
        const int f = i % 4;
        // Even songs step through programs 36 to 39 and odd ones through 32 to 35, so i = 0, 1, 2,
        // 3 gives 36, 32, 37, 33. As the font is i % 4, the bright basses meet the first and third
        // fonts and the other four the second and fourth.
        const int program = i % 2 == 0 ? 36 + (i / 2) % 4 : 32 + (i / 2) % 4;
        // Songs 0-23 take the 24 keys, each tonic once major and once minor.
        const int tonic = i < 24 ? (7 * (i % 12) + 2) % 12 : (5 * i + 1) % 12;
        // Songs 0 to 11 are major and 12 to 23 minor, and 7 * (i % 12) + 2 reaches all twelve
        // tonics in each dozen, because 7 and 12 share no factor. Of the last eight songs 24, 27
        // and 30 are minor, which makes 17 major and 15 minor in all.
        const bool minor = i < 24 ? i >= 12 : i % 3 == 0;
        // Takes songs 1, 4, 7 and so on to 31, eleven of them. The same i % 3 sets comp below, so
        // these loops have comp 1 in common.
        const bool avoids_tonic = i % 3 == 1;
        // i / 3 goes up by one from one loop without a tonic to the next, so successive ones take
        // successive entries: songs 1, 4, 7 and 10 use major loops 0, 1, 2 and 0. The modulo is 2
        // for minor and 3 for major because the lists have those lengths; a loop added to a list
        // needs its modulo raised to be used.
        const auto& progression = avoids_tonic ? (minor ? minor_loops[(i / 3) % 2] : major_loops[(i / 3) % 3])
                                               : (minor ? minors[(i / 2) % 4] : majors[(i / 2) % 4]);
        // From 62 to at most 171 BPM, in steps of 23 that wrap at 110: i = 5 gives 62 + 115 % 110
        // = 67.
        const int bpm = 62 + (i * 23) % 110;
        // The rest flag is off for the loops without a tonic chord and for the fourth font's
        // songs, where i % 4 is 3. Songs 5, 11, 17, 23 and 29 have no drums.
        Shape shape{!avoids_tonic && i % 4 != 3, i % 3, i % 6 != 5, 12, program};
        // Song 1, for example, is f13-b32-timgm-85-major-loop: program 32, the second font, 62 +
        // 23 BPM and a loop that leaves out its tonic chord.
        const std::string name = "f13-b" + std::to_string(program) + "-" + font_names[f] + "-" + std::to_string(bpm) +
                                 (minor ? "-minor" : "-major") + (avoids_tonic ? "-loop" : "");
        // Adding i / 6 moves the bass lines on one place after every six songs. Without it the
        // songs that have no drums, at i % 6 == 5, would all land on the long root; with it they
        // get places 5, 0, 1, 2 and 3. Walking stands in the list twice, so it comes up about
        // twice as often as the others.
        out.push_back(song(name, tonic, minor, static_cast<float>(bpm), progression, keys[(i * 5) % 12],
                           lines[(i + i / 6) % 6], i % 5 == 2 ? 80 : -1, static_cast<std::uint32_t>(4201 + i), fonts[f],
                           shape));
    }
    return out;
}

// Loops that start away from their tonic, and minor loops with sevenths on every chord: the
// major ii-IV-I-V, the minor ii-iv-i-v with its dorian ii, IV-I-V-vi, i7-iv7-v7 (tuned on).
std::vector<Song> away_loop_songs() {
    static const char* const fonts[] = {gm, tim, muse, opl};
    static const char* const font_names[] = {"fluid", "timgm", "muse", "opl3"};
    // loops, minor_loop and loop_names share the index l. On tonic 9 the second loop opens at (9 +
    // 2) % 12 = 11 with a minor chord, B minor, where the natural minor scale would have a
    // diminished one; its F# is what makes that ii dorian.
    const std::vector<ks::Step> loops[] = {{m(2), M(5), M(0), M(7)},
                                           {m(2), m(5), m(0), m(7)},
                                           {M(5), M(0), M(7), m(9)},
                                           {m7(0), m7(5), m7(7), m7(0)}};
    static const bool minor_loop[] = {false, true, false, true};
    static const char* const loop_names[] = {"ii-IV-I-V", "ii-iv-i-v", "IV-I-V-vi", "i7-iv7-v7"};
    static const int keys[] = {0, 4, 24, 16};
    static const Bass lines[] = {Bass::RootFifth, Bass::Walking, Bass::Eighths, Bass::RootQuarters};
    std::vector<Song> out;
    for (int i = 0; i < 16; ++i) {
        // i / 4 shifts the fonts by one place after four songs, so over the sixteen songs a loop
        // is heard once under each font: loop 0 is songs 0, 4, 8 and 12, with fonts 0, 1, 2 and 3.
        const int l = i % 4, f = (i / 4 + i) % 4;
        const int tonic = (7 * i + 2) % 12;
        // From 84 to at most 143 BPM: i = 5 gives 84 + 65 % 60 = 89.
        const int bpm = 84 + (i * 13) % 60;
        // 3 and 8 share no factor, so the basses come in the order 32, 35, 38, 33 and so on, and
        // each of the eight is used twice in the sixteen songs.
        const int program = 32 + (i * 3) % 8;
        // The rest flag is off for the whole set, as these songs are about loops that do not start
        // on their tonic. comp goes round 0, 1 and 2, and the drums play throughout.
        Shape shape{false, i % 3, true, 12, program};
        const std::string name = std::string("away-") + loop_names[l] + "-" + font_names[f] + "-" + std::to_string(bpm);
        // The bass line changes after four songs, just when the four loops have gone round, so
        // each line is played under all four loops. There is no lead in this set.
        out.push_back(song(name, tonic, minor_loop[l], static_cast<float>(bpm), loops[l], keys[(i + l) % 4], lines[(i / 4) % 4],
                           -1, static_cast<std::uint32_t>(5101 + i), fonts[f], shape));
    }
    return out;
}

// Finds the models, chooses a set by MQ_HARMONY_SET and hands it to the function that plays and
// scores it. Where the lookup fails in quick mode, empty paths stand in for the models, which
// works for the song sets because harmony_only is not given them.
void BM_HarmonyAccuracy(benchmark::State& state) {
    mq_bench::point_at_models();
    auto paths = murrel_quindle_engine::infra::resources::locate_ai_models();
    // The harmony analysis alone needs no model.
    if (!paths && quick()) paths = murrel_quindle_engine::infra::resources::AiModelPaths{};
    // Reached without models when quick mode is off. The benchmark then reports the lookup's own
    // error and runs no set.
    if (!paths) return state.SkipWithError(paths.error().c_str());
    const char* set = std::getenv("MQ_HARMONY_SET");
    // A value that matches no branch below ends in the last else, so a misspelt name runs the
    // tuning set. The rows tell the two apart, as the tuning songs have no f-number prefix in
    // their names.
    const std::string which = set ? set : "tune";
    for (auto _ : state) {
        // The song lists are built inside the branches, so just the chosen one is made. fresh3
        // joins two calls with a comma to run both under one branch; its cases without a key print
        // after the set's means and do not enter them.
        if (which == "demo") run_demo(state, *paths);
        else if (which == "quiet") run_quiet(state);
        else if (which == "fresh") run_set(state, fresh_songs(), *paths);
        else if (which == "fresh2") run_set(state, second_fresh_songs(), *paths);
        else if (which == "fresh3") run_set(state, third_fresh_songs(), *paths), run_quiet_job(state, *paths);
        else if (which == "fresh4") run_set(state, fourth_fresh_songs(), *paths);
        else if (which == "fresh5") run_set(state, fifth_songs(), *paths);
        else if (which == "fresh6") run_set(state, sixth_fresh_songs(), *paths);
        else if (which == "fresh7") run_set(state, seventh_fresh_songs(), *paths);
        else if (which == "fresh8") run_set(state, eighth_fresh_songs(), *paths);
        else if (which == "fresh9") run_set(state, ninth_fresh_songs(), *paths);
        else if (which == "fresh10") run_set(state, tenth_fresh_songs(), *paths);
        else if (which == "fresh11") run_set(state, eleventh_fresh_songs(), *paths);
        else if (which == "fresh12") run_set(state, twelfth_fresh_songs(), *paths);
        else if (which == "fresh13") run_set(state, thirteenth_fresh_songs(), *paths);
        else if (which == "away") run_set(state, away_loop_songs(), *paths);
        else run_set(state, tuning_songs(), *paths);
    }
}
// A single iteration, because one pass prints whole tables and takes as long as transcribing a
// set; left to itself the library would choose the number of repeats. Real time is reported
// because the work runs on other threads too, whose share the main thread's CPU time would miss.
BENCHMARK(BM_HarmonyAccuracy)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
