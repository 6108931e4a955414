#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "features/beat_tracking/compressed.hpp"
#include "features/log1p_each.hpp"

namespace {

using velmora_dsp::features::log1p_each;

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Runs of four through the vector path, the remainder through the scalar one, each against
// the library value to the bit.
void expect_library_values(const std::vector<float>& x) {
    std::vector<float> out(x.size());
    log1p_each(x.data(), x.size(), out.data());
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(bits(out[i]), bits(std::log1p(x[i]))) << std::hexfloat << x[i];
    std::vector<float> in_place = x;
    log1p_each(in_place.data(), in_place.size(), in_place.data());
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(bits(in_place[i]), bits(out[i])) << std::hexfloat << x[i];
}

TEST(Log1pEach, EqualsTheLibraryAcrossTheFloats) {
    // Every 257th bit pattern of the non-negative floats and of the negative ones down to -1.
    std::vector<float> x;
    for (std::uint64_t b = 0; b <= 0x7f800000u; b += 257) x.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(b)));
    for (std::uint64_t b = 0x80000000u; b <= 0xbf800000u; b += 257) x.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(b)));
    expect_library_values(x);
}

TEST(Log1pEach, EqualsTheLibraryWhereThePathsMeet) {
    // Every float around the bounds between the reduction's paths: sqrt(2) - 1 (where 1 + x
    // may or may not need halving), 1 (where the error term changes form), exact powers of two
    // after reduction, 2^-29 and 2^53.
    std::vector<float> x;
    for (std::uint32_t centre : {0x3ed413d7u, 0x3f800000u, 0x5a3504f7u, 0x31000000u, 0x5a000000u, 0x40000000u})
        for (std::uint32_t b = centre - 4096; b < centre + 4096; ++b) x.push_back(std::bit_cast<float>(b));
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (float v : {0.0f, -0.0f, 3.0f, 7.0f, 15.0f, 1e30f, std::numeric_limits<float>::max(), inf, -inf, -1.0f, -2.0f,
                    std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::quiet_NaN()})
        x.push_back(v);
    for (std::size_t tail = 0; tail < 4; ++tail) {
        x.push_back(0.5f);
        expect_library_values(x);
    }
}

TEST(Log1pEach, CompressedMagnitudesAreTheOneByOneValues) {
    std::vector<float> m;
    for (int i = 0; i < 203; ++i) m.push_back(0.37f * static_cast<float>(i % 17) - 1.0f + 1e-3f * static_cast<float>(i));
    m.push_back(std::numeric_limits<float>::quiet_NaN());
    m.push_back(-0.0f);
    std::vector<float> out(m.size());
    velmora_dsp::features::beat_tracking::compressed_magnitudes(m.data(), m.size(), out.data());
    for (std::size_t i = 0; i < m.size(); ++i)
        ASSERT_EQ(bits(out[i]), bits(velmora_dsp::features::beat_tracking::compressed_magnitude(m[i]))) << m[i];
}

}  // namespace
