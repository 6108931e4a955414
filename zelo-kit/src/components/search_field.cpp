/*
 * Draws a single-line search field with a leading area, an editor and either a clear button or a
 * trailing hint. search_field_widget first settles composition and Escape, then lays out and runs
 * the editor, then handles the clear button, and paints the frame last into a slot reserved
 * earlier. Escape and the button both go through clear_search_text, which edits the stored
 * line-edit state as well as the string. The input's id, derived from the field's id, ties
 * together focus, editor state and the composition flag.
 */
#include "zelo-kit/components/search_field.hpp"

#include <algorithm>
#include <cmath>

#include "control_common.hpp"
#include "zelo-kit/access/widget_report.hpp"
#include "zelo-kit/components/activation.hpp"
#include "zelo-kit/components/field_frame.hpp"
#include "zelo-kit/components/line_edit.hpp"
#include "zelo-kit/components/surfaces.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/components/tooltip.hpp"
#include "zelo-kit/input/queries.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/state/kit_state.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::components {

using namespace ui_toolkit;
using theme::ControlSize;
using theme::Palette;

Id search_input_id(Id field) { return field.with("input"); }

SearchFieldMetrics search_field_metrics(ControlSize size, const Palette& palette) {
    switch (theme::resolve_control_size(size, palette)) {
        case ControlSize::small: return {12, 24, 5};
        case ControlSize::large: return {13.5f, 34, 6};
        default: return {13, 28, 5};
    }
}

// Room kept free on each side of the text. A field 200 wide with text gets 28 and 28; an empty one
// with a hint 16 wide gets max(26, 20) + 12 = 38 on the right. Below 52 the clear button goes,
// below 64 the wide left inset.
SearchInsets search_field_insets(float width, bool has_text, std::optional<float> hint_width) {
    SearchInsets s{};
    s.clear_button = has_text && width >= 52;
    if (s.clear_button) s.right = 28;
    else if (hint_width) s.right = std::max(*hint_width + 10, 20.0f) + 12;
    else s.right = 8;
    s.left = width >= 64 ? 28 : 4;
    return s;
}

// Empties the text as one undoable edit: the old text and its selection go on the undo stack
// before the string is cleared. Without a stored range the caret is taken to be at the end of the
// old text.
void clear_search_text(Ui& ui, Id input_id, std::string& text) {
    Context& ctx = ui.ctx();
    LineEditState state = load_line_edit_state(ctx, input_id);
    const TextRange before = state.has_range ? state.range : TextRange{text.size(), text.size()};
    state.push_undo(text, before);
    text.clear();
    // The old range could point past the end of the now empty text.
    state.range = {0, 0};
    state.has_range = true;
    state.typing = false;
    store_line_edit_state(ctx, input_id, std::move(state));
}

SearchFieldResult search_field_widget(Ui& ui, const SearchFieldOptions& o) {
    Context& ctx = ui.ctx();
    const Palette palette = theme::current_theme(ui);
    const SearchFieldMetrics m = search_field_metrics(o.size, palette);
    const float width = resolve_control_width(ui, o.width.value_or(280.0f), 72);
    std::string scratch;
    // Without a caller's string the edits go to a local one and last for this call only.
    std::string& text = o.text ? *o.text : scratch;
    const std::string previous = text;
    const Id field = ui.make_id(o.id);
    const Id input_id = search_input_id(field);
    const Id composition = input_id.with("ime-composition");
    SearchFieldResult out;
    const bool enabled = ui.enabled();

    // Composition and Escape, before the input sees the frame's keys.
    if (input::press_or_tab_this_pass(ctx)) {
        state::store_flag(ctx, composition, false);
    } else if (!input::has_focus_or_last_frame(ctx, input_id)) {
        state::store_flag(ctx, composition, false);
    } else {
        bool composing = state::load_flag_or(ctx, composition).value_or(false);
        // Starts from the stored flag, so a composition already running counts here too. While it
        // holds, Escape keeps the focus in the input and neither clears the text nor gives up
        // focus.
        bool seen = composing;
        input::update_ime_composing(ctx, composing, seen);
        state::store_flag(ctx, composition, composing);
        if (enabled) {
            if (seen && input::escape_pressed(ctx)) {
                // Taking the key matters inside a popup: MenuPopup::show looks for Escape after
                // its content and would close on it. The first Escape clears the text, the next
                // one, on an empty field, gives up the focus.
                ctx.request_focus(input_id);
            } else if (input::consume_plain_key(ctx, Key::escape)) {
                if (!text.empty()) {
                    clear_search_text(ui, input_id, text);
                    out.cleared = true;
                    ctx.request_focus(input_id);
                } else {
                    ctx.surrender_focus(input_id);
                }
            }
        }
    }

    const Rect r = ui.allocate_space({width, m.height});
    std::optional<float> hint_w;
    primitives::GalleyRef hint_galley;
    if (o.trailing_hint) {
        hint_galley = primitives::layout_single_line(ctx, *o.trailing_hint, detail::regular_font(10.5f));
        hint_w = hint_galley->size.x;
    }
    const SearchInsets in = search_field_insets(width, !text.empty(), hint_w);
    // The editor keeps 24 points where the field has them, even if the insets ask for more. At
    // width 72 with text, x0 is 28 and x1 is max(52, 44) = 52, so the text reaches under the clear
    // button's area.
    const float x0 = std::min(r.min.x + in.left, r.max.x - 24);
    const float x1 = std::min(r.max.x, std::max(x0 + 24, r.max.x - in.right));
    const Rect text_rect{{x0, r.min.y}, {x1, r.max.y}};
    // Reserved before the editor paints so the frame lies beneath the text, although its focus
    // look is settled only near the end.
    const FieldFrameSlot slot = reserve_field_frame_slot(ui.painter());

    LineEditOptions edit;
    edit.id = input_id;
    edit.text = &text;
    edit.hint = o.placeholder;
    edit.hint_color = palette.text_muted;
    edit.text_color = palette.text;
    edit.selection_color = primitives::mix_color(palette.surface, palette.accent, palette.dark ? 0.38f : 0.24f);
    edit.caret_color = palette.accent_strong;
    edit.font = detail::regular_font(m.text_size);
    edit.rect = text_rect;
    edit.margin = {4, 2};
    edit.interactive = enabled;
    Ui scope = ui.child(text_rect, Layout::left_to_right(), field.with("edit"));
    out.response = show_line_edit(scope, edit);

    const bool window_focused = ctx.viewport().focused;
    if (in.clear_button) {
        const Vec2 c{r.max.x - 14, r.center().y};
        Response clear = ui.interact(Rect::from_min_size(c - Vec2{10, 10}, {20, 20}), field.with("clear"), Sense::clicks());
        apply_keyboard_click(ctx, clear);
        access::report_widget_access(ctx, clear, {access::WidgetKind::button, enabled, {}, std::string(o.clear_label), {}});
        if (clear.clicked() && enabled) {
            clear_search_text(ui, input_id, text);
            out.response.mark_changed();
            ctx.request_focus(input_id);
            out.cleared = true;
            ctx.request_repaint();
            // The key that pressed the button must not act again in this frame.
            consume_activation_keys(ui, clear);
        }
        if (Rect::from_min_size(c - Vec2{10, 10}, {20, 20}).intersect(ui.clip_rect()).is_positive()) {
            const Painter p = ui.painter();
            const bool focus = clear.has_focus && window_focused;
            if (clear.hovered || focus) p.circle(c, 8.5f, palette.hover);
            if (focus) p.circle(c, 8.5f, {}, Stroke{1.25f, palette.accent});
            icon::paint_icon(icon::Icon::Close, p, Rect::from_min_size(c - Vec2{6, 6}, {12, 12}),
                             clear.hovered ? palette.text : palette.text_muted);
        }
        attach_hover_tooltip(ui, clear, o.clear_label);
    }
    // The editor does not cover the strip to its left, so a click there is passed on as focus.
    const Response lead = ui.interact(Rect{r.min, {x0, r.max.y}}, field.with("lead"), Sense{true, false, false});
    if (lead.clicked() && enabled) ctx.request_focus(input_id);

    if (r.intersect(ui.clip_rect()).is_positive()) {
        const bool focused = window_focused && ctx.has_focus(input_id);
        const float f = detail::eased(ctx, field.with("focus"), animation::focus_fade, focused, palette);
        paint_field_frame(ui, r, m.radius, palette, focused, f, slot, width >= 64, !text.empty(), width, o.trailing_hint);
    }
    // Both ways of clearing meet here. Escape is handled before the editor runs, and the editor's
    // result then replaces out.response, so the change can be marked only now. The report carries
    // the text from the start of the call beside the new one.
    if (out.cleared) {
        out.response.mark_changed();
        access::report_widget_access(ctx, out.response,
                                     {access::WidgetKind::text_edit, enabled, {}, {},
                                      access::TextEditValue{text, previous, std::string(o.placeholder)}});
    }
    if (enabled && window_focused && ctx.has_focus(input_id)) input::keep_arrows_and_escape_on_focus(ctx, input_id);
    access::set_access_text(ctx, input_id, std::string(o.label.value_or(o.placeholder)));
    return out;
}

}  // namespace zelo_kit::components
