#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zelo-kit/i18n/language.hpp"
#include "zelo-kit/theme/palette.hpp"

// The user's preferences, kept in one JSON file in the XDG config folder.
namespace murrel_quindle::state {

// The interface language as stored; Spanish comes before French here, unlike the kit.
enum class Locale : std::uint8_t { En = 0, ZhHans = 1, ZhHant = 2, Ja = 3, Ko = 4, De = 5, Es = 6, Fr = 7, Pt = 8, Ru = 9 };
inline constexpr std::size_t locale_count = 10;

enum class ChordDisplay : std::uint8_t { Absolute = 0, Degree = 1 };

struct AppearanceSettings {
    std::optional<std::string> appearance;  // "system", "light", "dark"
    std::optional<std::string> accent;      // "blue", "teal", "amber", "graphite"
    friend bool operator==(const AppearanceSettings&, const AppearanceSettings&) = default;
};

// Fields in the order they are written.
struct AppSettings {
    std::uint32_t schema_version = 1;  // carried through unchanged
    AppearanceSettings appearance;
    Locale locale = Locale::En;
    ChordDisplay chord_display = ChordDisplay::Absolute;
    bool follow_playhead = true;
    bool audition_on_edit = true;
    bool auto_separate_bass = true;
    std::vector<std::string> recent_files;  // most recent first
    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

inline constexpr std::size_t max_recent_files = 10;
// A settings file is a few hundred bytes; a larger one than this is not read.
inline constexpr std::uint64_t max_settings_bytes = 1 << 20;
inline constexpr std::string_view settings_file_name = "settings.json";
inline constexpr std::string_view settings_product_folder = "murrel-quindle";
inline constexpr std::string_view settings_temporary_prefix = ".murrel-settings-";
inline constexpr std::string_view settings_unavailable_text = "User configuration directory is unavailable";

// "En", "ZhHans", ...; "absolute", "degree".
std::string_view locale_name(Locale locale);
std::optional<Locale> locale_from_name(std::string_view name);
std::string_view chord_display_name(ChordDisplay display);
// The kit language a locale selects (Es and Fr swap places).
zelo_kit::i18n::Language locale_to_language(Locale locale);

// Trimmed and lowered: theme "system" 0, "light" 1, else dark 2; accent "blue" 0, "amber" or
// "orange" 2, "graphite" 3, else teal 1. Density 1, reduced motion 0.
zelo_kit::theme::AppearanceWord appearance_from_texts(const std::optional<std::string>& theme,
                                                      const std::optional<std::string>& accent);
std::string_view theme_name(std::uint8_t theme);    // 0 "system", 1 "light", 2 "dark"
std::string_view accent_name(std::uint8_t accent);  // 0 "blue", 1 "teal", 2 "amber", 3 "graphite"

// "<config>/corvane-software/murrel-quindle/settings.json"; none when there is no config folder.
std::optional<std::filesystem::path> settings_path();

// The record, or the JSON reader's description of what is wrong.
std::expected<AppSettings, std::string> parse_settings_json(std::string_view bytes);
// The pretty-printed text, keys in the order of the record, no newline after the last brace.
std::string serialize_settings(const AppSettings& settings);

// None: no file (start from defaults, say nothing). An error is the text for the user.
std::expected<std::optional<AppSettings>, std::string> read_settings_file(const std::filesystem::path& path);
// Through a temporary beside the target that replaces it in one step; the old file stays on failure.
std::expected<void, std::string> write_settings_file(const std::filesystem::path& path, const AppSettings& settings);

// Moves the path to the front without a duplicate (exact comparison) and keeps ten.
void insert_recent_file(AppSettings& settings, std::string path);

}  // namespace murrel_quindle::state
