#include <gtest/gtest.h>

#include <cmath>

#include "analysis/tempo_stage.hpp"
#include "test_signals.hpp"
#include "velmora-dsp/features/chroma/extractor.hpp"
#include "velmora-dsp/features/period/multi_resolution.hpp"
#include "velmora-dsp/features/period/tempogram.hpp"

namespace {

using namespace velmora_test;
using namespace velmora_dsp;
using namespace velmora_dsp::features;

// The tempo half of the analysis, with the legacy and tempogram estimates kept for inspection.
Expected<analysis::TempoOutcome> run_tempo_stages(std::span<const float> input, std::uint32_t rate) {
    const AnalysisConfig c = velmora_default_config();
    auto track = analysis::prepare_track(input, rate, c);
    if (!track) return fail(track.error());
    return analysis::estimate_tempo(track->kept(), rate, c);
}

// One minute each: the tempogram's FFT bins are then fine enough (0.63 BPM) to separate BPMs that
// share one autocorrelation lag.
struct Material {
    const char* name;
    std::vector<float> (*make)(float bpm, float seconds);
};

std::vector<float> clicks(float bpm, float seconds) { return click_track(bpm, seconds, 44100, 0.7f); }
std::vector<float> drums(float bpm, float seconds) { return drum_loop(bpm, seconds); }

TEST(TempoMaterial, ClickTracksAndDrumLoopsWithinOneBpm) {
    const Material materials[] = {{"click track", clicks}, {"drum loop", drums}};
    for (const Material& m : materials) {
        for (float bpm : {90.0f, 120.0f, 128.0f, 140.0f}) {
            SCOPED_TRACE(std::string(m.name) + " at " + std::to_string(bpm));
            const std::vector<float> audio = m.make(bpm, 60.0f);
            auto result = run_tempo_stages(audio, 44100);
            ASSERT_TRUE(result) << result.error().describe();
            EXPECT_NEAR(result->bpm, bpm, 1.0f);
            ASSERT_TRUE(result->tempogram);
            EXPECT_FALSE(result->tempogram->candidates.empty());
            ASSERT_TRUE(result->legacy);
            // On a bare metronome the legacy estimate finds the beat as well; on the loops its
            // comb grid (anchored at the first kept sample) is easily drawn to the eighth notes,
            // which is why the analysis prefers the tempogram.
            if (m.make == clicks) {
                EXPECT_NEAR(result->legacy->bpm, bpm, 1.0f);
            }
        }
    }
}

TEST(TempoMaterial, SilentAndTooShortInputs) {
    const std::vector<float> silent(44100 * 5, 0.0f);
    auto s = run_tempo_stages(silent, 44100);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().describe(), "Processing error: Audio is entirely silent after trimming");

    auto empty = run_tempo_stages(std::vector<float>{}, 0);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().describe(), "Invalid input: Empty audio samples");
    auto rate = run_tempo_stages(std::vector<float>{0.5f}, 0);
    EXPECT_EQ(rate.error().describe(), "Invalid input: Invalid sample rate");

    // Shorter than one frame: no onsets, no spectrogram frames, so neither estimate exists.
    const std::vector<float> blip = click_track(120.0f, 0.04f);
    auto short_result = run_tempo_stages(blip, 44100);
    ASSERT_TRUE(short_result) << short_result.error().describe();
    EXPECT_EQ(short_result->bpm, 0.0f);
    EXPECT_FALSE(short_result->tempogram);
    EXPECT_FALSE(short_result->legacy);
    const auto frames = chroma::extractor::compute_magnitude_spectrogram(blip, 2048, 512);
    EXPECT_EQ(period::tempogram::estimate_bpm_tempogram(frames, 44100, 512, 40, 240, 1, nullptr).error().describe(),
              "Invalid input: Empty magnitude frames");
    EXPECT_EQ(period::multi_resolution::multi_resolution_tempogram(blip, 44100, {}, nullptr).error().describe(),
              "Invalid input: Audio too short for STFT");
}

TEST(TempoMaterial, NonFiniteSamplesDoNotDisturbTheEstimate) {
    std::vector<float> audio = click_track(120.0f, 60.0f);
    audio[1000] = NAN;
    audio[50000] = INFINITY;
    auto result = run_tempo_stages(audio, 44100);
    ASSERT_TRUE(result) << result.error().describe();
    EXPECT_NEAR(result->bpm, 120.0f, 1.0f);
}

}  // namespace
