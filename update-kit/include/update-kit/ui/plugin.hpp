#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/layout.hpp"
#include "update-kit/release/controller.hpp"

// The update client as the window sees it: one per GUI context, kept in the context's memory
// ("Website updates"), driven once a frame from the end of the frame, reached by the Help
// menu's row and the settings dialog's switch.
namespace update_kit::ui {

// Installs the client (with the window's wake-up and delayed repaints) unless one is there.
void install_update_client(ui_toolkit::Context& ctx, release::UpdateConfig config);
// The installed client, or none.
std::shared_ptr<release::UpdateClient> find_update_client(const ui_toolkit::Context& ctx);
// Stops the client's workers and forgets it (the window is closing).
void remove_update_client(ui_toolkit::Context& ctx);

// The per-frame entry: schedules automatic checks and draws the dialog while it is open.
// Nothing when no client is installed.
void run_update_controller(ui_toolkit::Context& ctx, std::string_view product, std::string_view current_version);

// The Help menu's first row: "Software Update" with the download icon while a release is
// available or downloaded. A click opens the dialog and closes the menu; true then.
bool update_menu_item(ui_toolkit::Ui& menu);

// The automatic-check preference for a settings switch (none before the first frame ran the
// controller), and changing it as the dialog's switch does.
std::optional<bool> automatic_update_checks(const ui_toolkit::Context& ctx);
void set_automatic_update_checks(ui_toolkit::Context& ctx, bool automatic);

// The configuration the program runs with. Test hooks: MURREL_QUINDLE_UPDATE_ENDPOINT names
// the address that serves both the feed and the downloads, MURREL_QUINDLE_UPDATE_CA the
// certificate to trust for it. A scripted window (MURREL_QUINDLE_UI_SCRIPT) without an
// endpoint asks a closed local port, so a test never reaches the real feed.
release::UpdateConfig update_config_from_environment();
inline constexpr const char* update_endpoint_variable = "MURREL_QUINDLE_UPDATE_ENDPOINT";
inline constexpr const char* update_ca_variable = "MURREL_QUINDLE_UPDATE_CA";

}  // namespace update_kit::ui
