#pragma once

#include <cstdint>
#include <string>

#include "murrel-quindle/views/actions.hpp"

// The records the deck, the mixer and the inspector push, one constructor each.
namespace murrel_quindle::views {

namespace act {
Action plain(ActionTag tag);               // a tag without payload
Action with_byte(ActionTag tag, std::uint8_t value);
Action set_speed(double speed);
Action set_pitch(float semitones);
Action set_channel_gain(std::uint8_t lane, float gain);
Action set_master_gain(float gain);
Action set_fret(std::uint8_t fret);
Action change_string(std::uint64_t string);
Action transpose(std::int32_t semitones);
Action adjust_velocity(std::uint8_t velocity);
Action adjust_duration(std::uint64_t ms);
}  // namespace act

// "SetSpeed 0.75", "ToggleMute 1": for logs and tests.
std::string describe_control_action(const Action& action);

}  // namespace murrel_quindle::views
