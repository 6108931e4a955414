#include <gtest/gtest.h>
#include <spawn.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "zelo-kit/components/button.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/theme/palette.hpp"

// The controls gallery under a virtual X server: every control in every state in light,
// dark and two accent/density variants, and one scripted walk through the interactive
// controls (clicks, drags, keys, typed and pasted text, an input-method commit), checked by
// the scene's log, pixels, a few golden crops and the accessibility tree.
namespace {

namespace fs = std::filesystem;
using namespace zelo_kit;
using ui_toolkit::Color32;

extern "C" char** environ;

bool on_path(const char* program) {
    std::stringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    Color32 at(int x, int y) const {
        const unsigned char* p = &px[(std::size_t(y) * w + x) * 4];
        return Color32::rgb(p[0], p[1], p[2]);
    }
};

Image load(const fs::path& file) {
    Image img;
    int n = 0;
    if (unsigned char* data = stbi_load(file.c_str(), &img.w, &img.h, &n, 4)) {
        img.px.assign(data, data + std::size_t(img.w) * img.h * 4);
        stbi_image_free(data);
    }
    return img;
}

// Within a few steps of rounding and blending on every channel.
::testing::AssertionResult near(Color32 got, Color32 want, int tolerance = 3) {
    const int d = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << int(got.r) << "," << int(got.g) << "," << int(got.b) << " want "
                                         << int(want.r) << "," << int(want.g) << "," << int(want.b);
}

class ControlsGallery : public ::testing::Test {
protected:
    fs::path out;
    void SetUp() override {
        if (!on_path("xvfb-run") && !std::getenv("DISPLAY")) GTEST_SKIP() << "no X server can be started: install xvfb (xvfb-run)";
        out = fs::temp_directory_path() /
              ("zelo-controls-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(out);
        fs::create_directories(out);
    }
    void TearDown() override {
        if (!HasFailure() && !out.empty()) fs::remove_all(out);
    }
    int run(const std::string& scene, const std::string& script, const fs::path& dir) {
        fs::create_directories(dir);
        std::ofstream(dir / "script.txt") << script;
        for (int attempt = 0;; ++attempt) {
            std::vector<std::string> args;
            if (on_path("xvfb-run"))
                args = {"xvfb-run", "-a", "-n", std::to_string(100 + (::getpid() * 13 + attempt * 37) % 800), "-s",
                        "-screen 0 1600x1000x24"};
            for (std::string a : {std::string(ZELO_KIT_CONTROLS_GALLERY), std::string("--scene"), scene, std::string("--script"),
                                  (dir / "script.txt").string(), std::string("--out"), dir.string(), std::string("--size"),
                                  std::string("1100x640")})
                args.push_back(a);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            pid_t pid = 0;
            int status = 0;
            if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) < 0) return -1;
            const int rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (rc != 1 || attempt == 2) return rc;
        }
    }
    static std::vector<std::string> lines(const fs::path& file) {
        std::ifstream in(file);
        std::vector<std::string> v;
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
    static std::string text(const fs::path& file) {
        std::ifstream in(file);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Compares a crop with its golden picture in tests/golden; ZELO_KIT_UPDATE_GOLDEN=1
    // writes the crop there instead (after looking at it).
    void golden(const fs::path& crop, const std::string& name) {
        const fs::path want = fs::path(MQ_TEST_SOURCE_DIR) / "tests" / "golden" / (name + ".png");
        if (const char* update = std::getenv("ZELO_KIT_UPDATE_GOLDEN"); update && std::string(update) == "1") {
            fs::create_directories(want.parent_path());
            fs::copy_file(crop, want, fs::copy_options::overwrite_existing);
            return;
        }
        const Image a = load(crop), b = load(want);
        ASSERT_FALSE(b.px.empty()) << "no golden picture " << want;
        ASSERT_EQ(a.w, b.w);
        ASSERT_EQ(a.h, b.h);
        double sum = 0;
        std::size_t far = 0;
        for (std::size_t i = 0; i < a.px.size(); ++i) {
            const int d = std::abs(int(a.px[i]) - int(b.px[i]));
            sum += d;
            far += d > 48;
        }
        EXPECT_LT(sum / double(a.px.size()), 1.5) << name;
        EXPECT_LT(double(far) / double(a.px.size()), 0.004) << name;
    }
};

constexpr const char* kStates =
    "frames 3\n"
    "shot rest\n"
    "zoom buttons 100 10 850 120 1\n"
    "zoom buttons-2x 100 10 850 120 2\n"
    "zoom rows-2x 100 130 640 260 2\n";

TEST_F(ControlsGallery, EveryControlInEveryStateInBothThemesAndAccents) {
    struct Variant {
        const char* scene;
        theme::Palette palette;
        bool golden;
    } variants[] = {
        {"controls", theme::builtin_palette(theme::AppearanceWord::make(true, false, 1, 0), {}), true},
        {"controls-dark", theme::builtin_palette(theme::AppearanceWord::make(true, false, 2, 0), {}), true},
        {"controls-amber-dark", theme::builtin_palette(theme::AppearanceWord::make(true, false, 2, 2), {}), false},
    };
    for (const Variant& v : variants) {
        const fs::path dir = out / v.scene;
        ASSERT_EQ(run(v.scene, kStates, dir), 0) << v.scene;
        const Image img = load(dir / "rest.png");
        ASSERT_EQ(img.w, 1100);
        const theme::Palette& p = v.palette;
        using components::ButtonKind;
        const auto fill = [&](ButtonKind k, bool selected = false) { return components::button_colors(p, k, selected).fill; };
        // Button bodies left of their labels: primary, secondary, ghost (the background), danger
        // soft, danger, latched secondary and selected ghost.
        EXPECT_TRUE(near(img.at(112, 29), fill(ButtonKind::primary))) << v.scene;
        EXPECT_TRUE(near(img.at(185, 29), fill(ButtonKind::secondary))) << v.scene;
        EXPECT_TRUE(near(img.at(259, 29), p.background)) << v.scene;
        EXPECT_TRUE(near(img.at(324, 29), fill(ButtonKind::danger_soft))) << v.scene;
        EXPECT_TRUE(near(img.at(406, 29), fill(ButtonKind::danger))) << v.scene;
        EXPECT_TRUE(near(img.at(478, 29), p.accent_soft)) << v.scene;
        EXPECT_TRUE(near(img.at(560, 29), p.accent_soft)) << v.scene;
        // Toggles: off track, on track (Metronome), white knob.
        EXPECT_TRUE(near(img.at(135, 233), primitives::mix_color(p.panel, p.border, p.dark ? 0.72f : 0.85f))) << v.scene;
        EXPECT_TRUE(near(img.at(203, 233), p.accent)) << v.scene;
        EXPECT_TRUE(near(img.at(222, 233), Color32::white(), 6)) << v.scene;
        // The segmented group and its raised indicator.
        EXPECT_TRUE(near(img.at(112, 270), p.dark ? primitives::mix_color(p.background, p.panel, 0.48f) : p.panel)) << v.scene;
        EXPECT_TRUE(near(img.at(180, 263), p.dark ? primitives::mix_color(p.surface, p.hover, 0.65f) : p.surface)) << v.scene;
        // The chosen chip is accent-tinted.
        EXPECT_TRUE(near(img.at(112, 194), primitives::mix_color(p.surface, p.accent, p.dark ? 0.16f : 0.09f))) << v.scene;
        // Nothing is drawn past the content.
        EXPECT_TRUE(near(img.at(1000, 600), p.background)) << v.scene;
        if (v.golden) golden(dir / "buttons.png", std::string(v.scene) + "-buttons");
    }
}

// The walk: the log says what each control changed, in order.
constexpr const char* kWalk = R"(frames 3
move 140 29
idle 0.3
zoom hover-export 108 15 65 28 1
press 140 29
zoom press-export 108 15 65 28 1
release 140 29
click 130 233
idle 0.3
zoom toggle-on 108 219 80 28 1
click 276 270
click 340 270
key right
key end
key home
click 200 306
text slap
text -bass
key a ctrl
key c ctrl
key end
text +
key v ctrl
key backspace ctrl
preedit べ
idle 0.3
shot ime-preedit
zoom ime-preedit-2x 100 288 450 36 2
commit ベース
key escape
key escape
click 208 342
idle 0.3
shot select-open
zoom select-open 100 320 260 310 1
key down
text five
key down
key enter
click 306 194
click 192 194
press 352 443
move 380 443
move 402 443
release 402 443
frames 2
move 700 600
idle 0.3
idle 1
shot end
)";

TEST_F(ControlsGallery, AScriptedWalkThroughTheInteractiveControls) {
    ASSERT_EQ(run("controls", kWalk, out), 0);
    std::vector<std::string> log;
    for (const std::string& l : lines(out / "log.txt"))
        if (l.rfind("idle ", 0) != 0) log.push_back(l);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "clicked Export", "toggle Loop on", "appearance 2", "grid 0", "grid 1", "grid 2", "grid 0",
                       "search 'slap'", "search 'slap-bass'", "search 'slap-bass+'",
                       "search 'slap-bass+slap-bass'",  // Ctrl+A, Ctrl+C, End, "+", Ctrl+V through the clipboard
                       "search 'slap-bass+slap-'",      // Ctrl+Backspace takes the last word
                       "search 'slap-bass+slap-ベース'",  // the input-method commit
                       "search '' cleared", "tuning 1", "tuning 2", "removed Editing", "chip Playback", "split 290"}));
    // Nothing is drawn while nothing moves.
    EXPECT_EQ(lines(out / "log.txt").back(), "idle 0");

    const theme::Palette p = theme::builtin_palette(theme::AppearanceWord::make(true, false, 1, 0), {});
    const auto hover = components::button_colors(p, components::ButtonKind::primary, false).hover_fill;
    EXPECT_TRUE(near(load(out / "hover-export.png").at(4, 14), hover));
    EXPECT_TRUE(near(load(out / "press-export.png").at(4, 14), primitives::shade_color(hover, 0, 0.08f)));
    EXPECT_TRUE(near(load(out / "toggle-on.png").at(6, 14), p.accent));

    // The pre-edit is drawn at the caret, underlined, before it is committed.
    const Image ime = load(out / "ime-preedit.png");
    int dark_ink = 0;
    for (int x = 136; x < 295; ++x) dark_ink += ime.at(x, 306).r < 120;
    EXPECT_GT(dark_ink, 10);
    // The open list: a foreground popup under the select, the chosen row tinted.
    golden(out / "select-open.png", "controls-select-open");

    // The tree at the end: the states the walk left behind.
    const std::string tree = text(out / "end.access.json");
    const auto has = [&](const std::string& s) { return tree.find(s) != std::string::npos; };
    EXPECT_TRUE(has("\"label\": \"Five-string\""));            // the select shows the choice
    EXPECT_FALSE(has("\"label\": \"Editing\""));               // the removed chip is gone
    EXPECT_TRUE(has("\"role\": \"check box\""));
    EXPECT_TRUE(has("\"role\": \"radio button\""));
    EXPECT_TRUE(has("\"role\": \"combo box\""));
    EXPECT_TRUE(has("\"kind\": \"text_edit\"") || has("\"kind\": \"text edit\""));
    // The Loop check box is checked (an icon button shares the label).
    bool loop_on = false;
    for (auto at = tree.find("\"label\": \"Loop\""); at != std::string::npos; at = tree.find("\"label\": \"Loop\"", at + 1)) {
        const std::string node = tree.substr(tree.rfind("{", at), at - tree.rfind("{", at));
        loop_on |= node.find("check_box") != std::string::npos && node.find("\"checked\": true") != std::string::npos;
    }
    EXPECT_TRUE(loop_on);
}

}  // namespace
