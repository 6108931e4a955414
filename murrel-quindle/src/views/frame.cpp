/*
 * Looks up a key in the application's text catalogue and returns an owned copy.
 */
#include "murrel-quindle/views/frame.hpp"

#include "murrel-quindle/state/i18n/app_catalog.hpp"

namespace murrel_quindle::views {

std::string view_text(Locale locale, std::string_view key) { return std::string(state::app_text(locale, key)); }

}  // namespace murrel_quindle::views
