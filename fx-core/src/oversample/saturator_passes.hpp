#pragma once

#include <cstddef>
#include <span>

#include "fx-core/oversample/saturator.hpp"

namespace fx_core::oversample::saturator {

// process_saturator with a chosen pass length; every pass length gives the same output.
void process_saturator_in_passes(Saturator& s, std::span<float> block, std::size_t pass);

}  // namespace fx_core::oversample::saturator
