#pragma once

#include <cstddef>
#include <vector>

namespace resample_core::engine {

// Rows p = 0..phases of `taps` coefficients: row p, tap i weights the input frame that lies
// (taps/2 - 1 - i + p/phases) frames before the output instant. Every row sums to 1.
std::vector<float> make_sinc_table(std::size_t taps, std::size_t phases, double cutoff);

}  // namespace resample_core::engine
