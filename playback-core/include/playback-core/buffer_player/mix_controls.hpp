#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace playback_core::buffer_player::controls {

// Frames [start, end) at the output rate along the track timeline.
struct FrameSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const FrameSpan&, const FrameSpan&) = default;
};

enum class EndBehaviorKind : std::uint64_t {
    Stop = 0,           // stops at the end and stays ended
    RestartOnPlay = 1,  // as Stop, but a seek or playing again from the end starts over
    StopAt = 2,         // ends at min(frame, project length)
    Repeat = 3,         // wraps to the project start
};

struct EndBehavior {
    EndBehaviorKind kind = EndBehaviorKind::RestartOnPlay;
    std::uint64_t frame = 0;  // for StopAt
    friend bool operator==(const EndBehavior&, const EndBehavior&) = default;
};

// What the controller sends whenever the mix, speed, loop or transport changes. Values are
// sanitised on arrival, never rejected.
struct MixControls {
    std::optional<FrameSpan> loop_region;
    std::optional<FrameSpan> skip_region;
    EndBehavior end_behavior;
    std::vector<float> lane_gains;  // one per track; a missing entry counts as 1
    double speed = 1.0;             // timeline frames per output frame
    float master_gain = 1.0f;
    float ramp_seconds = 0.004f;  // edge fades
    bool playing = false;
    friend bool operator==(const MixControls&, const MixControls&) = default;
};

}  // namespace playback_core::buffer_player::controls

namespace playback_core {
using buffer_player::controls::EndBehavior;
using buffer_player::controls::EndBehaviorKind;
using buffer_player::controls::FrameSpan;
using buffer_player::controls::MixControls;
}  // namespace playback_core
