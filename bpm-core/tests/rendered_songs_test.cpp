#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bpm-core/tempo.hpp"
#include "pcm-core/layout_conversion.hpp"
#include "support/beat_scoring.hpp"
#include "support/rendered_song.hpp"
#include "velmora-dsp/analyze.hpp"

namespace {

using namespace bpm_core;

constexpr BpmRange engine_range{55.0f, 190.0f};  // the harmony job's

pcm_core::AudioBuffer stereo_clicks(float bpm, float seconds, float lead_in) {
    const std::uint32_t rate = 44100;
    pcm_core::AudioBuffer out;
    out.layout = pcm_core::Stereo{};
    out.sample_rate = rate;
    const auto frames = static_cast<std::size_t>((seconds + lead_in) * rate);
    out.samples.assign(frames * 2, 0.0f);
    for (int beat = 0;; ++beat) {
        const auto at = static_cast<std::size_t>((lead_in + beat * 60.0 / bpm) * rate);
        if (at >= frames) break;
        const float freq = beat % 4 == 0 ? 1500.0f : 1000.0f;
        for (std::size_t i = 0; i < 1323 && at + i < frames; ++i) {
            const float t = static_cast<float>(i) / rate;
            const float v = 0.7f * std::exp(-t * 150.0f) * std::sin(2.0f * 3.14159265f * freq * t);
            out.samples[2 * (at + i)] = v;
            out.samples[2 * (at + i) + 1] = v;
        }
    }
    return out;
}

TEST(AnalyzeTempo, EmptyAudioAndBadRate) {
    pcm_core::AudioBuffer empty;
    empty.sample_rate = 44100;
    EXPECT_EQ(analyze_tempo(empty, engine_range).error(), "cannot analyze tempo for empty audio");
    pcm_core::AudioBuffer no_rate;
    no_rate.samples = {0.1f, 0.2f};
    EXPECT_EQ(analyze_tempo(no_rate, engine_range).error(), "velmora tempo failed: Invalid input: Invalid sample rate");
    pcm_core::AudioBuffer silent;
    silent.sample_rate = 44100;
    silent.samples.assign(44100 * 2, 0.0f);
    EXPECT_EQ(analyze_tempo(silent, engine_range).error(),
              "velmora tempo failed: Processing error: Audio is entirely silent after trimming");
}

TEST(AnalyzeTempo, ClickTrack) {
    auto r = analyze_tempo(stereo_clicks(120.0f, 30.0f, 0.0f), engine_range);
    ASSERT_TRUE(r) << r.error();
    EXPECT_NEAR(r->bpm, 120.0f, 1.0f);
    EXPECT_EQ(r->method, "velmora-dsp");
    EXPECT_EQ(r->grid_label, "sanitized_velmora_grid");
    EXPECT_FALSE(r->grid_correction);
    EXPECT_TRUE(r->strictly_increasing);
    EXPECT_GT(r->regularity, 0.95f);
    ASSERT_GT(r->beats.size(), 50u);
    // Even to a few milliseconds (onset frames are 11.6 ms apart), the first beat held at 0 s.
    for (std::size_t i = 2; i < r->beats.size(); ++i) EXPECT_NEAR(r->beats[i].time - r->beats[i - 1].time, 0.5f, 0.005f);
    EXPECT_NEAR(r->first_beat, 0.0f, 0.03f);
    EXPECT_GT(r->beats[0].confidence, 0.99f);  // the grid stability

    // Candidate order: the tempogram's, then the onset interval, then the metrical checks.
    ASSERT_FALSE(r->candidates.empty());
    EXPECT_EQ(r->candidates[0].source, "velmora-dsp-tempogram");
    std::size_t i = 0;
    while (i < r->candidates.size() && r->candidates[i].source == "velmora-dsp-tempogram") ++i;
    ASSERT_LT(i, r->candidates.size());
    EXPECT_EQ(r->candidates[i].source, "music-core-onset-interval");
    EXPECT_NEAR(r->candidates[i].bpm, 120.0f, 2.0f);
    for (++i; i < r->candidates.size(); ++i) EXPECT_EQ(r->candidates[i].source, "music-core-metrical-check");
    EXPECT_EQ(std::count_if(r->candidates.begin(), r->candidates.end(), [](const auto& c) { return c.selected; }), 1);

    const auto windows = beat_intervals(*r, 30.0f, 0.25f);
    EXPECT_EQ(windows.front().first, r->beats[0].time);
    EXPECT_EQ(windows.size(), r->beats.size() - (30.0f - r->beats.back().time > 0.05f ? 0 : 1));
}

// A song handed over is downmixed in place; the result is the one of the borrowed song, for
// interleaved and planar samples alike.
TEST(AnalyzeTempo, HandedOverSongGivesTheSameResult) {
    const pcm_core::AudioBuffer interleaved = stereo_clicks(112.0f, 20.0f, 0.5f);
    pcm_core::AudioBuffer planar = interleaved;
    planar.planar = true;
    const std::size_t frames = interleaved.frame_count();
    for (std::size_t i = 0; i < frames; ++i) {
        planar.samples[i] = interleaved.samples[2 * i];
        planar.samples[frames + i] = 0.5f * interleaved.samples[2 * i + 1];
    }
    const pcm_core::AudioBuffer mono = pcm_core::downmix_to_mono(interleaved);
    for (const pcm_core::AudioBuffer* song : {&interleaved, static_cast<const pcm_core::AudioBuffer*>(&planar), &mono}) {
        auto borrowed = analyze_tempo(*song, engine_range);
        auto handed = analyze_tempo(pcm_core::AudioBuffer(*song), engine_range);
        ASSERT_TRUE(borrowed && handed);
        EXPECT_EQ(handed->bpm, borrowed->bpm);
        EXPECT_EQ(handed->beats, borrowed->beats);
        EXPECT_EQ(handed->candidates, borrowed->candidates);
    }
    pcm_core::AudioBuffer empty;
    empty.layout = pcm_core::Stereo{};
    empty.sample_rate = 44100;
    empty.samples = {0.5f};  // less than one frame
    EXPECT_EQ(analyze_tempo(std::move(empty), engine_range).error(), "cannot analyze tempo for empty audio");
}

TEST(AnalyzeTempo, LeadInSilenceKeepsTheGridOnTheSong) {
    auto r = analyze_tempo(stereo_clicks(120.0f, 30.0f, 1.0f), engine_range);
    ASSERT_TRUE(r) << r.error();
    EXPECT_NEAR(r->bpm, 120.0f, 1.0f);
    ASSERT_FALSE(r->beats.empty());
    // Every beat on a click of the song (clicks at 1.0 + k x 0.5 s); without adding back the
    // trimmed start the grid would sit 0.975 s early.
    for (const auto& b : r->beats) EXPECT_NEAR(std::remainder(b.time - 1.0f, 0.5f), 0.0f, 0.03f) << b.time;
    // The first click's rise lies inside the first kept frame, so no onset marks it; the grid
    // still starts on it.
    EXPECT_NEAR(r->first_beat, 1.0f, 0.03f);
}

// Rendered songs: every true beat within 70 ms of exactly one grid beat, apart from at most one
// beat at each end of the song.
struct Case {
    const char* name;
    bpm_test::SongPlan plan;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<double> grid_times(const TempoAnalysis& r) {
    std::vector<double> out;
    for (const auto& b : r.beats) out.push_back(b.time);
    return out;
}

void expect_grid_follows(const TempoAnalysis& r, const std::vector<double>& truth, double period) {
    const auto score = bpm_test::score_beats(truth, grid_times(r));
    std::printf("    %zu true beats, %zu grid beats, %zu matched, F-measure %.3f, BPM %.2f (%s)\n", truth.size(),
                r.beats.size(), score.matched, score.f_measure, r.bpm, r.grid_label.c_str());
    EXPECT_GE(score.f_measure, 0.9);
    for (std::size_t missed : score.missed_indices) {
        EXPECT_TRUE(missed == 0 || missed + 1 == truth.size()) << "true beat " << missed << " at " << truth[missed];
    }
    EXPECT_LE(score.extra, 2u);
    // No hole inside the song.
    for (std::size_t i = 1; i < r.beats.size(); ++i) {
        EXPECT_LE(r.beats[i].time - r.beats[i - 1].time, 1.5 * period) << r.beats[i].time;
    }
}

bpm_test::SongPlan plan(float bpm, int bars, float lead_in) {
    bpm_test::SongPlan p;
    p.bpm = bpm;
    p.bars = bars;
    p.lead_in = lead_in;
    return p;
}

class RenderedSong : public ::testing::TestWithParam<Case> {};

TEST_P(RenderedSong, BeatGridFollowsTheSong) {
    if (!std::filesystem::exists(test_support::rendering::general_midi_sound_font)) GTEST_SKIP() << "no General MIDI sound font";
    const Case& c = GetParam();
    std::printf("  %s\n", c.name);
    const auto song = bpm_test::render_song(c.plan);
    ASSERT_TRUE(song);
    auto r = analyze_tempo(song->audio, engine_range);
    ASSERT_TRUE(r) << r.error();
    EXPECT_NEAR(r->bpm, c.plan.bpm * (1.0f + 0.5f * c.plan.drift), 0.02f * c.plan.bpm);
    expect_grid_follows(*r, song->beats, 60.0 / c.plan.bpm);
    EXPECT_NEAR(r->first_beat, song->beats.front(), 0.07) << "the grid starts on the first beat";
}

std::vector<Case> song_cases() {
    const bpm_test::Triad C{60, 64, 67}, D{62, 66, 69}, E{64, 68, 71}, F{65, 69, 72}, G{67, 71, 74}, A{69, 73, 76},
        Bb{58, 62, 65}, Bm{59, 62, 66}, Em{64, 67, 71}, Eb{63, 67, 70}, Ab{56, 60, 63};
    auto with = [](bpm_test::SongPlan p, std::vector<bpm_test::Triad> chords) {
        p.chords = std::move(chords);
        return p;
    };
    std::vector<Case> cases{
        {"72 BPM, hi-hat on the beats", with(plan(72.0f, 8, 0.0f), {C, F, G, C})},
        {"96 BPM after a 1.5 s lead-in", with(plan(96.0f, 8, 1.5f), {G, C, D, G})},
        {"128 BPM", with(plan(128.0f, 10, 0.0f), {F, Bb, C, F})},
        {"140 BPM after a 1.5 s lead-in", with(plan(140.0f, 12, 1.5f), {D, G, A, D})},
        {"156 BPM after a 2 s lead-in", with(plan(156.0f, 12, 2.0f), {A, D, E, A})},
        {"100 BPM speeding up by 3 %", with(plan(100.0f, 12, 0.0f), {E, A, Bm, E})},
        {"120 BPM slowing down by 3 %", with(plan(120.0f, 12, 1.0f), {G, Em, C, D})},
        {"110 BPM with a two-bar break", with(plan(110.0f, 12, 0.0f), {C, F, G, C})},
    };
    cases[0].plan.hats_per_beat = 1;
    cases[5].plan.drift = 0.03f;
    cases[6].plan.drift = -0.03f;
    cases[7].plan.break_bar = 5;

    // Slow songs whose hi-hats run in eighths or sixteenths: the hats make the double tempo
    // the strongest periodicity, yet the beat is the kick and snare.
    auto hats = [](bpm_test::SongPlan p, int per_beat) {
        p.hats_per_beat = per_beat;
        return p;
    };
    const std::vector<Case> slow{
        {"60 BPM, eighth-note hi-hats", hats(with(plan(60.0f, 8, 0.0f), {D, G, A, D}), 2)},
        {"66 BPM, sixteenth-note hi-hats", hats(with(plan(66.0f, 8, 0.0f), {A, D, E, A}), 4)},
        {"72 BPM, eighth-note hi-hats", hats(with(plan(72.0f, 8, 0.0f), {G, C, D, G}), 2)},
        {"72 BPM, sixteenth-note hi-hats", hats(with(plan(72.0f, 8, 0.0f), {F, Bb, C, F}), 4)},
        {"78 BPM, eighth-note hi-hats after a 1 s lead-in", hats(with(plan(78.0f, 8, 1.0f), {Eb, Ab, Bb, Eb}), 2)},
        {"84 BPM, sixteenth-note hi-hats", hats(with(plan(84.0f, 8, 0.0f), {E, A, Bm, E}), 4)},
        {"90 BPM, eighth-note hi-hats", hats(with(plan(90.0f, 8, 0.0f), {C, F, G, C}), 2)},
    };
    cases.insert(cases.end(), slow.begin(), slow.end());

    // Grooves where the off-beats carry as many onsets as the beats (eighth hats with a bass in
    // eighths or a syncopated figure, a pushed kick in some bars, humanised timing): the beat is
    // where the kick and snare strike.
    auto groove = [](bpm_test::SongPlan p, bpm_test::SongPlan::Bass bass, std::uint32_t seed) {
        p.bass = bass;
        p.seed = seed;
        return p;
    };
    using Bass = bpm_test::SongPlan::Bass;
    const std::vector<Case> grooves{
        {"118 BPM, bass in root eighths after a 2.2 s lead-in", groove(with(plan(118.0f, 8, 2.2f), {Em, C, G, D}), Bass::RootEighths, 15)},
        {"127 BPM, syncopated sixteenth bass", groove(with(plan(127.0f, 8, 0.0f), {A, D, E, A}), Bass::SyncopatedSixteenths, 17)},
        {"123 BPM, walking bass after a 0.7 s lead-in", groove(with(plan(123.0f, 8, 0.7f), {F, Bb, C, F}), Bass::Walking, 16)},
    };
    cases.insert(cases.end(), grooves.begin(), grooves.end());

    // Fast songs keep their tempo (kick and snare alternate on every beat, so half the tempo is
    // no beat), while a slow song in D keeps its own.
    const std::vector<Case> octave{
        {"170 BPM", with(plan(170.0f, 8, 0.0f), {C, F, G, C})},
        {"176 BPM, sixteenth-note hi-hats", hats(with(plan(176.0f, 8, 0.0f), {E, A, Bm, E}), 4)},
        {"66 BPM in D, eighth-note hi-hats", with(plan(66.0f, 8, 0.0f), {D, G, A, D})},
    };
    cases.insert(cases.end(), octave.begin(), octave.end());
    return cases;
}

std::string song_name(const ::testing::TestParamInfo<Case>& info) {
    const bpm_test::SongPlan& p = info.param.plan;
    std::string name = std::to_string(static_cast<int>(p.bpm)) + "_bpm";
    if (p.hats_per_beat == 1) name += "_hats_on_beats";
    if (p.hats_per_beat == 4) name += "_sixteenth_hats";
    if (p.lead_in > 0.0f) name += "_lead_in";
    if (p.drift > 0.0f) name += "_speeding_up";
    if (p.drift < 0.0f) name += "_slowing_down";
    if (p.break_bar >= 0) name += "_break";
    if (p.bass == bpm_test::SongPlan::Bass::RootEighths) name += "_eighth_bass";
    if (p.bass == bpm_test::SongPlan::Bass::SyncopatedSixteenths) name += "_syncopated_bass";
    if (p.bass == bpm_test::SongPlan::Bass::Walking) name += "_walking_bass";
    return name;
}

INSTANTIATE_TEST_SUITE_P(Songs, RenderedSong, ::testing::ValuesIn(song_cases()), song_name);

TEST(RenderedSongs, KeyOfSongsInOtherKeys) {
    if (!std::filesystem::exists(test_support::rendering::general_midi_sound_font)) GTEST_SKIP() << "no General MIDI sound font";
    const bpm_test::Triad C{60, 64, 67}, D{62, 66, 69}, G{67, 71, 74}, F{65, 69, 72}, Bb{58, 62, 65}, A{69, 73, 76},
        E{64, 68, 71};
    using velmora_dsp::DetectedKey;
    struct KeyCase {
        std::vector<bpm_test::Triad> chords;
        DetectedKey key;
    };
    const KeyCase cases[] = {
        {{G, C, D, G}, DetectedKey::major(7)},
        {{F, Bb, C, F}, DetectedKey::major(5)},
        {{A, D, E, A}, DetectedKey::major(9)},
    };
    for (const KeyCase& c : cases) {
        bpm_test::SongPlan p;
        p.bpm = 120.0f;
        p.bars = 8;
        p.chords = c.chords;
        const auto song = bpm_test::render_song(p);
        ASSERT_TRUE(song);
        const pcm_core::AudioBuffer mono = pcm_core::downmix_to_mono(song->audio);
        auto analysis = velmora_dsp::velmora_analyze(mono.samples, mono.sample_rate, velmora_dsp::velmora_default_config());
        ASSERT_TRUE(analysis);
        SCOPED_TRACE(c.key.tonic);
        // A failed detection reads C major with confidence and clarity 0. Every spectral peak
        // adds its own harmonics, which leans the chroma towards the dominant: the tonic found is
        // the song's or a fifth above it.
        EXPECT_GT(analysis->key_confidence, 0.0f);
        EXPECT_GT(analysis->key_clarity, 0.2f);
        EXPECT_EQ(analysis->key.mode, c.key.mode);
        EXPECT_TRUE(analysis->key.tonic == c.key.tonic || analysis->key.tonic == (c.key.tonic + 7) % 12)
            << analysis->key.tonic;
    }
}

TEST(RenderedSongs, FiveMinutesAt124BpmKeepTheGridToTheEnd) {
    if (!std::filesystem::exists(test_support::rendering::general_midi_sound_font)) GTEST_SKIP() << "no General MIDI sound font";
    bpm_test::SongPlan p;
    p.bpm = 124.0f;
    p.bars = 155;  // 620 beats, five minutes
    const auto song = bpm_test::render_song(p);
    ASSERT_TRUE(song);
    auto r = analyze_tempo(song->audio, engine_range);
    ASSERT_TRUE(r) << r.error();
    EXPECT_NEAR(r->bpm, 124.0f, 0.5f);
    EXPECT_EQ(r->grid_label, "sanitized_velmora_grid");
    expect_grid_follows(*r, song->beats, 60.0 / 124.0);
    ASSERT_FALSE(r->beats.empty());
    EXPECT_NEAR(r->beats.back().time, song->beats.back(), 0.07);
}

}  // namespace
