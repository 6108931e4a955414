/*
 * Checks how measures are shared out over rows of tab. Each test builds identical measures from a
 * list of note positions, then asks plan_row_breaks for the count in each row, or measures_fit_row
 * whether a given count fits one row. The expected values hinge on the gap left between
 * neighbouring onsets once the row is divided.
 */
#include <gtest/gtest.h>

#include "engrave-core/tab/bass/rows.hpp"

namespace {

using namespace engrave_core::tab::bass;

TabMeasure measure_with_positions(std::initializer_list<float> positions) {
    TabMeasure m;
    for (const float p : positions) m.notes.push_back(TabNote{p, 0.25f, 1, 0, 8});
    return m;
}

std::vector<TabMeasure> repeat(const TabMeasure& m, std::size_t n) { return std::vector<TabMeasure>(n, m); }

TEST(PlanRowBreaks, CountsForSparseMeasures) {
    const TabMeasure sparse = measure_with_positions({0.0f});
    // Rows fill to five before the next one starts, so 13 becomes 5, 5, 3. No measures give an
    // empty plan, not a row of zero.
    const std::vector<std::pair<std::size_t, RowPlan>> cases = {
        {0, {}}, {1, {1}}, {2, {2}}, {3, {3}}, {4, {4}}, {9, {5, 4}}, {10, {5, 5}}, {13, {5, 5, 3}}};
    for (const auto& [count, plan] : cases) EXPECT_EQ(plan_row_breaks(repeat(sparse, count), 4.0f), plan) << count;
}

TEST(PlanRowBreaks, DenseMeasuresTakeFewerPerRow) {
    const TabMeasure sixteenths = measure_with_positions({0.0f, 0.25f, 0.5f, 0.75f});
    EXPECT_EQ(plan_row_breaks(repeat(sixteenths, 6), 4.0f), (RowPlan{2, 2, 2}));
    EXPECT_EQ(plan_row_breaks(repeat(sixteenths, 3), 4.0f), (RowPlan{2, 1}));
    const TabMeasure eighths = measure_with_positions({0.0f, 0.5f, 1.0f});
    EXPECT_EQ(plan_row_breaks(repeat(eighths, 6), 4.0f), (RowPlan{3, 3}));
}

TEST(MeasuresFitRow, OnsetMergingAndFirstMeasureReserve) {
    // Onsets 0.0005 beats apart merge into one and leave no gap to fail on; at 0.002 they stay
    // separate, too close for even two measures.
    const auto merged = repeat(measure_with_positions({1.0f, 1.0005f}), 5);
    EXPECT_TRUE(measures_fit_row(merged, 5, 4.0f, true));
    const auto split = repeat(measure_with_positions({1.0f, 1.002f}), 2);
    EXPECT_FALSE(measures_fit_row(split, 2, 4.0f, false));
    // 0.6-beat gap: 14.4 points with the time-signature reserve at 4 per row, 16.2 without.
    const auto near = repeat(measure_with_positions({0.0f, 0.6f}), 4);
    EXPECT_FALSE(measures_fit_row(near, 4, 4.0f, true));
    EXPECT_TRUE(measures_fit_row(near, 4, 4.0f, false));
}

}  // namespace
