/*
 * Tests the key tracker stage by stage on small tables: windows over the duration, key candidates
 * per window, a path through them, merged segments and the dominant key. Windows, candidate lists
 * and path entries share one index, so their counts must match. The last test joins the stages in
 * track(), which runs them on features of rendered MIDI audio and falls back to a summed chroma
 * when no segment qualifies.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio_fixture.hpp"
#include "test-support/rendering/fluidsynth.hpp"
#include "test-support/rendering/midi_track.hpp"
#include "spectrum-core/frame_features.hpp"
#include "tonality-core/key/key_segments.hpp"
#include "tonality-core/key/key_sequence.hpp"

namespace {

using namespace tonality_core::key;
using Chroma = std::array<float, 12>;
const std::string method = key_tracker_method;

KeySegment seg(float start, float end, float confidence, KeyMode mode, std::uint8_t tonic) {
    return {method, start, end, confidence, mode, tonic};
}

TEST(KeyWindows, Table) {
    struct Case {
        float duration;
        float window;
        std::vector<std::pair<float, float>> expected;
    };
    // Windows advance by half their length and are cut at the duration, so 10 s with 4 s windows
    // ends in {8, 10}. A duration that fits one window gives just that window, which is why 12 s
    // has no {6, 12}.
    const std::vector<Case> cases{
        {3.0f, 4.0f, {{0.0f, 3.0f}}},
        {10.0f, 4.0f, {{0, 4}, {2, 6}, {4, 8}, {6, 10}, {8, 10}}},
        {5.0f, 2.0f, {{0, 4}, {2, 5}, {4, 5}}},  // 2 s is taken as 4 s
        {13.0f, 30.0f, {{0, 12}, {6, 13}, {12, 13}}},  // 30 s as 12 s
        {12.0f, 30.0f, {{0, 12}}},
    };
    for (const Case& c : cases) EXPECT_EQ(key_windows(c.duration, {c.window, 0.005f, 0.1f}), c.expected) << c.duration;
}

Chroma triad(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    Chroma chroma{};
    chroma[a] = chroma[b] = chroma[c] = 1.0f / 3.0f;
    return chroma;
}

TEST(KeyCandidates, QuietOrFlatWindowsHaveOnlyTheUnknownCandidate) {
    const KeyTrackConfig config;
    const Chroma flat = [] { Chroma c; c.fill(1.0f / 12.0f); return c; }();
    // The first pair is too quiet and the second has too little clarity; either is enough to drop
    // the 24 keys.
    for (const auto& [clarity, level] : std::vector<std::pair<float, float>>{{0.5f, 0.004f}, {0.02f, 0.1f}}) {
        const auto list = key_window_candidates(flat, clarity, level, config, method);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0], seg(0, 0, 0.0f, KeyMode::Unknown, 0));
    }
    // A run of such windows decodes to unknown and merges into one segment.
    std::vector<std::vector<KeySegment>> lists(4, key_window_candidates(flat, 0.0f, 0.0f, config, method));
    const auto windows = key_windows(10.0f, config);
    lists.resize(windows.size(), lists[0]);
    const auto path = decode_key_path(lists);
    const auto merged = merge_key_segments(windows, lists, path, method);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0], seg(0.0f, 10.0f, 0.0f, KeyMode::Unknown, 0));
}

TEST(KeyCandidates, OnlyTheStrictlyBestKeyIsConfident) {
    const auto list = key_window_candidates(triad(0, 4, 7), 0.6f, 0.1f, KeyTrackConfig{}, method);
    ASSERT_EQ(list.size(), 25u);
    std::size_t confident = 0, best = 0;
    // Entry k holds tonic k / 2, major at even k and minor at odd k, so A minor is entry 19. The
    // unknown candidate follows at 24.
    for (std::size_t k = 0; k < 24; ++k) {
        EXPECT_EQ(list[k].tonic, k / 2);
        EXPECT_EQ(list[k].mode, k % 2 == 0 ? KeyMode::Major : KeyMode::Minor);
        if (list[k].confidence > 0.0f) {
            ++confident;
            best = k;
        }
    }
    EXPECT_EQ(confident, 1u);
    EXPECT_EQ(best, 0u);  // C major
    EXPECT_EQ(list[24].mode, KeyMode::Unknown);
    EXPECT_EQ(list[24].confidence, 0.0f);
}

TEST(KeyScores, ZeroChromaScoresNothing) {
    const Chroma zero{};
    for (std::uint8_t t = 0; t < 12; ++t) {
        EXPECT_EQ(key_profile_score(zero, t, KeyMode::Major), 0.0f);
        EXPECT_EQ(key_profile_score(zero, t, KeyMode::Minor), 0.0f);
    }
    EXPECT_EQ(chroma_key_estimate(zero, method), (KeyEstimate{method, 0.0f, KeyMode::Unknown, 0}));
    EXPECT_EQ(new_key_track_result(method), (KeyEstimate{method, 0.0f, KeyMode::Unknown, 0}));
}

TEST(KeyScores, ChromaEstimatePicksTheTriadsKey) {
    // A, C and E also belong to C major, so the estimate has to separate two relative keys that
    // share these notes.
    const KeyEstimate a_minor = chroma_key_estimate(triad(9, 0, 4), method);
    EXPECT_EQ(a_minor.mode, KeyMode::Minor);
    EXPECT_EQ(a_minor.tonic, 9);
    EXPECT_GT(a_minor.confidence, 0.0f);
}

TEST(KeyPath, PrefersStayingAndResolvesTies) {
    // Equal totals: the earlier predecessor; equal final scores: the later index.
    const std::vector<std::vector<KeySegment>> lists{
        {seg(0, 0, 0.5f, KeyMode::Major, 0), seg(0, 0, 0.5f, KeyMode::Major, 0)},
        {seg(0, 0, 0.2f, KeyMode::Major, 0), seg(0, 0, 0.2f, KeyMode::Major, 0)}};
    // Both candidates of the second window score the same, so the later index 1 ends the path. Its
    // two predecessors tie as well, and there the earlier index 0 is taken.
    EXPECT_EQ(decode_key_path(lists), (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(decode_key_path({}).empty());
    // Staying in a key earns 0.18 and staying unknown 0.08. A switch of mode on one tonic or a
    // move out of unknown costs 0.04, and D major to E flat major costs 0.12.
    EXPECT_FLOAT_EQ(key_transition(seg(0, 0, 0, KeyMode::Major, 2), seg(0, 0, 0, KeyMode::Minor, 2)), -0.04f);
    EXPECT_FLOAT_EQ(key_transition(seg(0, 0, 0, KeyMode::Major, 2), seg(0, 0, 0, KeyMode::Major, 3)), -0.12f);
    EXPECT_FLOAT_EQ(key_transition(seg(0, 0, 0, KeyMode::Unknown, 0), seg(0, 0, 0, KeyMode::Major, 3)), -0.04f);
    EXPECT_FLOAT_EQ(key_transition(seg(0, 0, 0, KeyMode::Unknown, 0), seg(0, 0, 0, KeyMode::Unknown, 0)), 0.08f);
    EXPECT_FLOAT_EQ(key_transition(seg(0, 0, 0, KeyMode::Minor, 9), seg(0, 0, 0, KeyMode::Minor, 9)), 0.18f);
}

TEST(KeyMerge, JoinsEqualKeysAndTakesTheLargerConfidence) {
    // The NaN confidence must give way to 0.4 and not spread into the merged segment. The G major
    // windows join to 0–6 while E minor keeps its start at 4, so merged segments can overlap.
    const std::vector<std::pair<float, float>> windows{{0, 4}, {2, 6}, {4, 8}};
    const std::vector<std::vector<KeySegment>> lists{{seg(0, 0, NAN, KeyMode::Major, 7)},
                                                     {seg(0, 0, 0.4f, KeyMode::Major, 7)},
                                                     {seg(0, 0, 0.3f, KeyMode::Minor, 4)}};
    const auto merged = merge_key_segments(windows, lists, std::vector<std::size_t>{0, 0, 0}, method);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0], seg(0, 6, 0.4f, KeyMode::Major, 7));
    EXPECT_EQ(merged[1], seg(4, 8, 0.3f, KeyMode::Minor, 4));
}

TEST(DominantKey, Table) {
    // Equal totals: the key whose first segment is earlier.
    const std::vector<KeySegment> tie{seg(0, 2, 0.5f, KeyMode::Minor, 9), seg(2, 3, 1.0f, KeyMode::Major, 0)};
    EXPECT_EQ(dominant_key(tie), (KeyEstimate{method, 0.5f, KeyMode::Minor, 9}));
    const std::vector<KeySegment> heavier{seg(0, 2, 0.5f, KeyMode::Minor, 9), seg(2, 4, 0.6f, KeyMode::Major, 0),
                                          seg(4, 5, 0.9f, KeyMode::Major, 0)};
    EXPECT_EQ(dominant_key(heavier), (KeyEstimate{method, 0.9f, KeyMode::Major, 0}));
    // Zero confidence, unknown mode and an end before the start each rule a segment out, so no key
    // is left.
    const std::vector<KeySegment> nothing{seg(0, 2, 0.0f, KeyMode::Major, 0), seg(0, 2, 0.9f, KeyMode::Unknown, 0),
                                          seg(3, 2, 0.9f, KeyMode::Major, 0)};
    EXPECT_FALSE(dominant_key(nothing));
}

// The engine's tracker over coarse frame features (no beat segments here).
KeyEstimate track(const std::vector<float>& mono, std::uint32_t rate) {
    const fft_core::FrameConfig coarse{8192, 2048, rate};
    auto extractor = spectrum_core::new_feature_extractor(coarse);
    // ASSERT macros return without a value, so they don't compile in a function that returns
    // KeyEstimate.
    EXPECT_TRUE(extractor);
    auto frames = spectrum_core::extract_frame_features(*extractor, mono);
    EXPECT_TRUE(frames);
    namespace slot = spectrum_core::extract::slot;
    const KeyTrackConfig config;
    const float duration = static_cast<float>(mono.size()) / static_cast<float>(rate);
    const auto windows = key_windows(duration, config);
    std::vector<std::vector<KeySegment>> lists;
    for (const auto& [start, end] : windows) {
        Chroma chroma{};
        float clarity = 0.0f, level = 0.0f, count = 0.0f;
        for (const auto& f : *frames) {
            // The interval is half-open: a frame at 4.0 s counts for the window that starts there,
            // not for the one that ends there.
            if (!(f[slot::time] >= start && f[slot::time] < end)) continue;
            for (std::size_t p = 0; p < 12; ++p) chroma[p] += f[slot::chroma + p];
            clarity += f[slot::tonalness];
            level += f[slot::rms];
            count += 1.0f;
        }
        // The chroma is averaged and then scaled to sum to 1, unless the sum is almost zero. A
        // window without frames passes zeros on and so gets the unknown candidate.
        if (count > 0.0f) {
            float sum = 0.0f;
            for (float& v : chroma) sum += (v /= count);
            if (sum > 1.1920929e-7f)
                for (float& v : chroma) v /= sum;
            clarity /= count;
            level /= count;
        }
        lists.push_back(key_window_candidates(chroma, clarity, level, config, method));
    }
    auto segments = merge_key_segments(windows, lists, decode_key_path(lists), method);
    // Weak segments become unknown after merging, which makes dominant_key skip them.
    for (auto& s : segments)
        if (s.confidence < std::max(config.min_confidence, 0.04f)) {
            s.mode = KeyMode::Unknown;
            s.confidence = 0.0f;
        }
    if (auto key = dominant_key(segments)) return *key;
    // Reached when no segment qualifies. If no frame is at least min_level loud, the chroma stays
    // zero and the estimate is unknown.
    Chroma average{};
    for (const auto& f : *frames)
        if (f[slot::rms] >= config.min_level)
            for (std::size_t p = 0; p < 12; ++p) average[p] += f[slot::chroma + p];
    return chroma_key_estimate(average, method);
}

// A format-0 MIDI file: each chord a whole note at 120 BPM on the piano, with a bass note.
std::string progression_midi(const std::vector<std::vector<int>>& chords) {
    test_support::rendering::MidiTrack track;
    std::uint32_t at = 0;
    for (const auto& chord : chords) {
        // A chord's notes end on the tick where the next chord starts, so the third chord spans
        // ticks 1920 to 2880.
        for (int note : chord) track.note(at, at + 960, 0, note, 0x60, 0x40);
        at += 960;
    }
    return track.file();
}

TEST(KeyAudio, RenderedProgressionGivesItsKey) {
    namespace rendering = test_support::rendering;
    if (!std::filesystem::exists(rendering::general_midi_sound_font) || !tonality_test::run("fluidsynth --version"))
        GTEST_SKIP() << "fluidsynth and fluid-soundfont-gm are not installed";
    // Both progressions contain the leading note of their key, F sharp (66) in G major and C sharp
    // (61) in D minor, which helps to tell it from close relatives.
    struct Case {
        std::vector<std::vector<int>> chords;
        KeyMode mode;
        std::uint8_t tonic;
    };
    // I IV V I vi IV V I in G major; i iv V i VI iv V i in D minor.
    const std::vector<Case> cases{
        {{{43, 55, 59, 62}, {48, 60, 64, 67}, {50, 62, 66, 69}, {43, 55, 59, 62},
          {40, 55, 59, 64}, {48, 60, 64, 67}, {50, 62, 66, 69}, {43, 55, 59, 62}}, KeyMode::Major, 7},
        {{{38, 57, 62, 65}, {43, 58, 62, 67}, {45, 57, 61, 64}, {38, 57, 62, 65},
          {46, 58, 62, 65}, {43, 58, 62, 67}, {45, 57, 61, 64}, {38, 57, 62, 65}}, KeyMode::Minor, 2},
    };
    const auto dir = tonality_test::scratch_dir();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto midi = dir / ("progression" + std::to_string(i) + ".mid");
        const auto raw = dir / ("progression" + std::to_string(i) + ".raw");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // fluidsynth reads it.
        std::ofstream(midi, std::ios::binary) << progression_midi(cases[i].chords);
        ASSERT_TRUE(rendering::run_fluidsynth(midi, raw, {.gain = std::nullopt, .raw_float = true}));
        const auto audio = tonality_test::split(tonality_test::read_f32(raw), 44100);
        // Eight whole notes at 120 BPM last 16 s, so a render of ten seconds or less has lost part
        // of the progression.
        ASSERT_GT(audio.mono.size(), 44100u * 10);
        const KeyEstimate key = track(audio.mono, 44100);
        EXPECT_EQ(key.mode, cases[i].mode) << i;
        EXPECT_EQ(key.tonic, cases[i].tonic) << i;
        EXPECT_GT(key.confidence, 0.0f);
    }
}

}  // namespace
