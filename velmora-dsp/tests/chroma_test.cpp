/*
 * Folds hand-made spectrograms into twelve pitch classes and compares the results with values
 * worked out from note arithmetic. In most tests the rate equals the FFT size, so a bin index
 * reads directly as Hz; the tuning test uses 0.1 Hz bins instead. Semitone numbers place 440 Hz at
 * 57, and the number modulo 12 gives the class, so A is class 9. The later tests cover the steps
 * around that folding: smoothing, masking and tuning estimation on the spectrogram, then
 * sharpening and median smoothing on chroma.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "test_signals.hpp"
#include "velmora-dsp/features/chroma/chroma.hpp"
#include "velmora-dsp/features/chroma/conditioning.hpp"
#include "velmora-dsp/features/chroma/extractor.hpp"
#include "velmora-dsp/features/chroma/preparation.hpp"

namespace {

using namespace velmora_dsp;
using namespace velmora_dsp::features::chroma;
using namespace velmora_dsp::features::chroma::extractor;

// fft_size = sample_rate, so bin k sits at k Hz.
constexpr std::uint32_t rate = 8192;
// The frame has 4097 bins, so index 4096, the Nyquist bin, is still valid. A bin listed twice
// keeps its last value.
std::vector<float> frame_with(std::initializer_list<std::pair<std::size_t, float>> bins) {
    std::vector<float> f(rate / 2 + 1, 0.0f);
    for (auto [bin, value] : bins) f[bin] = value;
    return f;
}

TEST(Chroma, HardAndSoftMappingOf440) {
    const auto frame = frame_with({{440, 1.0f}});
    const ChromaVector hard = frame_chroma(frame, rate, rate, false, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(hard[9], 1.0f);
    const ChromaVector soft = frame_chroma(frame, rate, rate, true, 0.5f, 0.0f);
    // Soft mapping weights a class by exp(-d² / (2 · 0.5²)). A neighbour one semitone away gets
    // exp(-2), about 0.135. Comparing ratios keeps the check independent of how the vector is
    // normalised.
    EXPECT_NEAR(soft[8] / soft[9], std::exp(-2.0f), 1e-6f);
    EXPECT_NEAR(soft[10] / soft[9], std::exp(-2.0f), 1e-6f);
    // +0.5 semitone tuning puts 440 Hz at 56.5, which rounds away from zero to 57.
    EXPECT_FLOAT_EQ(frame_chroma(frame, rate, rate, false, 0.5f, 0.5f)[9], 1.0f);
}

TEST(Chroma, BinsOutsideTheBandNeverContribute) {
    // 99 Hz lies just under the 100 Hz lower edge, and 4096 Hz is the Nyquist frequency, which is
    // excluded although the frame stores a bin for it.
    for (std::size_t bin : {99u, 4096u}) {
        const ChromaVector c = frame_chroma(frame_with({{bin, 1.0f}}), rate, rate, true, 0.5f, 0.0f);
        for (float v : c) EXPECT_EQ(v, 0.0f) << bin;
    }
    // Above the 5000 Hz edge, on a frame that reaches that far (bin k still at k Hz).
    std::vector<float> wide(16384 / 2 + 1, 0.0f);
    wide[5001] = 1.0f;
    for (float v : frame_chroma(wide, 16384, 16384, true, 0.5f, 0.0f)) EXPECT_EQ(v, 0.0f);
    // At a rate of 8000 Hz, 4000 Hz is the Nyquist frequency.
    const ChromaVector nyquist = frame_chroma(frame_with({{4000, 1.0f}}), 8000, 8000, true, 0.5f, 0.0f);
    for (float v : nyquist) EXPECT_EQ(v, 0.0f);
}

TEST(Chroma, SilentFrameAndErrors) {
    const std::vector<std::vector<float>> zeros{std::vector<float>(100, 0.0f)};
    auto seq = extract_chroma(zeros, rate, rate, true, 0.5f, 0.0f);
    ASSERT_TRUE(seq);
    EXPECT_EQ(seq->energies, std::vector<float>{0.0f});
    // Silence has no norm to divide by, so the vector must stay exactly zero instead of turning
    // into NaN.
    for (float v : seq->vectors[0]) EXPECT_EQ(v, 0.0f);

    const std::vector<std::vector<float>> ragged{std::vector<float>(10), std::vector<float>(10), std::vector<float>(9)};
    EXPECT_EQ(extract_peak_chroma(ragged, rate, rate, {}).error().describe(),
              "Invalid input: Inconsistent spectrogram frame lengths: frame 0 has 10 bins, frame 2 has 9 bins");
    // One frame without bins is refused just as an empty spectrogram would be, so the frame count
    // alone does not decide.
    const std::vector<std::vector<float>> empty_first{std::vector<float>{}};
    EXPECT_EQ(extract_chroma(empty_first, rate, rate, true, 0.5f, 0.0f).error().describe(),
              "Invalid input: Empty spectrogram frames");
    // The limits passed are in order, but a rate of 100 Hz has its Nyquist frequency at 50 Hz,
    // below fmin, which leaves no usable range.
    EXPECT_EQ(semitone_spectrogram(zeros, 100, 100, 100.0f, 5000.0f).error().describe(),
              "Invalid input: Invalid semitone range: fmin >= fmax");
    EXPECT_EQ(semitone_spectrogram(zeros, 0, 100, 100.0f, 5000.0f).error().describe(),
              "Invalid input: Sample rate and FFT size must be > 0");
    // 100 Hz sits at semitone 31.35 and 5000 Hz at 99.08; 31 through 100 makes 70 semitones. The
    // extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(*semitone_range(44100, 100.0f, 5000.0f), (SemitoneRange{31, 70}) );
}

TEST(Chroma, PeakHarmonicWeights) {
    // One peak at 110 Hz: harmonics at 110, 220, 330, 440 Hz with weights 1, 0.3, 0.12, 0.054.
    const auto frame = frame_with({{110, 1.0f}});
    const ChromaVector c = peak_harmonic_chroma(frame, rate, rate, PeakSettings{}, 100.0f, 5000.0f);
    // A (110, 220, 440) gets 1 + 0.3 + 0.054; 330 Hz lies 0.02 semitones above E (class 4).
    const float d = 12.0f * std::log2(330.0f / 440.0f) + 57.0f - 52.0f;
    EXPECT_NEAR(c[4] / c[9], 0.12f * std::exp(-d * d / 0.5f) / 1.354f, 1e-5f);
    // All three A harmonics leak to G sharp by the same exp(-2), so their weights cancel in the
    // ratio.
    EXPECT_NEAR(c[8] / c[9], std::exp(-2.0f), 1e-5f);
}

TEST(Chroma, BeatSynchronousIntervals) {
    // Frames every 0.5 s; beats at 1, 2, 3 s and an interval from 3.1 to 3.4 s holds no frame.
    std::vector<std::vector<float>> frames(8, frame_with({{440, 1.0f}}));
    // Three beats bound two intervals. The first holds the frames at 1.0 and 1.5 s, each of energy
    // 1, which sum to 2; the frame at 2.0 s belongs to the next interval, otherwise the sum would
    // be 3.
    auto seq = beat_synchronous_chroma(frames, rate, rate, rate / 2, std::vector<float>{1.0f, 2.0f, 3.0f}, true, 0.5f, 0.0f);
    ASSERT_TRUE(seq);
    EXPECT_EQ(seq->vectors.size(), 2u);
    EXPECT_FLOAT_EQ(seq->energies[0], 2.0f);
    auto gap = beat_synchronous_chroma(frames, rate, rate, rate / 2, std::vector<float>{3.1f, 3.4f}, true, 0.5f, 0.0f);
    for (float v : gap->vectors[0]) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(beat_synchronous_chroma(frames, rate, rate, 1, {}, true, 0.5f, 0.0f).error().describe(),
              "Invalid input: Beat-synchronous chroma requires at least one beat time");
}

TEST(Preparation, SmoothingAndHarmonicMask) {
    const std::vector<std::vector<float>> ragged{std::vector<float>(3, 1.0f), std::vector<float>(2, 1.0f)};
    // Margin 0 hands the input back unchanged, even when frame lengths differ.
    EXPECT_EQ(*smooth_spectrogram_in_time(ragged, 0), ragged);

    std::vector<std::vector<float>> steady(40, std::vector<float>{1.0f, 2.0f, 0.5f});
    auto smooth = smooth_spectrogram_in_time(steady, 12);
    ASSERT_TRUE(smooth);
    for (std::size_t k = 0; k < steady.size(); ++k) {
        for (std::size_t b = 0; b < 3; ++b) EXPECT_NEAR((*smooth)[k][b], steady[k][b], 1e-5f);
    }
    auto masked = apply_harmonic_mask(steady, 12, 2.0f);
    EXPECT_NEAR((*masked)[20][1], 2.0f, 1e-4f);

    std::vector<std::vector<float>> click = steady;
    // The 25-frame mean at the click is (24 · 1 + 50) / 25 = 2.96. A value of 50 stands far above
    // that, so the mask must cut it to under a tenth, while the steady bin above passes almost
    // untouched.
    click[20][0] = 50.0f;
    auto attenuated = apply_harmonic_mask(click, 12, 2.0f);
    EXPECT_LT((*attenuated)[20][0], 5.0f);
}

TEST(Preparation, StreamedSmoothingEqualsTheWholeSpectrogram) {
    // Random frames: the prefix-sum ring must reproduce the stored computation bit for bit.
    velmora_test::Noise noise(7);
    std::vector<std::vector<float>> frames(60, std::vector<float>(17));
    for (auto& f : frames) {
        for (float& v : f) v = std::fabs(noise.next()) * 10.0f;
    }
    // A margin of 100 exceeds the 60 frames, so every window is then cut to the whole spectrogram.
    for (std::uint64_t margin : {1u, 3u, 12u, 100u}) {
        std::vector<std::vector<float>> reference(frames.size(), std::vector<float>(17));
        for (std::size_t b = 0; b < 17; ++b) {
            std::vector<float> prefix(frames.size() + 1, 0.0f);
            // Exact equality depends on this order of float additions; summing each window
            // directly would round differently.
            for (std::size_t j = 0; j < frames.size(); ++j) prefix[j + 1] = prefix[j] + frames[j][b];
            for (std::size_t k = 0; k < frames.size(); ++k) {
                // Taking the minimum first keeps the unsigned subtraction from wrapping near the
                // start. For k = 0 and margin 3 the window is [0, 4), and the divisor is the 4
                // frames really present.
                const std::size_t lo = k - std::min<std::size_t>(k, margin);
                const std::size_t hi = std::min<std::size_t>(frames.size(), k + margin + 1);
                reference[k][b] = (prefix[hi] - prefix[lo]) / static_cast<float>(hi - lo);
            }
        }
        EXPECT_EQ(*smooth_spectrogram_in_time(frames, margin), reference) << margin;
    }
}

TEST(Preparation, HarmonicBandZeroesOutsideTheBand) {
    // With every bin at 1, a zero in the result can only come from the band limits.
    std::vector<std::vector<float>> frames(12, std::vector<float>(rate / 2 + 1, 1.0f));
    auto band = harmonic_band_spectrogram(frames, rate, rate, 100.0f, 5000.0f, 4, 8, 8, 2.0f);
    ASSERT_TRUE(band);
    EXPECT_EQ((*band)[5][99], 0.0f);
    EXPECT_GT((*band)[5][100], 0.0f);
    EXPECT_GT((*band)[5][4095], 0.0f);  // 4096 Hz is the Nyquist frequency and the band's top
    EXPECT_EQ((*band)[5][4096], 0.0f);
}

TEST(Preparation, TuningEstimate) {
    // Partials 20 cents sharp of A2, A3, E4 and A4.
    std::vector<std::vector<float>> frames;
    const float cents = std::pow(2.0f, 0.2f / 12.0f);
    std::vector<float> f(44101, 0.0f);
    // Frequency times ten is the bin: A4 raised by 20 cents is 445.11 Hz, bin 4451. Rounding to a
    // bin can shift the lowest partial by 0.008 semitones, which the 0.01 tolerance below absorbs.
    for (float hz : {110.0f, 220.0f, 329.63f, 440.0f}) f[static_cast<std::size_t>(std::round(hz * cents * 10.0f))] = 1.0f;
    frames.push_back(f);
    // 88200-point FFT at 8820 Hz... kept simple: 0.1 Hz bins at 4410 Hz.
    auto sharp = estimate_tuning(frames, 4410, 44100, 80.0f, 2000.0f, 20, 0.35f);
    ASSERT_TRUE(sharp);
    EXPECT_NEAR(*sharp, 0.2f, 0.01f);
    EXPECT_EQ(*estimate_tuning(frames, 0, 44100, 80.0f, 2000.0f, 20, 0.35f), 0.0f);

    // Deviations of -0.25, 0, +0.25 and 0.5 semitones cancel.
    std::vector<float> spread(44101, 0.0f);
    // A plain mean would give 0.125. Taken as quarter turns around one semitone, the four
    // deviations point in opposite directions and favour no tuning.
    for (float dev : {0.0f, 0.25f, 0.5f, -0.25f}) spread[static_cast<std::size_t>(std::round(440.0f * std::pow(2.0f, dev / 12.0f) * 10.0f))] = 1.0f;
    EXPECT_EQ(*estimate_tuning(std::vector<std::vector<float>>{spread}, 4410, 44100, 80.0f, 2000.0f, 20, 0.35f), 0.0f);
}

TEST(Conditioning, SharpenAndSmooth) {
    using normalization::sharpen_chroma;
    // A zero vector becomes uniform with unit length, 1 / √12 in each class.
    for (float v : sharpen_chroma(std::vector<float>(12, 0.0f), 2.0f)) EXPECT_FLOAT_EQ(v, 0.28867513f);
    std::vector<float> two(12, 0.0f);
    two[0] = two[1] = 1.0f;
    const auto s = sharpen_chroma(two, 2.0f);
    EXPECT_FLOAT_EQ(s[0], 0.70710677f);
    EXPECT_FLOAT_EQ(s[1], 0.70710677f);
    EXPECT_TRUE(sharpen_chroma({}, 2.0f).empty());

    using smoothing::smooth_chroma;
    auto seq = [](std::vector<float> bin0) {
        std::vector<std::vector<float>> out;
        for (float v : bin0) out.push_back({v, 0.0f});
        return out;
    };
    const auto click = seq({0, 0, 0, 5, 0, 0, 0, 0});
    // The window 0, 0, 5, 0, 0 has median 0, so a lone frame vanishes; three held frames fill the
    // middle of 0, 5, 5, 5, 0 and survive.
    EXPECT_EQ(smooth_chroma(click, 5)[3][0], 0.0f);
    const auto held = seq({0, 0, 5, 5, 5, 0, 0, 0});
    EXPECT_EQ(smooth_chroma(held, 5)[3][0], 5.0f);
    for (std::uint64_t w : {0u, 1u}) EXPECT_EQ(smooth_chroma(click, w), click);
    // An even width of 4 acts like the next odd one, so the window stays centred.
    EXPECT_EQ(smooth_chroma(held, 4), smooth_chroma(held, 5));
    // Frame 1 of six takes position 2 of the four sorted values 1, 2, 3, 4.
    const auto six = seq({4, 1, 3, 2, 9, 9});
    // Near the start the window is cut to frames 0 to 3. With an even count the upper middle value
    // is taken, so the result is 3 and not 2.5.
    const auto smoothed = smooth_chroma(six, 5);
    EXPECT_EQ(smoothed.size(), 6u);
    EXPECT_EQ(smoothed[1][0], 3.0f);
}

}  // namespace
