// The title bar's menus in the real window under Xvfb: the program runs a script (the UI
// script hook) that opens the menus by pointer and by keys, switches menus by hovering and
// with the arrows, and picks rows; the screenshots' accessibility trees, the log and the
// settings file the program wrote tell what happened.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "gallery_process.hpp"
#include "murrel-quindle/state/i18n/app_catalog.hpp"
#include "program_run.hpp"

namespace {

using namespace mq_program_test;
using murrel_quindle::state::app_text;
using murrel_quindle::state::Locale;
using Json = nlohmann::json;

const std::string program = MURREL_QUINDLE_PROGRAM;

std::string path_of(const char* tool) {
    std::stringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / tool).c_str(), X_OK) == 0) return (fs::path(dir) / tool).string();
    return {};
}

struct Node {
    std::string kind, label, description;
    bool enabled = true;
    std::optional<bool> checked;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::string centre() const {
        return std::to_string(int((x0 + x1) / 2)) + " " + std::to_string(int((y0 + y1) / 2));
    }
};

// Every node of a screenshot's accessibility tree, flattened, with the labels of its chain
// of parents.
struct Tree {
    std::vector<std::pair<Node, std::vector<std::string>>> nodes;
    explicit Tree(const fs::path& file) {
        std::ifstream in(file);
        const Json j = Json::parse(in, nullptr, false);
        if (j.is_object()) walk(j["nodes"], {});
    }
    void walk(const Json& list, std::vector<std::string> parents) {
        if (!list.is_array()) return;
        for (const Json& n : list) {
            Node node;
            node.kind = n.value("kind", "");
            node.label = n.value("label", "");
            node.description = n.value("description", "");
            node.enabled = n.value("enabled", true);
            if (n.contains("checked")) node.checked = n["checked"].get<bool>();
            if (n.contains("rect") && n["rect"].size() == 4) {
                node.x0 = n["rect"][0];
                node.y0 = n["rect"][1];
                node.x1 = n["rect"][2];
                node.y1 = n["rect"][3];
            }
            nodes.emplace_back(node, parents);
            auto inner = parents;
            inner.push_back(node.label);
            walk(n.value("children", Json::array()), inner);
        }
    }
    const Node* find(std::string_view label, std::string_view kind = "menu_item") const {
        for (const auto& [n, p] : nodes)
            if (n.label == label && n.kind == kind) return &n;
        return nullptr;
    }
    std::size_t count(std::string_view kind) const {
        std::size_t c = 0;
        for (const auto& [n, p] : nodes) c += n.kind == kind;
        return c;
    }
};

class WindowMenus : public ::testing::Test {
protected:
    TempDir dir;
    fs::path config = dir / "config";

    void SetUp() override {
        if (path_of("xvfb-run").empty()) GTEST_SKIP() << "needs xvfb-run";
    }
    fs::path settings_file() const { return config / "corvane-software" / "murrel-quindle" / "settings.json"; }

    // Runs the window with the script; the screenshots and log.txt land in dir/<name>/.
    fs::path run(const std::string& name, const std::vector<std::string>& lines) {
        const fs::path out = dir / name;
        fs::create_directories(out);
        {
            std::ofstream s(out / "script.txt");
            for (const auto& l : lines) s << l << '\n';
        }
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::string display = std::to_string(100 + (::getpid() * 7 + attempt * 31 + int(name.size()) * 13) % 800);
            const auto r = run_program(path_of("xvfb-run"),
                                       {"-a", "-n", display, "-s", "-screen 0 1920x1200x24", program},
                                       clean_environment({{"MURREL_QUINDLE_UI_SCRIPT", (out / "script.txt").string()},
                                                          {"MURREL_QUINDLE_AUDIO_OUTPUT", "null"},
                                                          {"XDG_CONFIG_HOME", config.string()}}));
            if (fs::exists(out / "log.txt")) break;
            EXPECT_NE(attempt, 2) << "the window did not run: " << r.err;
        }
        if (std::getenv("MQ_VIEWS_KEEP_SHOTS")) {
            const fs::path keep = fs::temp_directory_path() / "mq-window-menus" / name;
            fs::create_directories(keep);
            fs::copy(out, keep, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
        }
        return out;
    }
    static std::string log_of(const fs::path& out) { return read_file(out / "log.txt"); }
};

std::vector<std::string> keys(const std::string& key, int times) { return std::vector<std::string>(times, "key " + key); }

// Each key in a frame of its own, with two quiet frames after it.
std::vector<std::string> keys_settled(const std::string& key, int times) {
    std::vector<std::string> v;
    for (int i = 0; i < times; ++i) v.insert(v.end(), {"key " + key, "frames 2"});
    return v;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The File button stands right of the caption, whose product name is the same in every
// language: a point inside it whatever the language.
const std::string file_button = "click 152 22";

TEST_F(WindowMenus, PointerAndKeysWalkTheMenusOfTheRealWindow) {
    const Locale en = Locale::En;
    const auto t = [](Locale l, std::string_view key) { return std::string(app_text(l, key)); };

    // Where the bar's buttons stand once the demo's name stands in the caption.
    const std::vector<std::string> load_demo = keys("down", 4) + std::vector<std::string>{"key enter", "wait_for 60 Midnight Pocket Groove", "frames 4"};
    // F10 under the startup dialog opens nothing; over the workbench it opens File on its first
    // row from the timeline, and again shuts the menu it opened.
    const fs::path probe = run("probe", std::vector<std::string>{"frames 3", "key f10", "frames 3", "shot f10-startup",
                                                                 "key escape", "frames 2", file_button, "frames 3"} +
                                            load_demo +
                                            std::vector<std::string>{"shot bar", "key escape", "frames 2", "log_focus",
                                                                     "key f10", "frames 3", "log_focus", "shot f10",
                                                                     "key right", "frames 3", "key f10", "frames 3",
                                                                     "log_focus", "shot f10-again"});
    const Tree bar(probe / "bar.access.json");
    // Unnamed: a name of the kit's own was English under every language.
    ASSERT_TRUE(bar.find("", "menu_bar")) << "the accessibility tree shows the menu bar";
    EXPECT_EQ(bar.count("menu_bar"), 1u);
    EXPECT_FALSE(Tree(probe / "f10-startup.access.json").find(t(en, "menu.open_audio"))) << "no menu over the dialog";
    EXPECT_TRUE(Tree(probe / "f10.access.json").find(t(en, "menu.open_audio")));
    EXPECT_FALSE(Tree(probe / "f10-again.access.json").find(t(en, "menu.undo"))) << "the second F10 shut Edit";
    {
        const std::string log = log_of(probe);
        const auto from = log.find("focus: " + t(en, "timeline.access_name"));
        const auto first_row = log.find("focus: " + t(en, "menu.open_audio") + " (menu_item)");
        const auto edit_title = log.find("focus: " + t(en, "menu.edit") + " (menu_item)");
        EXPECT_TRUE(from != std::string::npos && first_row != std::string::npos && edit_title != std::string::npos &&
                    from < first_row && first_row < edit_title)
            << log;
    }
    // The session summary tells whether the start-up check found the models.
    bool ai_tag = false;
    for (const auto& [n, parents] : bar.nodes)
        ai_tag |= n.kind == "label" && (n.label == t(en, "inspector.ai_models") + " \u00b7 " + t(en, "inspector.models_ready") ||
                                        n.label == t(en, "inspector.ai_models") + " \u00b7 " + t(en, "inspector.models_missing"));
    EXPECT_TRUE(ai_tag) << "the inspector's summary shows the model check";
    const Node* edit = bar.find(t(en, "menu.edit"));
    const Node* playback = bar.find(t(en, "menu.playback"));
    ASSERT_TRUE(edit && playback);

    // The kit's status bar along the bottom edge carries the status text.
    bool status = false;
    for (const auto& [n, parents] : bar.nodes)
        status |= n.kind == "label" && n.label.starts_with("Ready \u00b7 ") && n.y1 == 860 && n.y1 - n.y0 == 29;
    EXPECT_TRUE(status) << "a 29-point status bar at the bottom with the main status text";
    const Node* help = bar.find(t(en, "menu.help"));
    ASSERT_TRUE(edit && playback && help);

    // English, in the dark theme the window starts with: File by the pointer, Demo Groove by
    // keys; Edit by the pointer, a hover to Playback, Right to Analysis; View by keys from
    // the bar and Appearance › Light by keys; Help › Keyboard Shortcuts by keys from the end
    // of the menu.
    const fs::path walk = run(
        "walk-en",
        std::vector<std::string>{"frames 3", "key escape", "frames 2", file_button, "frames 3", "shot dark-en-file"} +
            load_demo +
            std::vector<std::string>{"click " + edit->centre(), "frames 3", "shot dark-en-edit",
                                     "move " + playback->centre(), "frames 3", "shot dark-en-hover", "key right", "frames 3",
                                     "shot dark-en-right", "key escape", "frames 2", "key right", "key enter", "frames 3",
                                     "key right", "frames 3", "shot dark-en-appearance", "key down", "key down", "key enter",
                                     "frames 6", "log_focus", "click " + help->centre(), "frames 3", "shot light-en-help", "key up",
                                     "key up", "key enter", "frames 6", "shot light-en-shortcuts"});
    const std::string log = log_of(walk);
    EXPECT_NE(log.find("title Murrel Quindle \u00b7 "), std::string::npos) << "Demo Groove was chosen by keys:\n" << log;
    // A row chosen by keys closes its menu under the focus: the keyboard goes on from the title.
    EXPECT_NE(log.find("focus: " + t(en, "menu.view") + " (menu_item)"), std::string::npos) << log;

    const Tree file(walk / "dark-en-file.access.json");
    const Node* save = file.find(t(en, "menu.save_project"));
    ASSERT_TRUE(save) << "the File menu is open";
    EXPECT_FALSE(save->enabled) << "nothing to save yet";
    EXPECT_EQ(save->description, "Ctrl+S") << "the row's shortcut is reported";
    EXPECT_TRUE(file.find(t(en, "menu.demo_groove"))->enabled);
    EXPECT_GE(file.count("menu"), 1u);

    const Tree edit_open(walk / "dark-en-edit.access.json");
    ASSERT_TRUE(edit_open.find(t(en, "menu.select_all")));
    EXPECT_TRUE(edit_open.find(t(en, "menu.select_all"))->enabled) << "the demo has notes";
    EXPECT_FALSE(edit_open.find(t(en, "menu.cut"))->enabled) << "nothing selected";

    const Tree hover(walk / "dark-en-hover.access.json");
    EXPECT_TRUE(hover.find(t(en, "menu.play_pause"))) << "hovering Playback switched menus";
    EXPECT_FALSE(hover.find(t(en, "menu.select_all"))) << "and closed Edit";
    const Tree right(walk / "dark-en-right.access.json");
    EXPECT_TRUE(right.find(t(en, "menu.transcribe"))) << "Right went on to Analysis";
    EXPECT_FALSE(right.find(t(en, "menu.play_pause")));

    const Tree appearance(walk / "dark-en-appearance.access.json");
    ASSERT_TRUE(appearance.find(t(en, "theme.light"))) << "Enter opened View, Right its Appearance submenu";

    const Tree shortcuts(walk / "light-en-shortcuts.access.json");
    bool dialog = false;
    for (const auto& [n, parents] : shortcuts.nodes) dialog |= n.label == t(en, "shortcuts.title");
    EXPECT_TRUE(dialog) << "Help › Keyboard Shortcuts opened the dialog";

    // The Light row went through the dispatcher into the settings file.
    const std::string saved = read_file(settings_file());
    EXPECT_NE(saved.find("\"light\""), std::string::npos) << saved;

    // Simplified Chinese and light from the settings file: File by the pointer, then along
    // the bar with the arrows into View › Language; Appearance › Dark by keys.
    {
        std::ofstream s(settings_file());
        s << R"({"schemaVersion": 1, "appearance": {"appearance": "light", "accent": null}, "locale": "ZhHans"})";
    }
    const Locale zh = Locale::ZhHans;
    const fs::path walk_zh = run(
        "walk-zh",
        std::vector<std::string>{"frames 3", "key escape", "frames 2", file_button, "frames 3", "shot light-zh-file",
                                 "key right", "frames 3", "shot light-zh-edit"} +
            // Without a session the first enabled rows of Playback and Analysis open submenus
            // (A/B Loop, Bass Tuning): Right opens each, and Right again goes on along the bar.
            keys_settled("right", 5) + keys_settled("down", 3) +
            std::vector<std::string>{"key right", "frames 3", "shot light-zh-language", "key escape", "key up", "key up",
                                     "key up", "key right", "frames 3", "shot light-zh-appearance", "key down",
                                     "key enter", "frames 6", file_button, "frames 3", "shot dark-zh-file"});
    const Tree zh_file(walk_zh / "light-zh-file.access.json");
    EXPECT_TRUE(zh_file.find(t(zh, "menu.open_audio"))) << "rows in the language of the settings file";
    EXPECT_TRUE(zh_file.find(t(zh, "menu.file")));
    const Tree zh_edit(walk_zh / "light-zh-edit.access.json");
    EXPECT_TRUE(zh_edit.find(t(zh, "menu.undo"))) << "Right moved from File to Edit";
    const Tree zh_language(walk_zh / "light-zh-language.access.json");
    const Node* chinese = zh_language.find("简体中文");
    ASSERT_TRUE(chinese) << "View › Language is open";
    EXPECT_TRUE(chinese->checked.value_or(false));
    const Tree zh_appearance(walk_zh / "light-zh-appearance.access.json");
    ASSERT_TRUE(zh_appearance.find(t(zh, "theme.light")));
    EXPECT_TRUE(zh_appearance.find(t(zh, "theme.light"))->checked.value_or(false)) << "the settings file's theme is checked";
    EXPECT_NE(read_file(settings_file()).find("\"dark\""), std::string::npos) << "Dark was chosen by keys";
    EXPECT_TRUE(fs::exists(walk_zh / "dark-zh-file.png"));
}

}  // namespace
