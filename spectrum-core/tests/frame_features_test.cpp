/*
 * Tests the path from extractor setup through frame records to segment averages. Setup tests pin
 * the error texts, signal tests use silence, sines and a mixed signal, and the slot and averaging
 * tests use hand-made spectra and records with results that can be checked on paper. One test
 * rebuilds the records frame by frame through the public functions and demands exact equality with
 * whole-signal extraction, so a change to either route has to be made in both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "fft-core/mel_bands.hpp"
#include "spectrum-core/chroma_helpers.hpp"
#include "spectrum-core/frame_features.hpp"
#include "test_signals.hpp"

namespace {

using namespace spectrum_core;
using fft_core::FrameConfig;
namespace slot = spectrum_core::extract::slot;

FeatureExtractor extractor(FrameConfig config) {
    auto e = new_feature_extractor(config);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(e);
    return *e;
}

TEST(FeatureExtractor, RefusesFrameSizeZero) {
    const auto e = new_feature_extractor({0, 512, 44100});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message(), "analysis failed: feature extraction requires a nonzero FFT frame size");
}

TEST(FeatureExtractor, CarriesPlanningFailuresAsText) {
    // 2^40 is 1099511627776, the length quoted in the message. The text shows the nesting: the
    // transform's own message follows the prefix of FeatureError.
    const auto e = new_feature_extractor({std::uint64_t{1} << 40, 512, 44100});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message(), "analysis failed: FFT failed: FFT length 1099511627776 is too large");
}

TEST(FeatureExtractor, AConfigurationBeyondThePlanFails) {
    FeatureExtractor e = extractor({1024, 256, 44100});
    // The plan stays at 1024 while the config asks for 2048, a state new_feature_extractor itself
    // does not produce.
    e.config.frame_size = 2048;
    const auto result = extract_frame_features(e, std::vector<float>(5000, 0.1f));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "STFT input limit 2048 exceeds planned frame size 1024");
    EXPECT_EQ(result.error().message(), "analysis failed: STFT input limit 2048 exceeds planned frame size 1024");
}

TEST(ExtractFrameFeatures, OneRecordPerFrame) {
    const FeatureExtractor e = extractor({4096, 512, 44100});
    // An empty signal is a success with no records, not an error.
    EXPECT_TRUE(extract_frame_features(e, {})->empty());

    // A frame starts at each hop inside the signal, even where fewer samples than a full frame
    // remain: 1000 samples at hop 512 give starts 0 and 512.
    const auto two = extract_frame_features(e, signals::sine(440, 44100, 1000));
    ASSERT_EQ(two->size(), 2u);
    EXPECT_EQ((*two)[0][slot::time], 0.0f);
    EXPECT_EQ((*two)[1][slot::time], 512.0f / 44100.0f);

    // 512 samples are exactly one hop, so a start at 512 would lie past the end and only one frame
    // remains. It has no predecessor, so its raw flux is 0, the track's largest is 0 too, and flux
    // and onset follow.
    const auto one = extract_frame_features(e, signals::sine(440, 44100, 512));
    ASSERT_EQ(one->size(), 1u);
    const FrameFeatures& f = (*one)[0];
    for (std::size_t s : {slot::raw_flux, slot::flux, slot::onset, slot::energy_group + 0, slot::energy_group + 3})
        EXPECT_EQ(f[s], 0.0f) << s;
    EXPECT_GT(f[slot::rms], 0.0f);
}

TEST(ExtractFrameFeatures, SilenceIsAllZero) {
    const auto frames = extract_frame_features(extractor({1024, 512, 44100}), std::vector<float>(3000, 0.0f));
    // Starts run from 0 to 2560 in steps of 512, which makes six frames for 3000 samples.
    ASSERT_EQ(frames->size(), 6u);
    for (const FrameFeatures& f : *frames) {
        for (std::size_t s = 0; s < f.size(); ++s) {
            // The start time is the one slot that does not depend on the signal's content; the
            // exact zeros elsewhere show that no division by zero energy leaks a NaN.
            if (s == slot::time) continue;
            EXPECT_EQ(f[s], 0.0f) << s;
        }
    }
}

// A sine 30 cents above A7: high enough that the window's main lobe spans only a few cents.
TEST(ExtractFrameFeatures, TuningOfASineThirtyCentsSharp) {
    const double hz = 3520.0 * std::pow(2.0, 30.0 / 1200.0);
    for (FrameConfig config : {FrameConfig{4096, 512, 44100}, FrameConfig{8192, 2048, 44100}}) {
        SCOPED_TRACE(config.frame_size);
        const auto frames = extract_frame_features(extractor(config), signals::sine(hz, 44100, 44100, 0.5));
        ASSERT_GT(frames->size(), 10u);
        // Frame 4 starts at sample 2048 or 8192 and ends well before 44100 with either config, so
        // it is filled by the sine alone.
        const FrameFeatures& f = (*frames)[4];
        EXPECT_NEAR(f[slot::tuning_cents], 30.0f, 2.0f);
        EXPECT_NEAR(f[slot::chroma + 9], 1.0f, 0.05f);
        // One class alone reaches at most 11/12, about 0.917, so 0.85 asks for a nearly pure
        // chroma.
        EXPECT_GT(f[slot::tonalness], 0.85f);
    }
}

// The per-signal bin tables must not change a single bit against the plain measures.
TEST(ExtractFrameFeatures, MatchesFrameByFrameComputation) {
    std::vector<float> signal = signals::sine(98.0, 22050, 30000, 0.6);
    const std::vector<float> overtone = signals::sine(1244.5, 22050, 30000, 0.2);
    std::uint32_t noise = 7;
    for (std::size_t i = 0; i < signal.size(); ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so the noise sequence is the same on each run and
        // platform.
        noise = noise * 1664525u + 1013904223u;
        // The second tone is on for 2500 samples and off for 2500, which makes the spectrum rise
        // and fall between frames. The noise takes the top 24 bits, which a float holds exactly,
        // and stays within +-0.025.
        signal[i] += overtone[i] * float(i % 5000 < 2500) + 0.05f * (float(noise >> 8) / float(1 << 24) - 0.5f);
    }
    const FrameConfig config{2048, 700, 22050};
    const FeatureExtractor e = extractor(config);
    const auto fast = extract_frame_features(e, signal);
    ASSERT_TRUE(fast);

    std::vector<FrameFeatures> plain;
    std::vector<float> previous;
    for (const auto& frame : fft_core::slice_frames(signal, config)) {
        const auto m = fft_core::frame_magnitudes(e.plan, frame.samples, config.frame_size);
        // `previous` is empty on the first pass, as in the extractor. The FFT size must equal the
        // planned 2048, or the bins would map to other frequencies.
        plain.push_back(compute_frame_features(frame.start_time, frame.samples, *m, previous, config, 2048));
        previous = *m;
    }
    // Has to follow the loop, as the scale is the largest raw flux over the full list.
    normalize_frame_flux(plain);
    ASSERT_EQ(fast->size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        for (std::size_t s = 0; s < 48; ++s) ASSERT_EQ((*fast)[i][s], plain[i][s]) << "frame " << i << " slot " << s;
    // and the flux moved between frames
    EXPECT_GT(std::count_if(plain.begin(), plain.end(), [](const auto& f) { return f[slot::flux] > 0.1f; }), 2);
}

TEST(ComputeFrameFeatures, FillsEverySlotFromTheMeasures) {
    // rate == fft size: bin k at k Hz. Energy at the A pitches 110, 440 and 880 Hz.
    std::vector<float> m(1001, 0.0f);
    m[110] = 2.0f;
    m[440] = 1.0f;
    m[880] = 0.5f;
    std::vector<float> previous(1001, 0.0f);
    // The bin at 440 Hz falls from 3 to 1, so it must add nothing to the flux.
    previous[440] = 3.0f;
    const std::vector<float> samples = {0.5f, -0.5f, 0.5f, -0.5f};
    const FrameConfig config{2000, 500, 2000};
    const FrameFeatures f = compute_frame_features(1.25f, samples, m, previous, config, 2000);

    const auto mel = fft_core::mel_band_energies(m, 2000, 2000);
    for (std::size_t b = 0; b < 16; ++b) EXPECT_EQ(f[slot::mel + b], mel[b]);
    for (std::size_t c = 0; c < 12; ++c) EXPECT_EQ(f[slot::chroma + c], c == 9 ? 1.0f : 0.0f);
    // Each squared sample is 0.25, so the root of the mean is exactly 0.5; slots 29 and 32 repeat
    // it as loudness.
    EXPECT_EQ(f[slot::rms], 0.5f);
    EXPECT_EQ(f[29], 0.5f);
    EXPECT_EQ(f[32], 0.5f);
    const float centroid = fft_core::spectral_centroid(m, 2000, 2000);
    // Magnitude-weighted mean: 110 * 2, 440 * 1 and 880 * 0.5 over a total weight of 3.5, about
    // 314.3 Hz.
    EXPECT_FLOAT_EQ(centroid, (220.0f + 440.0f + 440.0f) / 3.5f);
    EXPECT_EQ(f[slot::centroid_hz], centroid);
    EXPECT_EQ(f[33], centroid / 8000.0f);
    const float low = fft_core::low_band_ratio(m, 2000, 2000, 250.0f);
    // Counted in power, not magnitude: 2 squared over 4 + 1 + 0.25, as only the bin at 110 Hz lies
    // below 250 Hz.
    EXPECT_FLOAT_EQ(low, 4.0f / 5.25f);
    EXPECT_EQ(f[slot::low_ratio], low);
    EXPECT_EQ(f[30], low);
    EXPECT_EQ(f[34], low);
    const float rolloff = fft_core::spectral_rolloff(m, 2000, 2000, 0.85f);
    // The running sum first passes 85 % at 440 Hz whether it is taken over magnitudes (3 of 3.5)
    // or powers (5 of 5.25).
    EXPECT_EQ(rolloff, 440.0f);
    EXPECT_EQ(f[slot::rolloff_hz], rolloff);
    EXPECT_EQ(f[35], rolloff / 16000.0f);
    // The chroma is 1 in a single class, so the result is (1 - 1/12) / 1.
    EXPECT_FLOAT_EQ(f[slot::tonalness], 11.0f / 12.0f);
    EXPECT_EQ(f[36], f[slot::tonalness]);
    const float tilt = std::fabs((mel[12] + mel[13] + mel[14] + mel[15]) / 4.0f - (mel[0] + mel[1] + mel[2] + mel[3]) / 4.0f);
    EXPECT_EQ(f[37], std::fmin(1.0f, tilt));
    EXPECT_EQ(f[slot::time], 1.25f);
    // Only the rises at 110 and 880 Hz count, but the mean is taken over the full 1001 bins.
    EXPECT_FLOAT_EQ(f[slot::raw_flux], (2.0f + 0.5f) / 1001.0f);
    EXPECT_EQ(f[slot::tuning_cents], 0.0f);
    // Slots 28 and 31 are the flux and onset copies in the energy group; they wait for the
    // track-wide normalisation like 42 and 47.
    for (std::size_t s : {28u, 31u, 42u, 47u}) EXPECT_EQ(f[s], 0.0f) << s;

    // Without a predecessor there is no flux; without loudness no tonalness.
    EXPECT_EQ(compute_frame_features(0.0f, samples, m, {}, config, 2000)[slot::raw_flux], 0.0f);
    // The spectrum is unchanged here, so the zero comes from the silent samples alone.
    EXPECT_EQ(compute_frame_features(0.0f, std::vector<float>(4, 0.0f), m, {}, config, 2000)[slot::tonalness], 0.0f);
    EXPECT_EQ(compute_frame_features(0.0f, {}, m, {}, config, 2000)[slot::rms], 0.0f);
}

TEST(NormalizeFrameFlux, ScalesToTheLargestAndDerivesTheOnset) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<FrameFeatures> frames(4, FrameFeatures{});
    frames[0][slot::raw_flux] = 2.0f;
    frames[1][slot::raw_flux] = 4.0f;
    frames[1][slot::tonalness] = 1.0f;
    // The NaN must not become the largest value; the other frames still divide by 4.
    frames[2][slot::raw_flux] = nan;
    frames[3][slot::raw_flux] = 1.0f;
    frames[3][slot::tonalness] = 0.5f;
    normalize_frame_flux(frames);
    const float flux[] = {0.5f, 1.0f, nan, 0.25f};
    // Frame 1 has tonalness 1, so 1 - 0.45 = 0.55 of its flux remains; frame 3 keeps 1 - 0.45 *
    // 0.5 = 0.775 of 0.25.
    const float onset[] = {0.5f, 0.55f, nan, (1.0f - 0.225f) * 0.25f};
    // Frame 2 is left out because its expected values are NaN, which compares equal to nothing.
    for (int i : {0, 1, 3}) {
        EXPECT_FLOAT_EQ(frames[i][slot::flux], flux[i]) << i;
        EXPECT_EQ(frames[i][28], frames[i][slot::flux]);
        EXPECT_FLOAT_EQ(frames[i][slot::onset], onset[i]) << i;
        EXPECT_EQ(frames[i][31], frames[i][slot::onset]);
    }

    // A largest raw flux of 1e-8 counts as no flux, and the preset 0.7 shows that an old value is
    // overwritten rather than kept.
    std::vector<FrameFeatures> flat(2, FrameFeatures{});
    flat[0][slot::raw_flux] = 1e-8f;
    flat[0][slot::flux] = 0.7f;
    normalize_frame_flux(flat);
    EXPECT_EQ(flat[0][slot::flux], 0.0f);
    EXPECT_EQ(flat[0][slot::onset], 0.0f);
}

FrameFeatures frame_at(float time, float value) {
    FrameFeatures f{};
    f.fill(value);
    // Set after the fill, which would otherwise overwrite the time with `value`.
    f[slot::time] = time;
    return f;
}

TEST(AverageSegmentFeatures, MeansOfTheFramesInsideEachSegment) {
    std::vector<FrameFeatures> timbre = {frame_at(0.0f, 0.2f), frame_at(0.5f, 0.4f), frame_at(1.0f, 0.9f)};
    std::vector<FrameFeatures> chroma = {frame_at(0.25f, 0.0f), frame_at(0.75f, 0.0f), frame_at(1.5f, 0.3f)};
    chroma[0][slot::chroma + 0] = 1.0f;
    chroma[1][slot::chroma + 0] = 0.5f;
    chroma[1][slot::chroma + 7] = 0.5f;
    // The first segment lasts 0.5 ms and is dropped, so result[0] belongs to segment 1. The third
    // starts before time 0, and the last lies beyond the frames of both lists.
    const std::pair<float, float> segments[] = {{0.0f, 0.0005f}, {0.0005f, 1.0f}, {-1.0f, 0.5f}, {1.0f, 2.0f}, {3.0f, 4.0f}};
    const auto result = average_segment_features(segments, timbre, chroma);
    ASSERT_EQ(result.size(), 4u);

    const SegmentFeatures& s = result[0];  // timbre frame at 0.5 only (1.0 is the end)
    EXPECT_EQ(s.index, 1u);
    EXPECT_EQ(s.start, 0.0005f);
    EXPECT_EQ(s.end, 1.0f);
    // The chroma frames at 0.25 and 0.75 both fall inside: class 0 averages (1 + 0.5) / 2 and
    // class 7 averages (0 + 0.5) / 2, already summing to 1.
    EXPECT_FLOAT_EQ(s.chroma[0], 0.75f);
    EXPECT_FLOAT_EQ(s.chroma[7], 0.25f);
    for (float v : s.energy_profile) EXPECT_EQ(v, 0.4f);
    for (float v : s.timbre_profile) EXPECT_EQ(v, 0.4f);
    EXPECT_EQ(s.rms, 0.4f);
    EXPECT_EQ(s.flux, 0.4f);
    EXPECT_EQ(s.onset, 0.4f);

    // The segment ends at 0.5, so the timbre frame starting exactly there is left out.
    EXPECT_EQ(result[1].index, 2u);  // frame at 0.0 only
    EXPECT_EQ(result[1].centroid_hz, 0.2f);
    EXPECT_EQ(result[1].chroma[0], 1.0f);

    const SegmentFeatures& late = result[2];  // timbre frame at 1.0, chroma frame at 1.5
    EXPECT_EQ(late.index, 3u);
    EXPECT_EQ(late.rolloff_hz, 0.9f);
    EXPECT_EQ(late.tonalness, 0.9f);
    // Twelve equal values of 0.3 sum to 3.6, and the renormalisation turns each into 1/12.
    for (float v : late.chroma) EXPECT_FLOAT_EQ(v, 1.0f / 12.0f);

    const SegmentFeatures& empty = result[3];
    EXPECT_EQ(empty.index, 4u);
    EXPECT_EQ(empty.chroma, (std::array<float, 12>{}));
    EXPECT_EQ(empty.rms, 0.0f);
    EXPECT_EQ(empty.low_ratio, 0.0f);
}

TEST(AverageSegmentFeatures, WithoutTimbreFramesLoudnessAndTonalnessComeFromChroma) {
    std::vector<FrameFeatures> chroma = {frame_at(0.1f, 0.6f), frame_at(0.2f, 0.2f)};
    const std::pair<float, float> segments[] = {{0.0f, 1.0f}};
    const auto result = average_segment_features(segments, {}, chroma);
    ASSERT_EQ(result.size(), 1u);
    // Mean of the two chroma frames, (0.6 + 0.2) / 2.
    EXPECT_FLOAT_EQ(result[0].rms, 0.4f);
    EXPECT_FLOAT_EQ(result[0].tonalness, 0.4f);
    // The chroma frames do carry a centroid value, but it must not stand in for the missing timbre
    // frames.
    EXPECT_EQ(result[0].centroid_hz, 0.0f);
    EXPECT_EQ(result[0].energy_profile, (std::array<float, 4>{}));
    EXPECT_EQ(result[0].timbre_profile, (std::array<float, 6>{}));
}

TEST(AverageSegmentFeatures, EmptyFrameListsGiveZeroRecords) {
    const std::pair<float, float> segments[] = {{0.0f, 1.0f}, {1.0f, 1.0005f}, {1.0f, 2.0f}};
    const auto result = average_segment_features(segments, {}, {});
    ASSERT_EQ(result.size(), 2u);
    // The 0.5 ms segment in the middle gives no record but uses up index 1.
    EXPECT_EQ(result[1].index, 2u);
    SegmentFeatures zero;
    zero.index = 2;
    zero.start = 1.0f;
    zero.end = 2.0f;
    // Compares each field, so apart from index, start and end the record must equal a default one,
    // with no NaN from averaging nothing.
    EXPECT_EQ(result[1], zero);
}

}  // namespace
