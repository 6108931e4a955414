#include "murrel-quindle/state/model/toasts.hpp"

#include "base-core/unicode_text.hpp"
#include "murrel-quindle/state/i18n/app_catalog.hpp"

#include <algorithm>
#include <cmath>

namespace murrel_quindle::state {

void push_toast(AppState& state, std::string text, ToastLevel level) {
    // What a message quotes from a file (a title, a value of the wrong kind) may run to megabytes:
    // laid out whole it would hold up the window. Its start and its end say what happened.
    // Whatever a message quotes, a bidi override or a control in it must not turn around or hide
    // the words after it.
    text = base_core::text::elide_middle(base_core::text::shown_line(text), longest_toast, 400, 150);
    const std::uint64_t id = state.next_toast_id++;
    // The same message again (a start-up warning that the failed job repeats, a second export
    // refused for the same reason) takes the place of its card rather than stacking a copy.
    std::erase_if(state.toasts, [&](const Toast& t) { return t.level == level && t.text == text; });
    const bool full = state.toasts.size() > max_toasts - 1;
    state.toasts.push_back(Toast{std::move(text), id, level, Clock::now()});
    if (full) state.toasts.erase(state.toasts.begin());
    rebuild_toast_items(state);
}

void expire_toasts(AppState& state, Clock::time_point now) {
    // Under a dialog a toast is dimmed by its scrim (a settings warning under the startup
    // dialog): its six seconds start once the dialog is gone.
    if (state.committed_ui.any_dialog_open()) {
        for (Toast& t : state.toasts) t.created = std::max(t.created, now);
        return;
    }
    const std::size_t before = state.toasts.size();
    std::erase_if(state.toasts, [&](const Toast& t) {
        if (t.level == ToastLevel::Error) return false;  // read and dismissed by the user
        if (now < t.created) return false;  // an age that cannot be computed keeps the toast
        return std::chrono::duration_cast<std::chrono::seconds>(now - t.created).count() > toast_last_second;
    });
    if (state.toasts.size() != before) rebuild_toast_items(state);
}

std::optional<Clock::time_point> next_toast_expiry(const AppState& state) {
    std::optional<Clock::time_point> next;
    if (state.committed_ui.any_dialog_open()) return next;  // held until the dialog closes
    for (const Toast& t : state.toasts) {
        if (t.level == ToastLevel::Error) continue;
        const Clock::time_point gone = t.created + std::chrono::seconds(toast_last_second + 1);
        if (!next || gone < *next) next = gone;
    }
    return next;
}

void rebuild_toast_items(AppState& state) {
    state.toast_items.clear();
    for (const Toast& t : state.toasts) state.toast_items.push_back(ToastItem{t.text, t.id, t.level});
}

bool dismiss_toast(AppState& state, std::uint64_t id) {
    const std::size_t removed = std::erase_if(state.toasts, [&](const Toast& t) { return t.id == id; });
    if (removed) rebuild_toast_items(state);
    return removed > 0;
}

std::string_view tuning_label(std::uint8_t tuning) {
    switch (tuning) {
        case 1: return "D A D G";
        case 2: return "B E A D G";
        default: return "E A D G";
    }
}

void status_text(AppState& state) {
    const Locale locale = state.settings.locale;
    const auto text = [&](std::string_view key) { return std::string(app_text(locale, key)); };
    const Session& s = state.session;
    // A name from a file or a project may hold line breaks: the bar has one line.
    const std::string title = base_core::text::shown_line(s.title);
    std::string main;
    if (state.current_job) {
        const float pct = state.current_job->progress * 100.0f;
        main = state.current_job->label + " (" + std::to_string(static_cast<long long>(std::lround(pct))) + "%)";
    } else if (state.play_on_lane) {
        main = text("status.preparing_synth");
        if (!title.empty()) main += " · " + title;
    } else if (is_playing(s)) {
        main = text("status.playing");
        if (!title.empty()) main += " · " + title;
    } else if (s.is_demo) {
        main = text("status.ready") + " · " + title + " (" + text("status.builtin") + ")";
    } else if (s.title.empty()) {
        main = text("status.empty");
    } else {
        main = text("status.ready") + " · " + title;
    }
    const auto tuning = tuning_label(static_cast<std::uint8_t>(s.tuning));
    std::string right;
    if (session_has_content(s)) {
        // A song whose tempo was not found reads "— BPM", as in the header: the grid's 120 BPM
        // fallback is no tempo of the song's.
        const bool tempo_ok = s.tempo_bpm && std::isfinite(*s.tempo_bpm) && *s.tempo_bpm > 20.0f;
        const std::string bpm = tempo_ok ? std::to_string(std::lround(*s.tempo_bpm)) : "\u2014";
        right = app_text_filled(locale, "status.notes", {{"count", std::to_string(s.notes.size())}}) + " · " + std::string(tuning) +
                " · " + bpm + " BPM";
    } else {
        right = std::string(tuning);
    }
    state.status_main = std::move(main);
    state.status_right = std::move(right);
}

}  // namespace murrel_quindle::state
