#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui-toolkit/context.hpp"

// A column of notification cards floating over the window. The caller keeps the toasts,
// their limit and their expiry, hands the list in every frame and acts on the clicks it gets
// back. While a modal dialog is up the column lies beneath it, so it never covers the
// dialog's buttons.
namespace zelo_kit::components {

enum class ToastPlacement : std::uint8_t { bottom_right = 0, top_right = 1, bottom_centre = 2 };

struct ToastItem {
    std::optional<std::string> detail;
    std::optional<std::string> action_label;
    std::string message;
    std::uint64_t id = 0;
    std::uint8_t kind = 0;  // a theme::Tone
    bool dismissible = true;
    // The dismiss button's name for this toast (the stack's dismiss label when absent): with
    // several toasts shown, each button says which one it dismisses.
    std::optional<std::string> dismiss_label = std::nullopt;
};

struct ToastEvent {
    std::uint64_t kind = 0;  // 0 the action button, 1 the dismiss button
    std::size_t index = 0;   // position in the list given in this frame
    friend bool operator==(const ToastEvent&, const ToastEvent&) = default;
};

struct ToastStack {
    std::string dismiss_label = "Dismiss";
    std::optional<float> edge_offset;
    ui_toolkit::Id id;
    float max_width = 328;
    ToastPlacement placement = ToastPlacement::top_right;
    // The part of the window the column is placed in (the whole window when absent), so a
    // caller can keep the cards off its controls.
    std::optional<ui_toolkit::Rect> bounds;

    static ToastStack make(ui_toolkit::Id id) {
        ToastStack s;
        s.id = id;
        return s;
    }
    ToastStack with_dismiss_label(std::string label) && {
        dismiss_label = std::move(label);
        return std::move(*this);
    }
};

std::vector<ToastEvent> show_toast_stack(ToastStack stack, ui_toolkit::Context& ctx, const std::vector<ToastItem>& toasts);

// The toasts' width in a window of the given width.
float toast_width(float window_width, float max_width);
// The column's top-left corner for its size.
ui_toolkit::Vec2 toast_column_origin(ToastPlacement placement, ui_toolkit::Rect window, ui_toolkit::Vec2 size,
                                     std::optional<float> edge_offset);
// A detail text split at line breaks, without trailing carriage returns.
std::vector<std::string> toast_detail_lines(std::string_view detail);

}  // namespace zelo_kit::components
