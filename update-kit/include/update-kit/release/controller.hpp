#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "update-kit/release/feed.hpp"
#include "update-kit/release/install_launch.hpp"
#include "update-kit/release/path_opener.hpp"
#include "update-kit/release/prefs.hpp"
#include "update-kit/release/status.hpp"

namespace update_kit::release {

// What the update client needs of the window it runs in.
class UpdateHost {
public:
    virtual ~UpdateHost() = default;
    // Safe from any thread.
    virtual void request_repaint() = 0;
    // GUI thread only.
    virtual void request_repaint_after(std::chrono::seconds delay) = 0;
};

// What the update dialog draws in one frame.
struct UpdateDialogFrame {
    std::string_view current_version;
    bool automatic = false;
    const UpdateStatus& status;
};
using UpdateDialogPresenter = std::function<UpdateDialogResult(const UpdateDialogFrame&)>;

// Starts one worker thread, or says why it could not.
using ThreadStarter =
    std::function<std::expected<std::jthread, std::string>(std::function<void(std::stop_token)> body)>;
std::expected<std::jthread, std::string> start_worker_thread(std::function<void(std::stop_token)> body);

struct UpdateConfig {
    FeedSettings feed;
    PrefsPlace prefs{base_core::file::user_folders_from_environment()};
    std::filesystem::path install_helper = default_install_helper();
    // The release key installers must be signed with; without one nothing is installed.
    std::optional<PublicKey> signing_key = built_in_signing_key();
    PathOpenerPrograms opener;
    ThreadStarter start_thread = start_worker_thread;
};

// The controller's record as the dialog and tests see it.
struct UpdateSnapshot {
    Prefs prefs;
    UpdateStatus status;
    std::string product;
    std::string current_version;
    bool dialog_open = false;
    std::uint8_t platform = this_platform_row;
};

// The state machine of the update client, one per GUI context. The GUI thread calls
// run_update_controller once at the end of every frame; checks, downloads and installs run
// on worker threads that publish into the record under its lock. Each started operation gets
// a new generation: a result of an older one is dropped. shutdown() (also on destruction)
// stops the workers and waits for them; nothing reaches the host after it returns.
class UpdateClient {
public:
    UpdateClient(UpdateConfig config, UpdateHost& host);
    UpdateClient(const UpdateClient&) = delete;
    UpdateClient& operator=(const UpdateClient&) = delete;
    ~UpdateClient();

    // The per-frame entry. The record is made on the first frame of the root viewport.
    void run_update_controller(bool root_viewport, std::string_view product, std::string_view current_version,
                               const UpdateDialogPresenter& dialog);

    // The Help-menu row's icon (61 while a release is available or downloaded, else 93);
    // none before the record exists.
    std::optional<std::uint8_t> update_menu_icon() const;
    // The Help-menu row was clicked: the dialog opens. False before the record exists.
    bool open_dialog_from_menu();

    // The automatic-check switch outside the dialog (a settings row), handled as the
    // dialog's SetAutomatic. Nothing before the record exists.
    void set_automatic(bool automatic);

    std::optional<UpdateSnapshot> snapshot() const;
    void shutdown();

    struct Core;

private:
    std::unique_ptr<Core> core_;
};

}  // namespace update_kit::release
