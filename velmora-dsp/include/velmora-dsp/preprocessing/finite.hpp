#pragma once

#include <span>
#include <vector>

namespace velmora_dsp::preprocessing {

// The analysis's own copy of the input, with NaN and infinite samples replaced by 0 so that no
// later comparison sees them.
std::vector<float> finite_copy(std::span<const float> samples);

// The same on a list the analysis owns already.
void make_finite(std::vector<float>& samples);

}  // namespace velmora_dsp::preprocessing
