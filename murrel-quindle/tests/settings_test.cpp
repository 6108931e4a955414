/*
 * Checks the settings file from its exact JSON text to what the user is told when it cannot be
 * read or saved. The lower tests call the serializer, parser and file functions directly; the
 * others start an AppState on a file in a temporary folder, change it through actions or recent
 * files, and then look at the state, the toasts and the bytes on disk. A failed load must give the
 * defaults with one warning and leave the file alone, and a failed save must keep the changes in
 * memory. The last test kills writing processes to show that a save replaces the file as a whole.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base-core/os_error_text.hpp"
#include "murrel-quindle/state/actions/apply.hpp"
#include "murrel-quindle/state/settings/save.hpp"
#include "murrel-quindle/state/settings/settings.hpp"
#include "program_run.hpp"

namespace {

using namespace murrel_quindle::state;
namespace fs = std::filesystem;
using mq_program_test::TempDir;

// Binary mode keeps the bytes as they are, so texts can be compared exactly. A file that cannot be
// opened reads as an empty string.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The stream is a temporary, so the text is flushed and the file
// closed before the function returns.
void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Sorted because a directory iterator gives no fixed order. The save tests use it to show that no
// temporary file was left beside the settings.
std::vector<std::string> folder_names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SettingsFile, WritesEveryKeyInOrderAndReadsItBack) {
    AppSettings s;
    s.schema_version = 7;
    s.appearance = {"light", "amber"};
    s.locale = Locale::Es;
    s.chord_display = ChordDisplay::Degree;
    s.follow_playhead = false;
    s.audition_on_edit = true;
    s.auto_separate_bass = false;
    // The backslashes and quotes make the writer escape them and the reader undo it.
    s.recent_files = {"C:\\Music\\a \"b\".wav", "/home/u/song.murq"};
    const std::string expected =
        "{\n"
        "  \"schemaVersion\": 7,\n"
        "  \"appearance\": {\n"
        "    \"appearance\": \"light\",\n"
        "    \"accent\": \"amber\"\n"
        "  },\n"
        "  \"locale\": \"Es\",\n"
        "  \"chordDisplay\": \"degree\",\n"
        "  \"followPlayhead\": false,\n"
        "  \"auditionOnEdit\": true,\n"
        "  \"autoSeparateBass\": false,\n"
        "  \"recentFiles\": [\n"
        "    \"C:\\\\Music\\\\a \\\"b\\\".wav\",\n"
        "    \"/home/u/song.murq\"\n"
        "  ]\n"
        "}";
    EXPECT_EQ(serialize_settings(s), expected);
    TempDir dir;
    // Neither of the two parent folders has been made here, so writing has to create them.
    const fs::path file = dir / "corvane-software" / "murrel-quindle" / "settings.json";
    ASSERT_TRUE(write_settings_file(file, s));
    EXPECT_EQ(read_text(file), expected);
    auto back = read_settings_file(file);
    // The result has two layers, and both must hold a value before **back may be taken.
    ASSERT_TRUE(back && *back);
    EXPECT_EQ(**back, s);
    // Defaults: nulls for the texts, an empty list as [].
    EXPECT_NE(serialize_settings(AppSettings{}).find("\"accent\": null"), std::string::npos);
    // The closing brace in the searched text also pins recentFiles as the last key.
    EXPECT_NE(serialize_settings(AppSettings{}).find("\"recentFiles\": []\n}"), std::string::npos);
}

TEST(SettingsFile, ParsingRules) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
    };
    // The parser is lenient about what it does not know and strict about what it does: unknown
    // keys are skipped, but a known key given twice or with a wrong type fails the whole text. A
    // null is fine for a member of appearance, not for appearance itself. In the array form values
    // go by position, in the order the keys are written; fewer than eight are accepted, nine are
    // not. 4294967296 is 2^32, one more than 32 bits can hold.
    const Case cases[] = {
        {"unknown keys, even objects, are skipped", R"({"x": {"y": [1]}, "locale": "De", "z": null})", true},
        {"an appearance with null members", R"({"appearance": {"appearance": null, "accent": null}})", true},
        {"a locale object naming the variant", R"({"locale": {"Ja": null}})", true},
        {"the eight values as an array, short", R"([3, {"accent": "blue"}, "Ko"])", true},
        {"an empty object", "{}", true},
        {"a locale outside the ten", R"({"locale": "It"})", false},
        {"a chord display with a capital", R"({"chordDisplay": "Degree"})", false},
        {"a null switch", R"({"followPlayhead": null})", false},
        {"a null appearance", R"({"appearance": null})", false},
        {"a negative schema version", R"({"schemaVersion": -1})", false},
        {"a fractional schema version", R"({"schemaVersion": 1.5})", false},
        {"a schema version past 32 bits", R"({"schemaVersion": 4294967296})", false},
        {"a known key twice", R"({"locale": "En", "locale": "De"})", false},
        {"a theme twice", R"({"appearance": {"accent": "blue", "accent": "teal"}})", false},
        {"recent files with a number", R"({"recentFiles": ["a", 2]})", false},
        {"null recent files", R"({"recentFiles": null})", false},
        {"text after the brace", R"({} x)", false},
        {"an empty file", "", false},
        {"a byte-order mark", "\xEF\xBB\xBF{}", false},
        {"a top-level string", R"("settings")", false},
        {"an array of nine", R"([1, {}, "En", "absolute", true, true, true, [], 9])", false},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_settings_json(c.text).has_value(), c.ok) << c.name;

    auto s = parse_settings_json(R"([3, {"accent": "blue"}, "Ko"])");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->schema_version, 3u);
    EXPECT_EQ(s->appearance.accent, "blue");
    EXPECT_EQ(s->locale, Locale::Ko);
    // The array stopped after the locale, so this switch keeps its default.
    EXPECT_TRUE(s->follow_playhead);
    // Twelve entries with "1" in them twice: reading neither shortens the list nor removes the
    // repeat.
    auto twelve = parse_settings_json(
        R"({"recentFiles": ["1","2","3","4","5","6","7","8","9","10","11","1"]})");
    ASSERT_TRUE(twelve);
    EXPECT_EQ(twelve->recent_files.size(), 12u);  // kept whole until the next insertion
    // The insertion would make thirteen entries and cuts the list to ten, with the new one in
    // front.
    insert_recent_file(*twelve, "new");
    EXPECT_EQ(twelve->recent_files.size(), 10u);
    EXPECT_EQ(twelve->recent_files.front(), "new");
}

TEST(SettingsFile, AppearanceTexts) {
    struct Case {
        std::optional<std::string> theme, accent;
        std::uint8_t mode, accent_value;
    };
    // Case and outer spaces do not count, so "  LiGHT " gives mode 1 and " ORANGE" accent 2, the
    // same value as amber. Missing, empty or unknown texts fall back to mode 2 and accent 1, each
    // on its own: an empty theme beside amber still gives accent 2.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 2, 1},      {"  LiGHT ", " ORANGE", 1, 2}, {"system", "blue", 0, 0},
        {"dark", "graphite", 2, 3},              {"sepia", "pink", 2, 1},       {"", "amber", 2, 2},
    };
    for (const Case& c : cases) {
        const auto w = appearance_from_texts(c.theme, c.accent);
        // These two bytes are the same whatever the texts say.
        EXPECT_EQ(w.bytes[0], 1);
        EXPECT_EQ(w.bytes[1], 0);
        EXPECT_EQ(w.mode(), c.mode) << c.theme.value_or("none");
        EXPECT_EQ(w.accent(), c.accent_value) << c.accent.value_or("none");
    }
}

TEST(SettingsFile, LoadingFallsBackToDefaultsWithAWarning) {
    TempDir dir;
    const fs::path file = dir / "settings.json";
    {
        AppState state = initial_state({file, true, false});  // no file: defaults, no toast
        EXPECT_EQ(state.settings, AppSettings{});
        EXPECT_TRUE(state.toasts.empty());
        EXPECT_EQ(state.appearance.mode(), 2);
        EXPECT_EQ(state.appearance.accent(), 1);
        EXPECT_FALSE(fs::exists(file));  // nothing is written until something changes
    }
    // The locale is valid, but the null switch spoils the file as a whole, so the locale must not
    // be taken over either.
    write_text(file, R"({"locale": "ZhHans", "followPlayhead": null})");
    {
        AppState state = initial_state({file, true, false});
        EXPECT_EQ(state.settings, AppSettings{});
        ASSERT_EQ(state.toasts.size(), 1u);
        EXPECT_EQ(state.toasts[0].level, ToastLevel::Warning);
        // Just the start and end of the message are compared here; the reason between them has its
        // own test below.
        EXPECT_TRUE(state.toasts[0].text.starts_with("The settings file " + base_core::file::quoted_path(file) +
                                                     " is malformed: "))
            << state.toasts[0].text;
        EXPECT_TRUE(state.toasts[0].text.ends_with(". Murrel Quindle starts with its defaults.")) << state.toasts[0].text;
        // The damaged file stays until a save, which keeps a copy of it aside.
        EXPECT_EQ(read_text(file), R"({"locale": "ZhHans", "followPlayhead": null})");
        // A single change is enough to trigger a save, which first has to move or copy the damaged
        // text aside. The switch is on by default, so the toggle writes false.
        ActionList actions{Action::of(ActionTag::ToggleAutoSeparate)};
        apply_actions(state, actions);
        EXPECT_EQ(read_text(dir / "settings.json.damaged"), R"({"locale": "ZhHans", "followPlayhead": null})");
        auto saved = read_settings_file(file);
        ASSERT_TRUE(saved && *saved);
        EXPECT_FALSE((*saved)->auto_separate_bass);
        // The default settings hold no theme texts, yet the saved file names the dark and teal
        // ones in use.
        EXPECT_EQ((*saved)->appearance.appearance, "dark");
        EXPECT_EQ((*saved)->appearance.accent, "teal");
    }
    // A readable file with a version number and an old accent word: the save below must carry the
    // 7 through unchanged and write orange as amber.
    write_text(file, R"({"schemaVersion": 7, "appearance": {"accent": "orange"}})");
    {
        AppState state = initial_state({file, true, false});
        EXPECT_TRUE(state.toasts.empty());
        EXPECT_EQ(state.appearance.accent(), 2);
        // Adding a recent file saves at once, without going through apply_actions.
        add_recent_file(state, "/music/a.wav");
        const std::string text = read_text(file);
        EXPECT_NE(text.find("\"schemaVersion\": 7,"), std::string::npos);
        EXPECT_NE(text.find("\"accent\": \"amber\""), std::string::npos);
    }
    {
        fs::remove(file);
        fs::create_directory(file);  // a folder where the file should be: reading fails
        AppState state = initial_state({file, true, false});
        ASSERT_EQ(state.toasts.size(), 1u);
        EXPECT_TRUE(state.toasts[0].text.starts_with("Could not read the settings file " + base_core::file::quoted_path(file) +
                                                     ": "))
            << state.toasts[0].text;
    }
    {
        // A pipe in the file's place would block the start for good; a huge file would be read whole.
        fs::remove(file);
        // Nobody writes to this pipe, so opening it for reading in the usual way would wait. The
        // test getting past the next line shows that the kind of file is checked first.
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        AppState state = initial_state({file, true, false});
        ASSERT_EQ(state.toasts.size(), 1u);
        EXPECT_EQ(state.toasts[0].text, "Could not read the settings file " + base_core::file::quoted_path(file) +
                                            ": it is not a regular file. Murrel Quindle starts with its defaults.");
        // The pipe has to go before write_text runs, since opening it for writing would wait for a
        // reader.
        fs::remove(file);
        // 2 << 20 is 2097152 characters, twice the limit of 1 MiB. The JSON is otherwise valid, so
        // size is the one reason to refuse it.
        write_text(file, "{\"recentFiles\": [\"" + std::string(2 << 20, 'a') + "\"]}");
        AppState big = initial_state({file, true, false});
        ASSERT_EQ(big.toasts.size(), 1u);
        EXPECT_EQ(big.toasts[0].text, "The settings file " + base_core::file::quoted_path(file) +
                                          " is malformed: it is larger than 1 MiB. Murrel Quindle starts with its defaults.");
        EXPECT_EQ(big.settings, AppSettings{});
    }
}

// A damaged file at start-up: the defaults, and one warning that says what is wrong with the
// file in words, not in the JSON reader's grammar terms.
TEST(SettingsFile, ADamagedFileSaysWhatIsWrongInOneWarning) {
    // Columns count from 1. In the first text the comma after "En" is column 36 and allowed, so
    // the second one, at 37, is reported. The cut-off text has 32 characters on its third line,
    // and the error points just past them, at 33.
    const struct {
        const char* kind;
        // A std::string and not a char pointer, because the binary case begins with a zero byte
        // and needs its length of 11 given.
        std::string text;
        std::string says;
    } cases[] = {
        {"stray commas", R"({"schemaVersion": 1, "locale": "En",,,)", "unexpected ',' at line 1, column 37"},
        {"cut short", "{\n  \"locale\": \"De\",\n  \"recentFiles\": [\"/music/a.mp3\"",
         "the text ends too early at line 3, column 33"},
        {"binary bytes", std::string("\0\xff\xfe garbage", 11), "it holds binary data, not text"},
        {"empty", "", "the text is empty"},
        {"unknown locale", R"({"locale": "xx-bogus"})", "\"locale\" must be one of the known languages, not \"xx-bogus\""},
        {"number for a switch", R"({"followPlayhead": 3})", "\"followPlayhead\" must be true or false, not 3"},
        {"chord display", R"({"chordDisplay": "Degree"})",
         "\"chordDisplay\" must be \"absolute\" or \"degree\", not \"Degree\""},
        {"recent file number", R"({"recentFiles": ["a", 2]})", "\"recentFiles\" must hold only file paths, not 2"},
        {"key twice", R"({"locale": "En", "locale": "De"})", "\"locale\" is given twice"},
        {"top-level text", R"("settings")", "it holds \"settings\", not an object of settings"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path file = dir / "settings.json";
        write_text(file, c.text);
        AppState state = initial_state({file, true, false});
        EXPECT_EQ(state.settings, AppSettings{}) << c.kind;
        ASSERT_EQ(state.toasts.size(), 1u) << c.kind;
        EXPECT_EQ(state.toasts[0].level, ToastLevel::Warning) << c.kind;
        EXPECT_EQ(state.toasts[0].text, "The settings file " + base_core::file::quoted_path(file) + " is malformed: " +
                                            c.says + ". Murrel Quindle starts with its defaults.")
            << c.kind;
        // Starting up must not touch the damaged file; byte equality also covers the binary case.
        EXPECT_EQ(read_text(file), c.text) << c.kind;
    }
}

TEST(SettingsFile, RecentFiles) {
    TempDir dir;
    AppState state = initial_state({dir / "settings.json", true, false});
    // Twelve additions to a list of ten: 11 down to 2 remain, and 0 and 1 drop out.
    for (int i = 0; i < 12; ++i) add_recent_file(state, "/m/" + std::to_string(i) + ".wav");
    EXPECT_EQ(state.settings.recent_files.size(), 10u);
    EXPECT_EQ(state.settings.recent_files.front(), "/m/11.wav");
    // Number 5 is still in the list, so it must move to the front and not appear a second time.
    add_recent_file(state, "/m/5.wav");
    EXPECT_EQ(state.settings.recent_files.front(), "/m/5.wav");
    EXPECT_EQ(std::count(state.settings.recent_files.begin(), state.settings.recent_files.end(), "/m/5.wav"), 1);
    add_recent_file(state, "/M/5.wav");  // case counts
    EXPECT_EQ(state.settings.recent_files[0], "/M/5.wav");
    EXPECT_EQ(state.settings.recent_files[1], "/m/5.wav");
    // No explicit save comes before this, so each addition must have written the list.
    auto saved = read_settings_file(dir / "settings.json");
    ASSERT_TRUE(saved && *saved);
    EXPECT_EQ((*saved)->recent_files, state.settings.recent_files);
}

// The target cannot be replaced (a folder stands in its place, which stops root too): the
// changes stay in force, nothing is left behind, and the user is told once.
TEST(SettingsFile, AFailedSaveKeepsWhatWasThereAndWarnsOnce) {
    TempDir dir;
    const fs::path file = dir / "settings.json";
    AppState state = initial_state({file, true, false});
    // Made after the start, so that loading finds no file and raises no toast of its own. The
    // inner folder shows later that the failed save removed nothing.
    fs::create_directories(file / "kept");
    // Two changes in one batch, which may bring up just one warning between them.
    ActionList actions{Action::of(ActionTag::ToggleFollow), Action::of(ActionTag::ToggleAuditionOnEdit)};
    apply_actions(state, actions);
    EXPECT_FALSE(state.session.follow_playhead);
    EXPECT_FALSE(state.settings.audition_on_edit);
    EXPECT_TRUE(fs::is_directory(file / "kept"));
    // A temporary file left over from the failed save would show up here as a second name.
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"settings.json"});
    ASSERT_EQ(state.toasts.size(), 1u);
    EXPECT_EQ(state.toasts[0].level, ToastLevel::Warning);
    // Where, why in plain words, and that the changes last for this run.
    EXPECT_EQ(state.toasts[0].text, "Could not save the settings in " + base_core::file::quoted_path(file) +
                                        ": it is a folder. The changes apply until Murrel Quindle closes.");
    // Once the folder works again, saving does too.
    fs::remove_all(file);
    // This turns following back on. The audition switch was changed only during the failed save,
    // so finding it false on disk shows that the save writes the full settings and not just the
    // latest change.
    ActionList again{Action::of(ActionTag::ToggleFollow)};
    apply_actions(state, again);
    auto saved = read_settings_file(file);
    ASSERT_TRUE(saved && *saved);
    EXPECT_TRUE((*saved)->follow_playhead);
    EXPECT_FALSE((*saved)->audition_on_edit);
}

TEST(SettingsFile, AReadOnlyFolderKeepsTheOldFileAndWarnsOnce) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    const fs::path folder = dir / "cfg";
    const fs::path file = folder / "settings.json";
    write_text(file, R"({"locale": "De"})");
    AppState state = initial_state({file, true, false});
    // Proves that the file was read before its folder is locked; otherwise the checks below could
    // pass on defaults.
    ASSERT_EQ(state.settings.locale, Locale::De);
    ::chmod(folder.c_str(), 0555);
    // Mode 0555 takes away the right to create files in the folder but leaves the file's own mode
    // alone, so the save fails for want of a new file beside the old one. The mode goes back to
    // 0755 before the first check, so the temporary folder can be removed even when a check fails.
    ActionList actions{Action::of(ActionTag::ToggleFollow), Action::of(ActionTag::ToggleAuditionOnEdit)};
    apply_actions(state, actions);
    ::chmod(folder.c_str(), 0755);
    EXPECT_FALSE(state.session.follow_playhead);  // in force for the rest of the run
    EXPECT_FALSE(state.settings.audition_on_edit);
    EXPECT_EQ(read_text(file), R"({"locale": "De"})");
    EXPECT_EQ(folder_names(folder), std::vector<std::string>{"settings.json"});
    ASSERT_EQ(state.toasts.size(), 1u);
    EXPECT_EQ(state.toasts[0].level, ToastLevel::Warning);
    EXPECT_EQ(state.toasts[0].text, "Could not save the settings in " + base_core::file::quoted_path(file) +
                                        ": permission denied. The changes apply until Murrel Quindle closes.");
}

// The system's words of a failed write in the plain ones of every other toast, in the window's
// language; words it does not know stay as they came.
TEST(SettingsFile, AFailedSaveSaysWhyInPlainWords) {
    const fs::path file = "/c/settings.json";
    struct Case {
        std::string error, english, chinese, traditional, german;
    };
    // The known phrase may follow a prefix, such as "cannot write /c: ", and the prefix is dropped
    // from the message. The last row has no known phrase and comes through untranslated in all
    // four languages.
    const Case cases[] = {
        {"cannot write /c: No space left on device", "the disk is full", "磁盘已满", "磁碟已滿", "der Datenträger ist voll"},
        {"Read-only file system", "the folder is read-only", "文件夹是只读的", "資料夾是唯讀的", "der Ordner ist schreibgeschützt"},
        {"failed to persist temporary file: Permission denied", "permission denied", "没有访问权限", "沒有存取權限",
         "keine Berechtigung"},
        {"something odd", "something odd", "something odd", "something odd", "something odd"},
    };
    for (const Case& c : cases) {
        // The path is just text here, with no file behind it. Each language brings its own
        // quotation marks and full stop, so whole sentences are compared.
        EXPECT_EQ(settings_save_failure(file, c.error, Locale::En),
                  "Could not save the settings in \"/c/settings.json\": " + c.english +
                      ". The changes apply until Murrel Quindle closes.");
        EXPECT_EQ(settings_save_failure(file, c.error, Locale::ZhHans),
                  "无法保存设置“/c/settings.json”：" + c.chinese + "。更改在 Murrel Quindle 关闭前仍然有效。");
        EXPECT_EQ(settings_save_failure(file, c.error, Locale::ZhHant),
                  "無法儲存設定「/c/settings.json」：" + c.traditional + "。變更在 Murrel Quindle 關閉前仍然有效。");
        EXPECT_EQ(settings_save_failure(file, c.error, Locale::De),
                  "Die Einstellungen konnten nicht in „/c/settings.json“ gespeichert werden: " + c.german +
                      ". Die Änderungen gelten, bis Murrel Quindle geschlossen wird.");
    }
}

// A writer killed at any moment leaves either the old or the new file, never a mix.
TEST(SettingsFile, KilledWritersNeverLeaveAHalfFile) {
    TempDir dir;
    const fs::path file = dir / "settings.json";
    AppSettings old_settings;
    // The two versions differ in letter and in length, about 20000 against 30000 characters, so a
    // mix or a cut-off file equals neither.
    old_settings.recent_files.assign(10, std::string(2000, 'o'));
    ASSERT_TRUE(write_settings_file(file, old_settings));
    AppSettings new_settings = old_settings;
    new_settings.recent_files.assign(10, std::string(3000, 'n'));
    // The wait before the kill grows from 2000 to 2000 + 19 * 700 = 15300 microseconds, so the
    // kills land at different points of a write. Odd and even rounds start with different
    // contents.
    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        // This must come before the kill: with a failed fork the child would be -1, and kill(-1)
        // signals every process it is allowed to.
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop, so it cannot run on into the other tests. SIGKILL
            // runs no destructors either, so its copy of dir does not delete the folder the parent
            // still uses.
            for (;;) {
                (void)write_settings_file(file, round % 2 ? old_settings : new_settings);
                (void)write_settings_file(file, round % 2 ? new_settings : old_settings);
            }
        }
        ::usleep(static_cast<useconds_t>(2000 + round * 700));
        ::kill(child, SIGKILL);
        // Waiting for the child ensures that it has stopped writing before the file is read, and
        // leaves no zombie behind.
        int status = 0;
        ::waitpid(child, &status, 0);
        auto read = read_settings_file(file);
        ASSERT_TRUE(read && *read) << "round " << round;
        EXPECT_TRUE(**read == old_settings || **read == new_settings) << "round " << round;
    }
}

}  // namespace
