#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "murrel-quindle/state/i18n/app_catalog.hpp"

#include "access_overlap.hpp"
#include "gallery_process.hpp"

// The workbench gallery under a virtual X server: one walk through the deck's speed and
// pitch popup, the mixer and the inspector at 1340 x 860, and one through the German
// inspector at the minimum window size, checked against the actions they logged.
namespace murrel_quindle::views {
namespace {

namespace fs = std::filesystem;

class WorkbenchGallery : public ::testing::Test {
protected:
    fs::path out;
    void SetUp() override {
        if (!testing::on_path("xvfb-run")) GTEST_SKIP() << "no X server can be started: install xvfb (xvfb-run)";
        out = fs::temp_directory_path() / ("mq-workbench-gallery-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(out);
        fs::create_directories(out);
    }
    void TearDown() override {
        // MQ_VIEWS_KEEP_SHOTS keeps the folder for looking at the screenshots.
        if (!HasFailure() && !std::getenv("MQ_VIEWS_KEEP_SHOTS")) fs::remove_all(out);
    }
    std::vector<std::string> run(const std::string& scene, const std::string& script, const std::string& size) {
        std::ofstream(out / "script.txt") << script;
        EXPECT_EQ(testing::run_gallery_program(MQ_WORKBENCH_GALLERY, scene, out / "script.txt", out, size), 0);
        std::ifstream in(out / "log.txt");
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    bool image(const std::string& name, int w, int h) const {
        int iw = 0, ih = 0, n = 0;
        unsigned char* data = stbi_load((out / (name + ".png")).c_str(), &iw, &ih, &n, 4);
        if (!data) return false;
        stbi_image_free(data);
        return iw == w && ih == h;
    }
};

bool has(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

TEST_F(WorkbenchGallery, SpeedPitchPopupMixerAndInspector) {
    // 1340 x 860: the speed/pitch button sits at (210, 189); its popup opens below it with the
    // speed band centred at y 244 and the pitch band at y 290, both from x 188 over 196 points.
    const std::string script =
        "frames 3\n"
        "shot start\n"
        "click 210 189\n"
        "frames 2\n"
        "click 237 244\n"       // a quarter along the speed band: 75 %
        "frames 2\n"
        "click 296 290\n"       // the middle of the pitch band: 0, no change, focus
        "frames 1\n"
        "key left\n"            // 0.12 of a semitone per press still moves one
        "frames 1\n"
        "key left\n"
        "frames 2\n"
        "shot popup\n"
        "key escape\n"
        "frames 2\n"
        "click 1004 822\n"      // the bass strip's mute
        "frames 2\n"
        "click 352 234\n"       // the fret number of the inspector: type 7
        "frames 1\n"
        "text 7\n"
        "key enter\n"
        "frames 3\n"
        "shot end\n";
    const auto log = run("workbench-dark", script, "1340x860");
    EXPECT_TRUE(has(log, "SetSpeed 0.75"));
    EXPECT_TRUE(has(log, "SetPitch -1.00"));
    EXPECT_TRUE(has(log, "SetPitch -2.00"));
    EXPECT_FALSE(has(log, "SetPitch 0.00"));
    EXPECT_TRUE(has(log, "ToggleMute 0"));
    EXPECT_TRUE(has(log, "SetFret 7"));
    EXPECT_TRUE(image("start", 1340, 860));
    EXPECT_TRUE(image("popup", 1340, 860));
    EXPECT_TRUE(image("end", 1340, 860));
}

TEST_F(WorkbenchGallery, GermanDurationTakesADecimalCommaAtTheMinimumSize) {
    // 980 x 660, German: the duration number of the inspector at (407, 228).
    const std::string script =
        "frames 3\n"
        "click 407 228\n"
        "frames 1\n"
        "text 300,6\n"
        "key enter\n"
        "frames 3\n"
        "shot german\n";
    const auto log = run("workbench-german-light", script, "980x660");
    EXPECT_TRUE(has(log, "AdjustDuration 301"));
    EXPECT_TRUE(image("german", 980, 660));
}

TEST_F(WorkbenchGallery, EveryLanguageAtTheMinimumAndTheDefaultSize) {
    // One window walked through the ten languages at 980 x 660 and at 1340 x 860, each with one
    // note, three notes and no note selected; in German and Japanese the pointer then rests on
    // the velocity stepper until its hint shows.
    using murrel_quindle::state::Locale;
    const char* tags[] = {"en", "zh", "zh-hant", "ja", "ko", "de", "es", "fr", "pt", "ru"};
    std::ostringstream script;
    std::vector<std::string> shots;
    for (const auto& [w, h] : {std::pair{980, 660}, std::pair{1340, 860}}) {
        script << "resize " << w << " " << h << "\n";
        for (int l = 0; l < 10; ++l) {
            script << "scene locale " << l << "\n";
            for (const char* selection : {"one", "multi", "none"}) {
                const std::string shot = std::string(tags[l]) + "-" + selection + "-" + std::to_string(w);
                script << "scene select " << selection << "\nframes 3\nshot " << shot << "\n";
                shots.push_back(shot);
                if (std::string(selection) == "one" && (Locale(l) == Locale::De || Locale(l) == Locale::Ja)) {
                    script << "move_named " << murrel_quindle::state::app_text(Locale(l), "inspector.velocity")
                           << "\nidle 1\nshot " << shot << "-hint\nmove 5 5\nframes 2\n";
                    shots.push_back(shot + "-hint");
                }
            }
        }
    }
    const auto log = run("workbench-light", script.str(), "980x660");
    EXPECT_FALSE(has(log, "bad script line")) << script.str();
    for (const std::string& shot : shots) {
        EXPECT_TRUE(image(shot, shot.find("-980") != std::string::npos ? 980 : 1340,
                          shot.find("-980") != std::string::npos ? 660 : 860))
            << shot;
        for (const std::string& pair : testing::overlapping_controls(out / (shot + ".access.json")))
            ADD_FAILURE() << shot << ": " << pair;
    }
}

}  // namespace
}  // namespace murrel_quindle::views
