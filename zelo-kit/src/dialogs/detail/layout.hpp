#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/palette.hpp"

// Layout pieces the kit's dialogs, modal, toasts and rows share: framed boxes, wrapped
// labels and fonts by size.
namespace zelo_kit::dialogs::detail {

using primitives::GalleyRef;
using ui_toolkit::Color32;
using ui_toolkit::Rect;
using ui_toolkit::Ui;
using ui_toolkit::Vec2;

inline constexpr float unbounded = std::numeric_limits<float>::infinity();

struct Margin {
    float left = 0, right = 0, top = 0, bottom = 0;
};

struct FrameLook {
    Margin margin{};
    Color32 fill{};
    ui_toolkit::Rounding rounding{};
    ui_toolkit::Stroke stroke{};           // painted inside the edge
    std::optional<ui_toolkit::ShadowShape> shadow;  // rect is replaced by the frame's
};

// A box at the cursor: content runs inside the margins (top-down unless a layout is given),
// the fill is painted beneath it, and the box's outer rectangle is allocated and returned.
// With a width the box is exactly that wide.
Rect frame(Ui& ui, const FrameLook& look, const std::function<void(Ui&)>& content,
           std::optional<float> width = std::nullopt, ui_toolkit::Layout layout = ui_toolkit::Layout::top_down());

// A child region of exactly the width, at the cursor, laid out as given; allocated when done.
Rect fixed_width(Ui& ui, float width, ui_toolkit::Layout layout, const std::function<void(Ui&)>& content);

// Fonts of the kit's text at a size.
ui_toolkit::text::FontId body_font(const Ui& ui, float size);
ui_toolkit::text::FontId strong_font(const Ui& ui, float size);
ui_toolkit::text::FontId mono_font(float size);

// Text broken into lines no wider than the width (at spaces, or between CJK characters;
// a word longer than the width stands alone). Explicit line breaks are kept.
GalleyRef wrapped(ui_toolkit::Context& ctx, std::string_view text, const ui_toolkit::text::FontId& font, float width);

// A label: the text wrapped to the width (one line when unbounded), painted in the colour,
// reported to the accessibility tree.
ui_toolkit::Response text_label(Ui& ui, std::string_view text, const ui_toolkit::text::FontId& font, Color32 color,
                                float wrap_width = unbounded);
// The same for a text that may hold words wider than the line (a path, a long file name):
// lines also break after hyphens and slashes, and inside such a word, so nothing passes
// wrap_width.
ui_toolkit::Response breaking_text_label(Ui& ui, std::string_view text, const ui_toolkit::text::FontId& font,
                                         Color32 color, float wrap_width);

// The colour of a tone: neutral text_muted, accent accent_strong, then success, warning, danger.
Color32 tone_color(const theme::Palette& palette, theme::Tone tone);

// Rounds to 1/32 point, as the toolkit reports window rectangles.
float round_32(float v);
Rect round_32(Rect r);

}  // namespace zelo_kit::dialogs::detail
