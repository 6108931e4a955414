/*
 * Draws two small controls, a rounded tag in a tone's colour and a single-line search field. Each
 * call allocates its rectangle, handles the input of the current frame and paints. The field keeps
 * no text of its own: the caller's string is edited in place, first from the keyboard, then by the
 * clear button, and the result tells the caller what changed in this frame.
 */
#include "dialogs/detail/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "dialogs/detail/controls.hpp"
#include "dialogs/detail/layout.hpp"
#include "zelo-kit/dialogs/motion/effects.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::dialogs::detail {

using primitives::mix_color;
using ui_toolkit::Rect;
using ui_toolkit::Response;
using ui_toolkit::Rounding;
using ui_toolkit::Vec2;

// The width follows the text with 8 points of padding on each side, so a 40-point text gives a tag
// of 56 by 20. The radius of 10 is half the height, which rounds the ends fully.
void status_tag(Ui& ui, std::string_view text, theme::Tone tone) {
    const theme::Palette p = theme::current_theme(ui);
    const Color32 c = tone_color(p, tone);
    const auto g = ui.ctx().layout(text, body_font(ui, 11));
    const Response r = ui.allocate_exact_size({g->size.x + 16, 20}, ui_toolkit::Sense::hover());
    ui.painter().rect_filled(r.rect, Rounding::same(10), mix_color(p.panel, c, 0.12f));
    ui.painter().galley({r.rect.min.x + 8, r.rect.center().y - g->size.y / 2}, g, c);
}

SearchResult search_field(Ui& ui, ui_toolkit::Id id, std::string& text, std::string_view placeholder,
                          std::string_view clear_label, float width) {
    const theme::Palette p = theme::current_theme(ui);
    SearchResult out;
    out.response = ui.allocate_exact_size({width, 32}, ui_toolkit::Sense::clicks(), id);
    const Response& r = out.response;
    if (r.has_focus) {
        ui.ctx().input([&](ui_toolkit::InputState& in) {
            auto& ev = in.events();
            // Handled events are erased so that code reading the queue later in the frame does not
            // act on them again. erase returns the next event, so the loop steps by hand only past
            // events left in place, such as a Backspace on an empty text.
            for (auto it = ev.begin(); it != ev.end();) {
                if (const auto* t = std::get_if<ui_toolkit::TextEvent>(&*it)) {
                    text += t->text;
                    out.changed = true;
                    it = ev.erase(it);
                    continue;
                }
                if (const auto* k = std::get_if<ui_toolkit::KeyEvent>(&*it);
                    k && k->pressed && k->key == ui_toolkit::Key::backspace && !text.empty()) {
                    // drop one whole UTF-8 character
                    std::size_t n = text.size() - 1;
                    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
                    // For "é", bytes C3 A9, n starts at 1, steps back over the continuation byte
                    // A9 and stops at 0, so both bytes go. Cutting one byte would leave broken
                    // UTF-8.
                    text.erase(n);
                    out.changed = true;
                    it = ev.erase(it);
                    continue;
                }
                ++it;
            }
        });
    }
    const ui_toolkit::Painter painter = ui.painter();
    painter.rect_filled(r.rect, Rounding::same(8), p.dark ? p.background : p.surface);
    primitives::stroke_rect_inside(painter, r.rect, Rounding::same(8), r.has_focus ? 1.5f : 1.0f, r.has_focus ? p.accent : p.border);
    const float cy = r.rect.center().y;
    icon::paint_icon(icon::Icon(1), painter, Rect{{r.rect.min.x + 10, cy - 7}, {r.rect.min.x + 24, cy + 7}}, p.text_muted);
    const float tx = r.rect.min.x + 32;
    // The text starts 32 points in, past the icon, and ends 36 before the right edge, 6 short of
    // the clear button: a 200-point field leaves 132.
    const float room = r.rect.max.x - tx - 36;
    if (text.empty()) {
        const auto g = primitives::elide_text(painter, placeholder, body_font(ui, 13), room).galley;
        painter.galley({tx, cy - g->size.y / 2}, g, p.text_muted);
    } else {
        const auto g = ui.ctx().layout(text, body_font(ui, 13));
        painter.with_clip(Rect{{tx, r.rect.min.y}, {tx + room, r.rect.max.y}}).galley({tx, cy - g->size.y / 2}, g, p.text);
        if (r.has_focus) {
            const float cx = tx + std::min(g->size.x, room) + 1;
            painter.line({cx, cy - 8}, {cx, cy + 8}, {1.2f, p.accent_strong});
        }
        Ui clear = ui.child(Rect{{r.rect.max.x - 30, cy - 12}, {r.rect.max.x - 6, cy + 12}}, ui_toolkit::Layout::top_down());
        if (kit_icon_button(clear, clear_label, icon::Icon::Close, id.with("clear"), 24).clicked()) {
            text.clear();
            // Clearing counts as a change too, so a caller that reads only changed still
            // refreshes.
            out.changed = out.cleared = true;
        }
    }
    ui.ctx().access_node(r.id, [&](ui_toolkit::AccessNode& n) {
        n.kind = ui_toolkit::AccessKind::text_edit;
        n.label = std::string(placeholder);
        n.text_value = ui_toolkit::AccessTextValue{text, std::nullopt, std::string(placeholder)};
    });
    return out;
}

}  // namespace zelo_kit::dialogs::detail
