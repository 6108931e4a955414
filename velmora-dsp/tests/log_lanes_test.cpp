#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "features/beat_tracking/compressed.hpp"
#include "features/log1p_each.hpp"
#include "features/log_each.hpp"
#include "features/period/novelty_parts.hpp"

namespace {

using velmora_dsp::features::log1p_each;
using velmora_dsp::features::log_each;

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Runs of four through the vector path (on processors that have it), the remainder through the
// scalar one, each against the library value to the bit, in a separate output and in place.
template <class Each, class One>
void expect_library_values(Each each, One one, const std::vector<float>& x) {
    std::vector<float> out(x.size());
    each(x.data(), x.size(), out.data());
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(bits(out[i]), bits(one(x[i]))) << std::hexfloat << x[i];
    std::vector<float> in_place = x;
    each(in_place.data(), in_place.size(), in_place.data());
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(bits(in_place[i]), bits(out[i])) << std::hexfloat << x[i];
}

void expect_log1p_values(const std::vector<float>& x) {
    expect_library_values(log1p_each, [](float v) { return std::log1p(v); }, x);
}

void expect_log_values(const std::vector<float>& x) {
    expect_library_values(log_each, [](float v) { return std::log(v); }, x);
}

TEST(Log1pEach, EqualsTheLibraryAcrossTheFloats) {
    // Every 257th bit pattern of the non-negative floats and of the negative ones down to -1.
    std::vector<float> x;
    for (std::uint64_t b = 0; b <= 0x7f800000u; b += 257) x.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(b)));
    for (std::uint64_t b = 0x80000000u; b <= 0xbf800000u; b += 257) x.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(b)));
    expect_log1p_values(x);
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
        expect_log1p_values(x);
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

TEST(LogEach, EqualsTheLibraryAcrossTheFloats) {
    // Every 257th bit pattern of the non-negative floats and of the negative ones.
    std::vector<float> x;
    for (std::uint64_t b = 0; b <= 0xffffffffu; b += 257) x.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(b)));
    expect_log_values(x);
}

TEST(LogEach, EqualsTheLibraryAtTheTablesEdges) {
    // Every float around 1, the ends of the normal range, and the bounds of the table's
    // subintervals in [0x3f330000, 2 x 0x3f330000).
    std::vector<float> x;
    std::vector<std::uint32_t> centres = {0x3f800000u, 0x00800000u, 0x7f7fffffu};
    for (std::uint32_t i = 0; i <= 16; ++i) centres.push_back(0x3f330000u + (i << 19));
    for (std::uint32_t centre : centres)
        for (std::uint32_t b = centre - 2048; b < centre + 2048; ++b) x.push_back(std::bit_cast<float>(b));
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (float v : {0.0f, -0.0f, inf, -inf, -1.0f, std::numeric_limits<float>::denorm_min(),
                    std::numeric_limits<float>::quiet_NaN()})
        x.push_back(v);
    for (std::size_t tail = 0; tail < 4; ++tail) {
        x.push_back(2.0f);
        expect_log_values(x);
    }
}

TEST(LogEach, CompressedLogsAreTheOneByOneValues) {
    using namespace velmora_dsp::features::period::novelty::parts;
    std::vector<float> m;
    for (int i = 0; i < 1025; ++i) m.push_back(0.61f * static_cast<float>(i % 23) - 2.0f + 1e-3f * static_cast<float>(i));
    m.push_back(std::numeric_limits<float>::quiet_NaN());
    m.push_back(std::numeric_limits<float>::infinity());
    std::vector<float> out(m.size());
    log_compress_each(m.data(), m.size(), out.data());
    for (std::size_t i = 0; i < m.size(); ++i) ASSERT_EQ(bits(out[i]), bits(log_compress(m[i]))) << m[i];
}

}  // namespace
