/*
 * Paints the instrument-style readout at the top of the workbench, a plate with a note, a harmony,
 * a timecode and an output panel side by side. workbench_header builds the model and the options,
 * status_display_frame reserves the space and skips the painting when it is out of view, and
 * status_display draws back to front so that text lands on top of glow and grid. The painting code
 * keeps no state between frames: what it shows comes from the model and the FrameView it points
 * to.
 */
#include <algorithm>
#include <cmath>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle/views/paint_text.hpp"
#include "murrel-quindle/views/timeline/colors.hpp"
#include "murrel-quindle/views/workbench/header.hpp"
#include "zelo-kit/components/mixer_strip.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace murrel_quindle::views {

namespace zc = zelo_kit::components;

namespace {

namespace zp = zelo_kit::primitives;
using ui_toolkit::Painter;
using ui_toolkit::Rounding;
using ui_toolkit::Vec2;

// Fixed colours that don't follow the theme: the plate is filled dark in both appearances, so
// light text suits both.
constexpr Color32 bright = hex(0xF5F9FD), secondary = hex(0xC4D0E0), muted = hex(0x8E9AAE), teal = hex(0x2DD4BF),
                  red = hex(0xF43F5E), track = hex(0x121620);

// Text with its top-left corner at a point; returns its size.
Vec2 text_at(const Painter& p, Vec2 top_left, std::string_view text, const ui_toolkit::text::FontId& font, Color32 c) {
    // The layout comes first because callers need the measured size to place what follows, such as
    // the detail chip beside the note name.
    const auto g = zp::layout_text(p, text, font);
    zp::paint_galley(p, g, top_left, c);
    return g->size;
}

// The icon fills a 10.5-unit square and the caption starts 4 units after it. The colour tints the
// icon only; the caption stays muted.
void paint_icon_caption(const Painter& p, float x, float y, zelo_kit::icon::Icon icon, std::string_view caption, Color32 c) {
    zelo_kit::icon::paint_icon(icon, p, {{x, y + 0.5f}, {x + 10.5f, y + 11}}, c);
    text_at(p, {x + 14.5f, y}, caption, mono(9.5f), muted);
}

}  // namespace

// Two early returns leave a plate without readouts: one when the padding leaves too little room,
// one when the model has no view.
void status_display(const StatusDisplayOptions& o, const Painter& painter, Rect rect, bool dark, const StatusDisplayModel& m) {
    const float w = rect.width(), h = rect.height();
    // Rounded to a whole number and held within 0 to 255, so a radius of 7.6 becomes 8 and 300
    // becomes 255.
    const auto radius = Rounding::same(std::clamp(std::round(o.corner_radius), 0.0f, 255.0f));
    painter.rect_filled(rect, radius, dark ? hex(0x090A0E) : hex(0x101219));
    // With glow_paint off, glow == 1 still tints the border, the edge highlight and the grid; only
    // these two soft lights are left out.
    if (o.glow == 1 && o.glow_paint) {
        const Painter inner = painter.with_clip(rect.expand(-1));
        // Brightness 0 gives 0.24 and brightness 1 gives 0.52. The second light gets 65% of that
        // and takes the accent when it has no colour of its own.
        const float intensity = 0.24f + 0.28f * o.brightness;
        zc::paint_soft_glow(inner, {rect.min.x + 0.24f * w, rect.max.y}, 0.95f * h, o.accent, intensity);
        zc::paint_soft_glow(inner, {rect.max.x - 0.22f * w, rect.min.y}, 0.78f * h, o.secondary_glow.value_or(o.accent),
                             0.65f * intensity);
    }
    zp::stroke_rect_inside(painter, rect, radius, 1,
                           o.glow == 1 ? linear_mul(o.accent, dark ? 0.44f : 0.5f) : (dark ? hex(0x262934) : hex(0x383C48)));
    if (o.edge_highlight)
        zc::paint_edge_highlight(painter, rect, o.glow == 1 ? o.accent : Color32::white(), o.glow == 1 ? 0.45f : 0.08f);

    const Rect c{{rect.min.x + o.padding_x, rect.min.y + o.padding_y}, {rect.max.x - o.padding_x, rect.max.y - o.padding_y}};
    // Padding can be larger than the plate, which makes this rectangle negative: 100 wide with a
    // padding_x of 55 gives -10. Nothing below could be placed in it.
    if (c.width() <= 2 || c.height() <= 2) return;
    if (o.grid == 1) {
        const ui_toolkit::Stroke s{0.75f, white_a(o.glow == 1 ? 9 : 5)};
        if (o.grid_rows >= 2)
            for (int k = 1; k < o.grid_rows; ++k) {
                // k runs from 1 to grid_rows - 1, so lines fall between rows and not on the outer
                // edges: 4 rows over 80 units give lines at 20, 40 and 60. The cast keeps the
                // division from being done in whole numbers.
                const float y = c.min.y + float(k) / o.grid_rows * c.height();
                painter.line({c.min.x, y}, {c.max.x, y}, s);
            }
        if (o.grid_columns >= 2)
            for (int k = 1; k < o.grid_columns; ++k) {
                const float x = c.min.x + float(k) / o.grid_columns * c.width();
                painter.line({x, c.min.y}, {x, c.max.y}, s);
            }
    }
    const Painter p = painter.with_clip(c);
    if (!m.view) return;
    const auto& session = m.view->session;
    const Locale locale = m.view->locale;
    const std::uint8_t tuning = std::uint8_t(session.tuning);
    const StatusPanels pl = status_panel_layout(c);
    // Top of the bottom text row, shared by the note, harmony and timecode panels so that their
    // small texts line up.
    const float yb = c.max.y - 12;
    for (float x : {pl.nx1 + 9, pl.hx1 + 9, pl.tx1 + 9}) p.line({x, c.min.y + 3}, {x, c.max.y - 3}, {1, white_a(20)});

    // Note panel.
    {
        const float x = pl.nx0;
        paint_icon_caption(p, x, c.min.y, zelo_kit::icon::Icon(115), view_text(locale, "oled.note"), m.accent);
        std::string main = "\u2014", detail;
        Color32 colour = muted;
        // A sounding note wins over the chord for the large name, the detail and the colour. The
        // bottom row looks at the chord alone, so a note and the chord's progress can show
        // together.
        if (m.active_note) {
            main = murrel_quindle_engine::domain::note::midi_note_name(m.active_note->pitch);
            detail = note_detail_text(*m.active_note, tuning);
            colour = string_lane_color(m.active_note->string, true);
        } else if (m.current_chord) {
            main = m.current_chord->display_text;
            detail = m.current_chord->degree_text;
            colour = m.accent;
        }
        zc::paint_soft_glow(p, {x + 36, (c.min.y + c.max.y) / 2}, 42, colour, 0.2f);
        const Vec2 ms = text_at(p, {x, c.min.y + 13.5f}, main, prop(c.height() < 64 ? 22 : 25), bright);
        if (!detail.empty()) {
            const auto dg = zp::layout_text(p, detail, mono(10.5f));
            const float left = x + ms.x + 9;
            // The chip is as wide as its text plus 12, capped to the room left but never capped
            // below 40. In a 150-unit panel with a 60-unit name the room is 80, so a 90-unit text
            // gets an 80-unit chip that ends at 149. In a 100-unit panel the cap would be 40, the
            // chip would end at 109, and it is left out.
            const float cw = std::min(dg->size.x + 12, std::max(pl.nx1 - x - ms.x - 10, 40.0f));
            if (left + cw <= pl.nx1) {
                const Rect chip{{left, c.min.y + 13.5f + (ms.y - 19) / 2}, {left + cw, c.min.y + 13.5f + (ms.y - 19) / 2 + 19}};
                p.rect_filled(chip, Rounding::same(5), linear_mul(colour, 0.24f));
                zp::stroke_rect_inside(p, chip, Rounding::same(5), 1, linear_mul(colour, 0.65f));
                // The text is centred in a chip that may have been capped narrower than it, so the
                // clip keeps it from spilling over the border.
                zp::paint_galley(p.with_clip(chip), dg, chip.center() - dg->size * 0.5f, bright);
            }
        }
        if (m.current_chord) {
            const std::string row = chord_row_text(m, locale);
            const Vec2 rs = text_at(p, {x, yb}, row, mono(10), secondary);
            const float bl = x + rs.x + 8, br = pl.nx1 - 2;
            // The progress track takes what the chord text leaves of the row; at 20 units or less
            // it is dropped.
            if (br - bl > 20) {
                p.rect_filled({{bl, yb + 3.5f}, {br, yb + 7.5f}}, Rounding::same(2), white_a(22));
                const float frac = chord_progress(*m.current_chord, m.position);
                p.rect_filled({{bl, yb + 3.5f}, {bl + (br - bl) * frac, yb + 7.5f}}, Rounding::same(2), m.accent);
            }
        } else {
            text_at(p, {x, yb}, tuning_name(tuning), mono(10), muted);
        }
    }

    // Harmony panel.
    {
        const float x = pl.hx;
        paint_icon_caption(p, x, c.min.y, zelo_kit::icon::Icon(126), view_text(locale, "oled.harmony"), m.accent);
        text_at(p, {x, c.min.y + 15}, m.key_label.empty() ? "\u2014" : m.key_label, prop(19.5f), bright);
        const std::string shift = pitch_shift_text(session.pitch_shift, tuning);
        // The shift text equals the plain tuning name when there is no shift to show, so comparing
        // the two decides the highlight.
        const bool shifted = shift != tuning_name(tuning);
        text_at(p, {x, yb}, shift, mono(10), shifted ? m.accent : muted);
        const float tc = x + 0.52f * pl.harmony_width + 4;
        const TempoTexts t = tempo_texts(m.tempo_valid, m.bpm, session.speed);
        text_at(p, {tc, c.min.y + 15}, t.big, mono(19.5f), bright);
        text_at(p, {tc, yb}, t.small, mono(10), t.accent ? m.accent : muted);
    }

    // Timecode panel.
    {
        const float x = pl.tx;
        paint_icon_caption(p, x, c.min.y, zelo_kit::icon::Icon(197), view_text(locale, "oled.timecode"), m.accent);
        const Vec2 ts = text_at(p, {x, c.min.y + 14.5f}, m.timecode, mono(21), bright);
        const auto eg = zp::layout_text(p, "/ " + m.end_text, mono(12));
        // The end time is smaller than the timecode, so it is pushed down by 78% of the height
        // difference to sit near the same baseline: heights of 27 and 15 give 9.36.
        zp::paint_galley(p, eg, {x + ts.x + 7, c.min.y + 14.5f + (ts.y - eg->size.y) * 0.78f}, muted);
        const StatusRow row = timecode_status_row(m, locale);
        p.circle({x + 3.5f, yb + 5.5f}, 3, row.colour);
        text_at(p, {x + 11, yb}, row.text, mono(10), row.colour);
    }

    // Output panel.
    {
        const float x = pl.ox;
        paint_icon_caption(p, x, c.min.y, zelo_kit::icon::Icon(103), view_text(locale, "oled.output"), teal);
        const auto& lv = m.view->meter_levels;
        // Solves for 16 segments in the bar: 14 units go to the letter, 2 to the left inset and 32
        // to a 2-unit gap after each segment. A 160-unit panel gives (160 - 48) / 16 = 7. Below 80
        // units the minimum of 2 applies and the segments run past the bar.
        const float sw = std::max((pl.ox1 - x - 14 - 34) / 16, 2.0f);
        const struct {
            const char* letter;
            // The levels are ordered left body, left peak, right body, right peak.
            float ry, body, peak;
        } rows[2] = {{"L", c.min.y + 15.5f, lv[0], lv[1]}, {"R", c.min.y + 26.5f, lv[2], lv[3]}};
        for (const auto& r : rows) {
            const auto lg = zp::layout_text(p, r.letter, mono(9.5f));
            zp::paint_galley(p, lg, {x, r.ry + 4.5f - lg->size.y / 2}, muted);
            p.rect_filled({{x + 14, r.ry}, {pl.ox1, r.ry + 9}}, Rounding::same(3), track);
            for (int i = 0; i < 16; ++i) {
                const float sx = x + 16 + float(i) * (sw + 2);
                p.rect_filled({{sx, r.ry + 1.5f}, {sx + sw, r.ry + 7.5f}}, Rounding::same(1), meter_segment_color(i, r.body, r.peak));
            }
        }
        const float a = lv[1], b = lv[3];
        // A NaN peak is passed over in favour of the other channel, and two NaNs count as 0. Plain
        // std::max would depend on the argument order, since comparisons with NaN are false.
        const float peak = std::isnan(a) ? (std::isnan(b) ? 0.0f : b) : (std::isnan(b) ? a : std::max(a, b));
        text_at(p, {x, c.max.y - 13}, peak_readout(lv, locale), mono(10), peak > 0.92f ? red : muted);
    }
}

ui_toolkit::Response status_display_frame(const StatusDisplayOptions& o, ui_toolkit::Ui& ui, const StatusDisplayModel& m) {
    const float w = o.fixed_width ? *o.fixed_width : std::max(ui.available_size().x, 120.0f);
    // The space is reserved even when the strip is scrolled out of view, so the layout and the
    // returned response don't depend on visibility.
    ui_toolkit::Response r = ui.allocate_exact_size({w, o.height}, ui_toolkit::Sense::hover(), ui.make_id("mq-status-display"));
    if (ui.clip_rect().intersect(r.rect).is_positive()) {
        const bool dark = zelo_kit::theme::current_theme(ui).dark != 0;
        status_display(o, ui.painter().with_clip(r.rect), r.rect, dark, m);
    }
    return r;
}

void workbench_header(ui_toolkit::Ui& ui, const FrameView& view) {
    const auto pal = zelo_kit::theme::current_theme(ui);
    // The model comes first because the options take its accent, and header_access comes last
    // because it needs the response of the painted strip.
    const StatusDisplayModel m = build_status_model(view, pal.accent);
    const bool playing = view.session.playback.status == 1;
    const auto o = header_strip_options(ui.available_size().y, m.accent, status_brightness(playing, view.meter_levels));
    const ui_toolkit::Response plate = status_display_frame(o, ui, m);
    header_access(ui.ctx(), plate, m);
}

}  // namespace murrel_quindle::views
