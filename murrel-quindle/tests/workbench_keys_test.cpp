// The workbench under the keyboard in the real window under Xvfb, light and dark: a Tab walk
// over every stop of the workbench (each stop focuses something named and draws a ring the
// screenshot shows, against the same window without focus), the tab lane's fret numbers on
// the demo at the default zoom (no chip body covers one), and the shortcuts page.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>

#include "murrel-quindle-engine/infra/decode/demo.hpp"
#include "murrel-quindle/views/timeline/layout.hpp"
#include "murrel-quindle/views/timeline/notes.hpp"
#include "program_run.hpp"

namespace {

using namespace mq_program_test;
using Json = nlohmann::json;

const std::string program = MURREL_QUINDLE_PROGRAM;
// The walk must come back to its first stop within this many Tabs. A cycle of n stops is
// recognised at Tab n + 1, so 60 presses can measure at most 59 stops; a longer cycle is never
// closed and fails the count check in the test.
constexpr int walk_length = 60;

// The part of an accessibility node the test needs. A node without a four-number rect keeps zeros,
// and one without an id keeps 0.
struct Focused {
    std::string label, kind;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint64_t id = 0;
};

// Walks the tree depth first, a parent before its children, in one of two modes: with no
// want_label it gathers the nodes that hold focus, otherwise the nodes whose label equals
// want_label exactly, focused or not.
void collect(const Json& list, std::vector<Focused>& out, const std::string& want_label = {}) {
    if (!list.is_array()) return;
    for (const Json& n : list) {
        const bool focused = n.value("focused", false);
        if ((want_label.empty() && focused) || (!want_label.empty() && n.value("label", "") == want_label)) {
            Focused f;
            f.label = n.value("label", "");
            f.kind = n.value("kind", "");
            f.id = n.value("id", std::uint64_t{0});
            if (n.contains("rect") && n["rect"].size() == 4) {
                f.x0 = n["rect"][0];
                f.y0 = n["rect"][1];
                f.x1 = n["rect"][2];
                f.y1 = n["rect"][3];
            }
            out.push_back(f);
        }
        collect(n.value("children", Json::array()), out, want_label);
    }
}

std::vector<Focused> nodes_of(const fs::path& access, const std::string& label = {}) {
    std::ifstream in(access);
    // With exceptions off, a missing or malformed file parses to a discarded value, which is not
    // an object. The result is then empty and the caller's size check fails instead of the parse
    // throwing.
    const Json j = Json::parse(in, nullptr, false);
    std::vector<Focused> out;
    if (j.is_object()) collect(j["nodes"], out, label);
    return out;
}

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    explicit Image(const fs::path& file) {
        int n = 0;
        // Asking for 4 channels makes each pixel RGBA whatever the file holds, which the stride of
        // 4 in at() relies on. A file that can't be loaded leaves px empty, and ok() reports that.
        unsigned char* data = stbi_load(file.c_str(), &w, &h, &n, 4);
        if (data) px.assign(data, data + std::size_t(w) * h * 4);
        stbi_image_free(data);
    }
    bool ok() const { return !px.empty(); }
    // Rows run from the top with no bounds check, so callers keep x and y inside the image.
    const unsigned char* at(int x, int y) const { return &px[(std::size_t(y) * w + x) * 4]; }
};

// Pixels within 7 points of the node's outline (inside or out) that differ from the window
// without focus.
int ring_pixels(const Image& shot, const Image& base, const Focused& f) {
    int changed = 0;
    // The outer edge of the band is clamped to the shot. The base is read at the same coordinates,
    // so both images must come from a window of the same size.
    const int x0 = std::max(0, int(f.x0) - 7), x1 = std::min(shot.w - 1, int(f.x1) + 7);
    const int y0 = std::max(0, int(f.y0) - 7), y1 = std::min(shot.h - 1, int(f.y1) + 7);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // The middle of the control is left out, so a change of its content alone doesn't pass
            // for a ring. For a node from (100,50) to (140,70), columns 93 to 147 and rows 43 to
            // 77 are scanned, less columns 108 to 132 in rows 58 to 62. A node 14 points or less
            // in either direction has no middle and is scanned whole.
            const bool inner = x > f.x0 + 7 && x < f.x1 - 7 && y > f.y0 + 7 && y < f.y1 - 7;
            if (inner) continue;
            const unsigned char *a = shot.at(x, y), *b = base.at(x, y);
            // Red, green and blue differences are summed, and a sum up to 40 counts as unchanged.
            // Alpha is ignored.
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 40) ++changed;
        }
    return changed;
}

class WorkbenchKeys : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        if (::access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "needs xvfb-run";
    }
};

// Script lines for one theme: a base shot before the first Tab, then one shot per Tab named
// theme-1 to theme-60, the names the test reads back. Escape ends the walk before the script goes
// on to the next page or menu.
std::string walk(const std::string& theme) {
    std::string s = "idle 0.5\nshot " + theme + "-base\n";
    for (int i = 1; i <= walk_length; ++i) s += "key tab\nframes 2\nshot " + theme + "-" + std::to_string(i) + "\n";
    return s + "key escape\nframes 2\n";
}

TEST_F(WorkbenchKeys, EveryTabStopShowsItsRingAndNoChipCoversAFretNumber) {
    const fs::path out = dir / "walk", config = dir / "config";
    fs::create_directories(out);
    // One run covers both themes. The demo is loaded first, since the walk and the fret check need
    // its notes. The waits hold each click until its target has appeared, and wait_gone keeps the
    // View click from landing while the shortcuts page is still up.
    std::ofstream(out / "script.txt") << "wait_for 30 Try Groove\n"
                                         "click_named Try Groove\n"
                                         "wait_for 60 Midnight Pocket Groove\n"
                                         "click_named View\n"
                                         "wait_for 15 Appearance\n"
                                         "click_named Appearance\n"
                                         "wait_for 15 Light\n"
                                         "click_named Light\n"
                                         "frames 3\n"
                                         "idle 6\n" +
                                             walk("light") +
                                             "key slash shift\n"
                                             "wait_for 15 Filter shortcuts\n"
                                             "idle 0.6\n"
                                             "shot shortcuts\n"
                                             "key escape\n"
                                             "wait_gone 15 Filter shortcuts\n"
                                             "click_named View\n"
                                             "wait_for 15 Appearance\n"
                                             "click_named Appearance\n"
                                             "wait_for 15 Dark\n"
                                             "click_named Dark\n"
                                             "frames 3\n"
                                             "idle 6\n" +
                                             walk("dark");
    const auto r = run_program("/usr/bin/xvfb-run", {"-a", "-s", "-screen 0 1600x1000x24", program},
                               clean_environment({{"MURREL_QUINDLE_UI_SCRIPT", (out / "script.txt").string()},
                                                  {"MURREL_QUINDLE_AUDIO_OUTPUT", "null"},
                                                  {"XDG_CONFIG_HOME", config.string()}}));
    // Copied before the first assertion, so the shots of a failed run are kept too.
    if (const char* keep = std::getenv("MQ_VIEWS_KEEP_SHOTS"); keep) {
        const fs::path to = fs::temp_directory_path() / "mq-workbench-keys";
        fs::create_directories(to);
        fs::copy(out, to, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    }
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The dark base shot comes after the light walk and the shortcuts page, so its presence shows
    // that the script got that far; the log tells where it stopped otherwise.
    ASSERT_TRUE(fs::exists(out / "dark-base.png")) << read_file(out / "log.txt");

    for (const std::string theme : {"light", "dark"}) {
        const Image base(out / (theme + "-base.png"));
        ASSERT_TRUE(base.ok()) << theme;
        std::vector<std::uint64_t> seen;
        int cycle = 0;
        for (int i = 1; i <= walk_length; ++i) {
            const std::string shot = theme + "-" + std::to_string(i);
            const auto focused = nodes_of(out / (shot + ".access.json"));
            ASSERT_EQ(focused.size(), 1u) << shot << ": every stop focuses one named control";
            const Focused& f = focused[0];
            EXPECT_FALSE(f.label.empty()) << shot << ": the stop has a name (" << f.kind << ")";
            // The first stop's id coming back closes the cycle: if stop 1 returns at Tab 46, cycle
            // is 45. The loop ends there because that stop's ring was already checked. Without a
            // return, cycle stays 0.
            if (!seen.empty() && f.id == seen.front()) {
                cycle = i - 1;
                break;
            }
            seen.push_back(f.id);
            const Image img(out / (shot + ".png"));
            ASSERT_TRUE(img.ok()) << shot;
            const float perimeter = 2 * ((f.x1 - f.x0) + (f.y1 - f.y0));
            // The bound scales with the control: one of 40 by 20 points has a perimeter of 120 and
            // needs 36 changed pixels. A ring partly clipped or close to the background in places
            // still passes.
            EXPECT_GE(ring_pixels(img, base, f), int(0.3f * perimeter))
                << shot << ": no focus ring around " << f.kind << " '" << f.label << "' (" << f.x0 << "," << f.y0 << " "
                << f.x1 << "," << f.y1 << ")";
        }
        EXPECT_GT(cycle, 40) << theme << ": the walk came round to its first stop";
        std::cout << "walk: " << theme << " " << cycle << " stops\n";

        // The demo at the default zoom: each fret number's badge shows its own fill at its left
        // edge, not the body of a chip drawn after it.
        const auto timeline = nodes_of(out / (theme + "-base.access.json"), "Timeline");
        ASSERT_EQ(timeline.size(), 1u);
        // The groove is built again here and laid out in the timeline's rectangle from the
        // screenshot, so the chip positions hold only while the window shows the same groove at
        // the layout's default zoom and scroll.
        const auto session = murrel_quindle_engine::infra::decode::build_demo_groove();
        const auto layout = murrel_quindle::views::timeline_layout({{timeline[0].x0, timeline[0].y0}, {timeline[0].x1, timeline[0].y1}},
                                                                   session);
        const auto chips = murrel_quindle::views::timeline_chip_rects(layout, session.notes);
        // The badge's expected red, green and blue in each theme; they have to follow the colour
        // the timeline draws.
        const unsigned char badge[3] = {theme == "dark" ? (unsigned char)0x0E : (unsigned char)0xFA,
                                        theme == "dark" ? (unsigned char)0x12 : (unsigned char)0xFC,
                                        theme == "dark" ? (unsigned char)0x1A : (unsigned char)0xFF};
        int checked = 0;
        for (std::size_t k = 0; k < session.notes.size(); ++k) {
            const auto& c = chips[k];
            // Leaves out chips cut by the edges of the notes area. With notes from x 100 to 900,
            // chips starting from 104 to 876 are sampled.
            if (c.min.x < layout.notes.min.x + 4 || c.min.x + 24 > layout.notes.max.x) continue;
            // Layout points index the screenshot directly, so one point must be one pixel. A chip
            // starting at x 200 is sampled at 204, halfway down its height.
            const int x = int(c.min.x + 4.5f), y = int(c.center().y);
            const unsigned char* p = base.at(x, y);
            // Summed over the channels, which leaves room for blending: in the dark theme a pixel
            // of (20, 25, 40) differs by 6 + 7 + 14 = 27 and passes.
            const int d = std::abs(p[0] - badge[0]) + std::abs(p[1] - badge[1]) + std::abs(p[2] - badge[2]);
            EXPECT_LT(d, 60) << theme << ": the fret number of " << session.notes[k].id << " at " << x << "," << y << " is covered";
            ++checked;
        }
        // Without this, a layout that put nearly every chip outside the visible area would pass
        // with nothing sampled.
        EXPECT_GT(checked, 20) << theme;
    }
    // The shortcuts page lists the table (the table test holds it to the handler).
    const std::string page = read_file(out / "shortcuts.access.json");
    for (const char* row : {"Ctrl+Shift+Z / Ctrl+Y", "Ctrl+O", "Delete / Backspace", "Home / End", "Up / Down", "Change String / Alt+"})
        EXPECT_NE(page.find(row), std::string::npos) << row;
}

}  // namespace
