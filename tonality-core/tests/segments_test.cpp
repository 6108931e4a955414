/*
 * Follows chord segments through the passes that shape them: building one per frame from a decoded
 * path, choosing and steadying the bass, merging neighbours, dropping short chords and labelling
 * degrees in a key. Most tests call one pass directly on hand-made segments, so expected values
 * can be worked out from the times given. A bass of 12 stands for no bass throughout. The last
 * test runs the whole analysis on a synthetic chord and looks at which method the segments report.
 */
#include <gtest/gtest.h>

#include "chord/spectral/analyzer/implementation/segments.hpp"
#include "tonality-core/chord/spectral/analyze.hpp"
#include "tonality-core/chord/spectral/sequence.hpp"

namespace {

using namespace tonality_core::chord::spectral;
using tonality_core::key::KeyMode;
using tonality_core::key::KeySegment;
using Q = TemplateQuality;

// The method is always nnls_method, so whole segments built here can be compared with ==.
ChordSegment segment(float start, float end, std::uint8_t root, Q q, std::uint8_t bass, float confidence = 0.5f) {
    ChordSegment s;
    s.start = start;
    s.end = end;
    s.root = root;
    s.quality = q;
    s.bass = bass;
    s.confidence = confidence;
    s.method = nnls_method;
    return s;
}

// Consecutive 0.1 s segments of one chord with the given basses.
std::vector<ChordSegment> run_of(std::uint8_t root, const std::vector<std::pair<std::uint8_t, int>>& stretches) {
    std::vector<ChordSegment> out;
    // Each end is computed by the same addition that advances t, so a segment ends where the next
    // one starts and the list stays one unbroken run.
    float t = 0.0f;
    for (auto [bass, frames] : stretches)
        for (int i = 0; i < frames; ++i, t += 0.1f) out.push_back(segment(t, t + 0.1f, root, Q::Major, bass));
    return out;
}

// Reduces segments to their basses, since only these are compared after stabilizing.
std::vector<std::uint8_t> basses(const std::vector<ChordSegment>& s) {
    std::vector<std::uint8_t> out;
    for (const auto& x : s) out.push_back(x.bass);
    return out;
}

TEST(StabilizeBass, Table) {
    // Each pair is a bass and its length in frames of 0.1 s.
    struct Case {
        std::vector<std::pair<std::uint8_t, int>> in;
        std::vector<std::pair<std::uint8_t, int>> out;
    };
    // The limit is 0.45 s: three frames (0.3 s) fall short of it and two (0.2 s) too, while the
    // five-frame stretches (0.5 s) pass, which is why the alternating basses survive unchanged.
    const std::vector<Case> cases{
        {{{0, 3}}, {{12, 3}}},                        // too short a run for any stretch
        {{{0, 35}, {7, 2}, {0, 3}}, {{0, 40}}},       // the short G stretch takes the root
        {{{0, 5}, {4, 5}, {0, 5}, {4, 5}, {0, 5}, {4, 5}, {0, 5}, {4, 5}},
         {{0, 5}, {4, 5}, {0, 5}, {4, 5}, {0, 5}, {4, 5}, {0, 5}, {4, 5}}},  // both basses hold
    };
    for (const Case& c : cases) {
        auto segments = run_of(0, c.in);
        stabilize_bass(segments, 0.45f);
        EXPECT_EQ(basses(segments), basses(run_of(0, c.out)));
    }
}

// The last segment has the same chord as the first but only 0.1 s to itself, so it loses its bass.
// Were the run not split at the no-chord, its G would give way to the root as in the table above.
TEST(StabilizeBass, NoChordSplitsRunsAndKeepsItsBass) {
    std::vector<ChordSegment> s{segment(0.0f, 1.0f, 0, Q::Major, 0), segment(1.0f, 1.1f, 0, Q::NoChord, 12),
                                segment(1.1f, 1.2f, 0, Q::Major, 7)};
    stabilize_bass(s, 0.45f);
    EXPECT_EQ(basses(s), (std::vector<std::uint8_t>{0, 12, 12}));
}

TEST(MergePasses, NeighboursJoinAndShortChordsBecomeNoChord) {
    // Same chord and bass: one segment with the larger confidence.
    const auto one = assemble::merge_neighbours(
        {segment(0.0f, 1.0f, 0, Q::Major, 0, 0.3f), segment(1.0f, 2.0f, 0, Q::Major, 0, 0.7f)}, 2.0f);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].end, 2.0f);
    EXPECT_EQ(one[0].confidence, 0.7f);
    // Times are clamped to the song.
    const auto clamped = assemble::merge_neighbours({segment(-1.0f, 5.0f, 0, Q::Major, 0)}, 2.0f);
    EXPECT_EQ(clamped[0].start, 0.0f);
    EXPECT_EQ(clamped[0].end, 2.0f);

    // A 0.3 s chord between longer ones: no-chord with confidence 0; a short first chord stays.
    auto middle = segment(2.0f, 2.3f, 5, Q::Major, 5);
    // The alternatives and the degree are filled in so that the comparison with expected_none
    // shows they are cleared along with the chord.
    middle.alternatives.push_back({1.0f, 0.5f, Q::Major, 5});
    middle.degree = "4";
    const auto out = assemble::drop_short_chords(
        {segment(0.0f, 0.3f, 7, Q::Major, 7), segment(0.3f, 2.0f, 0, Q::Major, 0), middle,
         segment(2.3f, 4.0f, 9, Q::Minor, 9)},
        0.45f);
    // All four segments remain: a short chord is relabelled in place, not removed, so the timeline
    // keeps no hole.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].quality, Q::Major);
    const ChordSegment expected_none = [&] {
        ChordSegment n = segment(2.0f, 2.3f, 0, Q::NoChord, 12, 0.0f);
        return n;
    }();
    EXPECT_EQ(out[2], expected_none);

    // A no-chord followed by a touching short chord: one no-chord segment.
    const auto joined = assemble::drop_short_chords(
        {segment(0.0f, 1.0f, 0, Q::Major, 0), segment(1.0f, 1.5f, 0, Q::NoChord, 12, 0.0f),
         segment(1.5f, 1.8f, 2, Q::Minor, 2), segment(1.8f, 3.0f, 0, Q::Major, 0)},
        0.45f);
    // The 0.3 s D minor turns into a no-chord and joins the one before it, 1.0 to 1.5 s, which
    // then reaches 1.8 s.
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_EQ(joined[1].quality, Q::NoChord);
    EXPECT_EQ(joined[1].end, 1.8f);
}

// Scores cycle through 0 to 4, so the list is deliberately out of order and the alternatives can
// only come out ranked if the code sorts them.
std::vector<ChordCandidate> list(std::size_t size) {
    std::vector<ChordCandidate> l;
    for (std::size_t k = 0; k < size; ++k)
        l.push_back({static_cast<float>(k % 5), 0.1f * static_cast<float>(k % 3), static_cast<Q>(k % 22),
                     static_cast<std::uint8_t>(k % 12)});
    return l;
}

TEST(FrameSegments, AlternativesLeadingListTimesAndDegrees) {
    // The frames cover just 0.2 to 0.5 s of a 1 s song, so the first segment has to be stretched
    // back to 0 and the last one on to 1.0.
    std::vector<FrameEvidence> frames(3);
    for (std::size_t i = 0; i < 3; ++i) {
        frames[i].time = 0.2f + 0.1f * static_cast<float>(i);
        frames[i].end = frames[i].time + 0.1f;
    }
    const std::vector<std::vector<ChordCandidate>> lists(3, list(30));
    // Frame i takes candidate i of its list. Candidate 0 has root 0 and quality 0, candidate 1
    // root 1 and quality 1: the C major and C# minor of the degree checks below.
    const std::vector<std::size_t> path{0, 1, 2};
    const std::vector<KeySegment> keys{{"key-tracker-v2", 0.0f, 10.0f, 0.8f, KeyMode::Major, 0}};
    // Each row gives top_candidates, the alternatives kept per segment and the size of the leading
    // list. A request for 0 still yields one; a request for 20 stops at 8 alternatives but at 6
    // leading candidates.
    for (const auto& [top, kept, leading] : std::vector<std::tuple<std::uint64_t, std::size_t, std::size_t>>{
             {0, 1, 1}, {20, 8, 6}, {3, 3, 3}}) {
        const ChordAnalysisConfig config{.top_candidates = top};
        const auto segs = assemble::frame_segments(frames, lists, path, 1.0f, config, keys, nnls_method);
        ASSERT_EQ(segs.size(), 3u);
        EXPECT_EQ(segs[0].start, 0.0f);
        EXPECT_EQ(segs[1].start, frames[1].time);
        EXPECT_EQ(segs[0].end, frames[1].time);
        EXPECT_EQ(segs[2].end, 1.0f);
        for (const auto& s : segs) {
            EXPECT_EQ(s.alternatives.size(), kept);
            for (std::size_t k = 0; k < s.alternatives.size(); ++k) {
                EXPECT_NE(s.alternatives[k].quality, Q::NoChord);
                // Equal scores may stand side by side, as the cycling list produces ties.
                if (k > 0) {
                    EXPECT_GE(ranking_score(s.alternatives[k - 1]), ranking_score(s.alternatives[k]));
                }
            }
            EXPECT_EQ(s.method, nnls_method);
        }
        EXPECT_EQ(segs[0].degree, std::optional<std::string>("1"));  // C major in C
        EXPECT_EQ(segs[1].degree, std::nullopt);                      // C# minor is off the scale
        EXPECT_EQ(assemble::leading_candidates(lists, config).size(), leading);
    }
    const auto no_keys = assemble::frame_segments(frames, lists, path, 1.0f, {}, {}, nnls_method);
    EXPECT_EQ(no_keys[0].degree, std::nullopt);
}

TEST(FrameSegments, BassFromEvidence) {
    std::array<float, 12> bass{};
    const ChordCandidate c{1.0f, 0.5f, Q::Major, 0};
    bass[7] = 0.68f;
    bass[0] = 0.32f;
    EXPECT_EQ(assemble::segment_bass(c, bass), 7);
    bass[7] = 0.64f;
    bass[0] = 0.36f;
    EXPECT_EQ(assemble::segment_bass(c, bass), 0);
    EXPECT_EQ(assemble::segment_bass({0.0f, 0.0f, Q::NoChord, 0}, bass), 12);
    EXPECT_EQ(assemble::segment_bass(c, std::array<float, 12>{}), 0);
}

// A label is the scale degree followed by the quality's suffix, so "57" is degree 5 with a seventh
// and "27sus4" degree 2 with 7sus4. Degrees count from the tonic: root 11 is the 7th in C major
// but the 2nd in A minor. An augmented chord carries no suffix, and roots off the scale have no
// label.
TEST(KeyDegreeLabel, Table) {
    const KeySegment major{"key-tracker-v2", 0.0f, 1.0f, 0.8f, KeyMode::Major, 0};
    const KeySegment minor{"key-tracker-v2", 0.0f, 1.0f, 0.8f, KeyMode::Minor, 9};
    struct Case {
        std::uint8_t root;
        Q quality;
        const KeySegment& key;
        std::optional<std::string> label;
    };
    const std::vector<Case> cases{
        {2, Q::Minor7, major, "2m"},     {7, Q::Augmented, major, "5"},     {7, Q::Dominant7, major, "57"},
        {11, Q::HalfDiminished7, major, "7m7b5"}, {5, Q::Major7, major, "4maj7"}, {2, Q::SevenSus4, major, "27sus4"},
        {1, Q::Major, major, std::nullopt}, {0, Q::NoChord, major, std::nullopt}, {9, Q::Minor, minor, "1m"},
        {11, Q::Diminished, minor, "2dim"}, {7, Q::Major, minor, "7"},      {6, Q::Major, minor, std::nullopt},
    };
    // The cast prints the root as a number; a std::uint8_t would be streamed as a character.
    for (const Case& c : cases) EXPECT_EQ(key_degree_label(c.root, c.quality, c.key), c.label) << int(c.root);
    KeySegment none = major;
    // Without a mode there is no scale to count in, so even a chord on the tonic gets no label.
    none.mode = KeyMode::Unknown;
    EXPECT_EQ(key_degree_label(0, Q::Major, none), std::nullopt);
}

// The same two seconds of C, E and G are analysed with and without an activation, so the reported
// method can differ only because of it.
TEST(AnalyzeChords, ActivationsSwitchTheMethod) {
    std::vector<float> tone(44100 * 2);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        const float t = static_cast<float>(i) / 44100.0f;
        tone[i] = 0.2f * (std::sin(6.2831855f * 261.63f * t) + std::sin(6.2831855f * 329.63f * t) +
                          std::sin(6.2831855f * 392.0f * t));
    }
    auto input = TonalInput::create(tone, std::nullopt, 44100, 2.0f);
    ASSERT_TRUE(input);
    ChordActivation c_major;
    c_major.probabilities[1] = 1.0f;
    c_major.start = 0.0f;
    c_major.end = 2.0f;
    auto hybrid = analyze_chords(*input, ChordAnalysisConfig{}, {}, std::vector{c_major});
    ASSERT_TRUE(hybrid);
    // An empty list would let the loop below pass without checking a segment.
    ASSERT_FALSE(hybrid->segments.empty());
    for (const auto& s : hybrid->segments) EXPECT_EQ(s.method, hybrid_method);
    auto plain = analyze_chords(*input, ChordAnalysisConfig{}, {}, {});
    ASSERT_TRUE(plain);
    for (const auto& s : plain->segments) EXPECT_EQ(s.method, nnls_method);
}

}  // namespace
