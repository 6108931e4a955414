#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "velmora-dsp/frame_sums.hpp"

namespace {

// The side-by-side sums are the plain per-frame loop's to the bit, for frame counts around the
// lane width, overlapping and gapped frames, and values that round differently by order.
TEST(FrameSums, SideBySideSumsAreThePlainLoopsToTheBit) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> wide(-1.0f, 1.0f);
    std::vector<float> x(40000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = wide(rng) * std::pow(10.0f, static_cast<float>(i % 13) - 6.0f);
    x[777] = INFINITY;
    x[5000] = NAN;
    const struct {
        std::size_t count, hop, length;
    } cases[] = {{0, 512, 2048}, {1, 512, 2048}, {7, 512, 2048}, {8, 512, 2048}, {9, 256, 1024},
                 {17, 1024, 2048}, {30, 1500, 1000}, {64, 300, 1}, {3, 1, 0}};
    for (const auto& c : cases) {
        std::vector<float> fast(c.count + 1, -7.0f), plain(c.count + 1, -7.0f);
        velmora_dsp::frame_square_sums(x.data(), c.count, c.hop, c.length, fast.data());
        for (std::size_t k = 0; k < c.count; ++k) {
            float sum = 0.0f;
            for (std::size_t i = 0; i < c.length; ++i) sum += x[k * c.hop + i] * x[k * c.hop + i];
            plain[k] = sum;
        }
        EXPECT_EQ(std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float)), 0)
            << c.count << " frames of " << c.length << " every " << c.hop;
    }
}

}  // namespace
