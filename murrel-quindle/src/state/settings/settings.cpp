/*
 * Reads, checks and writes the settings as JSON, and maps the words in the file to enumerations
 * and back. Reading passes from read_settings_file, which checks the file's kind and size, to
 * parse_settings_json, which finds each field's index and hands its value to read_field. One bad
 * value in a known field fails the whole load, while a missing file gives an empty result and no
 * error. Writing puts out the whole record and replaces the old file only once the new one is
 * complete.
 */
#include "murrel-quindle/state/settings/settings.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <system_error>

#include "base-core/atomic_file.hpp"
#include "base-core/json_value.hpp"
#include "base-core/json_writer.hpp"
#include "base-core/os_error_text.hpp"
#include "base-core/unicode_text.hpp"
#include "base-core/user_folders.hpp"

namespace murrel_quindle::state {

namespace json = base_core::json;

namespace {

// The order must follow the Locale enumeration: locale_name uses the enum value as an index and
// locale_from_name casts the index back. The words are stored in the file, so renaming one makes
// files that hold the old word fail to load.
constexpr std::array<std::string_view, locale_count> locale_names = {"En", "ZhHans", "ZhHant", "Ja", "Ko",
                                                                     "De", "Es",     "Fr",     "Pt", "Ru"};

using Malformed = std::unexpected<std::string>;

Malformed malformed(std::string text) { return Malformed(std::move(text)); }

// A value as the file shows it: 3, "x", null, true; a list or an object by its kind.
std::string shown(const json::Value& value) {
    if (value.as_array()) return "a list";
    if (value.as_object()) return "an object";
    if (const std::string* s = value.as_string()) {
        std::string out;
        // Quoted and escaped, so an error tells the text "3" from the number 3.
        json::append_json_string(out, *s);
        return out;
    }
    if (const bool* b = value.as_bool()) return *b ? "true" : "false";
    if (const std::uint64_t* u = value.as_unsigned()) return std::to_string(*u);
    if (const std::int64_t* i = value.as_signed()) return std::to_string(*i);
    if (const double* d = value.as_float()) return json::json_f64_text(*d);
    return "null";
}

// Gives messages such as: "locale" must be one of the known languages, not 7.
Malformed wrong_value(std::string_view key, std::string_view wanted, const json::Value& value) {
    return malformed("\"" + std::string(key) + "\" must be " + std::string(wanted) + ", not " + shown(value));
}

Malformed twice(std::string_view key) { return malformed("\"" + std::string(key) + "\" is given twice"); }

// An enumeration written as its name, or as an object whose only key is the name with a null value.
std::optional<std::string_view> enum_name(const json::Value& value) {
    // The returned view refers to text held by the parsed value, so that value must outlive it.
    if (const std::string* s = value.as_string()) return *s;
    if (const json::Object* o = value.as_object(); o && o->size() == 1 && o->front().second.is_null())
        return o->front().first;
    return std::nullopt;
}

std::expected<void, std::string> read_bool(const json::Value& value, std::string_view key, bool& out) {
    const bool* b = value.as_bool();
    if (!b) return wrong_value(key, "true or false", value);
    out = *b;
    return {};
}

std::expected<void, std::string> read_appearance(const json::Value& value, AppearanceSettings& out) {
    const json::Object* object = value.as_object();
    if (!object) return wrong_value("appearance", "an object", value);
    bool seen_theme = false, seen_accent = false;
    for (const json::Member& m : *object) {
        // Points at the field that belongs to the key, so both keys share the type check below.
        std::optional<std::string>* slot = nullptr;
        if (m.first == "appearance") {
            if (seen_theme) return twice("appearance");
            seen_theme = true;
            slot = &out.appearance;
        } else if (m.first == "accent") {
            if (seen_accent) return twice("accent");
            seen_accent = true;
            slot = &out.accent;
        } else {
            // Unknown keys are passed over without an error, as at the top level.
            continue;
        }
        // Null stands for no stored choice. serialize_settings writes it for an empty optional, so
        // an unset field survives a save and a load.
        if (m.second.is_null()) {
            slot->reset();
        } else if (const std::string* s = m.second.as_string()) {
            *slot = *s;
        } else {
            return wrong_value(m.first, "a text", m.second);
        }
    }
    return {};
}

// One known field by its index in the record's order.
std::expected<void, std::string> read_field(std::size_t index, const json::Value& value, AppSettings& s) {
    // The case numbers are positions in field_keys. A new setting needs the same position in both,
    // and moving one changes what files in list form mean.
    switch (index) {
        case 0: {
            const std::uint64_t* u = value.as_unsigned();
            // Checked before the cast, which would wrap: 4294967296 would be stored as 0.
            if (!u || *u > 0xffffffffull)
                return wrong_value("schemaVersion", "a whole number from 0 to 4294967295", value);
            s.schema_version = static_cast<std::uint32_t>(*u);
            return {};
        }
        case 1: return read_appearance(value, s.appearance);
        case 2: {
            const auto name = enum_name(value);
            // A value of the wrong kind and an unknown name both end as an empty optional, so one
            // message covers both.
            const auto locale = name ? locale_from_name(*name) : std::nullopt;
            if (!locale) return wrong_value("locale", "one of the known languages", value);
            s.locale = *locale;
            return {};
        }
        case 3: {
            const auto name = enum_name(value);
            // An empty optional equals neither word, so a value that holds no name reaches the
            // error branch.
            if (name == "absolute") s.chord_display = ChordDisplay::Absolute;
            else if (name == "degree") s.chord_display = ChordDisplay::Degree;
            else return wrong_value("chordDisplay", "\"absolute\" or \"degree\"", value);
            return {};
        }
        case 4: return read_bool(value, "followPlayhead", s.follow_playhead);
        case 5: return read_bool(value, "auditionOnEdit", s.audition_on_edit);
        case 6: return read_bool(value, "autoSeparateBass", s.auto_separate_bass);
        case 7: {
            const json::Array* list = value.as_array();
            if (!list) return wrong_value("recentFiles", "a list of file paths", value);
            // Collected apart, so the settings get the list only after each item has proved to be
            // a text. Its length is not cut here; insert_recent_file does that at the next
            // addition.
            std::vector<std::string> paths;
            for (const json::Value& item : *list) {
                const std::string* p = item.as_string();
                if (!p) return malformed("\"recentFiles\" must hold only file paths, not " + shown(item));
                paths.push_back(*p);
            }
            s.recent_files = std::move(paths);
            return {};
        }
    }
    // Not reached from parse_settings_json, which keeps the index below the size of field_keys.
    return {};
}

// serialize_settings must spell its keys the same way: a key that differs would be skipped as
// unknown on the next load, and the setting would fall back to its default.
constexpr std::array<std::string_view, 8> field_keys = {"schemaVersion",  "appearance",     "locale",
                                                        "chordDisplay",   "followPlayhead", "auditionOnEdit",
                                                        "autoSeparateBass", "recentFiles"};

}  // namespace

std::string_view locale_name(Locale locale) {
    const auto i = static_cast<std::size_t>(locale);
    // A value outside the enumeration gives an empty name instead of reading past the array.
    return i < locale_count ? locale_names[i] : std::string_view{};
}

std::optional<Locale> locale_from_name(std::string_view name) {
    for (std::size_t i = 0; i < locale_count; ++i)
        if (locale_names[i] == name) return static_cast<Locale>(i);
    return std::nullopt;
}

std::string_view chord_display_name(ChordDisplay display) {
    return display == ChordDisplay::Degree ? "degree" : "absolute";
}

zelo_kit::i18n::Language locale_to_language(Locale locale) {
    // Language numbers two entries the other way round: "Es" is 6 here and 7 there, "Fr" is 7 here
    // and 6 there. A plain cast would swap them. A locale out of range becomes 0.
    static constexpr std::array<std::uint8_t, locale_count> table = {0, 1, 2, 3, 4, 5, 7, 6, 8, 9};
    const auto i = static_cast<std::size_t>(locale);
    return static_cast<zelo_kit::i18n::Language>(i < locale_count ? table[i] : 0);
}

zelo_kit::theme::AppearanceWord appearance_from_texts(const std::optional<std::string>& theme,
                                                      const std::optional<std::string>& accent) {
    const auto norm = [](const std::optional<std::string>& t) {
        // Case and outer white space do not matter: " Light " is read as "light". A missing text
        // becomes an empty one and so gets the fallbacks below.
        return t ? base_core::text::ascii_lower(base_core::text::trim_white_space(*t)) : std::string();
    };
    const std::string th = norm(theme), ac = norm(accent);
    // A missing or unknown theme becomes 2, which theme_name writes as "dark".
    const std::uint8_t mode = th == "system" ? 0 : th == "light" ? 1 : 2;
    // "orange" is accepted as another word for amber, and accent_name writes it back as "amber". A
    // missing or unknown accent becomes 1, teal.
    const std::uint8_t acc = ac == "blue" ? 0 : (ac == "amber" || ac == "orange") ? 2 : ac == "graphite" ? 3 : 1;
    return {{1, 0, mode, acc}};
}

// Must agree with the numbers in appearance_from_texts, as save_settings_now stores the word
// returned here and the next start reads it back.
std::string_view theme_name(std::uint8_t theme) {
    return theme == 0 ? "system" : theme == 1 ? "light" : "dark";
}

std::string_view accent_name(std::uint8_t accent) {
    switch (accent) {
        case 0: return "blue";
        case 2: return "amber";
        case 3: return "graphite";
        default: return "teal";
    }
}

std::optional<std::filesystem::path> settings_path() {
    const auto folders = base_core::file::user_folders_from_environment();
    // Without a configuration folder there is no path, and initial_state then runs without a
    // settings file.
    if (!folders.config) return std::nullopt;
    return *folders.config / base_core::file::vendor_folder / settings_product_folder / settings_file_name;
}

std::expected<AppSettings, std::string> parse_settings_json(std::string_view bytes) {
    auto parsed = json::parse_json(bytes);
    if (!parsed) return std::unexpected(parsed.error());
    AppSettings s;
    // A list gives the fields by position, and those left out keep their defaults: [1, {}, "Ja"]
    // sets the schema version and the locale and leaves the rest alone.
    if (const json::Array* list = parsed->as_array()) {
        if (list->size() > field_keys.size())
            return malformed("the list holds " + std::to_string(list->size()) + " values, not at most " +
                             std::to_string(field_keys.size()));
        for (std::size_t i = 0; i < list->size(); ++i)
            if (auto r = read_field(i, (*list)[i], s); !r) return std::unexpected(r.error());
        return s;
    }
    const json::Object* object = parsed->as_object();
    if (!object) return malformed("it holds " + shown(*parsed) + ", not an object of settings");
    // Marks the known keys already met, so a repeated one is refused instead of the later value
    // quietly winning. Keys outside field_keys are ignored, and the next save drops them because
    // it writes known fields only.
    std::array<bool, field_keys.size()> seen{};
    for (const json::Member& m : *object) {
        for (std::size_t i = 0; i < field_keys.size(); ++i) {
            if (m.first != field_keys[i]) continue;
            if (seen[i]) return twice(m.first);
            seen[i] = true;
            if (auto r = read_field(i, m.second, s); !r) return std::unexpected(r.error());
        }
    }
    return s;
}

// Whatever is written here must pass read_field, or the next start would reject the file and fall
// back to defaults.
std::string serialize_settings(const AppSettings& s) {
    json::PrettyWriter w;
    const auto optional_text = [&](const std::optional<std::string>& t) {
        if (t) w.string(*t);
        else w.null();
    };
    w.begin_object();
    w.key("schemaVersion");
    w.unsigned_integer(s.schema_version);
    w.key("appearance");
    w.begin_object();
    w.key("appearance");
    optional_text(s.appearance.appearance);
    w.key("accent");
    optional_text(s.appearance.accent);
    w.end_object();
    w.key("locale");
    w.string(locale_name(s.locale));
    w.key("chordDisplay");
    w.string(chord_display_name(s.chord_display));
    w.key("followPlayhead");
    w.boolean(s.follow_playhead);
    w.key("auditionOnEdit");
    w.boolean(s.audition_on_edit);
    w.key("autoSeparateBass");
    w.boolean(s.auto_separate_bass);
    w.key("recentFiles");
    w.begin_array();
    for (const std::string& p : s.recent_files) w.string(p);
    w.end_array();
    w.end_object();
    return w.take();
}

std::expected<std::optional<AppSettings>, std::string> read_settings_file(const std::filesystem::path& path) {
    const auto failure = [](int error) { return std::unexpected("Could not read settings: " + base_core::file::os_error_text(error)); };
    // Not blocking: a pipe or a device in the file's place must not hold the window back.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // ENOTDIR means that a parent in the path is not a folder, so no settings file can be
        // there either. Both cases count as a first start, not as a failure.
        if (errno == ENOENT || errno == ENOTDIR) return std::optional<AppSettings>{};
        return failure(errno);
    }
    struct stat st {};
    // Asks about the open descriptor rather than the path, so the checks apply to the very file
    // that is read, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return failure(error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(std::string("Could not read settings: it is not a regular file"));
    }
    if (static_cast<std::uint64_t>(st.st_size) > max_settings_bytes) {
        ::close(fd);
        return std::unexpected("Settings file is malformed: it is larger than " + std::to_string(max_settings_bytes >> 20) +
                               " MiB");
    }
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal can interrupt a read before data arrives; that is no failure, so the read is
        // repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return failure(error);
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // Bounds the memory used to the limit plus at most one buffer of 16384 bytes. The check
        // after the loop turns the excess into an error.
        if (bytes.size() > max_settings_bytes) break;  // it grew since it was sized
    }
    ::close(fd);
    if (bytes.size() > max_settings_bytes)
        return std::unexpected("Settings file is malformed: it is larger than " + std::to_string(max_settings_bytes >> 20) +
                               " MiB");
    auto parsed = parse_settings_json(bytes);
    if (!parsed) return std::unexpected("Settings file is malformed: " + parsed.error());
    return std::optional<AppSettings>(std::move(*parsed));
}

std::expected<void, std::string> write_settings_file(const std::filesystem::path& path, const AppSettings& settings) {
    const std::string text = serialize_settings(settings);
    std::error_code ec;
    // The first save may come before the folder exists; a folder already there is no error.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
    // Unnamed until it is complete, so a crash while writing leaves nothing behind.
    auto file = base_core::file::AtomicFile::create_unnamed(path, settings_temporary_prefix, ".tmp");
    if (!file) return std::unexpected(file.error().message);
    if (auto w = file->write(text); !w) return std::unexpected(w.error().message);
    if (auto c = file->commit(); !c) {
        // The underlying message stays last in both forms, as plain_write_cause recognises a cause
        // by the end of the text.
        if (c.error().stage == base_core::file::FileStage::replace)
            return std::unexpected("failed to persist temporary file: " + c.error().message);
        return std::unexpected(c.error().message);
    }
    return {};
}

void insert_recent_file(AppSettings& settings, std::string path) {
    // Removing the old entry first moves a known file to the front without a duplicate: adding c
    // to a, b, c gives c, a, b. The path is held by value, so the erase cannot destroy it even
    // when it came from this list.
    std::erase(settings.recent_files, path);
    settings.recent_files.insert(settings.recent_files.begin(), std::move(path));
    // Entries past the limit fall off the end, where the least recently added ones are.
    if (settings.recent_files.size() > max_recent_files) settings.recent_files.resize(max_recent_files);
}

}  // namespace murrel_quindle::state
