/*
 * Builds, places and runs the popup menu of a single note. The open menu lives in
 * TimelineInteraction as a note id, an anchor and a flag for keyboard opening; a pointer click or
 * open_note_menu_from_keys fills these in. show_note_context_menu then runs each frame: it finds
 * the note again, draws the rows through note_context_menu and clears the state when the menu
 * should shut. Rows are plain data that carry their action, so choosing one only adds that action
 * to the list.
 */
#include "murrel-quindle/views/timeline/context_menu.hpp"

#include <algorithm>

#include "murrel-quindle/views/dock/inspector.hpp"
#include "murrel-quindle/views/paint_text.hpp"
#include "murrel-quindle/views/timeline/colors.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/components/button.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace murrel_quindle::views {

using ui_toolkit::Color32;
using ui_toolkit::Rect;
using ui_toolkit::Response;
using ui_toolkit::Rounding;
using ui_toolkit::Sense;
using ui_toolkit::Stroke;
using ui_toolkit::Ui;
using ui_toolkit::Vec2;
using zelo_kit::theme::Palette;

namespace {

// Indexed by the numeric value of a note's technique, which is also the value SetTechnique sends,
// so the order here has to follow that enum.
constexpr const char* technique_keys[6] = {"tech.normal", "tech.ghost", "tech.hammer", "tech.pull", "tech.slide", "tech.slap"};

// A row fires on a primary click or a keyboard activation.
bool fire(const Response& r) { return r.clicked(); }

zelo_kit::components::ButtonOptions row_options(std::string label, std::uint8_t icon, std::uint8_t kind, bool fill) {
    zelo_kit::components::ButtonOptions o;
    o.label = std::move(label);
    o.leading_icon = static_cast<zelo_kit::icon::Icon>(icon);
    o.kind = static_cast<zelo_kit::components::ButtonKind>(kind);
    o.fill_width = fill;
    return o;
}

}  // namespace

// Keeps the menu on screen, at least 8 from the left and 36 from the top. The inner max matters on
// a screen smaller than the menu: without it the upper bound would fall below the lower one, which
// std::clamp does not allow. In that case the menu sits at the lower bound.
Vec2 note_context_menu_pos(Vec2 anchor, Rect s) {
    const float x = std::clamp(anchor.x, s.min.x + 8, std::max(s.min.x + 8, s.max.x - note_menu_width));
    const float y = std::clamp(anchor.y, s.min.y + 36, std::max(s.min.y + 36, s.max.y - note_menu_height));
    return {x, y};
}

std::vector<NoteMenuRow> note_context_menu_rows(const BassNote& n) {
    std::vector<NoteMenuRow> rows;
    // Pitch is raised to 0 before the cast, because a negative value would turn into a huge
    // unsigned one.
    rows.push_back({"timeline.ctx_audition", 116, 2,
                    Action::of(ActionTag::AuditionNote).with_a(n.velocity).with_b(static_cast<std::uint8_t>(n.technique)).with_u32(static_cast<std::uint32_t>(std::max(n.pitch, 0)))});
    rows.push_back({"timeline.ctx_same_pitch", 93, 2, Action::of(ActionTag::SwitchStringSamePitch)});
    // Kind 0 marks the note's present technique and kind 2 the others. note_context_menu reads
    // that 0 back to report the checked row, so the two must change together. Only the first
    // technique asks for a separator.
    for (std::uint8_t t = 0; t < 6; ++t)
        rows.push_back({technique_keys[t], 230, static_cast<std::uint8_t>(static_cast<std::uint8_t>(n.technique) == t ? 0 : 2),
                        Action::of(ActionTag::SetTechnique).with_a(t), t == 0});
    rows.push_back({"timeline.ctx_duplicate", 79, 2, Action::of(ActionTag::DuplicateNotes), true});
    rows.push_back({"timeline.ctx_delete", 81, 3, Action::of(ActionTag::DeleteNotes)});
    return rows;
}

// Prefers the inspected note, then the selected note that starts earliest; on equal starts the one
// listed first wins. Returns null when there is neither.
const BassNote* note_menu_target(const FrameView& view) {
    if (const BassNote* n = inspected_note(view)) return n;
    const BassNote* first = nullptr;
    for (const BassNote& n : view.session.notes)
        if (view.selection.contains(n.id) && (!first || n.start_ms < first->start_ms)) first = &n;
    return first;
}

// Returns true only when it has opened the menu. Focus and a target note are checked before the
// events are touched, so without them the key press stays in the queue for other handlers.
bool open_note_menu_from_keys(Ui& ui, const Response& canvas, const FrameView& view, TimelineInteraction& st,
                              const std::function<std::optional<Rect>(const BassNote&)>& note_rect) {
    if (!canvas.has_focus) return false;
    const BassNote* note = note_menu_target(view);
    if (!note) return false;
    const bool asked = ui.ctx().input([](ui_toolkit::InputState& in) {
        bool hit = false;
        // The predicate both picks the events to remove and records that there was one. Presses of
        // the menu key or Shift+F10 are taken out, while releases and presses with Ctrl or Alt
        // stay.
        std::erase_if(in.events(), [&](const ui_toolkit::Event& e) {
            const auto* k = std::get_if<ui_toolkit::KeyEvent>(&e);
            if (!k || !k->pressed) return false;
            const auto& m = k->modifiers;
            const bool menu = (k->key == ui_toolkit::Key::context_menu && !m.ctrl && !m.alt) ||
                              (k->key == ui_toolkit::Key::f10 && m.shift && !m.ctrl && !m.alt);
            hit = hit || menu;
            return menu;
        });
        return hit;
    });
    if (!asked) return false;
    const auto at = note_rect(*note);
    // Under the note, where a pointer's menu would open; inside the canvas when it lies outside.
    const bool shown = at && at->intersect(canvas.rect).is_positive();
    st.context_menu_note = note->id;
    st.context_menu_anchor = shown ? Vec2{at->min.x, at->max.y + 4} : Vec2{canvas.rect.min.x + 24, canvas.rect.min.y + 24};
    // Makes show_note_context_menu set the modal layer; a menu opened by pointer leaves this
    // false.
    st.context_menu_keys = true;
    ui.ctx().request_repaint();
    return true;
}

// Lays the rows out in one column and pushes the action of a row that is activated. It only ever
// sets close to true, so the caller must start it at false.
void note_context_menu(Ui& ui, Locale locale, ActionList& actions, const BassNote& note, bool& close) {
    const Palette pal = zelo_kit::theme::current_theme(ui);
    constexpr float gap = 3;
    ui.set_spacing({gap, gap});
    const auto rows = note_context_menu_rows(note);
    // Runs for each button once it is drawn, as both the accessibility node and the click test
    // need that button's response.
    const auto run = [&](const NoteMenuRow& row, const Response& r) {
        // A menu of rows to a screen reader; the note's technique is the checked one.
        ui.ctx().access_node(r.id, [&](ui_toolkit::AccessNode& n) {
            n.kind = ui_toolkit::AccessKind::menu_item;
            if (row.action.tag == ActionTag::SetTechnique) {
                n.label = view_text(locale, "inspector.technique") + " " + view_text(locale, row.key);
                n.selected = row.kind == 0;
            }
        }, r.access_parent);
        if (!fire(r)) return;
        push_action(actions, row.action);
        close = true;
    };
    const auto metrics = zelo_kit::components::button_metrics(zelo_kit::theme::ControlSize::default_size, pal);
    const auto label_font = ui_toolkit::text::FontId{metrics.text_size, zelo_kit::fonts::button_family()};
    // 196 wide, or as wide as the longest row needs so that no label is cut.
    float width = 196;
    for (const NoteMenuRow& row : rows) {
        // Technique rows have no say in the width because they wrap into it below.
        if (row.action.tag == ActionTag::SetTechnique) continue;
        const auto opts = row_options(view_text(locale, row.key), row.icon, row.kind, false);
        // Measured with the kit's own button metrics and font, so the result matches the buttons
        // drawn later.
        const float label_w = measure_text(ui.ctx(), opts.label, label_font);
        width = std::max(width, zelo_kit::components::layout_button_content(opts, metrics, label_w, 0, 1e6f).width);
    }
    // Lets the separator lambda exist before the column does; target has to be set before the
    // first separator is drawn.
    Ui* target = nullptr;
    const auto separator = [&] {
        const Rect line = target->allocate_space({width, 1});
        target->painter().line({line.min.x, line.center().y}, {line.max.x, line.center().y},
                          Stroke{1, zelo_kit::primitives::with_alpha(pal.border, 140)});
    };
    // The height is just ample room. What the rows really took is read from min_rect after the
    // loop.
    Ui column = ui.child(Rect::from_min_size(ui.cursor(), {width, 100000}), ui_toolkit::Layout::top_down(),
                         ui.make_id("note-menu"));
    column.set_spacing({gap, gap});
    target = &column;
    {
        std::size_t i = 0;
        while (i < rows.size()) {
            const NoteMenuRow& row = rows[i];
            if (row.separator_before) separator();
            if (row.action.tag != ActionTag::SetTechnique) {
                run(row, zelo_kit::components::button(column, row_options(view_text(locale, row.key), row.icon, row.kind, true)));
                ++i;
                continue;
            }
            // Technique buttons wrap: as many per line as fit the width.
            std::vector<std::size_t> line;
            float used = 0;
            std::size_t j = i;
            for (; j < rows.size() && rows[j].action.tag == ActionTag::SetTechnique; ++j) {
                const float w = measure_text(column.ctx(), view_text(locale, rows[j].key), label_font) + 2 * metrics.padding;
                // An empty line accepts its first button even if that is too wide, so j always
                // moves past i and the outer loop ends. With a width of 196 and 100 used, a button
                // of 93 still fits after the gap of 3, and one of 94 wraps.
                if (!line.empty() && used + gap + w > width) break;
                used += (line.empty() ? 0 : gap) + w;
                line.push_back(j);
            }
            // The line is chosen before this closure runs, since a horizontal layout cannot move a
            // button to the next line once it is placed.
            column.horizontal([&](Ui& h) {
                h.set_spacing({gap, gap});
                for (std::size_t k : line)
                    run(rows[k], zelo_kit::components::button(h, row_options(view_text(locale, rows[k].key), 230, rows[k].kind, false)));
            });
            i = j;
        }
    }
    const Rect used = column.min_rect();
    // Claims the column's space in the parent at the full width, even when the rows came out
    // narrower, so that the area takes its size from it.
    ui.allocate_rect(Rect{used.min, {used.min.x + width, used.max.y}}, ui_toolkit::Sense::hover(), ui.make_id("note-menu-body"));
}

// Expects to be called each frame, and does nothing visible while no note is set. The keyboard
// flag is cleared wherever the note is, so it cannot carry over to a later menu.
void show_note_context_menu(ui_toolkit::Context& ctx, const FrameView& view, TimelineInteraction& st, ActionList& actions) {
    if (!st.context_menu_note) {
        st.context_menu_keys = false;
        return;
    }
    const BassNote* note = nullptr;
    // Only the id is kept between frames, so the note is looked up anew; if it has been deleted,
    // the menu closes.
    for (const BassNote& n : view.session.notes)
        if (n.id == *st.context_menu_note) note = &n;
    if (!note) {
        st.context_menu_note.reset();
        st.context_menu_keys = false;
        return;
    }
    const Rect screen = ctx.input([](ui_toolkit::InputState& in) { return in.screen_rect(); });
    const Palette pal = zelo_kit::theme::context_theme(ctx);
    ui_toolkit::Area area;
    area.id = ui_toolkit::Id::from_name("mq-note-context-menu");
    area.order = ui_toolkit::Order::foreground;
    area.pos = note_context_menu_pos(st.context_menu_anchor, screen);
    area.fill = pal.surface;
    area.rounding = 6;
    area.padding = 8;
    area.shadow = Color32::premultiplied(0, 0, 0, pal.dark ? 90 : 40);
    // Escape shuts the menu and leaves the selection as it was. The menu is not drawn in that
    // frame, so the canvas has the focus back at its end, not a frame later with none between.
    if (ctx.input([](ui_toolkit::InputState& in) { return in.consume_key({}, ui_toolkit::Key::escape); })) {
        st.context_menu_note.reset();
        st.context_menu_keys = false;
        ctx.request_repaint();
        return;
    }
    // Opened from the keyboard it holds the focus as a dialog does: its first row takes it, Tab
    // and the arrows stay among its rows, and closing gives it back to the canvas.
    if (st.context_menu_keys) ctx.set_modal_layer({ui_toolkit::Order::foreground, area.id});
    // Set by a row during the show call and acted on at the end, after the frame's menu has been
    // fully drawn.
    bool close = false;
    const Response r = area.show(ctx, [&](Ui& ui) { note_context_menu(ui, view.locale, actions, *note, close); });
    ctx.access_node(area.id, [&](ui_toolkit::AccessNode& n) {
        n.kind = ui_toolkit::AccessKind::menu;
        n.label = view_text(view.locale, "timeline.ctx_menu") + " \u00b7 " +
                  murrel_quindle_engine::domain::note::midi_note_name(note->pitch);
    });
    // The border comes after the content because its rectangle is known only from the response.
    // The unlimited clip keeps the outer part of the stroke from being cut.
    ui_toolkit::Painter(ctx, ui_toolkit::LayerId{ui_toolkit::Order::foreground, area.id}, Rect::everything())
        .rect_stroke(r.rect, Rounding::same(6), Stroke{1, pal.border});
    // Looks at presses alone, so letting go of a button outside leaves the menu open. A press
    // exactly on the edge counts as inside.
    const bool pressed_outside = ctx.input([&](ui_toolkit::InputState& in) {
        const auto& p = in.pointer();
        bool pressed = false;
        for (const auto& e : in.pointer_button_events()) pressed = pressed || e.pressed;
        return pressed && p.interact && !rect_contains_inclusive(r.rect, *p.interact);
    });
    if (pressed_outside || close) {
        st.context_menu_note.reset();
        st.context_menu_keys = false;
        ctx.request_repaint();
    }
}

}  // namespace murrel_quindle::views
