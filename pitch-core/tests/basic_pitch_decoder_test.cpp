#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "pitch-core/transcription/basic_pitch/decoder.hpp"

namespace {

using namespace pitch_core::transcription;
using namespace pitch_core::transcription::basic_pitch;

// A crafted activation matrix; bin b is MIDI 21 + b.
struct Grid {
    explicit Grid(std::size_t frames) : notes(frames * 88, 0.0f), onsets(frames * 88, 0.0f) {}
    Grid& note(std::size_t bin, std::size_t from, std::size_t to, float v = 0.8f) {
        for (std::size_t f = from; f < to; ++f) notes[f * 88 + bin] = v;
        return *this;
    }
    Grid& onset(std::size_t bin, std::size_t frame, float v = 0.9f) {
        onsets[frame * 88 + bin] = v;
        return *this;
    }
    // An onset peak at `from` and loud note activation for `frames` frames.
    Grid& struck(std::size_t bin, std::size_t from, std::size_t frames, float v = 0.8f) {
        return note(bin, from, from + frames, v).onset(bin, from);
    }
    BasicPitchActivations activations() const { return {notes, onsets}; }
    std::vector<float> notes, onsets;
};

NoteDecoderConfig full_pass(std::uint8_t lo = 21, std::uint8_t hi = 108) { return {0.5f, 0.3f, 11, 11, lo, hi, true, true}; }
NoteDecoderConfig strict_pass(std::uint8_t lo = 21, std::uint8_t hi = 108) { return {0.5f, 0.3f, 6, 11, lo, hi, false, false}; }

std::vector<NoteEvent> decode(const Grid& g, const NoteDecoderConfig& c) {
    auto r = decode_basic_pitch_notes(g.activations(), c);
    EXPECT_TRUE(r) << r.error().message();
    return r ? *r : std::vector<NoteEvent>{};
}

struct Span {
    std::uint8_t pitch;
    std::uint64_t start_ms, end_ms;
    friend bool operator==(const Span&, const Span&) = default;
};
std::ostream& operator<<(std::ostream& o, const Span& s) {
    return o << "{" << int(s.pitch) << ", " << s.start_ms << ", " << s.end_ms << "}";
}
std::vector<Span> spans(const std::vector<NoteEvent>& notes) {
    std::vector<Span> out;
    for (const NoteEvent& n : notes) out.push_back({n.pitch, n.start_ms, n.end_ms});
    return out;
}
std::uint64_t ms(std::uint64_t frame) { return basic_pitch_frame_ms(frame); }

// A grid, a configuration and the notes it decodes to.
struct DecodeCase {
    const char* what;
    Grid grid;
    NoteDecoderConfig config;
    std::vector<Span> notes;
};

TEST(BasicPitchDecoder, DegenerateInputGivesNoNotes) {
    EXPECT_TRUE(decode(Grid(0), full_pass()).empty());
    BasicPitchActivations short_lists{std::vector<float>(87, 1.0f), std::vector<float>(87, 1.0f)};
    auto r = decode_basic_pitch_notes(short_lists, full_pass());
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
    Grid quiet(200);  // silence: no peaks, nothing above the threshold
    EXPECT_TRUE(decode(quiet, full_pass()).empty());
}

TEST(BasicPitchDecoder, PitchRangeSelectsBins) {
    Grid g(400);
    std::size_t at = 10;
    for (std::size_t bin : {0, 6, 7, 39, 40, 87}) g.struck(bin, at += 50, 30);
    struct Case {
        std::uint8_t lo, hi;
        std::vector<std::uint8_t> pitches;
    };
    const Case cases[] = {
        {28, 60, {28, 60}},  // bins 7 to 39
        {10, 20, {}},        // entirely below the keyboard
        {0, 120, {21, 27, 28, 60, 61, 108}},
        {61, 60, {}},  // inverted
        {108, 127, {108}},
        {109, 127, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> got;
        for (const NoteEvent& n : decode(g, strict_pass(c.lo, c.hi))) got.push_back(n.pitch);
        EXPECT_EQ(got, c.pitches) << int(c.lo) << ".." << int(c.hi);
    }
}

TEST(BasicPitchDecoder, OnsetNoteLengthsAndEnds) {
    const DecodeCase cases[] = {
        {"11 frames are too short for the full pass", Grid(100).struck(20, 10, 11), full_pass(), {}},
        {"12 frames are kept", Grid(100).struck(20, 10, 12), full_pass(), {{41, ms(10), ms(22)}}},
        {"the strict pass keeps 7 frames", Grid(100).struck(20, 10, 7), strict_pass(), {{41, ms(10), ms(17)}}},
        {"and drops 6", Grid(100).struck(20, 10, 6), strict_pass(), {}},
        {"loud up to the last frame ends at frame n - 1", Grid(60).struck(20, 10, 50), strict_pass(), {{41, ms(10), ms(59)}}},
        {"a gap of 10 quiet frames is bridged", Grid(100).struck(20, 10, 20).note(20, 40, 60), strict_pass(),
         {{41, ms(10), ms(60)}}},
        {"a gap of 11 ends the note at its first quiet frame", Grid(100).struck(20, 10, 20).note(20, 41, 60),
         strict_pass(), {{41, ms(10), ms(30)}}},
        {"an onset plateau is no peak", Grid(100).note(20, 10, 40).onset(20, 10).onset(20, 11), strict_pass(), {}},
        {"an onset below the threshold starts nothing", Grid(100).note(20, 10, 40).onset(20, 10, 0.49f), strict_pass(), {}},
        // A song that starts on a note: before frame 0 counts as silence.
        {"an onset on frame 0 starts a note", Grid(100).note(20, 0, 40).onset(20, 0), strict_pass(), {{41, 0, ms(40)}}},
        {"and on the full pass too", Grid(100).note(20, 0, 40).onset(20, 0), full_pass(), {{41, 0, ms(40)}}},
        {"a frame-0 onset falling into a higher frame 1 is no peak", Grid(100).note(20, 0, 40).onset(20, 0, 0.6f).onset(20, 1),
         strict_pass(), {{41, ms(1), ms(40)}}},
        {"the last frame is never a peak", Grid(30).note(20, 0, 30).onset(20, 29), strict_pass(), {}},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(spans(decode(c.grid, c.config)), c.notes) << c.what;
}

TEST(BasicPitchDecoder, HigherOfTwoNeighbouringPeaksTakesTheEnergy) {
    Grid g(100);
    g.struck(20, 10, 30).struck(21, 10, 30);
    EXPECT_EQ(spans(decode(g, strict_pass())), (std::vector<Span>{{42, ms(10), ms(40)}}));
    // Two bins apart, both notes stand; equal starts are ordered by pitch.
    Grid apart(100);
    apart.struck(22, 10, 30).struck(20, 10, 30);
    EXPECT_EQ(spans(decode(apart, strict_pass())), (std::vector<Span>{{41, ms(10), ms(40)}, {43, ms(10), ms(40)}}));
}

TEST(BasicPitchDecoder, LaterOnsetsAreTrackedFirst) {
    // A repeated note: the later strike is tracked first, so the earlier one stops where
    // the later one cleared the energy.
    Grid g(120);
    g.struck(20, 10, 80).onset(20, 40);
    EXPECT_EQ(spans(decode(g, strict_pass())), (std::vector<Span>{{41, ms(10), ms(40)}, {41, ms(40), ms(90)}}));
}

TEST(BasicPitchDecoder, AWeakerLatePeakOfThePitchLeavesTheOnsetToTheStrongerOne) {
    // A low note's onset response often peaks again a few frames after the attack. A peak
    // with a stronger one of its bin at most the minimum note length before it starts
    // nothing, so the note starts at the attack instead of at the echo.
    const DecodeCase cases[] = {
        {"an echo 7 frames late", Grid(100).struck(20, 10, 50).onset(20, 17, 0.7f), full_pass(), {{41, ms(10), ms(60)}}},
        {"an echo 11 frames late", Grid(100).struck(20, 10, 50).onset(20, 21, 0.7f), full_pass(), {{41, ms(10), ms(60)}}},
        {"12 frames late it is a new strike", Grid(100).struck(20, 10, 50).onset(20, 22, 0.7f), full_pass(),
         {{41, ms(10), ms(22)}, {41, ms(22), ms(60)}}},
        {"a stronger late peak still wins", Grid(100).struck(20, 10, 50).onset(20, 17, 0.95f), full_pass(),
         {{41, ms(17), ms(60)}}},
        {"the strict pass shadows 6 frames", Grid(100).struck(20, 10, 50).onset(20, 16, 0.7f), strict_pass(),
         {{41, ms(10), ms(60)}}},
        {"and not 7", Grid(100).struck(20, 10, 50).onset(20, 17, 0.7f), strict_pass(),
         {{41, ms(10), ms(17)}, {41, ms(17), ms(60)}}},
        {"another pitch is not shadowed", Grid(100).struck(20, 10, 50).struck(24, 17, 40, 0.7f).onset(24, 17, 0.7f),
         full_pass(), {{41, ms(10), ms(60)}, {45, ms(17), ms(57)}}},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(spans(decode(c.grid, c.config)), c.notes) << c.what;
}

TEST(BasicPitchDecoder, AmplitudeAndVelocity) {
    struct Case {
        float level;
        std::uint8_t velocity;
    };
    for (const Case c : {Case{0.5f, 64}, Case{1.0f, 127}, Case{0.31f, 39}, Case{1.5f, 127}}) {
        auto notes = decode(Grid(100).struck(30, 10, 20, c.level), strict_pass());
        ASSERT_EQ(notes.size(), 1u) << c.level;
        EXPECT_EQ(notes[0].velocity, c.velocity) << c.level;
        EXPECT_FLOAT_EQ(notes[0].amplitude, std::min(c.level, 1.0f));
        EXPECT_EQ(notes[0].source, "basic-pitch");
        EXPECT_FALSE(notes[0].bend);
    }
}

TEST(BasicPitchDecoder, InferredOnsetsStartNotesWithoutAnOnsetPeak) {
    Grid g(200);
    g.struck(40, 100, 40);    // gives the onset maximum 0.9
    g.note(20, 10, 50, 0.9f);  // rises at frame 10 with no onset of its own
    NoteDecoderConfig no_melodia = full_pass();
    no_melodia.melodia = false;
    EXPECT_EQ(spans(decode(g, no_melodia)), (std::vector<Span>{{41, ms(10), ms(50)}, {61, ms(100), ms(140)}}));
    no_melodia.infer_onsets = false;
    EXPECT_EQ(spans(decode(g, no_melodia)), (std::vector<Span>{{61, ms(100), ms(140)}}));
    // Without any onset in the range there is no scale for inferred onsets.
    Grid no_onsets(200);
    no_onsets.note(20, 10, 50, 0.9f);
    NoteDecoderConfig infer_only = full_pass();
    infer_only.melodia = false;
    EXPECT_TRUE(decode(no_onsets, infer_only).empty());
}

TEST(BasicPitchDecoder, MelodiaTracksTheStrongestLeftoverEnergyBothWays) {
    Grid g(300);
    g.note(30, 20, 61, 0.8f).note(30, 40, 41, 0.95f);  // strongest at frame 40, loud 20..60
    g.note(50, 100, 160, 0.5f);                         // a weaker second blob
    g.note(60, 200, 210, 0.9f);                         // strong but too short: no note
    g.note(10, 220, 280, 0.3f);                         // at the threshold: never taken
    g.struck(70, 150, 30);                              // an onset note, made first
    NoteDecoderConfig c = full_pass();
    c.infer_onsets = false;
    const auto notes = decode(g, c);
    // A melodia note ends at its last loud frame; it starts at the first loud one.
    EXPECT_EQ(spans(notes), (std::vector<Span>{{51, ms(20), ms(60)}, {71, ms(100), ms(159)}, {91, ms(150), ms(180)}}));
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_NEAR(notes[0].amplitude, (39 * 0.8f + 0.95f) / 40.0f, 1e-6f);

    c.melodia = false;
    EXPECT_EQ(spans(decode(g, c)), (std::vector<Span>{{91, ms(150), ms(180)}}));
}

TEST(BasicPitchDecoder, MelodiaNoteAtTheFirstFramesIsAtLeast30Ms) {
    Grid g(3);
    g.note(30, 0, 3, 0.9f).note(30, 0, 1, 1.0f);
    NoteDecoderConfig c = full_pass();
    c.melodia_min_note_frames = 0;
    EXPECT_EQ(spans(decode(g, c)), (std::vector<Span>{{51, 0, 30}}));
}

TEST(BasicPitchDecoder, ThresholdsThatWouldNeverEndTheMelodiaPass) {
    Grid g(400);
    g.struck(20, 10, 40).note(30, 100, 300, 0.6f).note(50, 50, 60, 0.0f);
    NoteDecoderConfig negative = full_pass();
    negative.frame_threshold = -1.0f;  // acts as 0: zeros are quiet, and the pass ends
    auto as_zero = decode(g, negative);
    NoteDecoderConfig zero = full_pass();
    zero.frame_threshold = 0.0f;
    EXPECT_EQ(spans(as_zero), spans(decode(g, zero)));
    EXPECT_FALSE(as_zero.empty());

    NoteDecoderConfig undefined = full_pass();
    undefined.frame_threshold = std::numeric_limits<float>::quiet_NaN();
    auto r = decode_basic_pitch_notes(g.activations(), undefined);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "analysis failed: Basic Pitch frame threshold is not a number");

    NoteDecoderConfig infinite = full_pass();
    infinite.frame_threshold = std::numeric_limits<float>::infinity();  // every frame is quiet
    EXPECT_TRUE(decode(g, infinite).empty());
}

TEST(BasicPitchDecoder, NonFiniteActivationsEndInNotesOrNone) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Grid g(300);
    g.struck(20, 10, 40).note(20, 20, 21, nan);       // one undefined frame inside a note
    g.note(40, 0, 300, nan).onset(40, 50, nan);        // an undefined bin
    g.note(60, 100, 140, inf).onset(60, 100, inf);     // an infinite note
    for (const NoteDecoderConfig& c : {full_pass(), strict_pass()}) {
        const auto notes = decode(g, c);
        for (const NoteEvent& n : notes) {
            EXPECT_TRUE(n.amplitude >= 0.0f && n.amplitude <= 1.0f) << int(n.pitch);
            EXPECT_LE(n.velocity, 127);
            EXPECT_NE(n.pitch, 61);
        }
        ASSERT_GE(notes.size(), 1u);
        EXPECT_EQ(notes[0].pitch, 41);
    }
}

TEST(BasicPitchDecoder, FiredTokenCancels) {
    Grid g(2000);
    for (std::size_t f = 10; f < 1900; f += 40) g.struck(20 + f % 30, f, 30);
    const auto token = sync_core::new_cancel_token();
    auto fine = decode_basic_pitch_notes(g.activations(), full_pass(), &token);
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->size(), 48u);
    sync_core::cancel_token_fire(token);
    auto r = decode_basic_pitch_notes(g.activations(), full_pass(), &token);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), TranscriptionError::Kind::Cancelled);
    EXPECT_EQ(r.error().message(), "operation cancelled");
}

}  // namespace
