#pragma once

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/components/frame.hpp"

// What a dialog sheet draws at its fixed places: the frame, the faded surface around the
// dialog body, the corner close button, header titles and the footer area.
namespace zelo_kit::components {

using ui_toolkit::Color32;
using ui_toolkit::Rect;
using ui_toolkit::Ui;

// The fade as the surface uses it: none for a non-finite fade (opacity unchanged), else
// clamped to 0..1.
std::optional<float> sheet_fade(float fade);

namespace detail {
template <class Body>
auto run_in_frame(Ui& ui, const Frame& frame, Body&& body) {
    using R = std::invoke_result_t<Body, Ui&>;
    if constexpr (std::is_void_v<R>) {
        show_frame(ui, frame, [&](Ui& inner) { body(inner); });
    } else {
        std::optional<R> out;
        show_frame(ui, frame, [&](Ui& inner) { out.emplace(body(inner)); });
        return std::move(*out);
    }
}
}  // namespace detail

// Draws the sheet frame around the body and returns what the body returns.
template <class Body>
auto sheet_frame_content(Ui& ui, const Frame& sheet_frame, Body&& body) {
    return detail::run_in_frame(ui, sheet_frame, std::forward<Body>(body));
}

// The surface: corner radius 12, the surface colour faded by the entrance, then the body.
// The toolkit's painter has no opacity of its own, so the fade applies to the surface fill.
template <class Body>
auto sheet_surface_content(Ui& ui, float fade, Color32 surface, Body&& body) {
    Frame f;
    const auto k = sheet_fade(fade);
    f.fill = k ? surface.gamma_multiply(*k) : surface;
    f.rounding = ui_toolkit::Rounding::same(12);
    return detail::run_in_frame(ui, f, std::forward<Body>(body));
}

void sheet_close_slot_content(Ui& ui, float fade, Rect sheet, std::string_view close_label, bool& close);
// A ghost 28 x 28 icon button with the close icon; a click sets the flag (never cleared here).
void sheet_close_button(Ui& ui, std::string_view close_label, bool& close);

// Title at 15.5 px strong and, when given, the subtitle at 12 px, in a fixed-width column.
void dialog_header_titles(Ui& ui, float column_width, std::string_view title, Color32 title_color, Color32 subtitle_color,
                          const std::optional<std::string>& subtitle);
struct CardHeader {
    std::string title;
    std::optional<std::string> subtitle;
};
void card_header_titles(Ui& ui, float column_width, const CardHeader& header, Color32 title_color, Color32 subtitle_color);
// max(W - 38 - 50 - (38 with a close button), 60).
float dialog_header_column_width(float header_width, bool closable);

void sheet_footer_content(Ui& ui, float width, const std::function<void(Ui&)>& footer);

}  // namespace zelo_kit::components
