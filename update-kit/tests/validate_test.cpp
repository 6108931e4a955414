/*
 * Feeds release replies to the validator as JSON text and checks which of three results comes
 * back: an offered update, no update, or a failure. Most tests start from a valid reply of the
 * feed fixture, change it and send it through check(), which fixes the running version at 0.1.14.
 * Refusals are recognised by inconsistent(), which also compares the message, so a failure for
 * another reason does not pass as the expected one.
 */
#include <gtest/gtest.h>

#include <functional>

#include "feed_fixture.hpp"
#include "update-kit/release/reply_json.hpp"
#include "update-kit/release/validate.hpp"

namespace update_kit::release {
namespace {

using testing::download_base;
using testing::offer_reply;
using testing::no_update_reply;
using Json = nlohmann::json;

// `row` selects the platform the reply is judged for: the tests below pass Linux files with 0 and
// Windows files with 1.
FeedResult check(const std::string& body, std::uint8_t row = 0, const std::string& product = "murrel-quindle") {
    return validate_release_reply(product, "0.1.14", row, download_base, body);
}

bool inconsistent(const FeedResult& r) {
    // get_if gives null when the result is an offer or no update, so those count as not
    // inconsistent.
    const auto* f = std::get_if<FeedFailure>(&r);
    return f && f->message == inconsistent_release_message;
}

TEST(ReleaseValidation, AcceptsAnOfferAndDeclinedReleases) {
    const auto offered = check(offer_reply().dump());
    ASSERT_TRUE(std::holds_alternative<UpdateOffered>(offered));
    EXPECT_EQ(std::get<UpdateOffered>(offered).download.size, 1234U);
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(check(no_update_reply().dump())));
    // A reply may name a newer version and still decline to offer it; without the flag and the
    // download record that is a plain "no update", not an error.
    Json declined = offer_reply();
    declined["updateAvailable"] = false;
    declined.erase("download");
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(check(declined.dump())));
    // The reply is also accepted as an array, where the values are known by their position instead
    // of by key.
    Json array = Json::array({"murrel-quindle", "0.1.14", "0.1.14", "stable", false, nullptr});
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(check(array.dump())));
}

// Each case spoils a valid offer in one respect, and all must end in the same message. Some sit
// right at a limit: 4294967297 is one byte more than 4 GiB, and 63 and 65 digits lie on either
// side of a digest's 64. The size 12.0 is refused although it is a whole number, because it is
// written as a fraction.
TEST(ReleaseValidation, EveryMismatchGivesTheOneMessage) {
    const std::vector<std::pair<const char*, std::function<void(Json&)>>> cases = {
        {"other product", [](Json& j) { j["product"] = "other"; }},
        {"beta channel", [](Json& j) { j["channel"] = "beta"; }},
        {"four-part current", [](Json& j) { j["currentVersion"] = "0.1.14.0"; }},
        {"v current", [](Json& j) { j["currentVersion"] = "v0.1.14"; }},
        {"pre-release latest", [](Json& j) { j["latestVersion"] = "0.1.15-beta.1"; j["download"]["version"] = "0.1.15-beta.1"; }},
        {"build latest", [](Json& j) { j["latestVersion"] = "0.1.15+build.3"; }},
        {"offer without download", [](Json& j) { j.erase("download"); }},
        {"download without offer", [](Json& j) { j["updateAvailable"] = false; }},
        {"size 0", [](Json& j) { j["download"]["size"] = 0; }},
        {"size past 4 GiB", [](Json& j) { j["download"]["size"] = 4294967297ULL; }},
        {"size negative", [](Json& j) { j["download"]["size"] = -1; }},
        {"size fraction", [](Json& j) { j["download"]["size"] = 12.0; }},
        {"capital digest", [](Json& j) { j["download"]["sha256"] = "A" + std::string(63, 'a'); }},
        {"63 digits", [](Json& j) { j["download"]["sha256"] = std::string(63, 'a'); }},
        {"65 digits", [](Json& j) { j["download"]["sha256"] = std::string(65, 'a'); }},
        {"other file name", [](Json& j) { j["download"]["fileName"] = "setup.AppImage"; }},
        {"other host", [](Json& j) { j["download"]["url"] = "https://evil.test/downloads/murrel-quindle/murrel-quindle-0.1.15-linux-x64.AppImage"; }},
        {"other kind", [](Json& j) { j["download"]["kind"] = "deb"; }},
        {"record version differs", [](Json& j) { j["download"]["version"] = "0.1.16"; }},
        {"field missing", [](Json& j) { j.erase("channel"); }},
        {"wrong type", [](Json& j) { j["updateAvailable"] = "true"; }},
    };
    for (const auto& [name, change] : cases) {
        // A fresh offer for each case keeps one change from hiding the next.
        Json j = offer_reply();
        change(j);
        EXPECT_TRUE(inconsistent(check(j.dump()))) << name;
    }
    // Setting the flag alone does not turn a reply without an update into an offer.
    Json same_offered = no_update_reply();
    same_offered["updateAvailable"] = true;
    EXPECT_TRUE(inconsistent(check(same_offered.dump())));
    // The whole body has to be one JSON document; text after a complete reply spoils it.
    EXPECT_TRUE(inconsistent(check(offer_reply().dump() + " x")));
    EXPECT_TRUE(inconsistent(check("not json")));
    // Here the reply is intact and the product name asked for is wrong: capitals and a space are
    // refused.
    EXPECT_TRUE(inconsistent(check(offer_reply().dump(), 0, "Murrel-Quindle")));
    EXPECT_TRUE(inconsistent(check(offer_reply().dump(), 0, "murrel quindle")));
}

TEST(ReleaseValidation, SizeLimitsAndRepairAddresses) {
    Json largest = offer_reply();
    // 4294967296 is exactly 4 GiB and still allowed, so the limit is inclusive.
    largest["download"]["size"] = 4294967296ULL;
    EXPECT_TRUE(std::holds_alternative<UpdateOffered>(check(largest.dump())));

    Json repair = offer_reply();
    // A repair address differs from the usual one by having the version and the file's digest in
    // its path.
    repair["download"]["url"] = std::string(download_base) + "/repairs/murrel-quindle/0.1.15/" +
                                testing::good_sha + "/murrel-quindle-0.1.15-linux-x64.AppImage";
    EXPECT_TRUE(std::holds_alternative<UpdateOffered>(check(repair.dump(), 0)));

    // File name, platform, kind and address describe the same installer and change together; one
    // left at its Linux value would make the reply inconsistent.
    Json windows = offer_reply();
    const std::string file = "murrel-quindle-0.1.15-windows-x64-setup.exe";
    windows["download"]["fileName"] = file;
    windows["download"]["platform"] = "windows-x64";
    windows["download"]["kind"] = "nsis";
    windows["download"]["url"] = std::string(download_base) + "/downloads/murrel-quindle/" + file;
    EXPECT_TRUE(std::holds_alternative<UpdateOffered>(check(windows.dump(), 1)));
    // The form of address accepted above for row 0 is refused for row 1.
    windows["download"]["url"] = std::string(download_base) + "/repairs/murrel-quindle/0.1.15/" + testing::good_sha + "/" + file;
    EXPECT_TRUE(inconsistent(check(windows.dump(), 1)));
}

// Works on the text of the reply because a Json object cannot hold the same key twice. Position 1
// is just inside the outer brace, and 12 is the length of the searched text, which puts the
// insertion just inside the download object.
TEST(ReleaseValidation, UnknownKeysAreSkippedRepeatedOnesRefused) {
    std::string body = offer_reply().dump();
    body.insert(1, R"("extra":{"deep":[1,2,{"x":null}]},)");
    const auto pos = body.find(R"("download":{)") + 12;
    body.insert(pos, R"("note":"hi",)");
    EXPECT_TRUE(std::holds_alternative<UpdateOffered>(check(body)));
    std::string twice = offer_reply().dump();
    twice.insert(1, R"("channel":"stable",)");
    EXPECT_TRUE(inconsistent(check(twice)));
    std::string twice_inner = offer_reply().dump();
    // 1234 is the size the offer already has, so it is the repetition that is refused, not a
    // conflict of values.
    twice_inner.insert(twice_inner.find(R"("download":{)") + 12, R"("size":1234,)");
    EXPECT_TRUE(inconsistent(check(twice_inner)));
}

}  // namespace
}  // namespace update_kit::release
