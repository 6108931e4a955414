/*
 * Compares the library's positive_part and magnitude spectrogram with plain scalar versions
 * written out here. Results are compared as bit patterns, so a difference in the last bit, or in
 * the sign of a zero, fails the test. The spectrogram check runs a synthetic drum loop through
 * both versions at several transform sizes, chosen for the number of bins left over after groups
 * of four.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "features/positive_part.hpp"
#include "fft-core/transform.hpp"
#include "test_signals.hpp"
#include "velmora-dsp/features/chroma/extractor.hpp"

namespace {

using velmora_dsp::features::positive_part;

// The vector paths must give the scalar paths' values to the bit: tempo and beats are compared
// byte for byte across builds.

TEST(VectorPaths, PositivePartIsTheScalarComparisonForEveryKindOfFloat) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float cases[] = {0.0f,
                           -0.0f,
                           1.0f,
                           -1.0f,
                           0.25f,
                           std::numeric_limits<float>::denorm_min(),
                           -std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::min(),
                           std::numeric_limits<float>::max(),
                           -std::numeric_limits<float>::max(),
                           inf,
                           -inf,
                           std::numeric_limits<float>::quiet_NaN(),
                           -std::numeric_limits<float>::quiet_NaN()};
    for (float x : cases) {
        volatile float v = x;  // computed at run time, not folded by the compiler
        // Negative zero and NaN both fail the comparison and become +0.0.
        const float scalar = v > 0.0f ? v : 0.0f;
        // Compared as bits because == takes -0.0 and 0.0 as equal and NaN as different from
        // itself.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(positive_part(v)), std::bit_cast<std::uint32_t>(scalar)) << x;
    }
}

// The transform and the window as the extractor makes them, each magnitude one scalar root.
std::vector<std::vector<float>> scalar_magnitudes(const std::vector<float>& samples, std::size_t size, std::size_t hop) {
    std::vector<std::vector<float>> out;
    std::vector<float> window(size);
    // A window that is zero at both ends: size 4 gives 0, 0.75, 0.75, 0. The size must be at least
    // 2, or the divisor is zero. Regrouping this float arithmetic can change the last bit and with
    // it the comparison.
    for (std::size_t i = 0; i < size; ++i)
        window[i] = 0.5f * (1.0f - std::cos(static_cast<float>(i) * 6.2831855f / static_cast<float>(size - 1)));
    auto plan = fft_core::plan_complex(size, fft_core::Direction::forward);
    // An empty result marks a failed reference; the test asserts that it is not empty.
    if (!plan) return out;
    fft_core::ComplexBuffer in = plan->make_buffer(), spectrum = plan->make_buffer();
    // Only whole frames: 22050 samples at size 2048 and hop 1024 give 20. Adding on the left
    // avoids the unsigned wrap that samples.size() - size would have on short input. The hop must
    // not be 0, or start would never advance.
    for (std::size_t start = 0; start + size <= samples.size(); start += hop) {
        for (std::size_t i = 0; i < size; ++i) in[i] = {samples[start + i] * window[i], 0.0f};
        if (!plan->execute(in, spectrum)) return {};
        // For real input the upper half of the spectrum mirrors the lower, so size / 2 + 1 bins
        // hold all the magnitudes.
        std::vector<float> mags(size / 2 + 1);
        for (std::size_t k = 0; k < mags.size(); ++k) {
            const float re = spectrum[k].real(), im = spectrum[k].imag();
            mags[k] = std::sqrt(im * im + re * re);
        }
        out.push_back(std::move(mags));
    }
    return out;
}

TEST(VectorPaths, MagnitudeFramesEqualTheScalarOnesForEveryTail) {
    const std::vector<float> audio = velmora_test::drum_loop(124.0f, 0.5f);
    // 1025, 12, 9 and 8 bins: four at a time with a tail of 1, 0, 1 and 0; 3 bins: all tail.
    for (std::size_t size : {2048u, 22u, 16u, 14u, 4u}) {
        const auto expected = scalar_magnitudes(audio, size, size / 2);
        const auto got = velmora_dsp::features::chroma::extractor::compute_magnitude_spectrogram(audio, size, size / 2);
        // Without this, a failed reference and an empty result would agree and pass.
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(got.size(), expected.size()) << size;
        for (std::size_t f = 0; f < got.size(); ++f) {
            // Checked before the bins are read, since the loop below indexes both vectors by the
            // length of one.
            ASSERT_EQ(got[f].size(), expected[f].size());
            for (std::size_t k = 0; k < got[f].size(); ++k)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[f][k]), std::bit_cast<std::uint32_t>(expected[f][k]))
                    << "size " << size << " frame " << f << " bin " << k;
        }
    }
}

}  // namespace
