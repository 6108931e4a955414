#include "features/beat_tracking/slide.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace velmora_dsp::features::beat_tracking::follow {

namespace {

constexpr double off_share = 0.2;
constexpr std::size_t run_beats = 8;
// The grid's beats in the run strike at least this share of what they strike on the walk.
constexpr double kept_strikes = 0.6;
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

double mean(std::span<const double> v) {
    double sum = 0.0;
    for (const double x : v) sum += x;
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

}  // namespace

bool slid_off_grid(std::span<const double> offsets, std::span<const double> grid_strikes, double period) {
    if (!(period > 0.0) || offsets.size() < run_beats || grid_strikes.size() != offsets.size()) return false;
    std::vector<double> shares, on_walk;
    shares.reserve(offsets.size());
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        shares.push_back(wrapped(offsets[i], period));
        if (std::fabs(shares.back()) < 0.5 * off_share) on_walk.push_back(grid_strikes[i]);
    }
    const double strikes_on_walk = mean(on_walk);
    if (!(strikes_on_walk > 0.0)) return false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= shares.size(); ++i) {
        const bool off = i < shares.size() && std::fabs(shares[i]) >= off_share;
        if (off) continue;
        // The run [start, i) lies off the grid; any eight beats of it running parallel, the grid's
        // beats still struck, will do.
        for (std::size_t from = start; from + run_beats <= i; ++from) {
            if (parallel(std::span<const double>(shares).subspan(from, run_beats)) &&
                mean(grid_strikes.subspan(from, run_beats)) >= kept_strikes * strikes_on_walk)
                return true;
        }
        start = i + 1;
    }
    return false;
}

}  // namespace velmora_dsp::features::beat_tracking::follow
