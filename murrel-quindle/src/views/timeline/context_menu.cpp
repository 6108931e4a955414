#include "murrel-quindle/views/timeline/context_menu.hpp"

#include <algorithm>

#include "murrel-quindle/views/paint_text.hpp"
#include "murrel-quindle/views/timeline/colors.hpp"
#include "ui-toolkit/area.hpp"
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

constexpr const char* technique_keys[6] = {"tech.normal", "tech.ghost", "tech.hammer", "tech.pull", "tech.slide", "tech.slap"};

// A menu row button in the kit's quiet, primary and soft-danger looks; fires on a primary
// click or Enter/Space while focused.
bool row_button(Ui& ui, ui_toolkit::Id id, Rect rect, std::string_view label, std::uint8_t icon, std::uint8_t kind,
                const Palette& pal) {
    const Response r = ui.interact(rect, id, Sense::clicks());
    auto& ctx = ui.ctx();
    bool fired = r.clicked();
    if (r.has_focus)
        fired = ctx.input([](ui_toolkit::InputState& in) {
            return in.consume_key({}, ui_toolkit::Key::enter) || in.consume_key({}, ui_toolkit::Key::space);
        }) || fired;
    const auto p = ui.painter();
    Color32 fill = Color32::transparent(), text = pal.text;
    if (kind == 0) {
        fill = r.hovered ? zelo_kit::primitives::mix_color(pal.accent, pal.accent_strong, 0.5f) : pal.accent;
        text = pal.on_accent;
    } else if (kind == 3) {
        fill = r.hovered ? gamma_mul(pal.danger, 0.22f) : gamma_mul(pal.danger, 0.10f);
        text = pal.danger;
    } else if (r.hovered) {
        fill = pal.hover;
    }
    if (fill.a) p.rect_filled(rect, Rounding::same(5), fill);
    if (r.has_focus) p.rect_stroke(rect.expand(1), Rounding::same(6), Stroke{1.5f, pal.accent});
    float x = rect.min.x + 8;
    if (icon < 230) {
        const float s = 16;
        zelo_kit::icon::paint_icon(static_cast<zelo_kit::icon::Icon>(icon), p,
                                   Rect::from_min_size({x, rect.center().y - s / 2}, {s, s}), text);
        x += s + 8;
    }
    paint_text(p, {kind == 0 && icon >= 230 ? rect.center().x : x, rect.center().y},
               kind == 0 && icon >= 230 ? TextAnchor::Center : TextAnchor::LeftCenter, label, prop(12.5f), text);
    ctx.access_node(
        r.id,
        [&](ui_toolkit::AccessNode& n) {
            n.kind = ui_toolkit::AccessKind::button;
            n.label = std::string(label);
        },
        r.access_parent);
    return fired;
}

}  // namespace

Vec2 note_context_menu_pos(Vec2 anchor, Rect s) {
    const float x = std::clamp(anchor.x, s.min.x + 8, std::max(s.min.x + 8, s.max.x - note_menu_width));
    const float y = std::clamp(anchor.y, s.min.y + 36, std::max(s.min.y + 36, s.max.y - note_menu_height));
    return {x, y};
}

std::vector<NoteMenuRow> note_context_menu_rows(const BassNote& n) {
    std::vector<NoteMenuRow> rows;
    rows.push_back({"timeline.ctx_audition", 116, 2,
                    act::audition(n.velocity, static_cast<std::uint8_t>(n.technique), static_cast<std::uint32_t>(std::max(n.pitch, 0)))});
    rows.push_back({"timeline.ctx_same_pitch", 93, 2, act::switch_string_same_pitch()});
    for (std::uint8_t t = 0; t < 6; ++t)
        rows.push_back({technique_keys[t], 230, static_cast<std::uint8_t>(static_cast<std::uint8_t>(n.technique) == t ? 0 : 2),
                        act::set_technique(t), t == 0});
    rows.push_back({"timeline.ctx_duplicate", 79, 2, act::duplicate_notes(), true});
    rows.push_back({"timeline.ctx_delete", 81, 3, act::delete_notes()});
    return rows;
}

void note_context_menu(Ui& ui, std::uint8_t locale, ActionList& actions, const BassNote& note, bool& close) {
    const Palette pal = zelo_kit::theme::current_theme(ui);
    const float width = 196, row_h = 28, gap = 3;
    const Vec2 origin = ui.cursor();
    float y = origin.y;
    const auto separator = [&] {
        y += gap;
        ui.painter().line({origin.x, y}, {origin.x + width, y}, Stroke{1, zelo_kit::primitives::with_alpha(pal.border, 140)});
        y += gap + 1;
    };
    const auto rows = note_context_menu_rows(note);
    float tx = origin.x;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const NoteMenuRow& row = rows[i];
        const bool technique = row.action.tag == ActionTag::SetTechnique;
        if (row.separator_before) {
            if (tx != origin.x) y += row_h + gap;  // end of a wrapped technique line
            tx = origin.x;
            separator();
        }
        const std::string label = view_text(locale, row.key);
        Rect rect;
        if (technique) {
            const float w = std::max(measure_text(ui.ctx(), label, prop(12.5f)) + 16, 40.0f);
            if (tx + w > origin.x + width + 0.5f) {
                tx = origin.x;
                y += row_h + gap;
            }
            rect = Rect::from_min_size({tx, y}, {w, row_h});
            tx += w + gap;
        } else {
            rect = Rect::from_min_size({origin.x, y}, {width, row_h});
            y += row_h + gap;
        }
        if (row_button(ui, ui.make_id(row.key), rect, label, row.icon, row.kind, pal)) {
            push_action(actions, row.action);
            close = true;
        }
    }
    ui.allocate_rect(Rect{origin, {origin.x + width, y - gap}}, Sense::hover(), ui.make_id("menu-body"));
}

void show_note_context_menu(ui_toolkit::Context& ctx, const FrameView& view, TimelineInteraction& st, ActionList& actions) {
    if (!st.context_menu_note) return;
    const BassNote* note = nullptr;
    for (const BassNote& n : view.session.notes)
        if (n.id == *st.context_menu_note) note = &n;
    if (!note) {
        st.context_menu_note.reset();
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
    bool close = false;
    const Response r = area.show(ctx, [&](Ui& ui) { note_context_menu(ui, view.locale, actions, *note, close); });
    ui_toolkit::Painter(ctx, ui_toolkit::LayerId{ui_toolkit::Order::foreground, area.id}, Rect::everything())
        .rect_stroke(r.rect, Rounding::same(6), Stroke{1, pal.border});
    const bool pressed_outside = ctx.input([&](ui_toolkit::InputState& in) {
        const auto& p = in.pointer();
        bool pressed = false;
        for (const auto& e : in.pointer_button_events()) pressed = pressed || e.pressed;
        return pressed && p.interact && !rect_contains_inclusive(r.rect, *p.interact);
    });
    if (pressed_outside || close) st.context_menu_note.reset();
}

}  // namespace murrel_quindle::views
