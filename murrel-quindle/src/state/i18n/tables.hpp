/*
 * Declares the ten text tables of the catalogue, all with one shared length so that their sizes
 * cannot drift apart unnoticed.
 */
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "zelo-kit/i18n/catalog.hpp"

// The application catalogue's static tables: English, then one per other language.
namespace murrel_quindle::state::catalog {

// The length is part of each table's type. Adding or removing a key means changing this number
// together with all ten tables; a table with too few entries would still compile and end in empty
// ones.
inline constexpr std::size_t key_count = 267;

extern const std::array<zelo_kit::i18n::CatalogEntry, key_count> english;
extern const std::array<zelo_kit::i18n::CatalogEntry, key_count> simplified_chinese;
extern const std::array<zelo_kit::i18n::CatalogEntry, key_count> traditional_chinese;
extern const std::array<zelo_kit::i18n::CatalogEntry, key_count> japanese;
extern const std::array<zelo_kit::i18n::CatalogEntry, key_count> korean;
extern const std::array<zelo_kit::i18n::CatalogEntry, key_count> german;
extern const std::array<zelo_kit::i18n::CatalogEntry, key_count> spanish;
extern const std::array<zelo_kit::i18n::CatalogEntry, key_count> french;
extern const std::array<zelo_kit::i18n::CatalogEntry, key_count> portuguese;
extern const std::array<zelo_kit::i18n::CatalogEntry, key_count> russian;

}  // namespace murrel_quindle::state::catalog
