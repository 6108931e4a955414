/*
 * Tests the feed query and the installer download against a local HTTPS server whose answers, and
 * the manner of sending them, are set out in JSON by path. The options can cut a body into pieces,
 * pause between them, stall, or leave the length undeclared. Feed tests look at the kind of result
 * or its failure text; download tests look at the error, the files left in the cache folder and
 * often the server's log of requests. Time-outs are shortened throughout, so that slow and silent
 * servers can be tried in seconds.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <thread>

#include "feed_fixture.hpp"
#include "signing_fixture.hpp"
#include "test_server.hpp"
#include "update-kit/release/cache.hpp"
#include "update-kit/release/download.hpp"
#include "update-kit/release/feed.hpp"

extern char** environ;

namespace update_kit::release {
namespace {

using testing::ScratchDir;
using testing::TestServer;
using Json = nlohmann::json;

// The full request target with its query, used both as the route the server answers and as the
// text expected in its log. A change to the order or encoding of the query shows up as a mismatch.
const std::string feed_path =
    "/api/products/murrel-quindle/updates/latest?currentVersion=0.1.14&platform=linux-x64&arch=x86_64&channel=stable";

// Settings that reach the given server, accept its certificate and give up quickly. Tests copy
// them and change one field, so a failure can be traced to that field.
FeedSettings settings_for(const TestServer& server) {
    FeedSettings s;
    // The download base is the one used in the fixture's replies, so an offered address and the
    // settings agree.
    s.endpoints = {server.base(), testing::download_base};
    s.client.ca_file = server.ca_file();
    s.client.connect_timeout = std::chrono::milliseconds(2000);
    // Shorter than the overall limit, so a server that falls silent is noticed well before the
    // whole request runs out of time.
    s.client.read_timeout = std::chrono::milliseconds(1000);
    s.overall_timeout = std::chrono::milliseconds(5000);
    return s;
}

// Gives a fixed text when the result is no failure, so comparing it with an expected message fails
// readably where std::get would throw.
std::string failure_of(const FeedResult& r) {
    const auto* f = std::get_if<FeedFailure>(&r);
    return f ? f->message : "<no failure>";
}

TEST(ReleaseFeed, AsksWithTheQueryAndValidatesTheAnswer) {
    // The second route has no query and its body is not JSON, so reaching it could not produce an
    // offer.
    TestServer server(Json{{feed_path, {{"body", testing::offer_reply().dump()}}},
                           {"/api/products/murrel-quindle/updates/latest", {{"body", "wrong query"}}}});
    const auto r = fetch_release_feed("murrel-quindle", "0.1.14", 0, settings_for(server));
    ASSERT_TRUE(std::holds_alternative<UpdateOffered>(r)) << failure_of(r);
    // The log also shows that one request was enough.
    EXPECT_EQ(server.requests(), feed_path + "\n");
}

TEST(ReleaseFeed, QueryValuesAreFormEncodedAndBadSlugsNeverSent) {
    // The version is hostile to a query on purpose: `&` becomes %26, `=` becomes %3D and the space
    // becomes `+`. The value therefore stays one parameter and cannot add another.
    const auto url = release_feed_url("https://h", "murrel-quindle", "1.0.0&x=y z", 0);
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, "https://h/api/products/murrel-quindle/updates/latest?currentVersion=1.0.0%26x%3Dy+z"
                    "&platform=linux-x64&arch=x86_64&channel=stable");
    // Three refusals: a product name with path steps in it, a base that already has a path, and a
    // base that is not HTTPS.
    EXPECT_FALSE(release_feed_url("https://h", "a/../b", "1.0.0", 0));
    EXPECT_FALSE(release_feed_url("https://h/path", "a", "1.0.0", 0));
    EXPECT_FALSE(release_feed_url("http://h", "a", "1.0.0", 0));
    TestServer server(Json::object());
    // Capitals and a space are not allowed in the product name. The empty log below shows that it
    // was refused before a request went out.
    EXPECT_EQ(failure_of(fetch_release_feed("Murrel Quindle", "0.1.14", 0, settings_for(server))),
              inconsistent_release_message);
    EXPECT_EQ(server.requests(), "");
}

TEST(ReleaseFeed, StatusRedirectAndSizeFailures) {
    std::string exact_json = testing::no_update_reply().dump();
    // Filled up with spaces to exactly the limit. JSON allows white space after the value, so the
    // body still parses and its size is all that is being tested.
    exact_json.resize(release_feed_body_limit, ' ');
    {
        TestServer s404(Json{{feed_path, {{"status", 404}, {"body", "gone"}}}});
        EXPECT_EQ(failure_of(fetch_release_feed("murrel-quindle", "0.1.14", 0, settings_for(s404))),
                  "HTTP status client error (404 Not Found) for url (" + s404.base() + feed_path + ")");
    }
    {
        // The target of the redirect holds a valid reply. Following it would give NoUpdate, so the
        // failure and the single log line both show that it was not followed.
        TestServer moved(Json{{feed_path,
                               {{"status", 302}, {"headers", {{"Location", feed_path + "&again=1"}}}, {"body", ""}}},
                              {feed_path + "&again=1", {{"body", testing::no_update_reply().dump()}}}});
        EXPECT_EQ(failure_of(fetch_release_feed("murrel-quindle", "0.1.14", 0, settings_for(moved))),
                  inconsistent_release_message);
        EXPECT_EQ(moved.requests(), feed_path + "\n");
    }
    // A body of exactly the limit must be accepted however it is cut up. With no declared length,
    // the client has to count the bytes as they come.
    for (const int piece : {1000, 65536}) {
        TestServer sized(Json{{feed_path, {{"body", exact_json}, {"piece", piece}, {"declare_length", false}}},
                              {"/big" + feed_path,
                               {{"body", exact_json + " "}, {"piece", piece}, {"declare_length", false}}}});
        EXPECT_TRUE(std::holds_alternative<NoUpdate>(fetch_release_feed("murrel-quindle", "0.1.14", 0, settings_for(sized))));
        // Same server, with the base moved below `/big`.
        FeedSettings big = settings_for(sized);
        big.endpoints.release_feed_base = sized.base() + "/big";
        EXPECT_EQ(failure_of(fetch_release_feed("murrel-quindle", "0.1.14", 0, big)),
                  "builder error for url (" + sized.base() + "/big)");  // a feed base with a path is refused
    }
}

// Only a 200 carries the feed's answer: whatever another status's body says, it is no reply,
// and a slow body is ended by the speed floor even while bytes keep coming.
TEST(ReleaseFeed, AnyStatusButTwoHundredIsRefusedAndADrippedBodyEnds) {
    const std::string reply = testing::no_update_reply().dump();
    // Each status comes with a body that would be a valid reply under 200, so the status alone
    // decides.
    for (const int status : {201, 203, 206, 301, 307}) {
        TestServer server(Json{{feed_path, {{"status", status}, {"body", reply}}}});
        EXPECT_EQ(failure_of(fetch_release_feed("murrel-quindle", "0.1.14", 0, settings_for(server))),
                  inconsistent_release_message)
            << status;
    }
    // One byte every 0.3 seconds: each pause is well inside the read time-out of 1000 ms, yet
    // about three bytes a second is far below the floor of 1024.
    TestServer drip(Json{{feed_path, {{"body", reply}, {"piece", 1}, {"pause", 0.3}}}});
    FeedSettings slow = settings_for(drip);
    // The window is shorter than the overall limit of 5000 ms, so the speed floor is what ends the
    // request, as the message below confirms.
    slow.client.min_speed_window = std::chrono::milliseconds(1500);
    const std::string ended = failure_of(fetch_release_feed("murrel-quindle", "0.1.14", 0, slow));
    EXPECT_EQ(ended, "request or response body error for url (" + drip.base() + feed_path +
                         "): operation timed out: less than 1024 bytes a second for 1500 ms");
}

TEST(ReleaseFeed, OversizeBodyFailsHoweverItIsSplit) {
    std::string body = testing::no_update_reply().dump();
    // One byte past the limit and still valid JSON, so the failure cannot come from parsing.
    body.resize(release_feed_body_limit + 1, ' ');
    for (const int piece : {1, 4096, 200000}) {
        // The length is left undeclared for single bytes and declared for the larger pieces, which
        // covers a body whose size is known beforehand and one whose size is not.
        TestServer server(Json{{feed_path, {{"body", body}, {"piece", piece}, {"declare_length", piece != 1}}}});
        FeedSettings settings = settings_for(server);
        settings.overall_timeout = std::chrono::seconds(60);  // a byte at a time is slow on a loaded machine
        EXPECT_EQ(failure_of(fetch_release_feed("murrel-quindle", "0.1.14", 0, settings)),
                  feed_too_large_message)
            << piece;
    }
}

TEST(ReleaseFeed, StalledServerTimesOutAndUntrustedCertificateIsRefused) {
    // The body stops after ten bytes with the connection still open. The headers have arrived by
    // then, so the error is one of the body and not of the request.
    TestServer server(Json{{feed_path, {{"body", testing::offer_reply().dump()}, {"stall_after", 10}}}});
    const std::string stalled = failure_of(fetch_release_feed("murrel-quindle", "0.1.14", 0, settings_for(server)));
    EXPECT_TRUE(stalled.starts_with("request or response body error for url (" + server.base() + feed_path + ")"))
        << stalled;

    FeedSettings untrusted = settings_for(server);
    // Without the server's certificate file there is no reason to trust it. The text changes to an
    // error in sending the request: the connection fails before a response exists.
    untrusted.client.ca_file.reset();
    const std::string refused = failure_of(fetch_release_feed("murrel-quindle", "0.1.14", 0, untrusted));
    EXPECT_TRUE(refused.starts_with("error sending request for url (" + server.base() + feed_path + ")")) << refused;

    // A trusted certificate made out for another name: the host name is checked too.
    FeedSettings other_name = settings_for(server);
    // The last colon is the one before the port; the first belongs to the scheme. The address
    // leads to the same server under a name its certificate does not carry.
    const std::string by_name = "https://localhost:" + server.base().substr(server.base().rfind(':') + 1);
    other_name.endpoints = {by_name, by_name};
    // The server has already been asked in this test, so the log is compared with its state at
    // this point and not with an empty one.
    const std::string asked = server.requests();
    const std::string mismatch = failure_of(fetch_release_feed("murrel-quindle", "0.1.14", 0, other_name));
    EXPECT_TRUE(mismatch.starts_with("error sending request for url (" + by_name + feed_path + ")")) << mismatch;
    EXPECT_EQ(server.requests(), asked);  // nothing was asked past the failed check
}

// Whatever address reaches the client, only HTTPS is spoken: nothing is read from a file,
// and a server is never asked in plain text.
TEST(HttpsClientProtocols, OtherSchemesAreRefusedBeforeAnythingIsSent) {
    TestServer server(Json::object());
    const std::string port = server.base().substr(server.base().rfind(':') + 1);
    // Records whether the client handed over anything at all, a response head or a piece of a
    // body.
    struct Sink final : BodySink {
        bool reached = false;
        std::optional<std::string> head(const ResponseHead&) override {
            reached = true;
            return std::nullopt;
        }
        std::optional<std::string> piece(std::span<const std::byte>) override {
            reached = true;
            return std::nullopt;
        }
    };
    // The network addresses use the test server's own port, so a client that did speak plain text
    // would reach something that is listening. The file address names a local file instead.
    const std::vector<std::string> urls = {"http://127.0.0.1:" + port + "/x", "file:///etc/hostname",
                                           "ftp://127.0.0.1:" + port + "/x", "gopher://127.0.0.1:" + port + "/x"};
    for (const std::string& url : urls) {
        // A new client for each address, so that no state is carried from one case to the next.
        auto client = build_update_client(settings_for(server).client);
        ASSERT_TRUE(client) << client.error();
        Sink sink;
        const auto r = client->get(url, std::nullopt, sink);
        ASSERT_FALSE(r) << url;
        // The error is about the address itself, not about a failed connection.
        EXPECT_TRUE(r.error().starts_with("builder error for url (" + url + ")")) << r.error();
        EXPECT_FALSE(sink.reached) << url;
    }
    EXPECT_EQ(server.requests(), "");
}

// ---- installer download ----

struct DownloadSetup {
    // The order of the members matters: `folders` and `dir` are built from `home`, and `signature`
    // and `key` from the payload and the signer above them.
    ScratchDir home;
    base_core::file::UserFolders folders{home.path() / "config", home.path() / "cache"};
    // The path is spelled out here instead of being asked of the code, so a change in the cache
    // layout makes these tests fail.
    std::filesystem::path dir = home.path() / "cache" / "corvane-software" / "murrel-quindle" / "updates";
    // 300003 bytes, larger than the pieces that tests send, so the body arrives in several parts.
    std::string payload = std::string(300000, 'x') + "end";
    testing::TestSigningKey signer;
    // Made for the file name as well as the payload; a signature over the same bytes under another
    // name does not pass.
    std::string signature = signer.release_signature_file("murrel-quindle-0.1.15-linux-x64.AppImage", payload);
    std::optional<PublicKey> key = signer.public_key();
    // Each installer route with the payload's signature beside it, unless it has one already.
    Json signed_routes(const Json& routes) const {
        // Routes are added to a copy, since adding keys to the object being walked could upset the
        // loop.
        Json out = routes;
        for (const auto& [route, answer] : routes.items()) {
            // A signature route given by the test is kept as it is. Such a route also gains a
            // `.sig.sig` companion, which does no harm because the tests do not ask for it.
            if (!routes.contains(route + ".sig")) out[route + ".sig"] = {{"body", signature}};
        }
        return out;
    }
    // Describes the true payload whatever the route serves, so a route with other bytes is a
    // server that does not keep to its record.
    Download record(const TestServer& server, const std::string& route = "/downloads/installer") const {
        return Download{"0.1.15",     "murrel-quindle-0.1.15-linux-x64.AppImage", payload.size(),
                        testing::sha256_hex(payload), server.base() + route, "linux-x64", "x86_64", "appimage"};
    }
    // Names of everything in the cache folder, the lock included. The folder has to exist, or the
    // iterator throws.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
        // Sorted because a directory is listed in no fixed order, while tests compare whole lists.
        std::sort(out.begin(), out.end());
        return out;
    }
};

ClientSettings client_for(const TestServer& server) {
    return settings_for(server).client;
}

TEST(InstallerDownload, SavesAVerifiedInstallerAndReportsProgress) {
    DownloadSetup s;
    // 300003 bytes in pieces of 20000 make fifteen full pieces and one of three bytes, so progress
    // has several steps to report.
    TestServer server(s.signed_routes(Json{{"/downloads/installer", {{"body", s.payload}, {"piece", 20000}}}}));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    DownloadProgress progress{[&](std::uint64_t r, std::uint64_t t) { reports.emplace_back(r, t); },
                              std::chrono::steady_clock::now()};
    const auto path = download_update("murrel-quindle", s.record(server), progress, s.folders, client_for(server), s.key);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, s.dir / "murrel-quindle-0.1.15-linux-x64.AppImage");
    EXPECT_EQ(testing::read_text(*path), s.payload);
    ASSERT_FALSE(reports.empty());
    // The last report has to reach the full size on both sides. How many reports come before it is
    // left open.
    EXPECT_EQ(reports.back().first, s.payload.size());
    EXPECT_EQ(reports.back().second, s.payload.size());
    // The lock file stays after a successful download, and no temporary file does.
    EXPECT_EQ(s.files(), (std::vector<std::string>{"download.lock", "murrel-quindle-0.1.15-linux-x64.AppImage",
                                                   "murrel-quindle-0.1.15-linux-x64.AppImage.sig"}));
    EXPECT_EQ(testing::read_text(s.dir / "murrel-quindle-0.1.15-linux-x64.AppImage.sig"), s.signature);

    // Intact: returned again without a request.
    DownloadProgress again;
    ASSERT_TRUE(download_update("murrel-quindle", s.record(server), again, s.folders, client_for(server), s.key));
    // One pair of requests for two calls: the second was answered from the saved files. The order
    // also shows that the signature is asked for before the installer.
    EXPECT_EQ(server.requests(), "/downloads/installer.sig\n/downloads/installer\n");
}

TEST(InstallerDownload, RefusedAnswersLeaveOnlyTheLockAndEarlierInstallers) {
    DownloadSetup s;
    const std::string longer = s.payload + "!";
    // Drops the first character, which leaves the body one byte short of the record.
    const std::string shorter = s.payload.substr(1);
    std::string tampered = s.payload;
    // The length stays right here, so the digest has to catch the change.
    tampered[10] = 'y';
    // `/off-by-one` declares 300004 bytes where the record says 300003, so the answer is refused
    // for its declared length. `/longer` declares nothing and is caught while bytes are counted.
    // `/cut` ends after 100000 bytes without having declared a length, so its end looks like a
    // normal one and it is the digest that tells.
    TestServer server(s.signed_routes(Json{
        {"/partial", {{"status", 206}, {"body", s.payload}}},
        {"/moved", {{"status", 302}, {"headers", {{"Location", "/downloads/installer"}}}}},
        {"/off-by-one", {{"body", s.payload}, {"declare_length", static_cast<int>(s.payload.size()) + 1}, {"cut_after", 10}}},
        {"/longer", {{"body", longer}, {"declare_length", false}}},
        {"/shorter", {{"body", shorter}, {"declare_length", false}}},
        {"/tampered", {{"body", tampered}}},
        {"/cut", {{"body", s.payload}, {"declare_length", false}, {"cut_after", 100000}}},
    }));
    std::filesystem::create_directories(s.dir);
    // An earlier installer, present from the start, which no refused download may touch.
    testing::write_text(s.dir / "murrel-quindle-0.1.14-linux-x64.AppImage", "older");
    const std::vector<std::pair<std::string, std::string_view>> cases = {
        {"/partial", unexpected_response_message},   {"/moved", unexpected_response_message},
        {"/off-by-one", unexpected_response_message}, {"/longer", larger_than_record_message},
        {"/shorter", digest_mismatch_message},        {"/tampered", digest_mismatch_message},
        {"/cut", digest_mismatch_message},
    };
    // The cases share one cache folder, so anything left by one of them would show in the file
    // list from then on.
    for (const auto& [route, message] : cases) {
        DownloadProgress progress;
        const auto r = download_update("murrel-quindle", s.record(server, route), progress, s.folders, client_for(server), s.key);
        ASSERT_FALSE(r) << route;
        EXPECT_EQ(r.error(), message) << route;
        EXPECT_EQ(s.files(), (std::vector<std::string>{"download.lock", "murrel-quindle-0.1.14-linux-x64.AppImage"}))
            << route;
    }
}

TEST(InstallerDownload, StallAndUnreachableServerGiveClientTexts) {
    DownloadSetup s;
    // One byte every 0.2 seconds is five bytes a second, against a floor of 1024.
    TestServer server(s.signed_routes(Json{{"/stall", {{"body", s.payload}, {"stall_after", 5000}}},
                                           {"/drip", {{"body", s.payload}, {"piece", 1}, {"pause", 0.2}}}}));
    {
        // Every piece comes within the read time-out, but far too slowly.
        DownloadProgress progress;
        ClientSettings slow = client_for(server);
        // Shortens the time over which the speed is judged, so that the test does not have to sit
        // through a longer window.
        slow.min_speed_window = std::chrono::milliseconds(1500);
        const auto dripped = download_update("murrel-quindle", s.record(server, "/drip"), progress, s.folders, slow, s.key);
        ASSERT_FALSE(dripped);
        EXPECT_EQ(dripped.error(), "request or response body error for url (" + server.base() +
                                       "/drip): operation timed out: less than 1024 bytes a second for 1500 ms");
    }
    DownloadProgress progress;
    const auto stalled = download_update("murrel-quindle", s.record(server, "/stall"), progress, s.folders, client_for(server), s.key);
    ASSERT_FALSE(stalled);
    // Compared by its beginning: the address and the kind of error matter, while the reason after
    // them comes from the client.
    EXPECT_TRUE(stalled.error().starts_with("request or response body error for url (" + server.base() + "/stall)"))
        << stalled.error();
    // Both failures are over by now, and neither has left part of an installer or its signature.
    EXPECT_EQ(s.files(), std::vector<std::string>{"download.lock"});
}

// Downloads killed mid-way leave nothing behind, and what older ones left is swept.
TEST(InstallerDownload, KilledDownloadsLeaveNoTemporaries) {
    DownloadSetup s;
    // The stall comes after 200000 of the 300003 bytes, so a child is killed with a good part of
    // the body received but not all of it.
    TestServer server(s.signed_routes(Json{{"/stall", {{"body", s.payload}, {"stall_after", 200000}}},
                                           {"/downloads/installer", {{"body", s.payload}}}}));
    std::filesystem::create_directories(s.dir);
    // Both names have six characters after `.tmp`, the form that is swept.
    for (const char* name : {".tmpAb3dE9", ".tmpZz9Yy8"}) {
        testing::write_text(s.dir / name, "left by a version that named its temporaries");
        // The age is set after the text is written, since writing would set the modification time
        // to now.
        const timespec old[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (s.dir / name).c_str(), old, 0), 0);
    }
    // Same beginning but eight characters after it, so it has to stay, as does the unrelated file
    // below.
    testing::write_text(s.dir / ".tmpTooLong1", "not ours");
    testing::write_text(s.dir / "notes.txt", "not ours");
    // Each child is reaped before the next is started, so two downloads do not compete for the
    // lock.
    for (int kill = 0; kill < 3; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            DownloadProgress progress;
            ClientSettings patient = client_for(server);
            // Long enough that the child is still waiting on the stalled body when it is killed,
            // and does not time out and tidy up by itself.
            patient.read_timeout = std::chrono::milliseconds(20000);
            (void)download_update("murrel-quindle", s.record(server, "/stall"), progress, s.folders, patient, s.key);
            ::_exit(0);
        }
        // Killed once its request is in and the body has begun to arrive.
        const auto stalls = [&] {
            // Counts the installer requests so far. The line break in the pattern keeps
            // `/stall.sig` from being counted. The loop below goes on until there are more than
            // `kill` of them: the third child, with `kill` at 2, is waited for until the log holds
            // three.
            const std::string log = server.requests();
            std::size_t n = 0;
            for (std::size_t at = 0; (at = log.find("/stall\n", at)) != std::string::npos; ++at) ++n;
            return n;
        };
        while (stalls() <= static_cast<std::size_t>(kill)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    DownloadProgress progress;
    // A complete download has to succeed after the kills: no lock of a dead process may stand in
    // its way, and this is the run that sweeps the two old temporaries.
    ASSERT_TRUE(download_update("murrel-quindle", s.record(server), progress, s.folders, client_for(server), s.key));
    EXPECT_EQ(s.files(), (std::vector<std::string>{".tmpTooLong1", "download.lock",
                                                   "murrel-quindle-0.1.15-linux-x64.AppImage",
                                                   "murrel-quindle-0.1.15-linux-x64.AppImage.sig", "notes.txt"}));
}

TEST(InstallerDownload, LockHeldByAnotherProcessFailsAtOnce) {
    DownloadSetup s;
    TestServer server(s.signed_routes(Json{{"/downloads/installer", {{"body", s.payload}}}}));
    // The folder has to be there first, because flock creates a missing lock file but not the
    // folder around it.
    std::filesystem::create_directories(s.dir);
    const std::string lock = (s.dir / "download.lock").string();
    // Placed outside the cache folder, so that it does not appear in the file list checked at the
    // end.
    const std::string ready = (s.home.path() / "locked").string();
    // flock(1) holds the lock while its command runs; the command says when it has it.
    const std::string script = "touch '" + ready + "'; sleep 5";
    // The argument vector that posix_spawnp expects, ended by a null pointer. The casts are needed
    // because it takes pointers to non-const characters.
    char* argv[] = {const_cast<char*>("flock"), const_cast<char*>(lock.c_str()), const_cast<char*>("sh"),
                    const_cast<char*>("-c"), const_cast<char*>(script.c_str()), nullptr};
    pid_t pid = 0;
    // flock runs as a separate process, so the lock is really held by someone else and not by this
    // test.
    ASSERT_EQ(::posix_spawnp(&pid, "flock", nullptr, nullptr, argv, environ), 0);
    while (!std::filesystem::exists(ready)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    DownloadProgress progress;
    const auto r = download_update("murrel-quindle", s.record(server), progress, s.folders, client_for(server), s.key);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    ASSERT_FALSE(r);
    // Reported while the other process still holds the lock, so the download does not queue for
    // it.
    EXPECT_EQ(r.error(), download_locked_message);
    // Not even the signature was asked for: the lock is taken before the network is used.
    EXPECT_EQ(server.requests(), "");
    EXPECT_EQ(s.files(), std::vector<std::string>{"download.lock"});
}

// The release's signature is fetched from beside the installer before the installer itself and
// kept beside the saved file. Without it, or with one that is malformed or by another key,
// nothing is saved; a build without a key still downloads a signed release.
TEST(InstallerDownload, TheSignatureBesideTheInstallerIsFetchedFirstAndChecked) {
    DownloadSetup s;
    const testing::TestSigningKey stranger;
    std::string flipped = s.signature;
    // Swaps one letter for another of the same alphabet, so the signature file keeps its length
    // and form and just its value is wrong.
    flipped[5] = flipped[5] == 'A' ? 'B' : 'A';
    // Two cases are less plain. `/huge.sig` sends 5000 characters without declaring a length, so
    // the client has to stop at a limit of its own. `/bare.sig` is made by the right key over the
    // right bytes but without the file name, and is refused for that.
    TestServer server(s.signed_routes(Json{
        {"/unsigned", {{"body", s.payload}}},
        {"/unsigned.sig", {{"status", 404}, {"body", "missing"}}},
        {"/garbled", {{"body", s.payload}}},
        {"/garbled.sig", {{"body", "not a signature\n"}}},
        {"/huge", {{"body", s.payload}}},
        {"/huge.sig", {{"body", std::string(5000, 'A')}, {"declare_length", false}}},
        {"/stranger", {{"body", s.payload}}},
        {"/stranger.sig", {{"body", stranger.release_signature_file("murrel-quindle-0.1.15-linux-x64.AppImage", s.payload)}}},
        {"/flipped", {{"body", s.payload}}},
        {"/flipped.sig", {{"body", flipped}}},
        {"/replayed", {{"body", s.payload}}},
        {"/replayed.sig", {{"body", s.signer.release_signature_file("murrel-quindle-0.1.14-linux-x64.AppImage", s.payload)}}},
        {"/bare", {{"body", s.payload}}},
        {"/bare.sig", {{"body", s.signer.signature_file(s.payload)}}},
        {"/downloads/installer", {{"body", s.payload}}},
    }));
    const struct {
        const char* route;
        std::string_view message;
        const char* requests;  // a refused signature stops before the installer is asked for
    } refused[] = {
        {"/unsigned", not_signed_message, "/unsigned.sig\n"},
        {"/garbled", bad_signature_message, "/garbled.sig\n"},
        {"/huge", bad_signature_message, "/huge.sig\n"},
        {"/stranger", bad_signature_message, "/stranger.sig\n"},
        {"/flipped", bad_signature_message, "/flipped.sig\n"},
        // An older release's installer and signature offered as this release.
        {"/replayed", bad_signature_message, "/replayed.sig\n"},
        {"/bare", bad_signature_message, "/bare.sig\n"},
    };
    // The server's log grows over the whole test, so the expected text grows with it. An installer
    // asked for after a refused signature would appear as an extra line.
    std::string log;
    for (const auto& c : refused) {
        DownloadProgress progress;
        const auto r = download_update("murrel-quindle", s.record(server, c.route), progress, s.folders,
                                       client_for(server), s.key);
        ASSERT_FALSE(r) << c.route;
        EXPECT_EQ(r.error(), c.message) << c.route;
        EXPECT_EQ(s.files(), std::vector<std::string>{"download.lock"}) << c.route;
        log += c.requests;
        EXPECT_EQ(server.requests(), log) << c.route;
    }

    // Without a key the well-formed signature of another key is kept (the install step refuses).
    DownloadProgress progress;
    // The record fits and the signature is well formed, so without a key there is nothing to
    // refuse it for. The copy stays in the cache for the next step.
    ASSERT_TRUE(download_update("murrel-quindle", s.record(server, "/stranger"), progress, s.folders,
                                client_for(server), std::nullopt));
    // With the key that saved copy does not pass: it is fetched again, with its right signature.
    const auto fetched = download_update("murrel-quindle", s.record(server), progress, s.folders, client_for(server), s.key);
    ASSERT_TRUE(fetched) << fetched.error();
    // The stranger's signature has been replaced, not kept beside the newly fetched installer.
    EXPECT_EQ(testing::read_text(signature_path_of(*fetched)), s.signature);
    // A saved installer whose signature file went missing is fetched again too.
    std::filesystem::remove(signature_path_of(*fetched));
    // Taken afresh, because the two downloads above have added lines of their own.
    log = server.requests();
    ASSERT_TRUE(download_update("murrel-quindle", s.record(server), progress, s.folders, client_for(server), s.key));
    // The installer is fetched again with its signature, although its own bytes were still in
    // place and correct.
    EXPECT_EQ(server.requests(), log + "/downloads/installer.sig\n/downloads/installer\n");
}

// Links under the installer's or its signature's name, left by anything: the download lands in
// the cache folder as a file of its own and the files they led to stay as they were.
TEST(InstallerDownload, LinksUnderTheInstallersNamesDoNotSendItElsewhere) {
    DownloadSetup s;
    TestServer server(s.signed_routes(Json{{"/downloads/installer", {{"body", s.payload}}}}));
    const std::filesystem::path installer = s.dir / "murrel-quindle-0.1.15-linux-x64.AppImage";
    // Lies outside the cache folder and holds the files the links lead to.
    const std::filesystem::path elsewhere = s.home.path() / "elsewhere";
    // Each row says which of the two names is a link and whether the targets are missing.
    const struct {
        const char* name;
        bool installer_link, signature_link, dangling;
    } cases[] = {
        {"installer", true, false, false},
        {"signature", false, true, false},
        {"both", true, true, false},
        {"dangling", true, true, true},
    };
    for (const auto& c : cases) {
        // Both folders are emptied for each case. A good installer saved by the previous one would
        // otherwise be returned without a download, and the links could not be created over it.
        std::filesystem::remove_all(s.dir);
        std::filesystem::remove_all(elsewhere);
        std::filesystem::create_directories(s.dir);
        std::filesystem::create_directories(elsewhere);
        const std::filesystem::path kept = elsewhere / "kept";
        const std::filesystem::path kept_sig = elsewhere / "kept.sig";
        // In the dangling case the targets are not created. Writing through such a link would
        // create them, which is looked for at the end.
        if (!c.dangling) {
            testing::write_text(kept, "someone's file");
            testing::write_text(kept_sig, "someone's signature");
        }
        if (c.installer_link) std::filesystem::create_symlink(kept, installer);
        if (c.signature_link) std::filesystem::create_symlink(kept_sig, signature_path_of(installer));

        DownloadProgress progress;
        const auto r = download_update("murrel-quindle", s.record(server), progress, s.folders, client_for(server), s.key);
        ASSERT_TRUE(r) << c.name << ": " << r.error();
        // The returned path is the name in the cache folder, not what the link pointed to.
        EXPECT_EQ(*r, installer) << c.name;
        EXPECT_FALSE(std::filesystem::is_symlink(installer)) << c.name;
        EXPECT_FALSE(std::filesystem::is_symlink(signature_path_of(installer))) << c.name;
        EXPECT_EQ(testing::read_text(installer), s.payload) << c.name;
        EXPECT_EQ(testing::read_text(signature_path_of(installer)), s.signature) << c.name;
        // The result also passes the check made on a saved installer, which accepts no link.
        EXPECT_TRUE(verify_saved_installer(installer, s.record(server))) << c.name;
        if (c.dangling) {
            // Still missing, so nothing was written through the links.
            EXPECT_FALSE(std::filesystem::exists(kept)) << c.name;
            EXPECT_FALSE(std::filesystem::exists(kept_sig)) << c.name;
        } else {
            EXPECT_EQ(testing::read_text(kept), "someone's file") << c.name;
            EXPECT_EQ(testing::read_text(kept_sig), "someone's signature") << c.name;
        }
    }
}

// A server that keeps every piece within the read time-out and above the per-window floor, but
// averages less than the download floor, is cut off at the deadline the record's size sets.
TEST(InstallerDownload, ADownloadBelowTheAverageFloorEndsAtItsDeadline) {
    DownloadSetup s;
    // 20000 bytes every quarter of a second are about 80000 a second, far above the floor of 1024.
    // The sixteen pieces would take about four seconds.
    TestServer server(s.signed_routes(Json{{"/steady", {{"body", s.payload}, {"piece", 20000}, {"pause", 0.25}}}}));
    ClientSettings slow = client_for(server);
    // Sets the required average to the payload's size, so the deadline is one second plus the
    // allowance below: 1000 + 500 = 1500 ms. The server would need well over that.
    slow.min_average_download_bytes_per_second = s.payload.size();  // the whole of it within a second
    slow.download_deadline_allowance = std::chrono::milliseconds(500);
    ASSERT_EQ(download_deadline(slow, s.payload.size()), std::chrono::milliseconds(1500));
    DownloadProgress progress;
    const auto r = download_update("murrel-quindle", s.record(server, "/steady"), progress, s.folders, slow, s.key);
    ASSERT_FALSE(r);
    // The text names the limit on the whole request, which tells this ending apart from the one by
    // the speed floor.
    EXPECT_TRUE(r.error().starts_with("request or response body error for url (" + server.base() +
                                      "/steady): operation timed out: the whole request may take 1500 ms"))
        << r.error();
    EXPECT_EQ(s.files(), std::vector<std::string>{"download.lock"});

    // The deadline grows with the size: the default floor gives a 4 GiB installer 18 hours and
    // a half, not the weeks the per-window floor alone would allow.
    EXPECT_EQ(download_deadline(ClientSettings{}, 4294967296ULL), std::chrono::milliseconds(30'000 + 65'536'000));
    ClientSettings none;
    // An average of zero switches the deadline off, so no value is returned and nothing is divided
    // by zero.
    none.min_average_download_bytes_per_second = 0;
    EXPECT_FALSE(download_deadline(none, 100));
}

TEST(InstallerDownload, NoCacheFolderIsNamed) {
    DownloadProgress progress;
    // The record is empty and there is no server at all. The error is still about the cache
    // folder, so that is looked up before either of them matters.
    const auto r = download_update("murrel-quindle", Download{}, progress, base_core::file::UserFolders{}, ClientSettings{},
                                   std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No user cache directory");
}

}  // namespace
}  // namespace update_kit::release
