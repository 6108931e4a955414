#include "murrel-quindle/views/frame.hpp"

#include "murrel-quindle/state/i18n/app_catalog.hpp"

namespace murrel_quindle::views {

std::string view_text(Locale locale, std::string_view key) { return std::string(state::app_text(locale, key)); }

std::string verb_object_name(std::string_view verb, std::string_view object) {
    return std::string(verb) + " " + std::string(object);
}

}  // namespace murrel_quindle::views
