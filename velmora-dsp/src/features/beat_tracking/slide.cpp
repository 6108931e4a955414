#include "features/beat_tracking/slide.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace velmora_dsp::features::beat_tracking::follow {

namespace {

constexpr double off_share = 0.2;
constexpr std::size_t run_beats = 8;
// Within a run the offset stays this close to its mean: the walk keeps the grid's period.
constexpr double parallel_share = 0.05;

// The offset as a share of the period, wrapped into [-0.5, 0.5): a walk a whole beat off is on
// the grid's beats all the same.
double wrapped(double offset, double period) {
    const double share = offset / period;
    return share - std::floor(share + 0.5);
}

bool parallel(std::span<const double> shares) {
    double low = 0.0, high = 0.0;
    for (const double s : shares) {
        const double d = s - shares.front();
        const double w = d - std::floor(d + 0.5);
        low = std::min(low, w), high = std::max(high, w);
    }
    return high - low <= 2.0 * parallel_share;
}

}  // namespace

bool slid_off_grid(std::span<const double> offsets, double period) {
    if (!(period > 0.0) || offsets.size() < run_beats) return false;
    std::vector<double> shares;
    shares.reserve(offsets.size());
    for (const double d : offsets) shares.push_back(wrapped(d, period));
    std::size_t start = 0;
    for (std::size_t i = 0; i <= shares.size(); ++i) {
        const bool off = i < shares.size() && std::fabs(shares[i]) >= off_share;
        if (off) continue;
        // The run [start, i) lies off the grid; any eight beats of it running parallel will do.
        for (std::size_t from = start; from + run_beats <= i; ++from)
            if (parallel(std::span<const double>(shares).subspan(from, run_beats))) return true;
        start = i + 1;
    }
    return false;
}

}  // namespace velmora_dsp::features::beat_tracking::follow
