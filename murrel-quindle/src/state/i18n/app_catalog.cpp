#include "murrel-quindle/state/i18n/app_catalog.hpp"

#include "state/i18n/tables.hpp"

namespace murrel_quindle::state {

using zelo_kit::i18n::Catalog;
using zelo_kit::i18n::CatalogEntry;
using zelo_kit::i18n::CatalogTranslation;
using zelo_kit::i18n::Language;

namespace {

// Simplified Chinese, Traditional Chinese, Japanese, Korean, German, Spanish, French,
// Portuguese, Russian: the translations still to come fall back to English.
const std::array<CatalogTranslation, 9> translations = {{
    {{}, Language::zh_cn},
    {{}, Language::zh_hant},
    {{}, Language::ja},
    {{}, Language::ko},
    {{}, Language::de},
    {{}, Language::es},
    {{}, Language::fr},
    {{}, Language::pt},
    {{}, Language::ru},
}};

}  // namespace

std::span<const CatalogEntry> app_catalog_english() { return catalog::english; }
std::span<const CatalogTranslation> app_catalog_translations() { return translations; }

Catalog app_catalog(Language language) {
    return Catalog{catalog::english, translations, static_cast<std::uint8_t>(language)};
}

std::string_view app_text(Locale locale, std::string_view key) {
    return zelo_kit::i18n::translate(app_catalog(locale), key);
}

}  // namespace murrel_quindle::state
