/*
 * Runs the chord analysis end to end on audio synthesised by sox and checks the segments that come
 * out. Each audio test renders a list of timed chords, stops if rendering failed, and compares
 * names, boundaries and confidences. Others check that analysing in two stages equals the single
 * call, and that input too short to analyse gives empty results.
 */
#include <gtest/gtest.h>

#include "audio_fixture.hpp"
#include "harmony-core/note/chord_symbol.hpp"
#include "tonality-core/chord/spectral/analyze.hpp"

namespace {

using namespace tonality_core::chord::spectral;
using namespace tonality_test;

std::string name(const ChordSegment& s) {
    // The segment's bass is left out, so an inversion does not change the name the tests compare.
    // A segment that has no chord name reads "N".
    return harmony_core::note::pitch::chord_with_bass(s.root, s.quality, no_bass).value_or("N");
}

std::string describe(const ChordAnalysis& a) {
    std::string text;
    for (const auto& s : a.segments)
        text += name(s) + " [" + std::to_string(s.start) + ", " + std::to_string(s.end) + "] ";
    return text;
}

// Renders the chords one after the other (mono, doubled into stereo with a little width).
Stereo render(const std::vector<std::pair<double, std::string>>& chords) {
    const auto dir = scratch_dir();
    std::string parts;
    for (std::size_t i = 0; i < chords.size(); ++i) {
        const auto file = dir / ("part" + std::to_string(i) + ".raw");
        // A failed sox run returns an empty Stereo, which callers must check for before they
        // analyse it.
        if (!run(sox_chord(file, chords[i].first, chords[i].second))) return {};
        parts += " " + file.string();
    }
    std::vector<float> mono;
    // The parts are read back in the order they were rendered, so chord i starts at the sum of the
    // durations before it.
    for (std::size_t i = 0; i < chords.size(); ++i) {
        const auto more = read_f32(dir / ("part" + std::to_string(i) + ".raw"));
        mono.insert(mono.end(), more.begin(), more.end());
    }
    std::vector<float> stereo;
    for (float v : mono) {
        stereo.push_back(v);
        // With the right channel at 0.9 of the left, split yields 0.95 v as mono and 0.05 v as
        // side, so the side channel is quiet but not silent.
        stereo.push_back(v * 0.9f);
    }
    return split(stereo, 44100);
}

ChordAnalysis analyse(const Stereo& audio) {
    auto input = TonalInput::create(audio.mono, std::span<const float>(audio.side), audio.rate, audio.duration());
    // The fatal ASSERT macros need a function returning void, so this helper reports with EXPECT.
    EXPECT_TRUE(input.has_value());
    auto result = analyze_chords(*input, ChordAnalysisConfig{}, {}, {});
    EXPECT_TRUE(result.has_value());
    return result.value_or(ChordAnalysis{});
}

const std::string c_major = "sawtooth C3 sawtooth E4 sawtooth G4 sawtooth C5";
const std::string a_minor = "sawtooth A2 sawtooth E4 sawtooth A4 sawtooth C5";
const std::string f_major = "sawtooth F2 sawtooth A3 sawtooth C4 sawtooth F4";

TEST(ChordAudio, CMajorThenAMinor) {
    const Stereo audio = render({{2.0, c_major}, {2.0, a_minor}});
    ASSERT_FALSE(audio.mono.empty()) << "sox failed";
    const ChordAnalysis a = analyse(audio);
    // The pointers refer into a.segments, which stays alive and unchanged for the rest of the
    // test.
    std::vector<const ChordSegment*> chords;
    for (const auto& s : a.segments)
        if (s.quality != TemplateQuality::NoChord) chords.push_back(&s);
    ASSERT_EQ(chords.size(), 2u) << describe(a);
    EXPECT_EQ(name(*chords[0]), "C") << describe(a);
    EXPECT_EQ(name(*chords[1]), "Am") << describe(a);
    EXPECT_NEAR(chords[1]->start, 2.0f, 0.2f) << describe(a);
    // The segments must span the whole recording, so both ends are compared exactly while the
    // chord change inside has a tolerance of 0.2 seconds.
    EXPECT_EQ(a.segments.front().start, 0.0f);
    EXPECT_EQ(a.segments.back().end, audio.duration());
}

// The evidence built first and analysed once the keys are known gives the whole analysis's
// result, with keys and without, with a side channel and without.
TEST(ChordAudio, EvidenceFirstThenChordsIsTheWholeAnalysis) {
    const Stereo audio = render({{2.0, c_major}, {1.5, a_minor}, {2.0, f_major}});
    ASSERT_FALSE(audio.mono.empty()) << "sox failed";
    // The key changes at 3.0 s, inside the A minor chord that sounds from 2.0 to 3.5 s, and the
    // second key runs past the end of the 5.5 s of audio.
    const std::vector<tonality_core::key::KeySegment> keys = {
        {"test", 0.0f, 3.0f, 0.8f, tonality_core::key::KeyMode::Major, 0},
        {"test", 3.0f, 6.0f, 0.6f, tonality_core::key::KeyMode::Minor, 9},
    };
    for (const bool with_side : {true, false}) {
        // Left unset in the second round, which stands for input without a side channel rather
        // than an empty one.
        std::optional<std::span<const float>> side;
        if (with_side) side = std::span<const float>(audio.side);
        auto input = TonalInput::create(audio.mono, side, audio.rate, audio.duration());
        ASSERT_TRUE(input);
        for (const auto& k : {std::vector<tonality_core::key::KeySegment>{}, keys}) {
            auto whole = analyze_chords(*input, ChordAnalysisConfig{}, k, {});
            auto evidence = build_frame_evidence(*input, ChordAnalysisConfig{});
            ASSERT_TRUE(whole && evidence);
            EXPECT_FALSE(whole->segments.empty());
            // The comparison is exact, so both routes must agree in every compared value and not
            // just in chord names.
            EXPECT_EQ(analyze_chord_evidence(*evidence, audio.duration(), ChordAnalysisConfig{}, k, {}), *whole);
        }
    }
    // Without evidence there is nothing to label, even when keys and a positive duration are
    // given.
    EXPECT_EQ(analyze_chord_evidence({}, 1.0f, ChordAnalysisConfig{}, keys, {}), ChordAnalysis{});
}

TEST(ChordAudio, ShortChordInsideASongBecomesNoChord) {
    const Stereo audio = render({{2.0, c_major}, {0.4, f_major}, {2.0, a_minor}});
    ASSERT_FALSE(audio.mono.empty()) << "sox failed";
    const ChordAnalysis a = analyse(audio);
    // The short chord keeps a segment of its own: its 0.4 s become NoChord instead of being shared
    // out between its neighbours.
    ASSERT_EQ(a.segments.size(), 3u) << describe(a);
    EXPECT_EQ(name(a.segments[0]), "C") << describe(a);
    EXPECT_EQ(a.segments[1].quality, TemplateQuality::NoChord) << describe(a);
    EXPECT_EQ(a.segments[1].confidence, 0.0f);
    EXPECT_TRUE(a.segments[1].alternatives.empty());
    EXPECT_LT(a.segments[1].end - a.segments[1].start, 0.45f);
    EXPECT_NEAR(a.segments[1].start, 2.0f, 0.2f) << describe(a);
    EXPECT_EQ(name(a.segments[2]), "Am") << describe(a);
}

TEST(ChordAudio, AChordOfMinimumLengthStays) {
    // The same song as in the test before, with F held for 0.6 s instead of 0.4 s; the minimum
    // length lies between the two.
    const Stereo audio = render({{2.0, c_major}, {0.6, f_major}, {2.0, a_minor}});
    ASSERT_FALSE(audio.mono.empty()) << "sox failed";
    const ChordAnalysis a = analyse(audio);
    ASSERT_EQ(a.segments.size(), 3u) << describe(a);
    EXPECT_EQ(name(a.segments[1]), "F") << describe(a);
    EXPECT_GT(a.segments[1].confidence, 0.0f);
}

TEST(ChordAudio, EmptyOrZeroLengthInputGivesTwoEmptyLists) {
    const std::vector<float> samples(44100, 0.1f);
    // The cases are no samples, zero duration, negative duration, and 1000 samples, about 23 ms.
    // Creating the input must succeed for each; only the analysis comes back empty.
    for (const auto& [mono, duration] : std::vector<std::pair<std::span<const float>, float>>{
             {{}, 1.0f}, {samples, 0.0f}, {samples, -1.0f}, {std::span(samples).first(1000), 1000.0f / 44100.0f}}) {
        auto input = TonalInput::create(mono, std::nullopt, 44100, duration);
        ASSERT_TRUE(input);
        auto result = analyze_chords(*input, ChordAnalysisConfig{}, {}, {});
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->segments.empty());
        EXPECT_TRUE(result->leading_candidates.empty());
    }
}

}  // namespace
