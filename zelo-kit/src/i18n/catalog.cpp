/*
 * Looks up interface strings by key in tables, falling back from the chosen language to the
 * default or English entries and then to the key itself. Results are views into the tables or into
 * the caller's key, so the text for an unknown key lives only as long as the key that was passed
 * in.
 */
#include "zelo-kit/i18n/catalog.hpp"

#include "i18n/tables/tables.hpp"

namespace zelo_kit::i18n {
namespace {

// Length first: most keys differ in length, so most comparisons end there.
const CatalogEntry* find(std::span<const CatalogEntry> entries, std::string_view key) {
    for (const CatalogEntry& e : entries)
        if (e.key.size() == key.size() && e.key == key) return &e;
    return nullptr;
}

}  // namespace

std::string_view translate(const Catalog& catalog, std::string_view key) {
    // Zero goes straight to the default entries.
    if (catalog.active != 0)
        for (const CatalogTranslation& t : catalog.translations)
            if (static_cast<std::uint8_t>(t.language) == catalog.active) {
                if (const CatalogEntry* e = find(t.entries, key)) return e->value;
                // The first table for the language decides; a later one for the same language is
                // not consulted.
                break;
            }
    if (const CatalogEntry* e = find(catalog.defaults, key)) return e->value;
    return key;
}

std::string_view translate_builtin(std::uint8_t language, std::string_view key) {
    // A table without entries is passed over here, so a later one for the same language could
    // still answer.
    for (const CatalogTranslation& t : builtin_translations())
        if (static_cast<std::uint8_t>(t.language) == language && !t.entries.empty()) {
            if (const CatalogEntry* e = find(t.entries, key)) return e->value;
            break;
        }
    if (const CatalogEntry* e = find(builtin_english(), key)) return e->value;
    return key;
}

std::span<const CatalogEntry> builtin_english() { return tables::english; }

std::span<const CatalogTranslation> builtin_translations() {
    // Static, because the returned span points into this array.
    static constexpr CatalogTranslation list[] = {
        {tables::zh_cn, Language::zh_cn}, {tables::zh_hant, Language::zh_hant}, {tables::ja, Language::ja},
        {tables::ko, Language::ko},       {tables::de, Language::de},           {tables::fr, Language::fr},
        {tables::es, Language::es},       {tables::pt, Language::pt},           {tables::ru, Language::ru},
    };
    return list;
}

Catalog builtin_catalog(std::uint8_t active) { return {builtin_english(), builtin_translations(), active}; }

std::string_view language_code(Language language) {
    // Indexed by the numeric value of Language, so the order must follow the enum. A new language
    // also needs the bound of 10 below raised.
    static constexpr std::string_view codes[] = {"en", "zh-CN", "zh-Hant", "ja", "ko", "de", "fr", "es", "pt", "ru"};
    const auto v = static_cast<std::uint8_t>(language);
    return v < 10 ? codes[v] : std::string_view{};
}

}  // namespace zelo_kit::i18n
