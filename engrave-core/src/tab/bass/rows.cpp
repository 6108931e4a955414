/*
 * Decides how many measures share a row, working greedily from the first measure to the last. A
 * row size is accepted when the closest two note onsets in each of its measures stay far enough
 * apart once the row width is divided equally.
 */
#include "engrave-core/tab/bass/rows.hpp"

#include <algorithm>

namespace engrave_core::tab::bass {

namespace {

constexpr float kMinOnsetGap = 15.0f;
constexpr float kSameOnset = 0.001f;

}  // namespace

bool measures_fit_row(std::span<const TabMeasure> run, std::size_t n, float beats, bool starts_document) {
    const float width = kRowWidth / static_cast<float>(n);
    const float usable = width - kMeasurePadding;
    std::vector<float> positions;
    for (std::size_t k = 0; k < run.size(); ++k) {
        const float reserve = (k == 0 && starts_document) ? kTimeSignatureReserve : 0.0f;
        positions.clear();
        for (const TabNote& note : run[k].notes) positions.push_back(note.position);
        std::stable_sort(positions.begin(), positions.end());
        std::vector<float> kept;
        for (const float p : positions) {
            // Notes struck together count as one onset; otherwise a chord would give a gap of zero
            // and fail any row.
            if (kept.empty() || !(p - kept.back() < kSameOnset)) kept.push_back(p);
        }
        if (kept.size() < 2) continue;
        float gap = kept[1] - kept[0];
        for (std::size_t i = 2; i < kept.size(); ++i) gap = std::min(gap, kept[i] - kept[i - 1]);
        // Converts the smallest gap from beats to points. A gap of 0.25 in 4 beats is a sixteenth
        // of the area, so at least 240 points are needed to reach 15.
        if (gap / beats * (usable - reserve) < kMinOnsetGap) return false;
    }
    return true;
}

RowPlan plan_row_breaks(std::span<const TabMeasure> measures, float beats) {
    beats = std::max(beats, 1.0f);
    RowPlan plan;
    std::size_t start = 0;
    while (start < measures.size()) {
        const std::size_t remaining = measures.size() - start;
        std::size_t n = std::min<std::size_t>(4, remaining);
        bool passed_four = false;
        // Tries 4, then 3. Two measures, or a shorter remainder, are taken without a test, so the
        // plan always moves forward and its counts add up to the number of measures.
        while (n >= 3) {
            if (measures_fit_row(measures.subspan(start, n), n, beats, start == 0)) {
                passed_four = n == 4;
                break;
            }
            --n;
        }
        // Five are tried only after four have fitted.
        if (passed_four && remaining >= 5 && measures_fit_row(measures.subspan(start, 5), 5, beats, start == 0)) n = 5;
        plan.push_back(n);
        start += n;
    }
    return plan;
}

}  // namespace engrave_core::tab::bass
