#pragma once

#include <optional>
#include <string>

#include "murrel-quindle/state/model/app_state.hpp"

// Toasts: at most four, the oldest dropped for a fifth, each gone once its age in whole
// seconds exceeds five; an error stays until it is dismissed (or pushed out by a fifth), so a
// failure that came while the user looked away is still there to read. Status texts: the main
// and right texts of the status bar.
namespace murrel_quindle::state {

inline constexpr long long toast_last_second = 5;

void push_toast(AppState& state, std::string text, ToastLevel level);
void expire_toasts(AppState& state, Clock::time_point now);
inline void expire_toasts(AppState& state) { expire_toasts(state, Clock::now()); }
// When the next toast that expires by itself goes; none when every toast shown stays.
std::optional<Clock::time_point> next_toast_expiry(const AppState& state);
void rebuild_toast_items(AppState& state);
// Removes every toast with the id; false when there was none.
bool dismiss_toast(AppState& state, std::uint64_t id);

void status_text(AppState& state);
// "E A D G", "D A D G", "B E A D G".
std::string_view tuning_label(std::uint8_t tuning);

}  // namespace murrel_quindle::state
