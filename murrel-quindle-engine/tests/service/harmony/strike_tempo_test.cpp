#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "murrel-quindle-engine/service/harmony/strike_tempo.hpp"

namespace {

namespace harmony = murrel_quindle_engine::service::harmony;
namespace slot = spectrum_core::extract::slot;

constexpr double hop = 512.0 / 44100.0;

// Frames of a song struck every `period` seconds from `first` on, each strike decaying over a
// few frames, and silent between.
std::vector<spectrum_core::FrameFeatures> struck_every(double period, double first, double seconds) {
    std::vector<spectrum_core::FrameFeatures> frames(static_cast<std::size_t>(seconds / hop));
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i][slot::time] = static_cast<float>(static_cast<double>(i) * hop);
    for (double t = first; t < seconds - 0.1; t += period) {
        const auto k = static_cast<std::size_t>(std::lround(t / hop));
        for (std::size_t d = 0; d < 4 && k + d < frames.size(); ++d) frames[k + d][slot::raw_flux] = 1.0f / static_cast<float>(1 + 2 * d);
    }
    return frames;
}

bpm_core::TempoAnalysis tracked_at(float bpm, double seconds) {
    bpm_core::TempoAnalysis t;
    t.bpm = bpm;
    t.beat_interval = 60.0f / bpm;
    for (std::uint64_t k = 0; k * 60.0 / bpm < seconds; ++k)
        t.beats.push_back({k, static_cast<float>(static_cast<double>(k) * 60.0 / bpm), 0.5f});
    return t;
}

// A bar of chords struck once, the beat found at a count the strikes never meet: eleven beats
// of 173 BPM to a bar of 63 (the onsets repeat at no lag of one to eight of them), or five
// beats of 77.5 to one of 62. The strikes' own period is the bar, bar 1 on the first strike.
TEST(BarStrikeTempo, TheStrikesPeriodIsTheBar) {
    struct Case {
        const char* what;
        double bar_bpm;  // four beats to each strike
        float tracked;
        double first;
    };
    const Case cases[] = {
        {"eleven beats to the bar: no count of one to eight meets the strikes", 63.0, 173.25f, 0.4},
        {"the same at 65", 65.0, 178.75f, 1.1},
        {"five beats to the bar", 62.0, 77.5f, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double bar = 240.0 / c.bar_bpm, seconds = 10.5 * bar;
        const auto frames = struck_every(bar, c.first, seconds);
        const auto found = harmony::bar_strike_tempo(frames, tracked_at(c.tracked, seconds), {55.0f, 190.0f},
                                                     static_cast<float>(seconds));
        ASSERT_TRUE(found);
        EXPECT_NEAR(found->bpm, c.bar_bpm, 0.01 * c.bar_bpm);
        ASSERT_FALSE(found->downbeats.empty());
        EXPECT_NEAR(found->downbeats.front(), c.first, 0.02);
        const double beat = 60.0 / c.bar_bpm;
        for (const auto& b : found->beats) {
            const double k = std::round((b.time - c.first) / beat);
            EXPECT_NEAR(b.time, c.first + k * beat, 0.03) << "a beat off the strikes' line";
        }
    }
}

// Beats that already divide the strikes by two or four keep their tempo, and onsets that
// repeat at nothing (noise-like flux) give no tempo at all.
TEST(BarStrikeTempo, NothingWhenTheBeatsMeetTheStrikesOrNothingRepeats) {
    const double bar = 240.0 / 70.0, seconds = 10.5 * bar;
    EXPECT_FALSE(harmony::bar_strike_tempo(struck_every(bar, 0.3, seconds), tracked_at(70.0f, seconds), {55.0f, 190.0f},
                                           static_cast<float>(seconds)));
    EXPECT_FALSE(harmony::bar_strike_tempo(struck_every(bar, 0.3, seconds), tracked_at(140.0f, seconds), {55.0f, 190.0f},
                                           static_cast<float>(seconds)));
    std::vector<spectrum_core::FrameFeatures> noise(static_cast<std::size_t>(30.0 / hop));
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < noise.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        noise[i][slot::time] = static_cast<float>(static_cast<double>(i) * hop);
        noise[i][slot::raw_flux] = static_cast<float>(seed >> 8) / 16777216.0f;
    }
    EXPECT_FALSE(harmony::bar_strike_tempo(noise, tracked_at(173.25f, 30.0), {55.0f, 190.0f}, 30.0f));
}

}  // namespace
