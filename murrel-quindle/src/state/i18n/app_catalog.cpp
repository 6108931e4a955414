/*
 * Joins the English table and the nine translations into a Catalog for one language and looks
 * texts up in it. app_text_filled builds on app_text, which builds on app_catalog, so all lookups
 * here use the same tables.
 */
#include "murrel-quindle/state/i18n/app_catalog.hpp"

#include "state/i18n/tables.hpp"
#include "zelo-kit/i18n/text_values.hpp"

namespace murrel_quindle::state {

using zelo_kit::i18n::Catalog;
using zelo_kit::i18n::CatalogEntry;
using zelo_kit::i18n::CatalogTranslation;
using zelo_kit::i18n::Language;

namespace {

// Listed in this order; the lookup takes the first table tagged with the active language.
const std::array<CatalogTranslation, 9> translations = {{
    {catalog::simplified_chinese, Language::zh_cn},
    {catalog::traditional_chinese, Language::zh_hant},
    {catalog::japanese, Language::ja},
    {catalog::korean, Language::ko},
    {catalog::german, Language::de},
    {catalog::spanish, Language::es},
    {catalog::french, Language::fr},
    {catalog::portuguese, Language::pt},
    {catalog::russian, Language::ru},
}};

}  // namespace

std::span<const CatalogEntry> app_catalog_english() { return catalog::english; }
// English is not among these, as it is the catalogue's separate base table.
std::span<const CatalogTranslation> app_catalog_translations() { return translations; }

Catalog app_catalog(Language language) {
    return Catalog{catalog::english, translations, static_cast<std::uint8_t>(language)};
}

std::string_view app_text(Locale locale, std::string_view key) {
    return zelo_kit::i18n::translate(app_catalog(locale), key);
}

std::string app_text_filled(Locale locale, std::string_view key,
                            std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    std::string text(app_text(locale, key));
    // Each value is filled into the result of the one before, so the order of the list matters if
    // a value itself contains a later placeholder.
    for (const auto& [name, value] : values) text = zelo_kit::i18n::fill_placeholders(text, name, value);
    return text;
}

}  // namespace murrel_quindle::state
