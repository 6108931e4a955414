/*
 * Checks version parsing and ordering, and the limits of the progress bar record. Versions are
 * parsed from text and then compared; the parser must refuse whatever is not a strict version,
 * since the ordering tests dereference its result directly.
 */
#include <gtest/gtest.h>

#include "update-kit/release/progress_bar.hpp"
#include "update-kit/release/version.hpp"

namespace update_kit::release {
namespace {

TEST(SemVer, ParsesOnlyStrictVersions) {
    for (const char* good : {"0.1.14", "1.0.0-rc.1", "1.0.0-0.3.7", "1.0.0-x-y.z", "1.0.0+007", "1.0.0-alpha+b.1",
                             "18446744073709551615.0.0"}) {
        const auto v = parse_semver(good);
        ASSERT_TRUE(v) << good;
        // Writing the version out again must give the same text, so nothing is lost or normalised:
        // the build "007" keeps its zeros, though a pre-release "01" is refused.
        // 18446744073709551615 is the largest 64-bit number; one more must fail, not wrap to 0.
        EXPECT_EQ(v->canonical(), good);
    }
    for (const char* bad : {"v0.1.14", "0.1.14.0", "0.1", "01.1.1", "1.01.1", "1.0.0-01", "1.0.0-", "1.0.0+",
                            "1.0.0-a..b", " 1.0.0", "1.0.0 ", "18446744073709551616.0.0", "1.0.0-é", ""}) {
        EXPECT_FALSE(parse_semver(bad)) << bad;
    }
}

TEST(SemVer, OrdersByPrecedenceThenBuild) {
    const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                               "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.0+1", "1.0.0+2", "1.0.0+10",
                               "1.0.0+a", "1.2.0", "1.10.0", "2.0.0"};
    // Comparing neighbours covers the list. Numeric parts compare as numbers, so beta.2 comes
    // before beta.11 and build 2 before 10. Builds take part in the order here, although SemVer
    // precedence ignores them.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_TRUE(compare_semver(*parse_semver(ascending[i]), *parse_semver(ascending[i + 1])) < 0)
            << ascending[i] << " < " << ascending[i + 1];
    }
    const auto v = [](const char* t) { return *parse_semver(t); };
    EXPECT_FALSE(version_not_newer(v("0.1.15"), v("0.1.14")));
    EXPECT_FALSE(version_not_newer(v("0.1.14"), v("0.1.14-rc.1")));
    // The second version wins by its build alone, so the first is not newer.
    EXPECT_TRUE(version_not_newer(v("0.1.14"), v("0.1.14+7")));
    EXPECT_TRUE(version_not_newer(v("0.1.14"), v("0.1.14")));
}

TEST(ProgressBarRecord, ClampsTheFractionAndNeverHasIdZero) {
    EXPECT_EQ(progress_bar(7, 1.7F).fraction, 1.0F);
    EXPECT_EQ(progress_bar(7, -0.2F).fraction, 0.0F);
    // NaN fails every comparison and could slip through a plain clamp, so it has its own case.
    EXPECT_EQ(progress_bar(7, std::numeric_limits<float>::quiet_NaN()).fraction, 0.0F);
    EXPECT_EQ(progress_bar(0, 0.5F).id, 1U);
    const ProgressBar bar = progress_bar(42, 0.25F);
    EXPECT_EQ(bar.id, 42U);
    EXPECT_EQ(bar.height, 6.0F);
    EXPECT_EQ(bar.tone, 1);
    EXPECT_FALSE(bar.indeterminate || bar.show_percent || bar.label || bar.detail);
}

}  // namespace
}  // namespace update_kit::release
