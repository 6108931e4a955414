#pragma once

#include <string>
#include <string_view>

#include "murrel-quindle/state/actions/action.hpp"
#include "murrel-quindle/state/model/frame_view.hpp"
#include "murrel-quindle/state/model/view_block.hpp"

// The views draw from the shell's frame record, keep their memory in its view block and push
// the shell's actions; these bring the names into the views' namespace.
namespace murrel_quindle::views {

using state::Action;
using state::ActionList;
using state::ActionTag;
using state::FrameView;
using state::Locale;
using state::PendingConfirm;
using state::push_action;
using state::Session;
using state::ViewBlock;

// The application catalogue's text of a key in the locale's language.
std::string view_text(Locale locale, std::string_view key);
// The two Chinese locales, where a few views' own short captions change.
inline bool chinese_locale(Locale locale) { return locale == Locale::ZhHans || locale == Locale::ZhHant; }

}  // namespace murrel_quindle::views
