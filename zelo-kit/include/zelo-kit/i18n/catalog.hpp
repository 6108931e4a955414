#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "zelo-kit/i18n/language.hpp"

// Labels looked up by dotted key: the active language's table, then English, then the key.
namespace zelo_kit::i18n {

struct CatalogEntry {
    std::string_view key;
    std::string_view value;
};

struct CatalogTranslation {
    std::span<const CatalogEntry> entries;
    Language language;
};

// Borrows its tables; built on the spot by whoever looks something up.
struct Catalog {
    std::span<const CatalogEntry> defaults;  // English
    std::span<const CatalogTranslation> translations;
    std::uint8_t active = 0;                 // a Language value; 10 and unknown values use English
};

// Never fails and allocates nothing: a key missing everywhere comes back as the key.
std::string_view translate(const Catalog& catalog, std::string_view key);
std::string_view translate_builtin(std::uint8_t language, std::string_view key);

// The kit's own tables.
std::span<const CatalogEntry> builtin_english();
std::span<const CatalogTranslation> builtin_translations();
Catalog builtin_catalog(std::uint8_t active);

}  // namespace zelo_kit::i18n
