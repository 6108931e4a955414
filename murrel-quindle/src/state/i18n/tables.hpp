#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "zelo-kit/i18n/catalog.hpp"

// The application catalogue's static tables: English, then one per other language.
namespace murrel_quindle::state::catalog {

inline constexpr std::size_t key_count = 191;

extern const std::array<zelo_kit::i18n::CatalogEntry, key_count> english;

}  // namespace murrel_quindle::state::catalog
