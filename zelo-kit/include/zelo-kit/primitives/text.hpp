#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ui-toolkit/input.hpp"
#include "ui-toolkit/painter.hpp"
#include "ui-toolkit/style.hpp"

// One-line text operations of the kit: layout, width, painting, shortening with an
// ellipsis and keyboard-shortcut text.
namespace zelo_kit::primitives {

using GalleyRef = std::shared_ptr<const ui_toolkit::text::Galley>;
using ui_toolkit::text::FontId;

// One line, no wrapping, in white so that painting tints it. A font family without any face
// (fonts not installed yet) gives an empty layout.
GalleyRef layout_single_line(ui_toolkit::Context& ctx, std::string_view text, const FontId& font);
GalleyRef layout_text(const ui_toolkit::Painter& p, std::string_view text, const FontId& font);
float text_width(const ui_toolkit::Painter& p, std::string_view text, const FontId& font);
// Text broken into lines no wider than wrap_width (dialog bodies, toasts, notice cards); the
// galley's rows carry each line's width for centred or trailing alignment.
GalleyRef layout_wrapped(const ui_toolkit::Painter& p, std::string_view text, const FontId& font, float wrap_width);
// With override the colour replaces the text's own (the toolkit tints every galley, so the
// flag only matters for callers that paint white layouts untinted).
void paint_galley(const ui_toolkit::Painter& p, const GalleyRef& galley, ui_toolkit::Vec2 pos, ui_toolkit::Color32 color,
                  bool override_color = true);

struct Elided {
    GalleyRef galley;
    bool elided = false;
};
// The text, or its longest prefix of whole characters followed by "…", that fits into
// max_width (0.5 px tolerance), without the spaces before the "…"; "…" alone when not even
// that fits (it may then pass a box narrower than itself: paint it clipped).
Elided elide_text(const ui_toolkit::Painter& p, std::string_view text, const FontId& font, float max_width);

struct Shortcut {
    ui_toolkit::Modifiers modifiers{};
    ui_toolkit::Key key = ui_toolkit::Key::unknown;
};
// The platform's shortcut text ("Ctrl+Shift+S"), with the arrow keys as arrows.
std::string format_shortcut_text(const Shortcut& shortcut);
// The plain platform text and a key's name, as the toolkit would write them.
std::string platform_shortcut_text(const Shortcut& shortcut);
std::string key_name(ui_toolkit::Key key);

FontId heading_font(const ui_toolkit::Style& style, float size);

}  // namespace zelo_kit::primitives
