/*
 * Draws and runs a number field between a minus and a plus button. In each pass number_stepper
 * takes the value handed in, applies typing, dragging, the wheel, an assistive request and the
 * buttons in that order, writes the result to the options and then paints. Typed text lives in the
 * context's memory between passes and reaches the value only when it is committed. The small
 * functions before it hold the rules for range, stepping, rounding and text, so that these input
 * paths share them.
 */
#include "murrel-quindle/views/controls/number_stepper.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <variant>

#include "murrel-quindle/views/paint_text.hpp"
#include "murrel-quindle/views/workbench/number_text.hpp"
#include "zelo-kit/components/tooltip.hpp"
#include "zelo-kit/i18n/catalog.hpp"
#include "zelo-kit/i18n/catalog_language.hpp"
#include "zelo-kit/animation/transition.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/numeric.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace murrel_quindle::views {

namespace zc = zelo_kit::components;

using ui_toolkit::Color32;
using ui_toolkit::Rect;
using ui_toolkit::Response;
using ui_toolkit::Rounding;
using ui_toolkit::Ui;
using ui_toolkit::Vec2;

// Equal or infinite bounds count as valid, NaN or reversed ones do not. The clamps below depend on
// this, as std::clamp is undefined when the upper bound is below the lower.
bool stepper_range_valid(double min, double max) { return !std::isnan(min) && !std::isnan(max) && max >= min; }

// NaN asks for all the available width. The minimum is applied last, so it wins even where less
// space is available, and the stepper then extends past it.
float stepper_width(float wanted, float available) {
    const float w = std::isnan(wanted) ? available : std::min(wanted, available);
    return std::max(w, stepper_min_width);
}

// Sizes other than the three named follow the theme's comfortable setting.
float stepper_height(zelo_kit::theme::ControlSize size, bool comfortable) {
    switch (size) {
        case zelo_kit::theme::ControlSize::small: return 24;
        case zelo_kit::theme::ControlSize::medium: return 28;
        case zelo_kit::theme::ControlSize::large: return 34;
        default: return comfortable ? 28 : 24;
    }
}

// A button is live only while the value can still move its way. During typing the held value may
// lag behind the text, so comparing it with the bounds would block a button wrongly; both then
// stay live unless the options update while editing.
StepperButtons stepper_buttons(const NumberStepperOptions& o, bool enabled, bool editing) {
    if (!stepper_range_valid(o.min, o.max) || !enabled) return {};
    const bool typing = editing && !o.update_while_editing;
    return {o.value > o.min || typing, o.value < o.max || typing};
}

// Returns nothing when the step changes nothing, so callers keep their value. With step 1 and
// maximum 10, 9.5 goes up to 10, and 10 gives no result; a NaN value gives none either. The range
// must be valid before the call.
std::optional<double> stepper_step(double value, double step, double min, double max, int direction) {
    const double next = std::clamp(value + double(direction) * step, min, max);
    if (!std::isfinite(next) || std::bit_cast<std::uint64_t>(next) == std::bit_cast<std::uint64_t>(value)) return std::nullopt;
    return next;
}

// The resting text: a set number of decimals if asked for, else the shortest decimal form, then
// written for the language.
std::string stepper_display_text(double value, std::optional<unsigned> decimals, std::uint8_t language) {
    const std::string t = decimals ? zelo_kit::primitives::format_number_text(value, *decimals, "", false)
                                   : shortest_decimal_text(value);
    return localize_decimal(t, language);
}

// Reads typed text into a value, or nothing if it does not parse or is not finite. Rounding comes
// before clamping so that it cannot carry the result past a bound: "2.26" with one decimal and
// maximum 2.25 rounds to 2.3 and is then held at 2.25.
std::optional<double> stepper_commit(std::string_view text, double min, double max, std::optional<unsigned> decimals) {
    auto v = parse_localized_number(text);
    if (!v) return std::nullopt;
    double x = *v;
    if (decimals) {
        const double k = std::pow(10.0, double(*decimals));
        x = std::round(x * k) / k;
    }
    // With an invalid range the number passes unclamped, since std::clamp needs ordered bounds.
    if (stepper_range_valid(min, max)) x = std::clamp(x, min, max);
    return std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
}

// How far to shift the digits so that their ink is centred, at most 2 points either way. For a box
// 16 high with ink from 3 to 11 it is 8 - 7 = 1, one point down. Without ink bounds nothing moves.
float stepper_digit_offset(float box_height, std::optional<Rect> ink) {
    if (!ink) return 0;
    return std::clamp(box_height / 2 - (ink->min.y + ink->max.y) / 2, -2.0f, 2.0f);
}

// Compares bits rather than values, so a NaN that stays the same is no change, while 0.0 turning
// into -0.0 is one.
bool stepper_changed(double before, double after) {
    return std::bit_cast<std::uint64_t>(before) != std::bit_cast<std::uint64_t>(after);
}

namespace {

// What the field keeps while the user types: the text, whether it is selected as a whole
// (the next key then replaces it), the value's text it started from, and the typing Ctrl+Z
// took back (Ctrl+Shift+Z or Ctrl+Y brings it again).
struct EditText {
    std::string text;
    bool all_selected = true;
    std::string seed;
    std::optional<std::string> undone;
};

// Text and seed start equal and selected, so edit_pending is false until the user touches the
// text.
EditText seeded_edit(std::string text) { return EditText{text, true, text, std::nullopt}; }

// Typed text the value does not hold yet.
bool edit_pending(const EditText& e) { return !e.all_selected || e.text != e.seed; }

// The field's own Ctrl keys, taken from the pass; one it has no use for (save, export, the
// document's undo while nothing is typed) stays for the window's shortcuts.
struct FieldCommandKeys {
    bool select_all = false, copy = false, cut = false, undo = false, redo = false;
    bool other = false;  // a Ctrl key left for the window
};

// Takes the keys the field can use out of the events and reports them as flags. pending and
// can_redo decide whether undo and redo are the field's; redo is reported only when can_redo is
// true, which the caller relies on.
FieldCommandKeys take_field_command_keys(ui_toolkit::InputState& in, bool pending, bool can_redo) {
    FieldCommandKeys k;
    // Returning true removes the event, so each "return k.x = true" both notes the key and takes
    // it.
    std::erase_if(in.events(), [&](const ui_toolkit::Event& e) {
        const auto* key = std::get_if<ui_toolkit::KeyEvent>(&e);
        // Plain keys, releases and combinations with Alt stay in the pass and do not count as a
        // window shortcut.
        if (!key || !key->pressed || !(key->modifiers.ctrl || key->modifiers.command) || key->modifiers.alt) return false;
        using ui_toolkit::Key;
        const bool shift = key->modifiers.shift;
        switch (key->key) {
            case Key::a: return k.select_all = true;
            case Key::c: return k.copy = true;
            case Key::x: return k.cut = true;
            case Key::v: return true;  // the shell follows the key with the clipboard's text
            case Key::z:
                // With nothing typed, Ctrl+Z falls through to other and is left for the document's
                // undo.
                if (!shift && pending) return k.undo = true;
                if (shift && can_redo) return k.redo = true;
                break;
            case Key::y:
                if (can_redo) return k.redo = true;
                break;
            default: break;
        }
        k.other = true;
        return false;
    });
    return k;
}

// Pasted text as one line: what the field can hold.
std::string one_line_paste(std::string_view pasted) {
    // Whitespace is dropped and the rest joined, so "1 000" followed by a line break becomes
    // "1000".
    std::string t;
    for (char c : pasted)
        if (c != '\n' && c != '\r' && c != '\t' && c != ' ') t.push_back(c);
    return t;
}
// The unrounded value of a running drag. With step 1 and no decimals one point adds 0.2, which
// rounding alone would lose each time; summed here, three points reach 0.6 and show as 1.
struct DragAccumulator {
    double value = 0;
};

// Removes one UTF-8 character: continuation bytes, whose top bits are 10, are popped until the
// lead byte goes too. A three-byte minus sign thus disappears with one Backspace.
void pop_last_char(std::string& s) {
    while (!s.empty()) {
        const unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

}  // namespace

// The options are input and output: o.value is changed in place. The returned response is the
// number field's, with changed set whichever part altered the value.
Response number_stepper(Ui& ui, NumberStepperOptions& o) {
    auto& ctx = ui.ctx();
    const auto pal = zelo_kit::theme::current_theme(ui);
    const ui_toolkit::Id id = ui.make_id(o.id_salt);
    // Kept untouched as the value Escape returns to and the one the result is compared with at the
    // end.
    const double handed_in = o.value;
    const bool valid = stepper_range_valid(o.min, o.max);
    const float h = stepper_height(o.size, pal.comfortable != 0);
    const float w = stepper_width(o.width, ui.available_size().x);
    const Rect rect = ui.allocate_space({w, h});
    Ui area = ui.child(rect, ui_toolkit::Layout::left_to_right(), id.with("controls"));
    area.set_clip_rect(ui.clip_rect().intersect(rect));
    const ui_toolkit::Id field_id = id.with("controls").with("center");
    const ui_toolkit::Id text_key = field_id.with("edit-text");
    const bool window_focused = ctx.input([](ui_toolkit::InputState& in) { return in.window_focused(); });
    // Focus counts only while the window has it too, so leaving the window ends the edit and
    // commits its text as leaving the field does.
    const bool editing_before = ctx.has_focus(field_id) && window_focused;
    const bool enabled = ui.enabled() && valid;
    const StepperButtons allowed = stepper_buttons(o, ui.enabled(), editing_before);

    // The tree reads the stepper as it is drawn: minus, number, plus (a button that cannot step
    // is reported after the others otherwise).
    for (const ui_toolkit::Id part : {id.with("dec"), field_id, id.with("inc")})
        ctx.access_node(part, [](ui_toolkit::AccessNode&) {}, area.access_parent());
    const Rect dec_rect{rect.min, {rect.min.x + stepper_button_width, rect.max.y}};
    const Rect inc_rect{{rect.max.x - stepper_button_width, rect.min.y}, rect.max};
    // One Tab stop per stepper, the number field (its Up and Down step it); the buttons are for
    // the pointer and for assistive tools.
    const auto button_sense = [](bool allowed_now) {
        // A button that cannot step still senses hovering but takes no clicks.
        return allowed_now ? ui_toolkit::Sense::clicks().skipped_by_tab() : ui_toolkit::Sense::hover();
    };
    Response dec = area.interact(dec_rect, id.with("dec"), button_sense(allowed.decrease));
    Response inc = area.interact(inc_rect, id.with("inc"), button_sense(allowed.increase));
    // Both keys are consumed before the test; joined in one expression, || would skip the second
    // and leave it for others.
    const auto key_click = [&](const Response& r) {
        return r.has_focus && ctx.input([](ui_toolkit::InputState& in) {
                   const bool a = in.consume_key({}, ui_toolkit::Key::enter);
                   const bool b = in.consume_key({}, ui_toolkit::Key::space);
                   return a || b;
               });
    };
    // The allowed flag is tested first, so a button that cannot step does not swallow Enter or
    // Space.
    const bool dec_pressed = allowed.decrease && (dec.clicked() || key_click(dec));
    const bool inc_pressed = allowed.increase && (inc.clicked() || key_click(inc));
    const bool pressed = dec_pressed || inc_pressed;
    // Pressing a button ends the edit, and editing below is false in this same pass.
    if (pressed && ctx.has_focus(field_id)) ctx.surrender_focus(field_id);

    // The number field in the middle, in the drag-value style's family, moved so the digits'
    // ink rather than their line box sits in the middle.
    const float digit_size = h <= 24 ? 12.0f : (o.size == zelo_kit::theme::ControlSize::large ? 13.5f : 13.0f);
    const ui_toolkit::text::FontId digit_font{digit_size, ui.style().font(ui.style().drag_value_text_style).family};
    // The offset is measured on a fixed sample, not on the current number, so the digits do not
    // shift up and down as the value changes.
    const float d = stepper_digit_offset(zelo_kit::primitives::layout_text(ui.painter(), stepper_digit_sample, digit_font)->size.y,
                                         ctx.ink_bounds(stepper_digit_sample, digit_font));
    const Rect text_rect{{rect.min.x + stepper_button_width + 1, rect.min.y + 2 + d},
                         {rect.max.x - stepper_button_width - 1, rect.max.y - 2 + d}};
    Response field = area.interact(text_rect, field_id, enabled ? ui_toolkit::Sense::click_and_drag() : ui_toolkit::Sense::hover());
    field.enabled = enabled;
    double working = o.value;
    // Setting has_focus on the response lets the edit begin in the pass of the click.
    if (enabled && field.clicked()) {
        ctx.request_focus(field_id);
        field.has_focus = true;
    }
    const bool editing = field.has_focus && window_focused && !pressed;
    // A working copy: changes to it last only because it is stored again near the end, or removed
    // when the edit is over.
    auto edit = ctx.memory_get<EditText>(text_key);
    // The edit starts from the shortest full text rather than the fixed decimals, so a value of
    // 1.25 shown with one decimal is still edited as 1.25.
    const auto value_text = [&](double v) { return localize_decimal(shortest_decimal_text(v), o.language); };
    if (editing && !edit) edit = seeded_edit(value_text(handed_in));
    // Untouched text follows the value when something else changed it (the document's undo,
    // another note picked), so focus leaving does not write the old value back.
    if (editing && edit && !edit_pending(*edit) && ctx.pass_in_frame() == 0)
        if (std::string now = value_text(handed_in); now != edit->seed) edit = seeded_edit(std::move(now));
    bool escaped = false;
    if (editing && edit) {
        ctx.claim_text_input(field_id);  // typed digits are the field's, not shortcuts
        ctx.set_focus_lock_filter(field_id, {false, true, true});
        // Enter, Escape, Up and Down are consumed so that nothing after the field acts on them. If
        // Up and Down come in one pass, Down wins.
        const auto typed = ctx.input([](ui_toolkit::InputState& in) {
            struct Keys {
                std::string text, pasted;
                int backspace = 0;
                bool enter = false, escape = false;
                int step = 0;
            } k;
            k.text = in.typed_text();
            k.pasted = one_line_paste(in.pasted_text());
            k.backspace = int(in.count_pressed(ui_toolkit::Key::backspace));
            k.enter = in.consume_key({}, ui_toolkit::Key::enter);
            k.escape = in.consume_key({}, ui_toolkit::Key::escape);
            if (in.consume_key({}, ui_toolkit::Key::up)) k.step = 1;
            if (in.consume_key({}, ui_toolkit::Key::down)) k.step = -1;
            return k;
        });
        // Whether undo and redo apply is judged on the text as the last pass left it, before this
        // pass's typing is added.
        const FieldCommandKeys command = ctx.input([&](ui_toolkit::InputState& in) {
            return take_field_command_keys(in, edit_pending(*edit), edit->undone.has_value());
        });
        // Copying comes before the cut clears the text, and takes the whole text whether or not it
        // is selected.
        if (command.copy || command.cut) ctx.send_viewport_command(ui_toolkit::viewport_command::CopyText{edit->text});
        if (command.cut) {
            edit->text.clear();
            edit->all_selected = false;
        }
        if (command.select_all) edit->all_selected = true;
        // The typed text is moved out before the seed replaces it. From seed "5" and typed "12",
        // undo shows "5" and keeps "12", which redo brings back.
        if (command.undo) {
            std::string typed_text = std::move(edit->text);
            edit = seeded_edit(edit->seed);
            edit->undone = std::move(typed_text);
        } else if (command.redo) {
            // undone holds a value here, since redo is reported only in that case.
            edit->text = std::move(*edit->undone);
            edit->undone.reset();
            edit->all_selected = false;
        }
        const std::string entered = typed.text + typed.pasted;
        if (typed.escape) {
            escaped = true;
        } else {
            // Typing is applied before Backspace, stepping and Enter, so a digit and Enter
            // arriving together commit with the digit. The first entry replaces selected text, and
            // new typing discards what redo could restore.
            if (!entered.empty()) {
                if (edit->all_selected) edit->text.clear();
                edit->text += entered;
                edit->all_selected = false;
                edit->undone.reset();
            }
            if (typed.backspace > 0) edit->undone.reset();
            // The first Backspace on selected text clears it all; further ones take a character
            // each.
            for (int i = 0; i < typed.backspace; ++i) {
                if (edit->all_selected) {
                    edit->text.clear();
                    edit->all_selected = false;
                } else {
                    pop_last_char(edit->text);
                }
            }
            if (typed.step != 0) {
                // Stepping starts from the typed number if it can be read, else from the held
                // value: typed 7 and Up with step 1 give 8.
                const double base = stepper_commit(edit->text, o.min, o.max, o.fixed_decimals).value_or(working);
                // At a bound there is no next value, but the typed one still counts: 12 with
                // maximum 10 becomes 10 and stays there.
                if (const auto next = stepper_step(base, o.step, o.min, o.max, typed.step)) working = *next;
                else working = base;
                edit = seeded_edit(value_text(working));
            }
            // A window shortcut (Ctrl+S, Ctrl+E, Ctrl+Right…) takes the typed value along, as
            // Enter would.
            if (typed.enter || (command.other && edit_pending(*edit))) {
                // Text that cannot be read leaves the value alone, and the new seed then shows
                // that value again.
                if (const auto v = stepper_commit(edit->text, o.min, o.max, o.fixed_decimals)) working = *v;
                // As a spin box: the field keeps the keyboard focus (Tab goes on from it), its
                // committed value selected for the next entry.
                edit = seeded_edit(value_text(working));
            }
        }
    } else if (edit && !editing) {
        // Focus went elsewhere: the typed text counts.
        if (!pressed)
            if (const auto v = stepper_commit(edit->text, o.min, o.max, o.fixed_decimals)) working = *v;
        // Dropping the edit makes the painting below return to the resting text and removes the
        // stored one.
        edit.reset();
    }
    if (escaped) {
        // As a spin box: the typed text is dropped, the field keeps the keyboard focus with the
        // value as it was, selected for the next entry.
        working = handed_in;
        edit = seeded_edit(value_text(handed_in));
    }

    // Dragging the digits: step × 0.2 per point, a tenth of that with Shift.
    if (enabled && field.dragged && !editing) {
        const auto [delta, shift, down] = ctx.input([](ui_toolkit::InputState& in) {
            return std::tuple{in.pointer_delta(), in.modifiers().shift, in.pointer().is_down(ui_toolkit::PointerButton::primary)};
        });
        if (down) {
            // The first movement starts from the current value, later ones from the stored sum.
            auto acc = ctx.memory_get<DragAccumulator>(field_id).value_or(DragAccumulator{working});
            // Screen y grows downwards, so subtracting it makes right and up both increase. With
            // step 1, ten points to the right add 2, or 0.2 with Shift.
            acc.value += o.step * 0.2 * (shift ? 0.1 : 1.0) * double(delta.x - delta.y);
            // The sum itself is clamped, so after overshooting a bound, turning back takes effect
            // at once.
            acc.value = std::clamp(acc.value, o.min, o.max);
            ctx.memory_put(field_id, acc);
            double v = acc.value;
            if (o.fixed_decimals) {
                const double k = std::pow(10.0, double(*o.fixed_decimals));
                // Only the value handed out is rounded; the stored sum keeps its fraction.
                v = std::round(v * k) / k;
            }
            working = v;
        } else {
            ctx.memory_remove<DragAccumulator>(field_id);
        }
    } else if (!field.dragged) {
        // Forgetting the sum makes the next drag start from the value at that time.
        ctx.memory_remove<DragAccumulator>(field_id);
    }

    // The wheel over the stepper steps by one (taken once per frame).
    if (enabled && field.contains_pointer && ctx.pass_in_frame() == 0 && !editing) {
        // Only the direction counts, not the distance. The scroll is taken even at a bound, where
        // the value then stays.
        const float wheel = ctx.input([](ui_toolkit::InputState& in) { return in.take_scroll().y; });
        if (wheel != 0)
            if (const auto next = stepper_step(working, o.step, o.min, o.max, wheel > 0 ? 1 : -1)) working = *next;
    }

    // An assistive client sets the value directly, clamped and rounded as a typed value.
    if (enabled && !editing)
        if (const auto asked = ctx.access_value_request(field_id); asked && std::isfinite(*asked)) {
            double v = std::clamp(*asked, o.min, o.max);
            if (o.fixed_decimals) {
                const double k = std::pow(10.0, double(*o.fixed_decimals));
                v = std::round(v * k) / k;
            }
            working = v;
        }
    // The one place where typing, dragging, the wheel and assistive requests reach the options. A
    // disabled stepper or a result that is not finite leaves the value as it was.
    if (enabled && std::isfinite(working)) o.value = working;
    // Button steps come after that write, so they act on the updated value.
    if (dec_pressed)
        if (const auto next = stepper_step(o.value, o.step, o.min, o.max, -1)) o.value = *next;
    if (inc_pressed)
        if (const auto next = stepper_step(o.value, o.step, o.min, o.max, 1)) o.value = *next;
    if (pressed) edit.reset();
    if (edit) ctx.memory_put(text_key, *edit);
    else ctx.memory_remove<EditText>(text_key);
    // Comparing with the value handed in covers every input path, and a change undone within the
    // pass does not count.
    field.changed = stepper_changed(handed_in, o.value);

    const std::uint8_t kit_language = zelo_kit::i18n::active_language(ctx);
    // A text given by the caller wins over the toolkit's translation.
    const auto kit_text = [&](const std::optional<std::string>& given, std::string_view key) {
        return given.value_or(std::string(zelo_kit::i18n::translate_builtin(kit_language, key)));
    };
    ctx.access_node(
        field_id,
        [&](ui_toolkit::AccessNode& n) {
            n.kind = ui_toolkit::AccessKind::spin_button;
            n.min_value = o.min;
            n.max_value = o.max;
            n.rect = text_rect;
            n.enabled = enabled;
            n.numeric_value = o.value;
            // Without a label the id salt is read out, so callers should give one where the salt
            // is not fit for users.
            n.label = o.access_label.value_or(o.id_salt);
            n.description = kit_text(o.hint_text, "value.edit_hint");
        },
        field.access_parent);
    // "Increase value (Fret)": which value a button steps, beside a field of several.
    const auto step_text = [&](const std::optional<std::string>& given, std::string_view key) {
        // A text given by the caller is used as it is; the field's label is added only to the
        // translated default.
        if (given) return *given;
        std::string t = kit_text(std::nullopt, key);
        if (o.access_label && !o.access_label->empty()) t += " (" + *o.access_label + ")";
        return t;
    };
    for (const auto& [r, allowed_flag, label] :
         {std::tuple{dec, allowed.decrease, step_text(o.decrease_text, "value.decrease")},
          std::tuple{inc, allowed.increase, step_text(o.increase_text, "value.increase")}})
        ctx.access_node(
            r.id,
            [&](ui_toolkit::AccessNode& n) {
                n.kind = ui_toolkit::AccessKind::button;
                n.rect = r.rect;
                n.enabled = allowed_flag;
                n.label = label;
            },
            r.access_parent);
    if (enabled && !editing && field.hovered)
        zc::attach_hover_tooltip(ui, field, kit_text(o.hint_text, "value.edit_hint"));

    // Painting.
    if (ui.clip_rect().intersect(rect).is_positive()) {
        using zelo_kit::primitives::mix_color;
        const auto p = area.painter();
        const bool dark = pal.dark != 0;
        const bool focused = (editing || dec.has_focus || inc.has_focus) && window_focused;
        // Fades between 0 and 1 as focus goes and comes, and drives both the border colour and the
        // halo.
        const float t = zelo_kit::animation::animate_value(zelo_kit::animation::focus_fade, ctx, id.with("controls").with("focus"),
                                                           focused ? 1.0f : 0.0f, pal.reduced_motion != 0, false)
                            .value;
        const Color32 fill = !ui.enabled() ? pal.panel : dark ? mix_color(pal.background, pal.panel, 0.34f) : pal.surface;
        const Color32 base_border = mix_color(fill, pal.border, dark ? 0.45f : 0.55f);
        const Color32 border = mix_color(base_border, pal.accent, t);
        const float r = o.size == zelo_kit::theme::ControlSize::large ? 6 : 5;
        if (t > 0.02f && ui.enabled()) {
            // The halo's alpha grows with the fade up to 38 of 255, for example 19 halfway.
            const Color32 halo = zelo_kit::primitives::with_alpha(border, std::uint8_t(std::clamp(std::lround(38 * t), 0l, 255l)));
            p.rect_stroke(rect.expand(1.5f + 1.5f), Rounding::same(r + 2 + 1.5f), {3, halo});
        }
        // The order of painting matters from here: the fill covers the inner part of the halo,
        // hover tints and dividers lie on the fill, and the border goes over their ends.
        p.rect_filled(rect, Rounding::same(r), fill);
        if (allowed.decrease && (dec.hovered || dec.has_focus))
            p.rect_filled(dec_rect.expand(-1), {r, 0, 0, r}, pal.hover);
        if (allowed.increase && (inc.hovered || inc.has_focus))
            p.rect_filled(inc_rect.expand(-1), {0, r, r, 0}, pal.hover);
        const Color32 divider = mix_color(fill, pal.border, 0.32f);
        p.line({rect.min.x + 24, rect.min.y + 5}, {rect.min.x + 24, rect.max.y - 5}, {1, divider});
        p.line({rect.max.x - 24, rect.min.y + 5}, {rect.max.x - 24, rect.max.y - 5}, {1, divider});
        zelo_kit::primitives::stroke_rect_inside(p, rect, Rounding::same(r), focused ? 1.5f : 1.0f, border);
        const auto glyph = [&](const Rect& br, bool ok, bool hovered, std::uint8_t icon) {
            Color32 c = ok ? (hovered ? pal.text : pal.text_muted) : pal.text_muted.gamma_multiply(0.35f);
            const Vec2 ctr = br.center();
            zelo_kit::icon::paint_icon(zelo_kit::icon::Icon(icon), p, {{ctr.x - 6.25f, ctr.y - 6.25f}, {ctr.x + 6.25f, ctr.y + 6.25f}}, c);
        };
        glyph(dec_rect, allowed.decrease, dec.hovered, 75);
        glyph(inc_rect, allowed.increase, inc.hovered, 74);
        // While editing, the text is shown just as typed; otherwise the value is formatted.
        const std::string shown = edit ? edit->text : stepper_display_text(o.value, o.fixed_decimals, o.language);
        const auto tp = p.with_clip(text_rect);
        const auto g = zelo_kit::primitives::layout_text(tp, shown, digit_font);
        // Centred on both axes, so text wider than the field is clipped equally on both sides.
        const Vec2 at{text_rect.center().x - g->size.x / 2, text_rect.center().y - g->size.y / 2};
        // Painted before the digits so that the highlight lies behind them.
        if (edit && edit->all_selected && !shown.empty())
            tp.rect_filled({{at.x - 1, at.y}, {at.x + g->size.x + 1, at.y + g->size.y}}, Rounding::same(2),
                           zelo_kit::primitives::with_alpha(pal.accent, 70));
        zelo_kit::primitives::paint_galley(tp, g, at, enabled ? pal.text : pal.text_muted);
        // The caret stands after the last character because typing and Backspace work only at the
        // end of the text.
        if (edit && !edit->all_selected) {
            const float cx = at.x + g->size.x + 1;
            tp.line({cx, at.y + 1}, {cx, at.y + g->size.y - 1}, {1, pal.accent});
        }
    }
    return field;
}

}  // namespace murrel_quindle::views
