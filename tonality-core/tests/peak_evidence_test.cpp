#include <gtest/gtest.h>

#include <cmath>

#include "tonality-core/chord/spectral/peak_evidence.hpp"

namespace {

using namespace tonality_core::chord::spectral;

// 22000 Hz over 2000 bins: 11 Hz per bin.
constexpr std::uint32_t rate = 22000;
constexpr std::uint64_t fft = 2000;

std::vector<float> spectrum_with(std::initializer_list<std::pair<std::size_t, float>> bins) {
    std::vector<float> s(fft / 2 + 1, 0.0f);
    for (auto [bin, value] : bins) s[bin] = value;
    return s;
}

std::vector<float> triangle(std::size_t centre, float height = 1.0f) {
    return spectrum_with({{centre - 1, 0.5f * height}, {centre, height}, {centre + 1, 0.5f * height}});
}

std::size_t strongest(const std::array<float, 12>& c) {
    return static_cast<std::size_t>(std::max_element(c.begin(), c.end()) - c.begin());
}

TEST(PeakEvidence, SingleLowPeakIsBassChromaAndSingleNote) {
    const auto s = triangle(10);  // 110 Hz, A2
    const PeakEvidence e = peak_evidence(s, s, rate, fft, 0.0f);
    std::array<float, 12> a{};
    a[9] = 1.0f;
    EXPECT_EQ(e.chroma, a);
    EXPECT_EQ(e.bass, a);
    EXPECT_TRUE(e.single_note);
}

TEST(PeakEvidence, PeakAbove350HzIsNoBass) {
    const auto s = triangle(40);  // 440 Hz
    const PeakEvidence e = peak_evidence(s, s, rate, fft, 0.0f);
    EXPECT_FLOAT_EQ(e.chroma[9], 1.0f);
    EXPECT_TRUE(e.single_note);
    EXPECT_EQ(e.bass, (std::array<float, 12>{}));
}

TEST(PeakEvidence, TuningOffsetMovesPeakOntoItsClass) {
    // 452.9 Hz is half a semitone above A4; +50 cents puts it on A. A peak centred on bin
    // 41.17 (452.9 / 11) needs an asymmetric triangle.
    const float target = 452.9f / 11.0f;
    const std::size_t w = 41;
    const float offset = target - 41.0f;  // about 0.17 bin
    // ln ratio offset: 0.5 (a - c) / (a - 2b + c) with b = 0
    const float a = std::log(0.5f) * (1.0f - 2.0f * offset), c = std::log(0.5f) * (1.0f + 2.0f * offset);
    auto s = spectrum_with({{w - 1, std::exp(a)}, {w, 1.0f}, {w + 1, std::exp(c)}});
    const PeakEvidence tuned = peak_evidence(s, s, rate, fft, 50.0f);
    EXPECT_EQ(strongest(tuned.chroma), 9u);
    EXPECT_FLOAT_EQ(tuned.chroma[9], 1.0f);
}

TEST(PeakEvidence, QuarterToneFailsBassTestAndLosesAccuracy) {
    // 113.2 Hz lies a quarter tone above A2.
    const std::size_t w = 10;
    auto s = triangle(w);
    EXPECT_TRUE(bass_pitch(s, s, w, 110.0f, 11.0f, 0.0f).has_value());
    EXPECT_FALSE(bass_pitch(s, s, w, 110.0f * std::exp2(0.5f / 12.0f), 11.0f, 0.0f).has_value());
    EXPECT_EQ(bass_pitch(s, s, w, 110.0f, 11.0f, 0.0f), std::optional<std::uint8_t>(9));
}

TEST(PeakEvidence, HarmonicToneIsSingleNoteWithItsFundamentalStrongest) {
    // 110 Hz with harmonics 2 … 8 at 1/k.
    std::vector<float> s(fft / 2 + 1, 0.0f);
    for (std::size_t k = 1; k <= 8; ++k) {
        const float h = 1.0f / static_cast<float>(k);
        s[10 * k - 1] = 0.5f * h;
        s[10 * k] = h;
        s[10 * k + 1] = 0.5f * h;
    }
    const PeakEvidence e = peak_evidence(s, s, rate, fft, 0.0f);
    EXPECT_TRUE(e.single_note);
    EXPECT_EQ(strongest(e.chroma), 9u);
    EXPECT_EQ(e.bass[9], 1.0f);
}

TEST(PeakEvidence, ThreeIsolatedPeaksAreAChord) {
    // C4 262 Hz, E4 330 Hz, G#4 415 Hz: bins near 23.8, 30, 37.7; use the nearest whole bins.
    std::vector<float> s(fft / 2 + 1, 0.0f);
    for (std::size_t w : {24u, 30u, 38u}) {
        s[w - 1] = 0.5f;
        s[w] = 1.0f;
        s[w + 1] = 0.5f;
    }
    const PeakEvidence e = peak_evidence(s, s, rate, fft, 0.0f);
    EXPECT_FALSE(e.single_note);
    float sum = 0.0f;
    for (float v : e.chroma) sum += v;
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    std::size_t classes = 0;
    for (float v : e.chroma)
        if (v > 0.2f) ++classes;
    EXPECT_EQ(classes, 3u);
}

TEST(PeakEvidence, OutOfBandAndUnusableInputGiveNothing) {
    const PeakEvidence nothing;
    // 39 Hz and 5600 Hz on a finer grid (1 Hz per bin).
    std::vector<float> fine(8001, 0.0f);
    for (std::size_t w : {39u, 5600u}) {
        fine[w - 1] = 0.5f;
        fine[w] = 1.0f;
        fine[w + 1] = 0.5f;
    }
    EXPECT_EQ(peak_evidence(fine, fine, 16000, 16000, 0.0f), nothing);
    const auto s = triangle(10);
    EXPECT_EQ(peak_evidence(std::vector<float>{1.0f, 2.0f}, std::vector<float>{1.0f, 2.0f}, rate, fft, 0.0f), nothing);
    EXPECT_EQ(peak_evidence(std::span(s).first(s.size() - 1), s, rate, fft, 0.0f), nothing);
    EXPECT_EQ(peak_evidence(s, s, 0, fft, 0.0f), nothing);
    EXPECT_EQ(peak_evidence(s, s, rate, 0, 0.0f), nothing);
    const std::vector<float> silent(fft / 2 + 1, 0.0f);
    EXPECT_EQ(peak_evidence(silent, silent, rate, fft, 0.0f), nothing);
    // A zero sustained spectrum weights no peak although the magnitudes have one.
    EXPECT_EQ(peak_evidence(silent, s, rate, fft, 0.0f).chroma, nothing.chroma);
}

TEST(SingleNote, ListRules) {
    EXPECT_FALSE(is_single_note({}, 1.0f));
    const std::vector<SpectralPeak> silent{{100.0f, 0.0f, 0.0f}};
    EXPECT_FALSE(is_single_note(silent, 1.0f));
    // Fundamental with harmonics 2 … 6: one note.
    std::vector<SpectralPeak> note;
    for (int k = 1; k <= 6; ++k) note.push_back({100.0f * k, 1.0f / k, 1.0f / k});
    EXPECT_TRUE(is_single_note(note, 1.0f));
    // Two unrelated tones of equal strength: under 88 % explained by either.
    const std::vector<SpectralPeak> two{{100.0f, 1.0f, 1.0f}, {141.0f, 1.0f, 1.0f}};
    EXPECT_FALSE(is_single_note(two, 1.0f));
}

TEST(SingleNote, DecayExponent) {
    std::array<float, 17> h{};
    h[1] = 1.0f;
    h[2] = 0.25f;
    h[3] = 1.0f / 9.0f;
    EXPECT_NEAR(*harmonic_decay_exponent(h, 0.01f), 2.0f, 1e-5f);
    EXPECT_FALSE(harmonic_decay_exponent(h, 0.5f));
    h[2] = 2.0f;  // rising harmonics clamp at 0
    EXPECT_EQ(*harmonic_decay_exponent(h, 0.01f), 0.0f);
}

}  // namespace
