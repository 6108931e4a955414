/*
 * Builds a progress bar value whose id is nonzero and whose fraction is finite and within 0 to 1.
 */
#include "update-kit/release/progress_bar.hpp"

#include <algorithm>
#include <cmath>

namespace update_kit::release {

ProgressBar progress_bar(std::uint64_t id_hash, float fraction) {
    ProgressBar bar;
    bar.id = id_hash == 0 ? 1 : id_hash;
    bar.fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0F, 1.0F) : 0.0F;
    return bar;
}

}  // namespace update_kit::release
