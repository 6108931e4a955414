#include <gtest/gtest.h>
#include <spawn.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// The gallery program under a virtual X server: scenes with scripted input, their logs,
// screenshots and accessibility trees.
namespace {

namespace fs = std::filesystem;

extern "C" char** environ;

bool on_path(const char* program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

int spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    const unsigned char* at(int x, int y) const { return &px[(std::size_t(y) * w + x) * 4]; }
};

class Gallery : public ::testing::Test {
protected:
    fs::path out;
    void SetUp() override {
        const bool xvfb = on_path("xvfb-run");
        if (!xvfb && !std::getenv("DISPLAY")) GTEST_SKIP() << "no X server can be started: install xvfb (xvfb-run)";
        out = fs::temp_directory_path() /
              ("zelo-gallery-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(out);
        fs::create_directories(out);
    }
    void TearDown() override {
        if (!HasFailure() && !out.empty()) fs::remove_all(out);
    }
    int run(const std::string& scene, const std::string& script, const std::string& size = "600x300") {
        std::ofstream(out / "script.txt") << script;
        for (int attempt = 0;; ++attempt) {
            std::vector<std::string> args;
            // Parallel tests each start a server: begin the search for a free display at a
            // number of this process's own, and try again when the server lost a race.
            if (on_path("xvfb-run"))
                args = {"xvfb-run", "-a", "-n", std::to_string(100 + (::getpid() * 7 + attempt * 31) % 800), "-s",
                        "-screen 0 1600x1000x24"};
            for (std::string a : {std::string(ZELO_KIT_GALLERY), std::string("--scene"), scene, std::string("--script"),
                                  (out / "script.txt").string(), std::string("--out"), out.string(), std::string("--size"), size})
                args.push_back(a);
            const int rc = spawn(args);
            if (rc != 1 || attempt == 2) return rc;
        }
    }
    std::vector<std::string> log() const {
        std::ifstream in(out / "log.txt");
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    Image image(const std::string& name) const {
        Image img;
        int n = 0;
        unsigned char* data = stbi_load((out / (name + ".png")).c_str(), &img.w, &img.h, &n, 4);
        if (data) {
            img.px.assign(data, data + std::size_t(img.w) * img.h * 4);
            stbi_image_free(data);
        }
        return img;
    }
    std::string text(const std::string& file) const {
        std::ifstream in(out / file);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

// Rows of a band that hold dark ink, and pixels that are nearly the text colour (crisp stems).
struct Ink {
    int dark_pixels = 0;
    int solid_pixels = 0;
};
Ink ink(const Image& img, int x0, int y0, int x1, int y1) {
    Ink k;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int v = img.at(x, y)[0];
            if (v < 160) ++k.dark_pixels;
            if (v < 70) ++k.solid_pixels;
        }
    return k;
}

// With no display the window must not open on an invisible driver: one line says why.
TEST(NoDisplay, TheShellRefusesInOneLine) {
    const fs::path err = fs::temp_directory_path() / ("zelo-no-display-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(err.string() + ".script") << "frames 1\n";
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY=") || v.starts_with("SDL_VIDEODRIVER=")) continue;
        env_text.push_back(v);
    }
    std::vector<char*> envp;
    for (auto& v : env_text) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {ZELO_KIT_GALLERY, "--scene", "text", "--script", err.string() + ".script", "--out",
                                     fs::temp_directory_path().string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::ifstream in(err);
    const std::string out{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(out, "gallery: no display available\n");
    fs::remove(err);
    fs::remove(err.string() + ".script");
}

TEST_F(Gallery, TextInLatinAndCjkAtThreeSizesAndWeights) {
    ASSERT_EQ(run("text", "frames 2\nshot text\n", "1100x520"), 0);
    const Image img = image("text");
    ASSERT_EQ(img.w, 1100);
    ASSERT_EQ(img.h, 520);
    // Each of the nine lines has ink in its Latin part and in its CJK part (spaced by the kit
    // palette's comfortable item spacing).
    const int tops[9] = {12, 34, 57, 86, 113, 141, 177, 214, 250};
    const int heights[9] = {14, 14, 14, 18, 18, 18, 26, 26, 26};
    for (int i = 0; i < 9; ++i) {
        const Ink latin = ink(img, 12, tops[i], 300, tops[i] + heights[i]);
        EXPECT_GT(latin.dark_pixels, 150) << "line " << i;
        EXPECT_GT(latin.solid_pixels, 40) << "line " << i << " looks blurred";
        const int cjk_x = i < 3 ? 370 : (i < 6 ? 490 : 720);
        EXPECT_GT(ink(img, cjk_x, tops[i], cjk_x + 120, tops[i] + heights[i]).dark_pixels, 60) << "line " << i;
    }
    // Heavier weights put more ink on the same words.
    EXPECT_LT(ink(img, 12, 177, 700, 203).dark_pixels, ink(img, 12, 250, 700, 276).dark_pixels);
    // Empty space is the kit palette's page, #F8F9FC.
    EXPECT_EQ(img.at(900, 400)[0], 0xF8);
    EXPECT_EQ(img.at(900, 400)[2], 0xFC);
    // In dark, the page is the dark palette's #0E0F14, not the toolkit's own grey, and the
    // text is the palette's light ink.
    ASSERT_EQ(run("text-dark", "frames 2\nshot text-dark\n", "1100x520"), 0);
    const Image dark = image("text-dark");
    ASSERT_EQ(dark.w, 1100);
    EXPECT_EQ(dark.at(900, 400)[0], 0x0E);
    EXPECT_EQ(dark.at(900, 400)[1], 0x0F);
    EXPECT_EQ(dark.at(900, 400)[2], 0x14);
    int light_ink = 0;
    for (int y = tops[3]; y < tops[3] + heights[3]; ++y)
        for (int x = 12; x < 300; ++x) light_ink += dark.at(x, y)[0] > 0xE0;
    EXPECT_GT(light_ink, 40);
}

// At the desktop scales 1, 1.5 and 2 (GDK_SCALE and GDK_DPI_SCALE as a desktop sets them):
// the window and its drawing grow with the scale, clicks still land in points.
TEST_F(Gallery, APopupIsolatesClicksFromTheButtonUnderItAtEveryDisplayScale) {
    struct Scale {
        const char* gdk_scale;
        const char* gdk_dpi_scale;
        float k;
    };
    for (const Scale sc : {Scale{nullptr, nullptr, 1}, Scale{"1", "1.5", 1.5f}, Scale{"2", nullptr, 2}}) {
        SCOPED_TRACE(sc.k);
        if (sc.gdk_scale) ::setenv("GDK_SCALE", sc.gdk_scale, 1);
        else ::unsetenv("GDK_SCALE");
        if (sc.gdk_dpi_scale) ::setenv("GDK_DPI_SCALE", sc.gdk_dpi_scale, 1);
        else ::unsetenv("GDK_DPI_SCALE");
        // (260, 70) lies on the button's right half, under the popup: only the popup gets it.
        const int rc = run("popup", "frames 2\nclick 100 70\nclick 260 70\nclick 200 65\nframes 1\nshot popup\n");
        ::unsetenv("GDK_SCALE");
        ::unsetenv("GDK_DPI_SCALE");
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(log(), (std::vector<std::string>{"clicked under", "clicked inside"}));
        const Image img = image("popup");
        ASSERT_EQ(img.w, int(600 * sc.k));
        ASSERT_EQ(img.h, int(300 * sc.k));
        const auto px = [&](float x, float y) { return img.at(int(x * sc.k), int(y * sc.k)); };
        EXPECT_EQ(px(250, 90)[0], 255);  // the popup covers the button's right half
        EXPECT_LT(px(60, 90)[0], 140);   // the uncovered half is blue
        // The clicked "Inside" button shows no focus ring: that is for keyboard focus only.
        int bluish = 0;
        for (float y = 40; y < 90; y += 0.5f)
            for (float x = 165; x < 245; x += 0.5f) bluish += px(x, y)[2] > 150 && px(x, y)[0] < 120;
        EXPECT_EQ(bluish, 0);
        // Text is drawn at the scale: a glyph stem of the label is about k pixels wide.
        const Ink label = ink(img, int(172 * sc.k), int(30 * sc.k), int(215 * sc.k), int(48 * sc.k));
        EXPECT_GT(label.dark_pixels, int(40 * sc.k * sc.k));
        if (sc.k == 2) std::filesystem::copy_file(out / "popup.png", out / "popup-2x.png");
    }
}

TEST_F(Gallery, TabMovesFocusInOrderAndEnterActivates) {
    ASSERT_EQ(run("focus", "frames 1\nkey tab\nkey tab\nframes 1\nshot focus\nkey tab\nkey tab\nkey tab shift\nkey enter\n"), 0);
    EXPECT_EQ(log(), (std::vector<std::string>{"focus Alpha", "focus Beta", "focus Gamma", "focus Alpha", "focus Gamma",
                                               "activated Gamma"}));
    const Image img = image("focus");
    // The focus ring is drawn around the second button only.
    const auto bluish = [&](int x0, int x1) {
        int n = 0;
        for (int y = 4; y < 44; ++y)
            for (int x = x0; x < x1; ++x) n += img.at(x, y)[2] > 150 && img.at(x, y)[0] < 120;
        return n;
    };
    EXPECT_GT(bluish(70, 130), 60);
    EXPECT_EQ(bluish(4, 68), 0);
    EXPECT_EQ(bluish(132, 200), 0);
}

TEST_F(Gallery, AConsumedKeyDoesNotReachALaterWidget) {
    ASSERT_EQ(run("consume", "frames 1\nkey enter\nkey escape\n"), 0);
    EXPECT_EQ(log(), (std::vector<std::string>{"first consumed enter", "escape seen", "escape consumed"}));
}

TEST_F(Gallery, ADiscardedPassRunsAgainAndTheOutcomeIsReportedOnce) {
    ASSERT_EQ(run("discard", "frames 2\nclick 60 30\nframes 3\nshot discard\n"), 0);
    EXPECT_EQ(log(), (std::vector<std::string>{"pass 0 discarded", "reported 1 in pass 1"}));
    const Image img = image("discard");
    EXPECT_LT(img.at(170, 30)[0], 140);  // the button widened once, to 180
    EXPECT_GT(img.at(200, 30)[0], 240);
}

TEST_F(Gallery, AnAnimationRepaintsUntilItEndsThenTheLoopIsIdle) {
    // W starts a thread that wakes the window every 33 ms for a second (a playhead ticker).
    ASSERT_EQ(run("animation", "frames 2\nidle 0.5\nclick 100 50\nidle 1.5\nidle 2\nshot animation\nkey w\nidle 1.3\nidle 1\n"),
              0);
    const auto lines = log();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "idle 0");
    // Frames of its own after the click, as many as the machine draws in 0.3 s (a loaded
    // machine or a sanitizer build may draw one), at most 60 a second ...
    const int running = std::stoi(lines[1].substr(5));
    EXPECT_GE(running, 1);
    EXPECT_LE(running, 25);
    EXPECT_EQ(lines[2], "idle 0");  // ... and none in 2 s without input once it ended
    // The other thread's 30 wakes give frames, never more than one each (a slow frame takes
    // in the wakes that came while it was drawn) ...
    const int woken = std::stoi(lines[3].substr(5));
    EXPECT_GE(woken, 1);
    EXPECT_LE(woken, 31);
    EXPECT_EQ(lines[4], "idle 0");  // ... and none once it stopped
}

TEST_F(Gallery, TheAccessibilityTreeHoldsEveryReport) {
    ASSERT_EQ(run("access", "frames 2\nshot access\n"), 0);
    const std::string tree = text("access.access.json");
    for (const char* want : {"\"role\": \"push button\"", "\"label\": \"Save\"", "\"role\": \"check box\"", "\"checked\": true",
                             "\"role\": \"progress bar\"", "\"value\": 67.0", "\"min\": 0.0", "\"max\": 100.0",
                             "\"kind\": \"window\"", "\"label\": \"gallery: access\"", "\"role\": \"image\"",
                             "\"busy\": true", "\"label\": \"Loop region\""})
        EXPECT_NE(tree.find(want), std::string::npos) << want;
    // The busy tile tells its work, not its icon's English name beside a text that says it all.
    EXPECT_EQ(tree.find("\"label\": \"warning\""), std::string::npos);
    EXPECT_EQ(tree.find("\"selected\""), std::string::npos);  // a check box is checked, not selected
    EXPECT_EQ(tree.find("\"role\": \"unknown\""), std::string::npos);  // the silent area left no node
    // One root, the window, with every widget and the popup under it.
    EXPECT_EQ(tree.find("\"kind\": \"window\""), tree.rfind("\"kind\": \"window\""));
    EXPECT_EQ(tree.find("\n    {"), tree.rfind("\n    {"));
    // The popup's node has its card's rectangle, not the rest of the screen.
    const auto group = tree.find("\"kind\": \"group\"");
    ASSERT_NE(group, std::string::npos);
    const std::string after = tree.substr(group, 400);
    const auto rect_at = after.find("\"rect\"");
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(after.c_str() + after.find('[', rect_at), "[ %f , %f , %f , %f", &x0, &y0, &x1, &y1), 4) << after;
    EXPECT_EQ(x0, 300);
    EXPECT_EQ(y0, 40);
    EXPECT_LT(x1, 450);
    EXPECT_LT(y1, 100);
}

}  // namespace

namespace {

// The kit's four dialogs over a busy window, light and dark, in English, German and Japanese.
TEST_F(Gallery, DialogsOverABusyWindowInThreeLanguagesAndBothAppearances) {
    std::string script = "frames 2\n";
    const char* kinds[4] = {"a", "u", "k", "m"};
    const char* names[4] = {"about", "unsaved", "shortcuts", "modal"};
    const char* langs[3] = {"en", "de", "ja"};
    for (int dark = 0; dark < 2; ++dark) {
        for (int lang = 0; lang < 3; ++lang) {
            for (int k = 0; k < 4; ++k)
                script += std::string("key ") + kinds[k] + " ctrl\nframes 30\nshot " + names[k] + "-" + (dark ? "dark" : "light") +
                          "-" + langs[lang] + "\n";
            script += "key l ctrl\n";
        }
        script += "key t ctrl\n";
    }
    ASSERT_EQ(run("dialogs", script, "1340x860"), 0);
    for (const char* name : names)
        for (const char* appearance : {"light", "dark"})
            for (const char* lang : langs) {
                const std::string shot = std::string(name) + "-" + appearance + "-" + lang;
                const Image img = image(shot);
                ASSERT_EQ(img.w, 1340) << shot;
                // The scrim dims the busy window (its background is 248 light, and the card's surface
                // in the middle stays brighter than the dimmed window in light mode).
                const auto mean = [&](int x0, int y0, int x1, int y1) {
                    long sum = 0;
                    for (int y = y0; y < y1; ++y)
                        for (int x = x0; x < x1; ++x) sum += img.at(x, y)[0];
                    return double(sum) / ((x1 - x0) * (y1 - y0));
                };
                const double corner = mean(0, 700, 300, 860);
                EXPECT_LT(corner, 240) << shot;
                if (std::string(appearance) == "light") {
                    EXPECT_GT(mean(600, 400, 740, 460), corner) << shot;
                }
            }
    // Keep the pictures for a look: the test leaves them when KEEP is set.
    if (std::getenv("ZELO_KIT_KEEP_GALLERY")) out.clear();
}

// Open from a button, Tab round the dialog, Escape, focus back on the opener; a click on
// the scrim over another button closes the dialog and never reaches that button.
TEST_F(Gallery, DialogTrapsFocusAndGivesItBack) {
    const std::string script =
        "frames 2\nclick 90 36\nframes 20\nkey tab\nkey tab\nkey tab\nkey tab\nframes 2\nshot flow-tab\nkey escape\nframes 3\n"
        "shot flow-closed\nclick 90 36\nframes 20\nclick 90 216\nframes 3\n";
    ASSERT_EQ(run("dialog-flow", script, "900x600"), 0);
    const auto lines = log();
    // Focus: on the opener, on the keep-editing button (what Enter does) once the dialog opens,
    // round its three controls in reading order (keep editing, then discard right of it, then
    // the corner close button after the footer) and back on
    // the opener when Escape closes it with "keep editing" (3). The scrim press of the second
    // opening leaves no focus in the dialog until its release closes it.
    std::vector<std::string> focus;
    for (const auto& l : lines)
        if (l.starts_with("focus ") || l.starts_with("choice ") || l.starts_with("under")) focus.push_back(l);
    const std::vector<std::string> expected{"focus opener", "focus keep", "focus discard", "focus close", "focus keep",
                                            "focus discard", "choice 3",  "focus opener", "focus keep",  "choice 3",
                                            "focus none",   "focus opener"};
    EXPECT_EQ(focus, expected);
    if (std::getenv("ZELO_KIT_KEEP_GALLERY")) out.clear();
}

}  // namespace

namespace {

// The last menu of a bar against the window's right edge: by pointer and keys into its
// submenu, which opens to the left; every menu stays inside the window. Light and dark.
TEST_F(Gallery, MenusAgainstTheRightEdgeStayInsideTheWindow) {
    for (const std::string scene : {"menu-edge", "menu-edge-dark"}) {
        ASSERT_EQ(run(scene, "frames 3\nclick 560 15\nframes 3\nkey down\nframes 2\nkey right\nframes 3\nshot " + scene +
                                 "\nkey enter\nframes 3\n"),
                  0);
        const std::string tree = text(scene + ".access.json");
        // The rectangles of the two menu popups, in the order they were reported.
        std::vector<std::array<float, 4>> menus;
        for (auto at = tree.find("\"kind\": \"menu\""); at != std::string::npos; at = tree.find("\"kind\": \"menu\"", at + 1)) {
            const auto rect = tree.find("\"rect\"", at);
            std::array<float, 4> r{};
            ASSERT_EQ(std::sscanf(tree.c_str() + tree.find('[', rect), "[ %f , %f , %f , %f", &r[0], &r[1], &r[2], &r[3]), 4);
            menus.push_back(r);
        }
        ASSERT_EQ(menus.size(), 2u) << scene << ": the Edge menu and its submenu are open\n" << tree;
        for (const auto& r : menus) {
            EXPECT_GE(r[0], 0) << scene;
            EXPECT_LE(r[2], 600) << scene;
        }
        EXPECT_LE(menus[1][2], menus[0][0] + 8) << scene << ": the submenu opens to the left of its menu";
        // The row's arrow points that way: its triangle is tall at the right and a tip at the left.
        const auto more = tree.find("\"label\": \"More\"");
        ASSERT_NE(more, std::string::npos) << tree;
        std::array<float, 4> row{};
        ASSERT_EQ(std::sscanf(tree.c_str() + tree.find('[', tree.find("\"rect\"", more)), "[ %f , %f , %f , %f", &row[0], &row[1],
                              &row[2], &row[3]),
                  4);
        const Image img = image(scene);
        ASSERT_GT(img.w, 0);
        const int cy = int(std::lround((row[1] + row[3]) / 2)), tip_x = int(row[2]) - 15, base_x = int(row[2]) - 10;
        const auto ink = [&](int x) {
            const unsigned char* bg = img.at(int(row[2]) - 24, cy);
            int rows = 0;
            for (int y = cy - 6; y <= cy + 6; ++y) {
                const unsigned char* px = img.at(x, y);
                if (std::abs(px[0] - bg[0]) + std::abs(px[1] - bg[1]) + std::abs(px[2] - bg[2]) > 60) ++rows;
            }
            return rows;
        };
        EXPECT_GE(ink(base_x), 5) << scene << ": the arrow's base is at its right";
        EXPECT_GT(ink(base_x), ink(tip_x) + 3) << scene << ": the arrow's tip is at its left";
        const auto lines = log();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "chose Alpha"), lines.end()) << scene << ": Enter chose the focused row";
    }
}

}  // namespace
