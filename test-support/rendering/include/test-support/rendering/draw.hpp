#pragma once

#include <cstdint>

namespace test_support::rendering {

// A small deterministic generator (xorshift), so that a seed renders the same song everywhere.
struct Draw {
    std::uint32_t state;
    std::uint32_t below(std::uint32_t n) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state % n;
    }
};

}  // namespace test_support::rendering
