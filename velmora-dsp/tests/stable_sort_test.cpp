/*
 * Checks the project's stable sort against std::stable_sort on keys with many ties, and pins down
 * its result when a NaN makes the comparison inconsistent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "velmora-dsp/stable_sort.hpp"

namespace {

// The order field records the starting position and takes part in equality, so swapping two items
// with equal keys fails the comparison.
struct Item {
    int key;
    int order;
    friend bool operator==(const Item&, const Item&) = default;
};

TEST(StableSort, MatchesTheLibraryOnStrictOrders) {
    std::mt19937 rng(7);
    for (std::size_t len : {0u, 1u, 2u, 19u, 20u, 21u, 35u, 64u, 257u, 1000u}) {
        std::vector<Item> v;
        for (std::size_t i = 0; i < len; ++i) v.push_back({static_cast<int>(rng() % 13), static_cast<int>(i)});
        // Some presorted and reversed stretches exercise the natural runs.
        if (len > 40) {
            // std::sort may reorder ties, which does no harm because the expected copy is taken
            // afterwards. The length check keeps these ranges inside the vector.
            std::sort(v.begin() + 5, v.begin() + 30, [](const Item& a, const Item& b) { return a.key < b.key; });
            std::sort(v.begin() + 30, v.begin() + 40, [](const Item& a, const Item& b) { return a.key > b.key; });
        }
        auto expected = v;
        auto less = [](const Item& a, const Item& b) { return a.key < b.key; };
        std::stable_sort(expected.begin(), expected.end(), less);
        velmora_dsp::stable_sort_by(v, less);
        EXPECT_EQ(v, expected) << len;
    }
}

TEST(StableSort, NanComparesAsEqualAndStaysPut) {
    // Insertion stops at the first predecessor it does not go before; a NaN is such a predecessor.
    std::vector<float> v{3.0f, NAN, 1.0f, 2.0f};
    // The expected order is written out because std::stable_sort requires a strict weak ordering,
    // which < over a NaN is not.
    velmora_dsp::stable_sort_by(v, [](float a, float b) { return a < b; });
    EXPECT_EQ(v[0], 3.0f);
    EXPECT_TRUE(std::isnan(v[1]));
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_EQ(v[3], 2.0f);
}

}  // namespace
