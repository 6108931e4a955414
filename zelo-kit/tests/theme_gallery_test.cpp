#include <gtest/gtest.h>
#include <spawn.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The theme gallery under a virtual X server: the icon sheet in light and dark, the palette
// swatches and the primitives, checked by their pixels.
namespace {

namespace fs = std::filesystem;
extern "C" char** environ;

bool have_program(const char* program) {
    std::stringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    const unsigned char* at(int x, int y) const { return &px[(std::size_t(y) * w + x) * 4]; }
};

class ThemeGallery : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        if (!have_program("xvfb-run") && !std::getenv("DISPLAY")) GTEST_SKIP() << "no X server can be started: install xvfb";
        dir = fs::temp_directory_path() / ("zelo-theme-gallery-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (!HasFailure() && !dir.empty()) fs::remove_all(dir);
    }
    // Runs the scene for two frames and loads its screenshot.
    Picture shot(const std::string& scene, const std::string& size) {
        std::ofstream(dir / "script.txt") << "frames 2\nshot " << scene << "\n";
        std::vector<std::string> args;
        if (have_program("xvfb-run")) args = {"xvfb-run", "-a", "-s", "-screen 0 1600x1000x24"};
        for (const std::string& a : {std::string(ZELO_KIT_THEME_GALLERY), std::string("--scene"), scene, std::string("--script"),
                                     (dir / "script.txt").string(), std::string("--out"), dir.string(), std::string("--size"), size})
            args.push_back(a);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        int status = 0;
        Picture pic;
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) < 0 ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ADD_FAILURE() << "gallery failed for " << scene;
            return pic;
        }
        int n = 0;
        unsigned char* data = stbi_load((dir / (scene + ".png")).c_str(), &pic.w, &pic.h, &n, 4);
        if (data) {
            pic.px.assign(data, data + std::size_t(pic.w) * pic.h * 4);
            stbi_image_free(data);
        }
        return pic;
    }
};

struct Box {
    int x0, y0, x1, y1;
};

// Pixels whose red channel lies at least `contrast` away from the background's, and how many
// of them are nearly the ink itself.
struct Ink {
    int any = 0, solid = 0;
};
Ink ink_in(const Picture& p, Box b, int background, int ink, bool ring_only = false, Box inner = {}) {
    Ink k;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            if (ring_only && x >= inner.x0 && x < inner.x1 && y >= inner.y0 && y < inner.y1) continue;
            const int v = p.at(x, y)[0];
            if (std::abs(v - background) > 40) ++k.any;
            if (std::abs(v - ink) < std::abs(ink - background) / 5) ++k.solid;
        }
    return k;
}

void check_sheet(const Picture& p, int background, int ink) {
    ASSERT_EQ(p.w, 1552);
    for (int i = 0; i < 230; ++i) {
        const int cx = 8 + (i % 16) * 96, cy = 8 + (i / 16) * 36;
        for (auto [dx, dy, side] : {std::tuple{4, 6, 24}, std::tuple{34, 8, 20}, std::tuple{60, 10, 16}}) {
            const Box box{cx + dx, cy + dy, cx + dx + side, cy + dy + side};
            const Ink inside = ink_in(p, box, background, ink);
            // (A crisp line at 16 px is one solid row: fewer inked pixels than a blurred one.)
            EXPECT_GT(inside.any, side == 24 ? 30 : 10) << "icon " << i << " at " << side << " px is (nearly) empty";
            if (side == 24) {
                EXPECT_GE(inside.solid, 6) << "icon " << i << " at 24 px has no crisp stroke";
            }
            // Nothing spills over the icon's square: a ring 1 to 2 px outside stays background.
            const Box ring{box.x0 - 2, box.y0 - 2, box.x1 + 2, box.y1 + 2};
            const Box near{box.x0 - 1, box.y0 - 1, box.x1 + 1, box.y1 + 1};
            EXPECT_EQ(ink_in(p, ring, background, ink, true, near).any, 0) << "icon " << i << " at " << side << " px spills";
        }
    }
}

TEST_F(ThemeGallery, TheIconSheetInLightAndDark) {
    check_sheet(shot("icons", "1552x560"), 0xF8, 0x17);
    check_sheet(shot("icons-dark", "1552x560"), 0x0E, 0xF4);
}

TEST_F(ThemeGallery, PaletteSwatchesShowTheTokens) {
    const Picture p = shot("palette", "900x420");
    ASSERT_EQ(p.w, 900);
    // Centre of swatch i in column c: (x0 + 20, 42 + 26 i).
    const struct {
        int column, row;
        unsigned char r, g, b;
    } rows[] = {{0, 6, 0x43, 0x53, 0xFF}, {0, 9, 0xE2, 0xE5, 0xF8}, {1, 9, 0x1D, 0x21, 0x3B},
                {1, 12, 0x34, 0xD3, 0x99}, {0, 11, 0xB9, 0x1C, 0x1C}, {1, 1, 0x15, 0x17, 0x1E}};
    for (const auto& r : rows) {
        const unsigned char* px = p.at(12 + r.column * 300 + 20, 42 + 26 * r.row);
        EXPECT_EQ(px[0], r.r) << r.column << " " << r.row;
        EXPECT_EQ(px[1], r.g) << r.column << " " << r.row;
        EXPECT_EQ(px[2], r.b) << r.column << " " << r.row;
    }
    // The teal accent, dark column: #0F847C.
    const unsigned char* teal = p.at(620 + 3 * 44 + 19, 80 + 32);
    EXPECT_EQ(teal[0], 0x0F);
    EXPECT_EQ(teal[1], 0x84);
    EXPECT_EQ(teal[2], 0x7C);
}

TEST_F(ThemeGallery, PrimitivesElideAndRingTheFocusedControl) {
    const Picture p = shot("primitives", "720x440");
    ASSERT_EQ(p.w, 720);
    // Each elided line stays inside its box.
    for (auto [w, row] : {std::pair{180, 1}, {90, 2}, {30, 3}}) {
        const int y = 12 + 26 * row;
        EXPECT_GT(ink_in(p, {13, y, 10 + w, y + 16}, 0xF8, 0x17).any, 10) << w;
        EXPECT_EQ(ink_in(p, {14 + w, y, 14 + w + 20, y + 16}, 0xF8, 0x17).any, 0) << w;
    }
    // The focus halo lies just outside the second control only.
    const auto bluish = [&](int x, int y) {
        const unsigned char* c = p.at(x, y);
        return c[2] > c[0] + 15;
    };
    EXPECT_TRUE(bluish(104 + 40, 150 - 2));
    EXPECT_FALSE(bluish(196 + 40, 150 - 2));
}

}  // namespace
