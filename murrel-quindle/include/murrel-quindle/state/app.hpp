#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "murrel-quindle/state/model/app_state.hpp"
#include "ui-toolkit/context.hpp"
#include "ui-toolkit/shell.hpp"

// The application object the toolkit's shell drives: logic once per frame, ui once per pass.
namespace murrel_quindle::state {

inline constexpr std::string_view product_name = "Murrel Quindle";
inline constexpr std::string_view product_id = "murrel-quindle";
inline constexpr std::string_view product_version = "0.1.14";
inline constexpr std::string_view app_identifier = "com.corvanesoftware.murrel-quindle";

// Starts the audition player, the playhead ticker and the engine worker, installs the theme
// and opens the start path (never asking first).
void app_new(AppState& state, ui_toolkit::Context& ctx, WakeCallback wake, std::optional<std::string> start_path);
// Events, toasts, playback and follow, dropped files, theme, status and title.
void app_logic(AppState& state, ui_toolkit::Context& ctx);
// One pass: draw; on a kept pass commit the UI state and apply the frame's actions.
void app_ui(AppState& state, ui_toolkit::Context& ctx);
// The window was asked to close: true lets it close; with unsaved changes the question opens.
bool app_close_requested(AppState& state, ui_toolkit::Context& ctx);
void app_on_exit(AppState& state);

// The playhead scroll of one frame.
void poll_playback_and_follow(AppState& state);
// "Murrel Quindle", or "Murrel Quindle · <name>" with " •" while dirty.
std::string window_title_for(const Session& session);
std::array<float, 7> frame_meter_levels(AppState& state);

class MurrelApp final : public ui_toolkit::App {
public:
    MurrelApp(ui_toolkit::Context& ctx, WakeCallback wake, std::optional<std::string> start_path,
              const StateOptions& options = {});
    ~MurrelApp() override;
    void logic(ui_toolkit::Context& ctx) override;
    void ui(ui_toolkit::Context& ctx) override;
    bool close_requested(ui_toolkit::Context& ctx) override;
    AppState& state() { return state_; }

private:
    AppState state_;
    ui_toolkit::Context* ctx_ = nullptr;
};

}  // namespace murrel_quindle::state
