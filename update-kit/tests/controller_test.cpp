/*
 * Drives a real UpdateClient through whole update cycles against a local test server, a scratch
 * home directory and a fake clock. Each test builds a ControllerSetup, usually writes preferences,
 * then draws frames by hand; the scripted dialog answers a drawn frame with events, and workers
 * started by those events change the status that eventually() polls for. Dialog answers must be
 * queued before the frame that is to consume them. Results are checked both in the client's
 * snapshot and in the files it leaves behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <latch>
#include <thread>

#include "feed_fixture.hpp"
#include "signing_fixture.hpp"
#include "test_server.hpp"
#include "update-kit/release/controller.hpp"

namespace update_kit::release {
namespace {

using testing::ScratchDir;
using testing::TestServer;
using Json = nlohmann::json;
namespace fs = std::filesystem;

// Used as a route key, so the query has to match the client's request, including the 0.1.14 that
// frame() passes as the running version.
const std::string feed_path =
    "/api/products/murrel-quindle/updates/latest?currentVersion=0.1.14&platform=linux-x64&arch=x86_64&channel=stable";
const std::string installer_route = "/downloads/murrel-quindle/murrel-quindle-0.1.15-linux-x64.AppImage";

// The repaint counter is atomic because workers raise it while the test reads it; the delays are a
// plain vector because delayed repaints are asked for during a frame, on the test's own thread.
class FakeHost final : public UpdateHost {
public:
    void request_repaint() override { ++repaints; }
    void request_repaint_after(std::chrono::seconds delay) override { delays.push_back(delay); }
    std::atomic<int> repaints{0};
    std::vector<std::chrono::seconds> delays;
};

// Answers the dialog with scripted results, one per drawn frame.
struct FakeDialog {
    // Once the script runs out, a drawn frame gets a default result, which leaves the dialog open
    // and sends no events.
    std::deque<UpdateDialogResult> script;
    std::vector<std::size_t> shown;  // the status index of each drawn frame
    // The returned callback points back at this object, so the FakeDialog must outlive its use.
    UpdateDialogPresenter presenter() {
        return [this](const UpdateDialogFrame& f) {
            shown.push_back(f.status.index());
            if (script.empty()) return UpdateDialogResult{};
            UpdateDialogResult r = std::move(script.front());
            script.pop_front();
            return r;
        };
    }
};

// Everything a client under test needs. Member order matters: the server's initializer calls
// routes(), which reads payload and signer, and prefs_file is built from home. Tests declare the
// setup before the client, so the client is destroyed first and its host, clock and server are
// still there.
struct ControllerSetup {
    ScratchDir home;
    std::string payload = std::string(5000, 'p');
    testing::TestSigningKey signer;
    TestServer server;
    FakeHost host;
    FakeDialog dialog;
    // The clock in seconds that the client reads through its config. Tests move it by hand, so a
    // day's schedule can be checked without waiting.
    std::atomic<std::uint64_t> now{2'000'000'000};
    fs::path prefs_file = home.path() / "config" / "corvane-software" / "murrel-quindle" / "updates.json";

    explicit ControllerSetup(std::string_view stall = "") : server(routes(stall)) {}

    // Builds the replies for the feed, the installer and its signature. Size, hash and signature
    // are all computed from the same payload, so the download passes its checks. The server's
    // address is not known while this runs, so the download link carries a {base} placeholder.
    // With stall set to "download", the installer stops after 1000 of its 5000 bytes.
    Json routes(std::string_view stall) const {
        Json offer = testing::offer_reply();
        offer["download"]["size"] = payload.size();
        offer["download"]["sha256"] = testing::sha256_hex(payload);
        offer["download"]["url"] = "{base}" + installer_route;
        Json installer = {{"body", payload}, {"piece", 1000}};
        if (stall == "download") installer["stall_after"] = 1000;
        return Json{{feed_path, {{"body", offer.dump()}}},
                    {installer_route, installer},
                    {installer_route + ".sig", {{"body", signer.release_signature_file("murrel-quindle-0.1.15-linux-x64.AppImage", payload)}}}};
    }

    UpdateConfig config() {
        UpdateConfig c;
        c.feed.endpoints = {server.base(), server.base()};
        c.feed.client.ca_file = server.ca_file();
        c.feed.client.read_timeout = std::chrono::milliseconds(20000);
        c.feed.overall_timeout = std::chrono::milliseconds(20000);
        // The clock callback captures this setup and reads now at each call, so a later change of
        // now reaches a client that is already built.
        c.prefs = PrefsPlace{{home.path() / "config", home.path() / "cache"}, [this] { return now.load(); }};
        // This path does not exist until a test writes a script there; without one, starting the
        // install fails.
        c.install_helper = home.path() / "helper";
        c.signing_key = signer.public_key();
        return c;
    }
    void write_prefs(const Prefs& p) {
        // A fresh scratch home has no config directory yet, so it is created before the file is
        // written.
        fs::create_directories(prefs_file.parent_path());
        testing::write_text(prefs_file, prefs_json(p));
    }
    // Draws one frame as the root viewport. If the dialog is open, the presenter takes the next
    // scripted answer.
    void frame(UpdateClient& client) { client.run_update_controller(true, "murrel-quindle", "0.1.14", dialog.presenter()); }
};

// Polls every 10 ms for up to 10 seconds, because workers change the status at their own pace. It
// returns false on a timeout, and also when the client never has a snapshot, since the predicate
// is not called without one.
bool eventually(const UpdateClient& client, const std::function<bool(const UpdateSnapshot&)>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (auto snap = client.snapshot(); snap && pred(*snap)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Has the shape of an eventually() predicate, so is<T> can be passed there directly as well as
// called on a snapshot.
template <typename T>
bool is(const UpdateSnapshot& s) {
    return std::holds_alternative<T>(s.status);
}

TEST(UpdateController, FirstRunChecksDownloadsAndStartsTheInstallHelper) {
    ControllerSetup s;
    const fs::path seen = s.home.path() / "seen";
    // Stands in for the install helper: it writes the installer path it receives in its
    // environment to the file seen, which proves both that it ran and what it was given.
    testing::write_text(s.home.path() / "helper", "#!/bin/sh\necho \"$CORVANE_UPDATE_INSTALLER\" > '" + seen.string() + "'\n");
    fs::permissions(s.home.path() / "helper", fs::perms::owner_all);
    UpdateClient client(s.config(), s.host);
    EXPECT_FALSE(client.update_menu_icon());
    s.frame(client);  // defaults: automatic on, never checked
    ASSERT_TRUE(eventually(client, is<status::Available>));
    auto snap = *client.snapshot();
    EXPECT_TRUE(snap.dialog_open);  // an automatic check that finds a release opens the dialog
    EXPECT_EQ(snap.prefs.last_check, s.now.load());
    EXPECT_EQ(client.update_menu_icon(), 61);
    EXPECT_GT(s.host.repaints.load(), 0);

    const Download offered = std::get<status::Available>(snap.status).download;
    // The answer carries back the same Download the Available status offered, as an event the
    // client acts on after the frame is drawn.
    s.dialog.script.push_back({{event::Download{offered}}, false});
    s.frame(client);
    ASSERT_TRUE(eventually(client, is<status::Downloaded>));
    const auto downloaded = std::get<status::Downloaded>(client.snapshot()->status);
    EXPECT_EQ(testing::read_text(downloaded.installer), s.payload);
    EXPECT_FALSE(downloaded.error);

    s.dialog.script.push_back({{event::Install{offered, downloaded.installer}}, false});
    s.frame(client);
    ASSERT_TRUE(eventually(client, is<status::InstallerStarted>));
    EXPECT_EQ(client.snapshot()->prefs.pending, "0.1.15");
    // The pending version has to be on disk as well as in memory, since the next run of the
    // program learns from the file whether the install went through.
    EXPECT_EQ(read_update_prefs(s.prefs_file)->pending, "0.1.15");
    // The shell creates the file before echo fills it, so waiting for existence alone could read
    // it empty.
    ASSERT_TRUE(eventually(client, [&](const UpdateSnapshot&) { return fs::exists(seen) && fs::file_size(seen) > 0; }));
    EXPECT_EQ(testing::read_text(seen), downloaded.installer.string() + "\n");
    // The first frame drew no dialog: the first status shown is already Available, because the
    // dialog stayed closed until the check had found a release.
    EXPECT_EQ(s.dialog.shown.front(), UpdateStatus(status::Available{}).index());
}

// Automatic checks are a day, 86400 seconds, apart. With the last check 86399 seconds ago the
// frame asks for a repaint in 1 second and sends no request; one tick later the check is due and
// runs. With automatic checks off, even a last check at 0 starts nothing and schedules nothing,
// yet a check asked for in the dialog still works.
TEST(UpdateController, AutomaticScheduleFollowsTheLastCheck) {
    ControllerSetup s;
    s.write_prefs(Prefs{true, s.now - 86399, std::nullopt});
    UpdateClient client(s.config(), s.host);
    s.frame(client);
    EXPECT_TRUE(is<status::Idle>(*client.snapshot()));
    ASSERT_EQ(s.host.delays.size(), 1U);
    EXPECT_EQ(s.host.delays[0], std::chrono::seconds(1));
    EXPECT_EQ(s.server.requests(), "");
    ++s.now;
    s.frame(client);
    ASSERT_TRUE(eventually(client, is<status::Available>));

    ControllerSetup off;
    off.write_prefs(Prefs{false, 0, std::nullopt});
    UpdateClient manual(off.config(), off.host);
    off.frame(manual);
    EXPECT_TRUE(is<status::Idle>(*manual.snapshot()));
    EXPECT_TRUE(off.host.delays.empty());
    // Needs the frame before it, as the menu cannot open the dialog until a root frame has run.
    // Without an open dialog the scripted CheckNow would not be consumed.
    ASSERT_TRUE(manual.open_dialog_from_menu());
    off.dialog.script.push_back({{event::CheckNow{}}, false});
    off.frame(manual);
    ASSERT_TRUE(eventually(manual, is<status::Available>));
    EXPECT_TRUE(manual.snapshot()->dialog_open);  // stays as the menu left it
}

// A worker reads the preferences again before it claims an automatic check, so two running
// instances do not both contact the server.
TEST(UpdateController, AnAutomaticClaimAnotherInstanceMadeEndsIdle) {
    ControllerSetup s;
    s.write_prefs(Prefs{true, 0, std::nullopt});
    UpdateConfig config = s.config();
    // Another instance checks between this one's frame and its claim.
    config.start_thread = [&](std::function<void(std::stop_token)> body) {
        // Runs on the frame's thread before the worker starts, so the worker is certain to find
        // the newer last_check.
        s.write_prefs(Prefs{true, s.now - 10, std::nullopt});
        return start_worker_thread(std::move(body));
    };
    UpdateClient client(config, s.host);
    s.frame(client);
    ASSERT_TRUE(eventually(client, is<status::Idle>));
    EXPECT_EQ(client.snapshot()->prefs.last_check, s.now - 10);
    EXPECT_EQ(s.server.requests(), "");
    s.frame(client);
    ASSERT_FALSE(s.host.delays.empty());
    // The schedule now follows the other instance's check, 10 seconds ago: 86400 - 10 = 86390.
    EXPECT_EQ(s.host.delays.back(), std::chrono::seconds(86390));
}

TEST(UpdateController, PendingReleaseOpensTheDialogUntilClosed) {
    ControllerSetup s;
    s.write_prefs(Prefs{false, 5, "0.1.15"});
    UpdateClient client(s.config(), s.host);
    s.frame(client);
    auto snap = *client.snapshot();
    EXPECT_TRUE(is<status::Incomplete>(snap));
    EXPECT_TRUE(snap.dialog_open);
    // No events, just a close. Closing is what clears the pending record, so the notice does not
    // return at the next start.
    s.dialog.script.push_back({{}, true});
    s.frame(client);
    snap = *client.snapshot();
    EXPECT_TRUE(is<status::Idle>(snap));
    EXPECT_FALSE(snap.dialog_open);
    EXPECT_FALSE(snap.prefs.pending);
    EXPECT_EQ(testing::read_text(s.prefs_file), R"({"automatic":false,"last_check":5,"pending":null})");

    // The release was installed: the pending record and its saved installer go.
    ControllerSetup done;
    done.write_prefs(Prefs{false, 5, "0.1.14"});
    const fs::path saved = done.home.path() / "cache/corvane-software/murrel-quindle/updates/murrel-quindle-0.1.14-linux-x64.AppImage";
    fs::create_directories(saved.parent_path());
    testing::write_text(saved, "old");
    UpdateClient installed(done.config(), done.host);
    done.frame(installed);
    EXPECT_TRUE(is<status::Idle>(*installed.snapshot()));
    EXPECT_FALSE(fs::exists(saved));
    EXPECT_FALSE(read_update_prefs(done.prefs_file)->pending);
}

// Covers two failures that must end in a Failed status the user can see: a worker thread that
// cannot be started, and preferences that cannot be parsed.
TEST(UpdateController, FailuresLeaveAUsableState) {
    ControllerSetup s;
    s.write_prefs(Prefs{false, 0, std::nullopt});
    UpdateConfig config = s.config();
    config.start_thread = [](std::function<void(std::stop_token)>) -> std::expected<std::jthread, std::string> {
        return std::unexpected(std::string("Resource temporarily unavailable"));
    };
    UpdateClient client(config, s.host);
    s.frame(client);
    client.open_dialog_from_menu();
    s.dialog.script.push_back({{event::CheckNow{}}, false});
    s.frame(client);
    // No polling is needed: with no worker started, the failure is set within the frame itself.
    const auto snap = *client.snapshot();
    ASSERT_TRUE(is<status::Failed>(snap));
    EXPECT_EQ(std::get<status::Failed>(snap.status).message,
              "The update check could not be started: Resource temporarily unavailable");

    // An unreadable preferences file: Failed, automatic off, the file left alone.
    ControllerSetup bad;
    fs::create_directories(bad.prefs_file.parent_path());
    testing::write_text(bad.prefs_file, "{");
    UpdateClient broken(bad.config(), bad.host);
    bad.frame(broken);
    EXPECT_TRUE(is<status::Failed>(*broken.snapshot()));
    EXPECT_FALSE(broken.snapshot()->prefs.automatic);
    // The broken file is kept byte for byte, not replaced with defaults.
    EXPECT_EQ(testing::read_text(bad.prefs_file), "{");
}

// Checks, downloads and asks to install, as the dialog would; the install fails, and the
// text it fails with is returned.
std::string failed_install(ControllerSetup& s, UpdateClient& client) {
    s.frame(client);
    client.open_dialog_from_menu();
    s.dialog.script.push_back({{event::CheckNow{}}, false});
    s.frame(client);
    EXPECT_TRUE(eventually(client, is<status::Available>));
    const Download offered = std::get<status::Available>(client.snapshot()->status).download;
    s.dialog.script.push_back({{event::Download{offered}}, false});
    s.frame(client);
    EXPECT_TRUE(eventually(client, is<status::Downloaded>));
    const fs::path installer = std::get<status::Downloaded>(client.snapshot()->status).installer;
    EXPECT_EQ(testing::read_text(installer), s.payload);
    s.dialog.script.push_back({{event::Install{offered, installer}}, false});
    s.frame(client);
    // Downloaded is also the status before the install, so the wait has to look for its error text
    // and not just for the status.
    const bool ended = eventually(client, [](const UpdateSnapshot& snap) {
        const auto* d = std::get_if<status::Downloaded>(&snap.status);
        return d && d->error;
    });
    EXPECT_TRUE(ended);
    // After a timeout there may be no error to read, so an empty string is returned and the
    // caller's comparison fails instead of the access.
    return ended ? *std::get<status::Downloaded>(client.snapshot()->status).error : std::string();
}

// A build without a release key checks and downloads a release, then refuses to run its
// installer and says why; nothing is left pending.
TEST(UpdateController, WithoutAReleaseKeyTheInstallerIsDownloadedButNeverRun) {
    ControllerSetup s;
    s.write_prefs(Prefs{false, 0, std::nullopt});
    const fs::path seen = s.home.path() / "seen";
    // The helper is present and runnable and would leave a file behind, so the missing file at the
    // end shows that the client refused before starting it.
    testing::write_text(s.home.path() / "helper", "#!/bin/sh\necho ran > '" + seen.string() + "'\n");
    fs::permissions(s.home.path() / "helper", fs::perms::owner_all);
    UpdateConfig config = s.config();
    config.signing_key.reset();
    UpdateClient client(std::move(config), s.host);
    EXPECT_EQ(failed_install(s, client), no_signing_key_message);
    EXPECT_FALSE(read_update_prefs(s.prefs_file)->pending);
    EXPECT_FALSE(fs::exists(seen));
}

// The helper path is left without a file, so the start itself fails. The status goes back to
// Downloaded with the system's error text, and the pending record is not kept, so the next run
// will not report an unfinished update.
TEST(UpdateController, FailedInstallReturnsToDownloadedWithoutPending) {
    ControllerSetup s;
    s.write_prefs(Prefs{false, 0, std::nullopt});
    UpdateClient client(s.config(), s.host);  // the helper does not exist
    EXPECT_EQ(failed_install(s, client), "No such file or directory (os error 2)");
    EXPECT_FALSE(read_update_prefs(s.prefs_file)->pending);

    // Two events in one answer: the first fails and replaces the earlier error text, and the
    // second must still be applied and saved.
    s.dialog.script.push_back({{event::ShowInstaller{s.home.path() / "gone"}, event::SetAutomatic{true}}, false});
    s.frame(client);
    const auto snap = *client.snapshot();
    EXPECT_EQ(*std::get<status::Downloaded>(snap.status).error,
              "desktop delivery path does not exist: " + (s.home.path() / "gone").string());
    EXPECT_TRUE(snap.prefs.automatic);
    EXPECT_TRUE(read_update_prefs(s.prefs_file)->automatic);
}

// Two checks overlap and the older one ends last. The thread hook holds the first worker on a
// latch while the second runs to its result, which makes the order certain. The latch and flags
// are declared before the client because the workers use them by reference.
TEST(UpdateController, AStaleCheckNeverOverwritesANewerOne) {
    ControllerSetup s;
    std::latch release_first(1);
    std::atomic<int> started{0};
    std::atomic<bool> first_done{false};
    UpdateConfig config = s.config();
    config.start_thread = [&](std::function<void(std::stop_token)> body) {
        const bool first = started++ == 0;
        return start_worker_thread([&, first, body = std::move(body)](std::stop_token stop) {
            if (first) release_first.wait();
            body(stop);
            // Set after the body returns, so once the test sees it, the old check has already had
            // its chance to change the status.
            if (first) first_done = true;
        });
    };
    UpdateClient client(config, s.host);
    s.frame(client);  // the automatic check, held back
    client.open_dialog_from_menu();
    // The check and the close come in the same answer, so the release is found while the dialog is
    // closed, and a manual check must not reopen it.
    s.dialog.script.push_back({{event::CheckNow{}}, true});
    s.frame(client);  // a manual check, closing the dialog
    ASSERT_TRUE(eventually(client, is<status::Available>));
    release_first.count_down();
    ASSERT_TRUE(eventually(client, [&](const UpdateSnapshot&) { return first_done.load(); }));
    // The held-back check found its claim made already (Idle); applied, it would replace the
    // newer result.
    EXPECT_TRUE(is<status::Available>(*client.snapshot()));
    EXPECT_FALSE(client.snapshot()->dialog_open);
}

TEST(UpdateController, ShutdownStopsARunningDownloadAndCallsNothingAfter) {
    ControllerSetup s("download");
    s.write_prefs(Prefs{false, 0, std::nullopt});
    // Held by pointer so the test can destroy the client at a chosen moment and go on checking the
    // host afterwards.
    auto client = std::make_unique<UpdateClient>(s.config(), s.host);
    s.frame(*client);
    client->open_dialog_from_menu();
    s.dialog.script.push_back({{event::CheckNow{}}, false});
    s.frame(*client);
    ASSERT_TRUE(eventually(*client, is<status::Available>));
    const Download offered = std::get<status::Available>(client->snapshot()->status).download;
    s.dialog.script.push_back({{event::Download{offered}}, false});
    s.frame(*client);
    // The installer's request is in; the server stalls it after 1000 bytes.
    ASSERT_TRUE(eventually(*client, [&](const UpdateSnapshot&) {
        // The newline ends the match at the installer's own path; otherwise a request for the .sig
        // file would match too.
        return s.server.requests().find(installer_route + "\n") != std::string::npos;
    }));
    client.reset();  // returns although the download is stalled
    // The count is taken after destruction and compared 200 ms later, so a worker still reporting
    // to the host would show up as a difference.
    const int after = s.host.repaints.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(s.host.repaints.load(), after);
    EXPECT_FALSE(fs::exists(s.home.path() / "cache/corvane-software/murrel-quindle/updates/murrel-quindle-0.1.15-linux-x64.AppImage"));
}

// With false as the first argument the call does nothing: no preferences are loaded, so there is
// no snapshot, and the menu cannot open a dialog.
TEST(UpdateController, OnlyTheRootViewportRunsIt) {
    ControllerSetup s;
    UpdateClient client(s.config(), s.host);
    client.run_update_controller(false, "murrel-quindle", "0.1.14", s.dialog.presenter());
    EXPECT_FALSE(client.snapshot());
    EXPECT_FALSE(client.open_dialog_from_menu());
}

}  // namespace
}  // namespace update_kit::release
