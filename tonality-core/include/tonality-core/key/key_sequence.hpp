#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "tonality-core/key/key_segments.hpp"

namespace tonality_core::key {

// Reward for moving from one window's key candidate to the next one's.
float key_transition(const KeySegment& from, const KeySegment& to) noexcept;

// Viterbi over the windows' candidate lists: one candidate index per window.
std::vector<std::size_t> decode_key_path(std::span<const std::vector<KeySegment>> candidates);

}  // namespace tonality_core::key
