#pragma once

#include <cstdint>
#include <vector>

namespace playback_core::buffer_player::silence::gates {

// Frames [start, end); valid when start < end.
struct SilenceRegion {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const SilenceRegion&, const SilenceRegion&) = default;
};

// One track's silent ranges in output frames (sorted, disjoint, not touching) and what the
// previous lookup saw, so a crossing into a further region can ask for an effect reset.
struct SilenceGate {
    bool looked_up = false;
    double last_position = 0.0;
    std::vector<SilenceRegion> regions;
    std::uint64_t last_region_count = 0;
};

struct GateAnswer {
    bool silent = false;
    bool reset = false;
    friend bool operator==(const GateAnswer&, const GateAnswer&) = default;
};

// Binary search; allocates nothing. reset is set on the first lookup or after a backward move
// when the position is silent, and after a forward move that crossed a further region start.
GateAnswer silence_gate_lookup(SilenceGate& gate, double position) noexcept;

}  // namespace playback_core::buffer_player::silence::gates

namespace playback_core {
using buffer_player::silence::gates::GateAnswer;
using buffer_player::silence::gates::silence_gate_lookup;
using buffer_player::silence::gates::SilenceGate;
using buffer_player::silence::gates::SilenceRegion;
}  // namespace playback_core
