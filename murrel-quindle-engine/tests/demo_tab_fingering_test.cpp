#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "murrel-quindle-engine/infra/decode/demo.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/session_notes.hpp"

// The demo groove's notes as the whole job transcribes them from the demo's own mix (its
// times, lengths, overlaps and the notes it misses or adds), fingered without the network:
// a change of the fingering cost shows here at once, against the demo's own tab. Counting
// every fret move from the last note's fret, to and from open strings too, put 37 of these 47
// off the tab, C2, E2 and D#2 at frets 8 to 12 of the E string and G2 at fret 10 of the A
// string; with open strings free but the hand's reach forgotten, the fill's D#2 and B1 went
// to fourth position.
namespace {

using murrel_quindle_engine::domain::note::BassNote;
using murrel_quindle_engine::domain::note::BassTuning;
using murrel_quindle_engine::domain::note::TimedNote;
using murrel_quindle_engine::service::transcribe::postprocess::build_session_notes;

struct HeardNote {
    std::uint64_t start_ms, end_ms;
    std::uint8_t pitch, velocity;
};

// 47 notes of the demo's 58 (its ghost notes and the octave after its first E1 go unheard;
// one E2 is split off the slapped A2 in bar 3).
const HeardNote transcribed_demo[] = {
    {0, 592, 28, 60}, {789, 1115, 35, 57}, {1115, 1382, 28, 60},
    {1382, 1640, 31, 51}, {1640, 1896, 33, 54}, {1896, 2139, 35, 48},
    {2163, 2639, 36, 53}, {2673, 2940, 43, 56}, {2940, 3219, 40, 55},
    {3219, 3675, 36, 55}, {3768, 4302, 33, 52}, {4302, 4778, 33, 54},
    {4778, 4920, 45, 38}, {4920, 5094, 40, 51}, {5094, 5350, 40, 55},
    {5350, 5628, 33, 56}, {5628, 5896, 36, 51}, {5896, 6197, 38, 57},
    {6197, 6453, 40, 50}, {6453, 6920, 35, 63}, {6967, 7234, 42, 57},
    {7234, 7501, 47, 55}, {7501, 8070, 39, 59}, {8070, 8607, 35, 58},
    {8607, 9152, 28, 61}, {9361, 9663, 35, 56}, {9663, 9957, 28, 62},
    {9957, 10166, 31, 52}, {10166, 10456, 33, 57}, {10456, 10711, 35, 48},
    {10735, 11211, 36, 53}, {11245, 11515, 43, 56}, {11515, 11794, 40, 56},
    {11794, 12235, 36, 58}, {12340, 12874, 33, 52}, {12874, 13384, 33, 54},
    {13384, 13562, 45, 54}, {13666, 13933, 40, 57}, {13933, 14177, 33, 54},
    {14177, 14467, 36, 53}, {14467, 14761, 38, 57}, {14761, 15016, 40, 49},
    {15016, 15492, 35, 63}, {15539, 15806, 42, 57}, {15806, 16061, 47, 55},
    {16061, 16633, 45, 59}, {16633, 17132, 42, 59},
};

std::vector<TimedNote> timed_notes() {
    std::vector<TimedNote> timed;
    for (const HeardNote& n : transcribed_demo)
        timed.push_back({n.start_ms / 1000.0, (n.end_ms - n.start_ms) / 1000.0, n.pitch, n.velocity});
    return timed;
}

std::uint64_t apart(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

// The tab's note of the same pitch that starts within 50 ms, or none.
const BassNote* tab_note(const std::vector<BassNote>& tab, const BassNote& n) {
    const auto same = std::ranges::find_if(
        tab, [&](const BassNote& d) { return d.pitch == n.pitch && apart(d.start_ms, n.start_ms) <= 50; });
    return same == tab.end() ? nullptr : &*same;
}

TEST(DemoTabFingering, TranscribedNotesLandOnTheTab) {
    const auto demo = murrel_quindle_engine::infra::decode::build_demo_groove();
    const std::vector<BassNote> placed = build_session_notes(timed_notes(), BassTuning::Standard);
    ASSERT_EQ(placed.size(), std::size(transcribed_demo));
    std::size_t on_tab = 0;
    for (const BassNote& n : placed) {
        // The whole line is an open-position line: nothing above fret 7.
        EXPECT_LE(n.fret, 7) << "pitch " << n.pitch << " at " << n.start_ms << " ms on string " << n.string;
        const BassNote* d = tab_note(demo.notes, n);
        if (d && d->string == n.string && d->fret == n.fret) {
            ++on_tab;
        } else if (d) {
            // Off the tab only the G2 the tab frets on the D string to pull off from: played
            // open, as a bassist may.
            EXPECT_EQ(n.pitch, 43) << "at " << n.start_ms << " ms: string " << n.string << " fret " << int{n.fret}
                                   << ", the tab's " << d->string << " fret " << int{d->fret};
            EXPECT_EQ(n.string, 0u);
        }
    }
    EXPECT_GE(on_tab * 10, placed.size() * 9) << on_tab << " of " << placed.size() << " on the tab";
}

// In drop D only the lowest string changes: its E1 is fret 2, and the line stays as low.
TEST(DemoTabFingering, DropDStaysInOpenPosition) {
    for (const BassNote& n : build_session_notes(timed_notes(), BassTuning::DropD))
        EXPECT_LE(n.fret, 7) << "pitch " << n.pitch << " at " << n.start_ms << " ms on string " << n.string;
}

}  // namespace
