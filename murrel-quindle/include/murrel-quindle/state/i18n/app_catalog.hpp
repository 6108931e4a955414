#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include <span>
#include <string_view>

#include "murrel-quindle/state/settings/settings.hpp"
#include "zelo-kit/i18n/catalog.hpp"

// The application's own labels, looked up by dotted key through the kit's translate.
namespace murrel_quindle::state {

// The English table (the default) and the nine translations, borrowed from static data.
std::span<const zelo_kit::i18n::CatalogEntry> app_catalog_english();
std::span<const zelo_kit::i18n::CatalogTranslation> app_catalog_translations();

// Built on the spot for one lookup or one drawing call.
zelo_kit::i18n::Catalog app_catalog(zelo_kit::i18n::Language language);
inline zelo_kit::i18n::Catalog app_catalog(Locale locale) { return app_catalog(locale_to_language(locale)); }

// translate(app_catalog(locale), key).
std::string_view app_text(Locale locale, std::string_view key);
// The text with each "{name}" filled in: app_text_filled(locale, "toast.saved", {{"file", name}}).
std::string app_text_filled(Locale locale, std::string_view key,
                            std::initializer_list<std::pair<std::string_view, std::string_view>> values);

}  // namespace murrel_quindle::state
