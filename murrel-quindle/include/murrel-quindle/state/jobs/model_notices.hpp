#pragma once

#include <string>

#include "murrel-quindle-engine/infra/resources.hpp"
#include "murrel-quindle/state/settings/settings.hpp"

namespace murrel_quindle::state {

// The start-up message for a model or runtime path variable that names nothing usable: the
// variable, its value, what is wrong and what the program does instead, in one sentence.
std::string override_notice_message(const murrel_quindle_engine::infra::resources::OverrideNotice& notice, Locale locale);

}  // namespace murrel_quindle::state
