#pragma once

#include <string>

#include "murrel-quindle/views/frame.hpp"

// One line per action with the payload fields its tag uses, for logs and tests.
namespace murrel_quindle::views {

// "Seek 1200", "SelectNote {note-1,note-2}", "SetSpeed 0.75", "ToggleMute 1".
std::string describe_action(const Action& action);
// The descriptions joined with "; ".
std::string describe_actions(const ActionList& list);

}  // namespace murrel_quindle::views
