#pragma once

#include <cstdint>
#include <string_view>

namespace zelo_kit::i18n {

// The user-interface language; 10 is "none stored" wherever a language is read back.
enum class Language : std::uint8_t { en = 0, zh_cn = 1, zh_hant = 2, ja = 3, ko = 4, de = 5, fr = 6, es = 7, pt = 8, ru = 9 };
inline constexpr std::uint8_t no_language = 10;

// "en", "zh-CN", "zh-Hant", "ja", "ko", "de", "fr", "es", "pt", "ru"; "" for other values.
std::string_view language_code(Language language);

}  // namespace zelo_kit::i18n
