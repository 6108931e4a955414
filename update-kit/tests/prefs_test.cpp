/*
 * Checks the stored update preferences by claiming checks, switching automatic checks, and
 * recording, reconciling or clearing a pending release. The file-based tests build a scratch
 * directory and a clock held at 1,000,000 seconds, act through a PrefsPlace, and compare the JSON
 * on disk with the returned values. Directories and time come from the test, so results do not
 * depend on the user's own settings or the real date.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "test_server.hpp"
#include "update-kit/release/prefs.hpp"

namespace update_kit::release {
namespace {

using testing::ScratchDir;

// home must stay the first member, because place, dir and file are initialised from its path in
// declaration order. The clock lambda captures this, so the object must stay where it was built;
// the atomic member already rules out copying.
struct PrefsSetup {
    ScratchDir home;
    std::atomic<std::uint64_t> now{1'000'000};
    PrefsPlace place{{home.path() / "config", home.path() / "cache"}, [this] { return now.load(); }};
    std::filesystem::path dir = home.path() / "config" / "corvane-software" / "murrel-quindle";
    std::filesystem::path file = dir / "updates.json";
    void write(const std::string& text) {
        std::filesystem::create_directories(dir);
        testing::write_text(file, text);
    }
    std::string text() const { return testing::read_text(file); }
};

TEST(UpdatePrefs, FirstAutomaticClaimCreatesTheFilesInTheFixedKeyOrder) {
    PrefsSetup s;
    const auto claim = claim_update_check(s.place, "murrel-quindle", true);
    ASSERT_TRUE(claim) << claim.error();
    EXPECT_TRUE(claim->due);
    EXPECT_EQ(s.text(), R"({"automatic":true,"last_check":1000000,"pending":null})");
    EXPECT_TRUE(std::filesystem::exists(s.dir / "updates.lock"));

    // The quote inside the version shows that the value is escaped on writing and comes back
    // unchanged on reading.
    ASSERT_TRUE(set_pending_update(s.place, "murrel-quindle", "0.1.15\"x"));
    EXPECT_EQ(s.text(), R"({"automatic":true,"last_check":1000000,"pending":"0.1.15\"x"})");
    const auto read = read_update_prefs(s.file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pending, "0.1.15\"x");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(s.dir)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"updates.json", "updates.lock"}));  // no temporary left
}

TEST(UpdatePrefs, DailyClaim) {
    PrefsSetup s;
    struct Case {
        const char* name;
        bool automatic_setting;
        std::uint64_t last_check;
        bool automatic_claim;
        bool due;
    };
    // An automatic claim is due once 86,400 seconds have passed: a last check at 913,601 is 86,399
    // seconds old and too recent, one at 913,600 is due. A last check of 1,000,005 lies ahead of
    // the clock and counts as due, so a wrong future time cannot block checks. A manual claim
    // ignores both the setting and the interval.
    const Case cases[] = {
        {"86399 s ago", true, 1'000'000 - 86399, true, false},
        {"86400 s ago", true, 1'000'000 - 86400, true, true},
        {"clock went back", true, 1'000'005, true, true},
        {"automatic off", false, 0, true, false},
        {"manual with automatic off", false, 999'999, false, true},
        {"manual just after a check", true, 999'999, false, true},
    };
    for (const Case& c : cases) {
        s.write(prefs_json(Prefs{c.automatic_setting, c.last_check, std::nullopt}));
        const auto claim = claim_update_check(s.place, "murrel-quindle", c.automatic_claim);
        ASSERT_TRUE(claim) << c.name;
        EXPECT_EQ(claim->due, c.due) << c.name;
        // A due claim moves last_check to the present time; a claim that is not due keeps the
        // stored time.
        EXPECT_EQ(claim->prefs.last_check, c.due ? 1'000'000 : c.last_check) << c.name;
        EXPECT_EQ(s.text(), prefs_json(claim->prefs)) << c.name;
    }
}

// Four threads start with no file. The winner stores 1,000,000, and since the clock stands still
// the later claims see no time elapsed, so reading and writing the time must happen as one step.
TEST(UpdatePrefs, TwoInstancesClaimingTogetherMakeOneDueCheck) {
    PrefsSetup s;
    std::atomic<int> due{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            if (auto c = claim_update_check(s.place, "murrel-quindle", true); c && c->due) ++due;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(due.load(), 1);
}

// Keys may come in any order, unknown keys are ignored and a missing pending reads as none, but
// last_check is required. The array form gives the same values by position. Negative or fractional
// times, a repeated key and a number in place of a boolean are refused.
TEST(UpdatePrefs, ReadingRules) {
    const auto five = parse_prefs_json(R"( {"last_check":5,"automatic":false,"extra":[1]} )");
    ASSERT_TRUE(five);
    EXPECT_EQ(*five, (Prefs{false, 5, std::nullopt}));
    const auto array = parse_prefs_json(R"([true,7,"0.2.0"])");
    ASSERT_TRUE(array);
    EXPECT_EQ(*array, (Prefs{true, 7, "0.2.0"}));
    const auto missing = parse_prefs_json(R"({"automatic":true})");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("last_check"), std::string::npos) << missing.error();
    for (const char* bad : {R"({"automatic":true,"last_check":-1})", R"({"automatic":true,"last_check":1.5})",
                            R"({"automatic":true,"automatic":false,"last_check":1})", "", "{", R"({"automatic":1,"last_check":1})"}) {
        EXPECT_FALSE(parse_prefs_json(bad)) << bad;
    }
    PrefsSetup s;
    EXPECT_EQ(read_update_prefs(s.file).value(), Prefs{});  // no file: the defaults
    EXPECT_FALSE(update_prefs_path(PrefsPlace{{std::nullopt, std::nullopt}}, "murrel-quindle"));
    EXPECT_EQ(set_automatic_checks(PrefsPlace{{std::nullopt, std::nullopt}}, "murrel-quindle", true).error(),
              "No user configuration directory");
}

// All three calls fail on text that does not parse, even the manual claim, and the file keeps its
// exact bytes.
TEST(UpdatePrefs, MalformedFileIsNeverRepaired) {
    PrefsSetup s;
    s.write("{oops");
    EXPECT_FALSE(load_update_prefs(s.place, "murrel-quindle", "0.1.14"));
    EXPECT_FALSE(claim_update_check(s.place, "murrel-quindle", false));
    EXPECT_FALSE(set_automatic_checks(s.place, "murrel-quindle", false));
    EXPECT_EQ(s.text(), "{oops");
}

TEST(UpdatePrefs, PendingReleaseIsReconciledAtLoad) {
    PrefsSetup s;
    struct Case {
        const char* pending;
        const char* running;
        bool cleared;
    };
    // A pending release is cleared once the running version is equal or newer: 0.1.15 stays under
    // 0.1.14 and goes under 0.1.15 or 0.2.0. Text that is no version cannot be compared, so it
    // stays.
    for (const Case c : {Case{"0.1.15", "0.1.14", false}, Case{"0.1.15", "0.1.15", true}, Case{"0.1.15", "0.2.0", true},
                         Case{"not a version", "0.2.0", false}}) {
        s.write(prefs_json(Prefs{true, 3, std::string(c.pending)}));
        const auto loaded = load_update_prefs(s.place, "murrel-quindle", c.running);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->prefs.pending.has_value(), !c.cleared) << c.pending << " " << c.running;
        EXPECT_EQ(loaded->installed.has_value(), c.cleared);
        if (c.cleared) {
            // installed names the release that was pending, so it is 0.1.15 even when 0.2.0 is
            // running.
            EXPECT_EQ(loaded->installed->canonical(), c.pending);
        }
        // Reading the file again shows that the clearing was saved, not just applied to the
        // returned copy.
        EXPECT_EQ(read_update_prefs(s.file)->pending.has_value(), !c.cleared);
    }
    s.write(prefs_json(Prefs{true, 3, "0.1.15"}));
    // Clearing with a version other than the pending one succeeds but changes nothing.
    ASSERT_TRUE(clear_pending_update(s.place, "murrel-quindle", "0.1.16"));
    EXPECT_EQ(read_update_prefs(s.file)->pending, "0.1.15");
    ASSERT_TRUE(clear_pending_update(s.place, "murrel-quindle", "0.1.15"));
    EXPECT_FALSE(read_update_prefs(s.file)->pending);
}

}  // namespace
}  // namespace update_kit::release
