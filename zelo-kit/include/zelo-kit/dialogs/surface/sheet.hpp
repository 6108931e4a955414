#pragma once

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/dialogs/motion/timeline.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/theme/palette.hpp"

// The kit's generic dialog surface: a card centred over the dimmed window with an optional
// titled header, a scrolling body and an optional footer. Immediate: the dialog shows it in
// every frame while it is open and decides what a reported close means.
namespace zelo_kit::dialogs {

struct SheetHeaderPlain {
    bool closable = true;
};
struct SheetHeaderTitled {
    icon::Icon icon = icon::Icon::None;
    theme::Tone tone = theme::Tone::accent;
    bool closable = true;
    std::string title;
    std::optional<std::string> subtitle;
};
using SheetHeader = std::variant<SheetHeaderPlain, SheetHeaderTitled>;

struct SheetOptions {
    std::optional<float> max_height;
    SheetHeader header = SheetHeaderPlain{};
    ui_toolkit::Id id;
    std::string close_label;
    // The accessible name and description of a sheet whose header shows no title.
    std::string access_label, access_description;
    std::optional<ui_toolkit::Id> shake_id;
    float width = 520;
    bool close_on_scrim = true;
    bool close_on_escape = true;
    bool without_motion = false;
};

using SheetBody = std::function<void(ui_toolkit::Ui&, const SheetEntrance&)>;
using SheetFooter = std::function<void(ui_toolkit::Ui&)>;

struct SheetResult {
    ui_toolkit::Rect rect{};
    bool closed = false;
};

// The untyped sheet: the body's result travels through the caller's closure.
SheetResult show_dialog_sheet_frame(const SheetOptions& options, ui_toolkit::Context& ctx, const SheetBody& body,
                                    const SheetFooter& footer);

template <class R>
struct SheetResponse {
    ui_toolkit::Rect rect{};
    R body{};
    bool closed = false;
};

// Runs body(ui, entrance) inside the scrolling body and hands its result back.
template <class Body>
auto show_dialog_sheet(const SheetOptions& options, ui_toolkit::Context& ctx, Body&& body, const SheetFooter& footer = {}) {
    using R = std::invoke_result_t<Body&, ui_toolkit::Ui&, const SheetEntrance&>;
    if constexpr (std::is_void_v<R>) {
        const SheetResult r = show_dialog_sheet_frame(options, ctx, std::forward<Body>(body), footer);
        return SheetResponse<std::monostate>{r.rect, {}, r.closed};
    } else {
        R value{};
        const SheetResult r = show_dialog_sheet_frame(
            options, ctx, [&](ui_toolkit::Ui& ui, const SheetEntrance& e) { value = body(ui, e); }, footer);
        return SheetResponse<R>{r.rect, std::move(value), r.closed};
    }
}

// Width W and height cap H of a sheet in a window content rectangle of the given size.
struct SheetSizes {
    float width;
    float height_cap;
};
SheetSizes sheet_sizes(ui_toolkit::Vec2 window, float requested_width, std::optional<float> max_height);

// A backdrop click that closes: a click outside the sheet rectangle, or one without position.
bool sheet_scrim_dismissed(bool clicked, std::optional<ui_toolkit::Vec2> position, ui_toolkit::Rect sheet);

inline constexpr float sheet_default_footer_height = 58;

}  // namespace zelo_kit::dialogs
