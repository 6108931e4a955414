#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "velmora-dsp/frame_sums.hpp"

namespace {

// The side-by-side sums are the plain per-frame loop's to the bit, for frame counts around the
// lane width, overlapping and gapped frames, and values that round differently by order.
TEST(SideBySideSums, SideBySideSumsAreThePlainLoopsToTheBit) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> wide(-1.0f, 1.0f);
    std::vector<float> x(46000);  // the last case reads up to 29 x 1500 + 1000 samples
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

#include "velmora-dsp/features/period/tempogram_autocorr.hpp"
#include "velmora-dsp/saturate.hpp"
#include "velmora-dsp/stable_sort.hpp"

namespace {

using velmora_dsp::features::period::TempogramEntry;

// The autocorrelation tempogram as a plain loop per tempo, sorted as the stage sorts.
std::vector<TempogramEntry> plain_autocorrelation(const std::vector<float>& x, float frame_rate, float lo, float hi,
                                                  float step) {
    std::vector<TempogramEntry> out;
    for (float bpm = lo; bpm <= hi; bpm = bpm + step) {
        const std::uint64_t lag = velmora_dsp::saturating_u64(frame_rate / (bpm / 60.0f));
        float sum = 0.0f;
        std::uint64_t count = 0;
        if (lag < x.size()) {
            for (std::size_t i = 0; i + lag < x.size(); ++i) sum += x[i] * x[i + lag];
            count = x.size() - lag;
        }
        out.push_back({bpm, count >= 1 ? sum / static_cast<float>(count) : 0.0f});
    }
    velmora_dsp::stable_sort_by(out, [](const TempogramEntry& a, const TempogramEntry& b) { return a.strength > b.strength; });
    return out;
}

// Tempos taken eight at a time give the per-tempo loop's strengths to the bit: curves shorter
// than some lags, tempo counts that leave a part group, and a long curve.
TEST(SideBySideSums, AutocorrelationTempogramIsThePerTempoLoopsToTheBit) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const struct {
        std::size_t length;
        float lo, hi, step;
    } cases[] = {{20000, 40.0f, 240.0f, 0.5f}, {50, 40.0f, 240.0f, 1.0f}, {300, 60.0f, 63.0f, 1.0f}, {1, 40.0f, 240.0f, 1.0f},
                 {4000, 70.0f, 180.0f, 0.37f}};
    for (const auto& c : cases) {
        std::vector<float> x(c.length);
        for (float& v : x) v = unit(rng) * unit(rng);
        auto fast = velmora_dsp::features::period::tempogram_autocorr::autocorrelation_tempogram(x, 44100, 512, c.lo, c.hi, c.step);
        ASSERT_TRUE(fast);
        const auto plain = plain_autocorrelation(x, 44100.0f / 512.0f, c.lo, c.hi, c.step);
        ASSERT_EQ(fast->size(), plain.size());
        for (std::size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(std::memcmp(&(*fast)[i], &plain[i], sizeof(TempogramEntry)), 0) << c.length << " frames, entry " << i;
        }
    }
}

}  // namespace
