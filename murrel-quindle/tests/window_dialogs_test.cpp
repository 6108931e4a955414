// The window's dialogs as a user meets them, in the real window under Xvfb: startup, settings,
// export, About, shortcuts, the update dialog and the unsaved-changes question, in dark and
// light and in English, German and Japanese, switched from the settings dialog itself; then
// Chinese chosen in the settings with the whole window following, and an update check against
// a local HTTPS server walked through available, downloading and downloaded. Checked through
// the accessibility labels the window reports; the screenshots stay when MQ_DIALOGS_KEEP names
// a folder to copy them to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

#include "murrel-quindle/state/i18n/app_catalog.hpp"
#include "nlohmann/json.hpp"
#include "murrel-quindle/views/shell/menus/menu_contents.hpp"
#include "program_run.hpp"
#include "signing_fixture.hpp"
#include "test_server.hpp"
#include "update-kit/ui/texts.hpp"
#include "zelo-kit/dialogs/texts.hpp"

namespace {

namespace fs = std::filesystem;
using murrel_quindle::state::Locale;
using mq_program_test::clean_environment;
using mq_program_test::TempDir;

constexpr const char* program = MURREL_QUINDLE_PROGRAM;

std::string text(Locale l, std::string_view key) { return std::string(murrel_quindle::state::app_text(l, key)); }
std::string language_name(Locale l) { return std::string(murrel_quindle::views::language_names[static_cast<int>(l)]); }
std::string copy_info(Locale l) {
    return std::string(
        zelo_kit::dialogs::dialog_texts_for(static_cast<std::uint8_t>(murrel_quindle::state::locale_to_language(l))).copy_info);
}
const update_kit::ui::UpdateTexts& update_texts(Locale l) {
    return update_kit::ui::update_texts_for(static_cast<std::uint8_t>(murrel_quindle::state::locale_to_language(l)));
}

std::string settings_json(std::string_view appearance, std::string_view locale) {
    std::ostringstream s;
    s << R"({"schemaVersion":1,"appearance":{"appearance":")" << appearance << R"(","accent":"teal"},"locale":")" << locale
      << R"(","chordDisplay":"absolute","followPlayhead":true,"auditionOnEdit":false,"autoSeparateBass":true,"recentFiles":[]})";
    return s.str();
}

// The labels of the nodes of a kind in a screenshot's accessibility tree, parents first.
std::vector<std::string> labels_of_kind(const fs::path& tree_file, std::string_view kind) {
    std::ifstream in(tree_file);
    std::vector<std::string> out;
    if (!in) return out;
    const nlohmann::json tree = nlohmann::json::parse(in, nullptr, false);
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& n) {
        if (n.value("kind", "") == kind) out.push_back(n.value("label", ""));
        for (const auto& c : n.value("children", nlohmann::json::array())) walk(c);
    };
    for (const auto& n : tree.value("nodes", nlohmann::json::array())) walk(n);
    return out;
}

bool holds(const std::vector<std::string>& labels, const std::string& label) {
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

struct Launch {
    int exit_code = -1;
    std::string log, err;
    bool has(const std::string& t) const { return log.find(t) != std::string::npos; }
};

class WindowDialogs : public ::testing::Test {
protected:
    TempDir dir;
    fs::path config = dir / "config";
    fs::path cache = dir / "cache";

    void SetUp() override {
        if (!fs::exists("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
        fs::create_directories(config / "corvane-software/murrel-quindle");
        fs::create_directories(cache);
        // Automatic update checks off: the dialog's checks are the script's own.
        std::ofstream(config / "corvane-software/murrel-quindle/updates.json")
            << R"({"automatic":false,"last_check":0,"pending":null})";
    }

    Launch launch(const std::string& name, const std::string& script, const std::string& settings,
                  const std::map<std::string, std::string>& extra = {}) {
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        std::ofstream(folder / "script.txt") << script;
        std::ofstream(config / "corvane-software/murrel-quindle/settings.json") << settings;
        std::map<std::string, std::string> env_extra = {{"XDG_CONFIG_HOME", config.string()},
                                                        {"XDG_CACHE_HOME", cache.string()},
                                                        {"MURREL_QUINDLE_UI_SCRIPT", (folder / "script.txt").string()},
                                                        {"MURREL_QUINDLE_AUDIO_OUTPUT", "null"}};
        for (const auto& [k, v] : extra) env_extra[k] = v;
        const std::vector<std::string> argv = {"-a", "-s", "-screen 0 1600x1000x24", program};
        const auto r = mq_program_test::run_program("/usr/bin/xvfb-run", argv, clean_environment(env_extra));
        Launch run;
        run.exit_code = r.exit_code;
        run.err = r.err;
        std::ifstream log(folder / "log.txt");
        run.log.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
        if (const char* keep = std::getenv("MQ_DIALOGS_KEEP"); keep && *keep) {
            std::error_code ec;
            fs::create_directories(fs::path(keep) / name, ec);
            fs::copy(folder, fs::path(keep) / name, fs::copy_options::overwrite_existing | fs::copy_options::recursive, ec);
        }
        return run;
    }
};

struct Look {
    bool dark;
    Locale locale;
    std::string tag() const {
        const char* lang = locale == Locale::En ? "en" : locale == Locale::De ? "de" : locale == Locale::Ja ? "ja" : "zh";
        return std::string(lang) + (dark ? "-dark" : "-light");
    }
};

// Every dialog of the window in one look, opened the way a user opens it and closed by Escape.
std::string dialogs_in(const Look& look, bool& first_unsaved) {
    const Locale l = look.locale;
    const std::string t = look.tag();
    std::ostringstream s;
    s << "key e ctrl\nwait_for 30 " << text(l, "export.midi") << "\nframes 12\nshot export-" << t << "\nkey escape\n"
      << "wait_gone 5 " << text(l, "export.midi") << "\n";
    s << "click_named " << text(l, "menu.help") << "\nframes 4\nclick_named " << text(l, "menu.about") << "\n"
      << "wait_for 30 " << copy_info(l) << "\nframes 12\nshot about-" << t << "\nkey escape\n"
      << "wait_gone 5 " << copy_info(l) << "\n";
    s << "key slash shift\nwait_for 30 " << text(l, "shortcuts.fret_input") << "\nframes 12\nshot shortcuts-" << t
      << "\nkey escape\nwait_gone 5 " << text(l, "shortcuts.fret_input") << "\n";
    s << "click_named " << text(l, "menu.help") << "\nframes 4\nclick_named " << update_texts(l).title << "\n"
      << "wait_for 30 " << update_texts(l).automatic_label << "\nframes 12\nshot update-" << t << "\nkey escape\n"
      << "wait_gone 5 " << update_texts(l).automatic_label << "\n";
    if (first_unsaved) {
        // One edit makes the session unsaved: every note up a semitone (Escape first leaves the
        // Help menu's title, where the focus came back from the update dialog).
        s << "key escape\nkey a ctrl\nframes 2\nkey up alt\nframes 4\n";
        first_unsaved = false;
    }
    s << "close\nwait_for 30 " << text(l, "confirm.discard") << "\nframes 12\nshot unsaved-" << t << "\nclick_named "
      << text(l, "common.cancel") << "\nwait_gone 5 " << text(l, "confirm.discard") << "\n";
    return s.str();
}

// The language select as a screen reader names it: what it sets and the language chosen.
std::string language_select(Locale l) { return text(l, "settings.lang_label") + ": " + language_name(l); }

// In the open settings dialog: choose the theme segment and the language from the select.
std::string switch_look(const Look& from, const Look& to) {
    std::ostringstream s;
    if (from.dark != to.dark) s << "click_named " << text(from.locale, to.dark ? "theme.dark" : "theme.light") << "\nframes 6\n";
    if (from.locale != to.locale)
        s << "click_named " << language_select(from.locale) << "\nframes 6\nclick_named " << language_name(to.locale)
          << "\nwait_for 30 " << text(to.locale, "settings.title") << "\nframes 6\n";
    return s.str();
}

TEST_F(WindowDialogs, EveryDialogInBothThemesAndThreeLanguagesThenChineseAndAnUpdate) {
    // The startup dialog meets the user before anything else: one short launch per look.
    for (const Look look : {Look{true, Locale::En}, Look{false, Locale::De}, Look{true, Locale::Ja}}) {
        const std::string name = "startup-" + look.tag();
        const Launch r = launch(name,
                                "wait_for 30 " + text(look.locale, "startup.btn_try_groove") + "\nshot " + name +
                                    "\nidle 1\nidle 1\nkey escape\nwait_gone 5 " + text(look.locale, "startup.btn_try_groove") + "\n",
                                settings_json(look.dark ? "dark" : "light", murrel_quindle::state::locale_name(look.locale)));
        EXPECT_EQ(r.exit_code, 0) << name << "\n" << r.log << r.err;
        EXPECT_FALSE(r.has("timed out")) << name << "\n" << r.log;
        // Shown at once, measured, without motion: once the highlight of the focused first
        // action has eased in, the settled window draws nothing more.
        EXPECT_TRUE(r.has("idle 0")) << name << "\n" << r.log;
        // Assistive tools meet a dialog named by its title, not a second frame.
        const auto dialogs = labels_of_kind(dir / name / (name + ".access.json"), "dialog");
        EXPECT_TRUE(holds(dialogs, text(look.locale, "startup.title"))) << name;
        EXPECT_EQ(labels_of_kind(dir / name / (name + ".access.json"), "window").size(), 1u) << name;
    }

    // The update feed and its installer on a local HTTPS server.
    const std::string installer(1'500'000, '\x07');
    const std::string file = "murrel-quindle-0.1.15-linux-x64.AppImage";
    nlohmann::json download = {{"version", "0.1.15"},
                               {"fileName", file},
                               {"size", installer.size()},
                               {"sha256", update_kit::testing::sha256_hex(installer)},
                               {"url", "{base}/downloads/murrel-quindle/" + file},
                               {"platform", "linux-x64"},
                               {"arch", "x86_64"},
                               {"kind", "appimage"}};
    nlohmann::json reply = {{"product", "murrel-quindle"}, {"currentVersion", "0.1.14"}, {"latestVersion", "0.1.15"},
                            {"channel", "stable"},         {"updateAvailable", true},    {"download", download}};
    const nlohmann::json routes = {
        {"/api/products/murrel-quindle/updates/latest", {{"body", reply.dump()}}},
        {"/downloads/murrel-quindle/" + file, {{"repeat", {7, installer.size()}}, {"piece", 65536}, {"pause", 0.08}}},
        // The release's signature beside it, by a key made here (this build trusts none, so it
        // downloads and keeps the signature but would not run the installer).
        {"/downloads/murrel-quindle/" + file + ".sig", {{"body", update_kit::testing::TestSigningKey().release_signature_file(file, installer)}}}};
    update_kit::testing::TestServer server(routes);

    std::ostringstream script;
    const Locale en = Locale::En;
    script << "wait_for 30 " << text(en, "startup.btn_try_groove") << "\nclick_named " << text(en, "startup.btn_try_groove")
           << "\nwait_for 60 Midnight Pocket Groove\nframes 10\n";
    // First, while the test server is fresh: the update check, the download and the verified installer.
    const auto& ut = update_texts(en);
    script << "click_named " << text(en, "menu.help") << "\nframes 4\nclick_named " << ut.title << "\nwait_for 30 "
           << ut.check_button << "\nframes 15\nclick_named " << ut.check_button << "\nwait_for 60 " << ut.download_button
           << "\nframes 12\nshot update-available\nclick_named " << ut.download_button << "\nwait_for 60 " << ut.downloading
           << "\nframes 6\nshot update-downloading\nwait_for 120 " << ut.install_button << "\nframes 12\nshot update-downloaded\n"
           << "key escape\nwait_gone 5 " << ut.install_button << "\n";
    const std::vector<Look> looks = {{true, Locale::En},  {true, Locale::De},  {true, Locale::Ja},
                                     {false, Locale::Ja}, {false, Locale::De}, {false, Locale::En}};
    bool first_unsaved = true;
    Look shown = looks.front();
    for (const Look& look : looks) {
        script << "key comma ctrl\nwait_for 30 " << text(shown.locale, "settings.title") << "\nframes 6\n"
               << switch_look(shown, look) << "frames 12\nshot settings-" << look.tag() << "\nkey escape\nwait_gone 5 "
               << text(look.locale, "settings.sec_workflow") << "\n";
        shown = look;
        script << dialogs_in(look, first_unsaved);
    }
    // Chinese from the settings: the dialog, the menus and the status bar follow in that frame.
    const Look zh{false, Locale::ZhHans};
    script << "key comma ctrl\nwait_for 30 " << text(en, "settings.title") << "\n"
           << switch_look(shown, zh) << "wait_for 30 " << text(zh.locale, "menu.file") << "\nwait_for 30 就绪\nframes 12\nshot settings-"
           << zh.tag() << "\nkey escape\nframes 6\nshot workbench-zh-light\n";
    // At the smallest window the settings in every language, ending in Chinese again.
    script << "resize 980 660\nframes 6\nkey comma ctrl\nwait_for 30 " << text(zh.locale, "settings.title") << "\nframes 6\n";
    const Locale small_walk[] = {Locale::En, Locale::ZhHant, Locale::Ja, Locale::Ko, Locale::De,
                                 Locale::Es, Locale::Fr,     Locale::Pt, Locale::Ru, Locale::ZhHans};
    std::vector<std::pair<std::string, Locale>> small_shots;
    Locale at = zh.locale;
    for (const Locale l : small_walk) {
        // By the keyboard in the open list, which scrolls: at this size its last rows start hidden.
        const int steps = static_cast<int>(l) - static_cast<int>(at);
        script << "click_named " << language_select(at) << "\nframes 6\n";
        for (int i = 0; i < std::abs(steps); ++i) script << (steps > 0 ? "key down\n" : "key up\n");
        small_shots.emplace_back("settings-980-" + std::string(murrel_quindle::state::locale_name(l)), l);
        script << "frames 2\nkey enter\nwait_for 30 " << text(l, "settings.title") << "\nframes 12\nshot " << small_shots.back().first
               << "\n";
        at = l;
    }
    script << "key escape\nwait_gone 5 " << text(zh.locale, "settings.sec_workflow") << "\n";
    // Quit with the unsaved edit: the question, then Discard lets the window close.
    script << "close\nwait_for 30 " << text(zh.locale, "confirm.discard") << "\nframes 15\nshot unsaved-zh-light\nclick_named "
           << text(zh.locale, "confirm.discard")
           << "\nframes 5\n";

    const Launch r = launch("dialogs", script.str(), settings_json("dark", "En"),
                            {{"MURREL_QUINDLE_UPDATE_ENDPOINT", server.base()},
                             {"MURREL_QUINDLE_UPDATE_CA", server.ca_file().string()}});
    EXPECT_EQ(r.exit_code, 0) << r.log << r.err;
    EXPECT_FALSE(r.has("timed out")) << r.log;
    EXPECT_FALSE(r.has("bad script line")) << r.log;
    EXPECT_TRUE(r.has("window_closed 1")) << "Discard lets the window close\n" << r.log;
    // The unsaved-changes question is a dialog named by its question, whose text is read too;
    // the settings modal is a dialog named by its title.
    for (const std::string shot : {"unsaved-en-dark", "unsaved-ja-light", "unsaved-zh-light"}) {
        const fs::path tree = dir / "dialogs" / (shot + ".access.json");
        const auto dialogs = labels_of_kind(tree, "dialog");
        ASSERT_EQ(dialogs.size(), 1u) << shot;
        EXPECT_NE(dialogs[0].find("Murrel Quindle"), std::string::npos) << shot << ": " << dialogs[0];
        EXPECT_TRUE(holds(labels_of_kind(tree, "label"), dialogs[0])) << shot;
    }
    EXPECT_TRUE(holds(labels_of_kind(dir / "dialogs" / "settings-de-light.access.json", "dialog"), text(Locale::De, "settings.title")));
    // The smallest window's settings in every language (the screenshots are for looking at).
    for (const auto& [shot, l] : small_shots)
        EXPECT_TRUE(holds(labels_of_kind(dir / "dialogs" / (shot + ".access.json"), "dialog"), text(l, "settings.title"))) << shot;
    // The installer is in the cache, whole; the feed and the download were asked once each.
    const fs::path saved = cache / "corvane-software/murrel-quindle/updates" / file;
    ASSERT_TRUE(fs::exists(saved)) << saved;
    EXPECT_EQ(fs::file_size(saved), installer.size());
    EXPECT_TRUE(fs::exists(saved.string() + ".sig"));
    const std::string requests = server.requests();
    EXPECT_NE(requests.find("/api/products/murrel-quindle/updates/latest"), std::string::npos) << requests;
    EXPECT_NE(requests.find("/downloads/murrel-quindle/" + file), std::string::npos) << requests;
    // Every change was saved at once: the file holds the last look.
    std::ifstream saved_settings(config / "corvane-software/murrel-quindle/settings.json");
    const std::string settings((std::istreambuf_iterator<char>(saved_settings)), std::istreambuf_iterator<char>());
    EXPECT_NE(settings.find(R"("locale": "ZhHans")"), std::string::npos) << settings;
    EXPECT_NE(settings.find(R"("appearance": "light")"), std::string::npos) << settings;
}

}  // namespace
