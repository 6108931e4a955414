/*
 * Tells whether a position lies in a silent region and whether effects should be reset there. The
 * gate remembers its last lookup, so calls must follow playback order. The binary search needs
 * regions that are sorted and do not overlap.
 */
#include "playback-core/buffer_player/silence/gates.hpp"

#include <algorithm>

namespace playback_core::buffer_player::silence::gates {

GateAnswer silence_gate_lookup(SilenceGate& gate, double x) noexcept {
    if (gate.regions.empty()) return {};
    // k = regions starting at or before x.
    const auto after = std::upper_bound(gate.regions.begin(), gate.regions.end(), x,
                                        [](double p, const SilenceRegion& r) { return p < static_cast<double>(r.start); });
    const auto k = static_cast<std::uint64_t>(after - gate.regions.begin());
    const bool silent = k > 0 && x < static_cast<double>(gate.regions[k - 1].end);
    // Moving forward, this fires once when a region's start is reached, even if the step jumps the
    // whole region. On a first lookup or a backward move, it fires if the position is in silence.
    const bool reset = (gate.looked_up && x >= gate.last_position) ? k > gate.last_region_count : silent;
    gate.looked_up = true;
    gate.last_position = x;
    gate.last_region_count = k;
    return {silent, reset};
}

}  // namespace playback_core::buffer_player::silence::gates
