#include <gtest/gtest.h>
#include <spawn.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gallery_process.hpp"
#include "murrel-quindle/views/dock/roll_layout.hpp"
#include "murrel-quindle/views/timeline/notes.hpp"
#include "view_songs.hpp"

// The views' gallery under a virtual X server: a scripted editing session on the timeline and
// the piano roll, checked against the log of actions and session states, and screenshots.
namespace murrel_quindle::views {
namespace {

namespace fs = std::filesystem;
using testing::on_path;
using testing::spawn;

class ViewsGallery : public ::testing::Test {
protected:
    fs::path out;
    void SetUp() override {
        if (!on_path("xvfb-run")) GTEST_SKIP() << "no X server can be started: install xvfb (xvfb-run)";
        out = fs::temp_directory_path() / ("mq-views-gallery-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(out);
        fs::create_directories(out);
    }
    void TearDown() override {
        // MQ_VIEWS_KEEP_SHOTS keeps the folder for looking at the screenshots.
        if (!HasFailure() && !std::getenv("MQ_VIEWS_KEEP_SHOTS")) fs::remove_all(out);
    }
    int run(const std::string& scene, const std::string& script) {
        std::ofstream(out / "script.txt") << script;
        for (int attempt = 0;; ++attempt) {
            std::vector<std::string> args = {"xvfb-run", "-a", "-n", std::to_string(100 + (::getpid() * 7 + attempt * 31) % 800),
                                             "-s", "-screen 0 1600x1000x24"};
            for (std::string a : {std::string(MQ_VIEWS_GALLERY), std::string("--scene"), scene, std::string("--script"),
                                  (out / "script.txt").string(), std::string("--out"), out.string(), std::string("--size"),
                                  std::string("1200x700")})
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
    bool has_image(const std::string& name, int w, int h) const {
        int iw = 0, ih = 0, n = 0;
        unsigned char* data = stbi_load((out / (name + ".png")).c_str(), &iw, &ih, &n, 4);
        if (!data) return false;
        stbi_image_free(data);
        return iw == w && ih == h;
    }
};

// The gallery's window: the timeline canvas at (12, 12)-(1188, 272), the roll below it.
const Rect timeline_rect{{12, 12}, {1188, 272}};
const Rect roll_rect{{12, 284}, {1188, 688}};

std::string xy(Vec2 p) { return std::to_string(p.x) + " " + std::to_string(p.y); }
// A press, three moves on the way and the release.
std::string drag_line(Vec2 a, Vec2 b) {
    std::string s = "press " + xy(a) + "\n";
    for (float f : {0.1f, 0.5f, 1.0f}) s += "move " + xy(a + (b - a) * f) + "\n";
    return s + "release " + xy(b) + "\n";
}

std::size_t find_from(const std::vector<std::string>& log, std::size_t from, const std::string& text) {
    for (std::size_t i = from; i < log.size(); ++i)
        if (log[i].find(text) != std::string::npos) return i;
    return log.size();
}

TEST_F(ViewsGallery, EditsOnTheRollAndTheTimelineUndoBackAndLoopABar) {
    Session s = songs::make_song(16, 16000, 8);
    const RollLayout roll = piano_roll_layout(roll_rect, s);
    const auto ry = [&](std::int32_t pitch) {
        return roll.notes.min.y + (static_cast<float>(roll.pitch_high - pitch) + 0.5f) * roll.row_height();
    };
    const auto rx = [&](std::uint64_t t) { return roll_time_to_x(roll, t); };
    TimelineLayout tl = timeline_layout(timeline_rect, s);
    const auto tx = [&](std::uint64_t t) { return timeline_time_to_x(tl, t); };
    ASSERT_EQ(s.notes[3].id, "note-4");
    ASSERT_EQ(s.notes[3].pitch, 38);

    std::string script = "frames 2\n";
    script += drag_line({rx(3400), ry(38)}, {rx(3400), ry(40)});    // up two semitones
    script += drag_line({rx(3400), ry(40)}, {rx(3900), ry(40)});    // one beat later
    BassNote moved = s.notes[3];
    moved.start_ms = 3500;
    moved.end_ms = 4300;
    const Rect r = timeline_note_rect(tl, moved);
    script += drag_line({r.max.x - 3, r.center().y}, {tx(4730), r.center().y});  // resize on the timeline, to the 1/16 grid
    // A marquee over notes 9 to 12, shot while it is held, then Delete.
    const Vec2 m0{rx(7900), ry(roll.pitch_high)}, m1{rx(11900), ry(28)};
    script += "press " + xy(m0) + "\nmove " + xy(m0 + Vec2{20, 20}) + "\nmove " + xy(m1) + "\nshot marquee\nrelease " + xy(m1) + "\n";
    script += "key delete\nframes 1\nshot deleted\n";  // the shot shows the frame after the delete
    script += "key z ctrl\nkey z ctrl\nkey z ctrl\nkey z ctrl\n";
    // Loop bar 3 (4000 to 6000 ms at 120 BPM) by dragging the loop's edges on BAR.
    const float bar_y = tl.bar.center().y + 4;
    script += drag_line({tx(2500), bar_y}, {tx(6000), bar_y});
    script += drag_line({tx(1000), bar_y}, {tx(4000), bar_y});
    // The note context menu: open it on note-2, look, audition from its first row.
    const Rect n2 = timeline_note_rect(tl, s.notes[1]);
    script += "click " + xy(n2.center()) + " secondary\nframes 2\nshot menu\n";
    script += "click " + xy(n2.center() + Vec2{8 + 60, 8 + 12}) + "\nframes 1\nidle 1\nshot final\n";
    ASSERT_EQ(run("views-16-light", script), 0);

    const auto lines = log();
    ASSERT_FALSE(lines.empty());
    const std::string start_digest = lines[0].substr(7);
    std::size_t at = 0;
    const auto expect_next = [&](const std::string& text) {
        const std::size_t i = find_from(lines, at, text);
        EXPECT_LT(i, lines.size()) << "no \"" << text << "\" after line " << at;
        if (i < lines.size()) at = i + 1;
    };
    expect_next("SelectNote {note-4}");
    expect_next("MoveNotes 2 0");
    expect_next("note-4=3000-3800:p40:s1");
    expect_next("MoveNotes 0 500");
    expect_next("note-4=3500-4300:p40:s1");
    expect_next("ResizeNote 4750 note-4");
    expect_next("note-4=3500-4750:p40:s1");
    expect_next("SelectNote {note-10,note-11,note-12,note-9}");
    expect_next("DeleteNotes");
    expect_next("state notes=12 sel={}");
    for (int i = 0; i < 4; ++i) expect_next("Undo");
    ASSERT_LT(at, lines.size());
    EXPECT_NE(lines[at].find("state notes=16"), std::string::npos) << lines[at];
    EXPECT_NE(lines[at].find("digest " + start_digest), std::string::npos) << "undo gives back the start: " << lines[at];
    expect_next("SetLoopRange 1000 6000");
    expect_next("SetLoopRange 4000 6000");
    expect_next("loop=4000-6000");
    expect_next("SelectNote {note-2}");
    expect_next("AuditionNote");
    expect_next("idle 0");  // nothing moves: no frames drawn
    for (const char* shot : {"marquee", "deleted", "menu", "final"}) EXPECT_TRUE(has_image(shot, 1200, 700)) << shot;
    if (HasFailure())
        for (const auto& l : lines) std::cerr << l << "\n";
}

TEST_F(ViewsGallery, ScreenshotsLightAndDarkAt16And2000Notes) {
    for (const char* scene : {"views-16-light", "views-16-dark", "views-2000-light", "views-2000-dark"}) {
        ASSERT_EQ(run(scene, std::string("frames 3\nshot ") + scene + "\n"), 0) << scene;
        EXPECT_TRUE(has_image(scene, 1200, 700)) << scene;
    }
    // A song whose bar 1 begins at 700 ms: the grids start there, and a resize snaps to the 1/16
    // lines counted from it (1700 ms, where the lines from 0 would give 1625).
    const Session lead = songs::lead_in_song();
    const TimelineLayout tl = timeline_layout(timeline_rect, lead);
    ASSERT_EQ(lead.notes[1].start_ms, 700u);
    const Rect r = timeline_note_rect(tl, lead.notes[1]);
    std::string script = "frames 3\nshot views-leadin-dark\n";
    script += drag_line({r.max.x - 3, r.center().y}, {timeline_time_to_x(tl, 1640), r.center().y});
    script += "frames 1\nshot views-leadin-resized\n";
    ASSERT_EQ(run("views-leadin-dark", script), 0);
    EXPECT_TRUE(has_image("views-leadin-dark", 1200, 700));
    const auto lines = log();
    EXPECT_LT(find_from(lines, 0, "ResizeNote 1700 " + lead.notes[1].id), lines.size());
    if (HasFailure())
        for (const auto& l : lines) std::cerr << l << "\n";
}

}  // namespace
}  // namespace murrel_quindle::views
