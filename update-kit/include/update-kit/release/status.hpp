#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "update-kit/release/records.hpp"

namespace update_kit::release {

namespace status {
struct Idle {};
struct Checking {};
struct UpToDate {};
struct Available {
    Download download;
};
struct Downloading {
    std::uint64_t received = 0;
    std::uint64_t total = 0;
};
struct Downloaded {
    Download download;
    std::filesystem::path installer;
    std::optional<std::string> error;  // the last failure to start or show it
};
struct Installing {};
struct InstallerStarted {};
struct Failed {
    std::string message;
};
struct Incomplete {};
}  // namespace status

// What the dialog and the menu row show; the index is the variant's place.
using UpdateStatus = std::variant<status::Idle, status::Checking, status::UpToDate, status::Available,
                                  status::Downloading, status::Downloaded, status::Installing,
                                  status::InstallerStarted, status::Failed, status::Incomplete>;

// What a worker hands back: a status, or the message of its failure.
using UpdateOutcome = std::expected<UpdateStatus, std::string>;

namespace event {
struct SetAutomatic {
    bool automatic = false;
};
struct CheckNow {};
struct Download {
    release::Download download;
};
struct Install {
    release::Download download;
    std::filesystem::path installer;
};
struct ShowInstaller {
    std::filesystem::path installer;
};
}  // namespace event

// A request of the user that the dialog hands the controller.
using UpdateDialogEvent =
    std::variant<event::SetAutomatic, event::CheckNow, event::Download, event::Install, event::ShowInstaller>;

struct UpdateDialogResult {
    std::vector<UpdateDialogEvent> events;
    bool closed = false;
};

}  // namespace update_kit::release
