/*
 * Paints the whole timeline from a finished layout, the session and the current interaction.
 * paint_timeline sets the outer clip and calls the lane painters from back to front, so their
 * order decides what covers what: grid, waveform and loop tint lie under the chords and notes, and
 * the drag preview and playhead lie over them. Each painter narrows the clip to its own area where
 * needed and takes its positions from the layout and note functions, the same ones that serve hit
 * testing. The painters keep no state between frames; drags and hover come in through
 * TimelineInteraction.
 */
#include "murrel-quindle/views/timeline/paint.hpp"

#include <algorithm>
#include <cmath>

#include "murrel-quindle/views/canvas_focus.hpp"
#include "murrel-quindle/views/paint_text.hpp"
#include "murrel-quindle/views/timeline/beat_grid.hpp"
#include "murrel-quindle/views/timeline/chord_labels.hpp"
#include "murrel-quindle/views/timeline/colors.hpp"
#include "murrel-quindle/views/timeline/notes.hpp"
#include "murrel-quindle-engine/domain/note/quantize_grid.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"

namespace murrel_quindle::views {

using ui_toolkit::Painter;
using ui_toolkit::PathShape;
using ui_toolkit::Rounding;
using ui_toolkit::Stroke;
using zelo_kit::primitives::mix_color;
using murrel_quindle_engine::domain::note::NoteTechnique;
namespace td = timeline_drag;

namespace {

constexpr Color32 amber = hex(0xF5A623);

void vline(const Painter& p, float x, float y0, float y1, float w, Color32 c) { p.line({x, y0}, {x, y1}, Stroke{w, c}); }
void hline(const Painter& p, float y, float x0, float x1, float w, Color32 c) { p.line({x0, y}, {x1, y}, Stroke{w, c}); }

// Shared by the badges and the nav caption, which is placed below the lowest badge and would
// collide with it if the two heights differed.
float string_badge_height(const TimelineLayout& l) { return std::clamp(l.row_height() - 2, 11.0f, 20.0f); }

void paint_lane_labels(const Painter& p, const TimelineLayout& l, const Palette& pal, Locale locale) {
    const float gx = l.gutter.center().x;
    // The outer lanes' captions sit in what the focus ring leaves of them. The nav lane is too
    // thin for its caption: in the gutter it takes the room below the lowest string badge too
    // (the separator stops at the gutter there), and its size shrinks to what is left (a CJK
    // glyph's ink is about as tall as its size).
    const float nav_bottom = l.rect.max.y - canvas_focus_reach;
    const float badges_bottom = l.row_center(l.string_count - 1) + string_badge_height(l) / 2;
    // The caption's room starts 1 below the last badge, but no lower than 1 into the nav lane. The
    // bounds stay in order because timeline_layout starts the nav at least 4 below the top of the
    // notes.
    const float nav_top = std::clamp(badges_bottom + 1, l.notes.min.y, l.nav.min.y + 1);
    const float nav_size = std::clamp(nav_bottom - nav_top - 1, 6.5f, 8.5f);
    paint_text(p, {gx, l.bar_text_center()}, TextAnchor::Center, view_text(locale, "lane.bar"), mono(9.5f), pal.text_muted);
    paint_text(p, {gx, l.wave.center().y}, TextAnchor::Center, view_text(locale, "lane.wave"), mono(9.5f), pal.text_muted);
    paint_text(p, {gx, l.chord.center().y}, TextAnchor::Center, view_text(locale, "lane.chord"), mono(9), pal.text_muted);
    paint_text(p, {gx, (nav_top + nav_bottom) / 2}, TextAnchor::Center, view_text(locale, "lane.nav"), mono(nav_size),
               pal.text_muted);
}

void paint_string_badges(const Painter& p, const TimelineLayout& l, const Session& s, const Palette& pal, bool dark) {
    // Clipped because rows are never lower than 11: in a very short view they add up to more than
    // the notes lane, and the last badges could leave the gutter.
    const Painter clip = p.with_clip(l.gutter);
    const float gx = l.gutter.center().x;
    const float bh = string_badge_height(l);
    for (std::uint64_t i = 0; i < l.string_count; ++i) {
        const float cy = l.row_center(i);
        const Color32 lane = string_lane_color(i, dark);
        const Rect badge{{gx - 13, cy - bh / 2}, {gx + 13, cy + bh / 2}};
        clip.rect_filled(badge, Rounding::same(4), linear_mul(lane, dark ? 0.22f : 0.16f));
        clip.rect_stroke(badge, Rounding::same(4), Stroke{1, linear_mul(lane, 0.75f)});
        paint_text(clip, {gx, cy}, TextAnchor::Center, timeline_string_name(static_cast<std::uint8_t>(s.tuning), i),
                   mono(bh >= 15 ? 11.5f : 9.5f), dark ? lane : pal.text);
    }
}

void paint_beat_grid(const Painter& painter, const TimelineLayout& l, const Session& s, const Palette& pal, bool dark) {
    const Painter p = painter.with_clip(l.lanes);
    const TimelineViewport vp = l.viewport();
    const BeatGrid g = beat_grid(s.tempo_bpm, vp, l.lanes.width(), s.grid_origin_ms);
    const auto x_of = [&](double t) { return grid_time_to_x(t, vp, l.lanes.min.x, l.lanes.max.x); };
    const std::uint32_t d = murrel_quindle_engine::domain::note::grid_division(s.grid);
    // Needs at least 6 pixels per step: 16 steps show from a bar width of 96. A stride above 1
    // means bars are being skipped, and lines inside the remaining ones would give a false
    // spacing. Requiring d > 4 also keeps d / 4 below from being 0.
    const bool subdivisions = d > 4 && g.bar_px / static_cast<float>(d) >= 6 && g.stride == 1;
    const bool beats = g.bar_px > 48 && g.stride == 1;
    const Color32 bar_c = dark ? white_a(26) : black_a(28);
    const Color32 beat_c = dark ? white_a(13) : black_a(15);
    const Color32 tick_c = dark ? white_a(22) : black_a(22);
    const Color32 sub_c = dark ? white_a(6) : black_a(8);
    const float by = l.bar_text_center();
    // The loop's letters and clear button sit in this band too: labels step past them.
    const std::vector<Rect> marks = loop_bar_marks(l, s.loop_region);
    float label_free = -1e30f;  // thins bar numbers that would overlap
    // The bar index is signed because the grid origin can put bars before time 0, so the stride is
    // cast to match it.
    for (std::int64_t k = g.first; k <= g.last; k += static_cast<std::int64_t>(g.stride)) {
        const double tk = g.time_in_bar(k);
        const float x = x_of(tk);
        if (l.lanes.min.x - 2 <= x && x <= l.lanes.max.x + 2) {
            vline(p, x, l.bar.min.y, l.notes.max.y, 1, bar_c);
            const std::string number = std::to_string(g.bar_number(k));
            // The number first moves past the loop's marks, and only then is it checked against
            // the previous number, since the move can change which labels collide.
            const float nx = bar_label_start(marks, x + 4, measure_text(p.ctx(), number, mono(10)));
            // Example: a number painted at 54 with width 12 sets label_free to 70, so one that
            // would start at 64 is left out.
            if (nx >= label_free) {
                const float w = paint_text(p, {nx, by}, TextAnchor::LeftCenter, number, mono(10), pal.text);
                label_free = nx + w + 4;
            }
            const float tx = nx + 18;
            // The time is extra: it needs a wide bar, 36 of room before the right edge and a start
            // at or after 0. Unlike the number it is dropped, not moved, when it meets a loop
            // mark.
            if (g.bar_px > 48 && l.lanes.max.x > tx + 36 && tk >= 0) {
                const std::string time = format_time_tenths(round_ms(tk));
                if (bar_label_clear(marks, tx, measure_text(p.ctx(), time, mono(9))))
                    paint_text(p, {tx, by}, TextAnchor::LeftCenter, time, mono(9), pal.text_muted);
            }
        }
        if (beats)
            for (int i = 1; i <= 3; ++i) {
                const float bx = x_of(g.time_in_bar(k, i * g.beat_ms));
                if (l.lanes.min.x <= bx && bx <= l.lanes.max.x) vline(p, bx, l.bar.max.y - 6, l.notes.max.y, 0.85f, beat_c);
            }
        if (subdivisions)
            for (std::uint32_t j = 1; j < d; ++j) {
                // Steps that fall on a beat are left to the beat lines: with d = 16 these are 4, 8
                // and 12.
                if (j % (d / 4) == 0) continue;
                const float sx = x_of(g.time_in_bar(k, static_cast<double>(j) * g.bar_ms / d));
                if (!(l.lanes.min.x <= sx && sx <= l.lanes.max.x)) continue;
                // A subdivision gets a short tick in the bar lane and a faint line in the notes
                // lane; the wave and chord lanes between them stay free of it.
                vline(p, sx, l.bar.max.y - 3.5f, l.bar.max.y, 0.8f, tick_c);
                vline(p, sx, l.notes.min.y, l.notes.max.y, 0.65f, sub_c);
            }
    }
}

// The waveform source: the first level at least as long as the lane is wide, else the peaks.
const std::vector<murrel_quindle_engine::domain::session::WaveformPoint>* wave_source(const Session& s, float ww) {
    // A negative or NaN width becomes 0, as casting it to size_t would be undefined. The first
    // level then matches even when it is empty, so the caller checks for that. For wider lanes,
    // taking the first match gives the coarsest sufficient level only if the levels run from short
    // to long.
    const std::size_t need = ww > 0 ? static_cast<std::size_t>(ww) : 0;
    for (const auto& level : s.waveform_levels)
        if (level.size() >= need) return &level;
    return &s.waveform_overview;
}

void paint_wave_lane(const Painter& painter, const TimelineLayout& l, const FrameView& view, const Palette& pal, bool dark) {
    const Session& s = view.session;
    const Painter p = painter.with_clip(l.wave);
    const float cy = l.wave.center().y;
    hline(p, cy, l.wave.min.x, l.wave.max.x, 1, linear_mul(pal.border, 0.35f));
    if (!s.audio_metadata && s.notes.empty())
        paint_text(p, l.wave.center(), TextAnchor::Center, view_text(view.locale, "timeline.empty_prompt"), prop(11.5f),
                   pal.text_muted);
    const float ww = l.wave.width();
    const auto* src = wave_source(s, ww);
    if (!(ww > 6) || src->empty()) return;
    // One column for about every 2.5 of width, stretched to fill the lane exactly: 1000 wide gives
    // 400 columns, and 1001 gives 400 that are slightly wider.
    const int n = std::max(static_cast<int>(std::floor(ww / 2.5f)), 1);
    const float cw = ww / static_cast<float>(n);
    // Half the lane less a margin of 4, so a lane of 64 gives 28 up and down for a full peak.
    const float A = std::max(l.wave.height() / 2 - 4, 4.0f);
    const Color32 outer = dark ? gamma_mul(mix_color(pal.accent, Color32::white(), 0.12f), 0.55f) : gamma_mul(pal.accent, 0.45f);
    const Color32 inner = dark ? pal.accent : pal.accent_strong;
    const std::uint64_t L = src->size();
    const double dur = static_cast<double>(l.duration_ms);
    for (int c = 0; c < n; ++c) {
        const float x = l.wave.min.x + (static_cast<float>(c) + 0.5f) * cw;
        // Each column covers 1.25 to either side of its centre. Going through timeline_x_to_ms
        // keeps the waveform lined up with the grid and the notes at any scroll position and zoom.
        const double t0 = static_cast<double>(timeline_x_to_ms(l, x - 1.25f));
        const double t1 = static_cast<double>(timeline_x_to_ms(l, x + 1.25f));
        // Times become indices into the source, rounded outward. With 2000 points over 100 s,
        // 40.01 s to 40.06 s gives 800 and 802, so points 800 and 801 are read.
        std::uint64_t i0 = round_ms(std::floor(t0 / dur * static_cast<double>(L)));
        std::uint64_t i1 = round_ms(std::ceil(t1 / dur * static_cast<double>(L)));
        // i1 is raised past i0 before i0 is limited, so the range holds at least one point. At the
        // very end i0 = L gives i1 = L and then i0 = L - 1, the last point. L is not 0 here,
        // because an empty source has returned above.
        i1 = std::min(std::max(i1, add_ms(i0, 1)), L);
        i0 = std::min(i0, L - 1);
        float peak = 0, rms = 0;
        for (std::uint64_t i = i0; i < i1; ++i) {
            // Takes the largest value in the column, not the mean, so a short hit does not vanish
            // when zoomed out.
            peak = std::max(peak, (*src)[i].peak);
            rms = std::max(rms, (*src)[i].rms);
        }
        // The lower limits leave a thin line where the audio is silent. The rms bar is drawn
        // second, on top of the peak bar.
        const float ho = std::max(peak * A, 1.2f), hi = std::max(rms * A, 1.0f);
        vline(p, x, cy - ho, cy + ho, 1.5f, outer);
        vline(p, x, cy - hi, cy + hi, 1.5f, inner);
    }
}

void paint_loop(const Painter& painter, const TimelineLayout& l, const Session& s, const Palette& pal, bool dark) {
    if (!s.loop_region) return;
    const auto& loop = *s.loop_region;
    const bool on = loop.enabled;
    const float xs = timeline_time_to_x(l, loop.start_ms), xe = timeline_time_to_x(l, loop.end_ms);
    // Two clips: the tint and the marker lines cross several lanes, while the strip, letters and
    // button must stay inside the bar lane.
    const Painter lanes = painter.with_clip(l.lanes), bar = painter.with_clip(l.bar);
    lanes.rect_filled({{xs, l.bar.min.y}, {xe, l.notes.max.y}}, {}, gamma_mul(amber, on ? 0.16f : 0.06f));
    const Color32 strip = on ? amber : gamma_mul(amber, 0.45f);
    bar.rect_filled({{xs, l.bar.min.y}, {xe, l.bar.min.y + 3}}, Rounding::same(1), strip);
    const float by = l.bar_text_center();
    const auto marker = [&](float x, const char* letter) {
        // No badge means the edge is too far outside the lanes, and then its line is left out as
        // well. The line stays at the true x even where the badge was pushed inward.
        const auto badge = loop_letter_rect(l, x);
        if (!badge) return;
        vline(lanes, x, l.bar.min.y, l.wave.max.y, 1.5f, strip);
        bar.rect_filled(*badge, Rounding::same(3), on ? amber : mix_color(pal.panel, amber, 0.4f));
        paint_text(bar, {badge->center().x, by}, TextAnchor::Center, letter, mono(9), hex(0x101218));
    };
    marker(xs, "A");
    marker(xe, "B");
    if (const auto button = loop_close_button_rect(l, loop)) {
        const float cx = button->center().x;
        // The button is drawn only when it fits in the lanes as a whole. loop_bar_marks makes the
        // same test with the same 6.5, so change both together to keep bar numbers clear of it.
        if (const Rect sq = loop_badge_rect(l, cx, 6.5f); l.lanes.min.x <= sq.min.x && sq.max.x <= l.lanes.max.x) {
            bar.rect_filled(sq, Rounding::same(3), dark ? hex(0x2A1E1A) : hex(0xF5E0D6));
            bar.rect_stroke(sq, Rounding::same(3), Stroke{1, gamma_mul(amber, 0.85f)});
            paint_text(bar, {cx, by}, TextAnchor::Center, "\xC3\x97", mono(9.5f), dark ? amber : hex(0xA04A0A));
        }
    }
}

void paint_chord_lane(const Painter& painter, const TimelineLayout& l, const Session& s, const Palette& pal, bool dark) {
    const Painter lane = painter.with_clip(l.chord);
    const float top = l.chord.min.y + 3, bottom = l.chord.max.y - 3, ty = (top + bottom) / 2;
    // Starts left of the lane so that the first label passes the test below.
    float next_free = l.chord.min.x - 6;
    const std::uint64_t view_end = std::min(add_ms(l.view_start_ms, l.window_ms), l.duration_ms);
    const auto labels = chord_labels(s, l.duration_ms);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const ChordLabel& c = labels[i];
        if (c.end_ms < l.view_start_ms || c.start_ms > view_end) continue;
        float x0 = timeline_time_to_x(l, c.start_ms), x1 = timeline_time_to_x(l, c.end_ms);
        // Blocks are cut to the visible lane before their width is measured, so a long chord that
        // began earlier keeps its text at the left edge of the view. NaN edges fall back to the
        // lane's own.
        x0 = std::isnan(x0) ? l.chord.min.x : std::max(x0, l.chord.min.x);
        x1 = std::isnan(x1) ? l.chord.max.x : std::min(x1, l.chord.max.x);
        if (x1 - x0 < 1.5f) continue;
        const float pad = x1 - x0 >= 8 ? 1.5f : 0.5f;
        x0 += pad;
        // Padding must not use up a narrow block: one 2 wide loses 0.5 on each side and is then
        // brought back to 1.5.
        x1 = std::max(x1 - pad, x0 + 1.5f);
        const float w = x1 - x0;
        const Rect block{{x0, top}, {x1, bottom}};
        const Rounding r = Rounding::same(w >= 8 ? 5.0f : 2.0f);
        // Alternates by the index among all labels, including those skipped as out of view, so a
        // chord keeps its shade while the timeline scrolls.
        const Color32 fill = c.current ? linear_mul(pal.accent, dark ? 0.32f : 0.22f)
                                       : (i % 2 == 0 ? (dark ? hex(0x181E2A) : hex(0xE1E8F2)) : (dark ? hex(0x1E2636) : hex(0xD6E0EE)));
        lane.rect_filled(block, r, fill);
        if (w >= 5 || c.current) lane.rect_stroke(block, r, Stroke{1, c.current ? pal.accent : pal.border});
        const float tx = x0 + (w >= 26 ? 6.0f : 3.0f);
        const float size = w >= 34 ? 11.0f : 9.5f;
        // Text needs a block at least 20 wide, except for the current chord, and must start after
        // the estimated end of the text before it.
        if (tx >= next_free && (w >= 20 || c.current)) {
            // Other labels are cut at their block's edge; the current chord's text is limited by
            // the lane only, so its name is not cut to a narrow block.
            const Painter tp = c.current ? lane : lane.with_clip(block);
            const Color32 col = c.current ? (dark ? Color32::white() : pal.accent_strong) : pal.text;
            paint_text(tp, {tx, ty}, TextAnchor::LeftCenter, c.display_text, prop(size), col);
            // An estimate of the text's end, not a measurement: three characters at size 11 count
            // as about 20.5, and shorter names count as 20.
            next_free = tx + std::max(static_cast<float>(c.display_text.size()) * size * 0.62f, 20.0f);
        }
    }
}

void paint_nav(const Painter& painter, const TimelineLayout& l, const FrameView& view, const TimelineInteraction& st,
               const Palette& pal, bool dark) {
    const Session& s = view.session;
    const Painter p = painter.with_clip(l.nav);
    p.rect_filled(l.nav, {}, dark ? hex(0x10141D) : hex(0xE4EAF4));
    // Uses the same inset of 3 as nav_span, so the peaks, the loop and the playhead share their
    // left and right edges with the window.
    const float left = l.nav.min.x + 3, right = l.nav.max.x - 3, iw = right - left;
    const float top = l.nav.min.y + 2.5f, bottom = l.nav.max.y - 2.5f, mid = (top + bottom) / 2;
    const auto& peaks = s.waveform_overview;
    if (!peaks.empty() && iw > 24) {
        const int n = std::clamp(static_cast<int>(std::floor(iw / 4)), 1, 240);
        const Color32 c = gamma_mul(pal.text_muted, dark ? 0.3f : 0.35f);
        const float A = std::max((bottom - top) * 0.42f, 1.5f);
        for (int k = 0; k < n; ++k) {
            const float x = left + (static_cast<float>(k) + 0.5f) * iw / static_cast<float>(n);
            // Picks one point per column instead of searching a range. Multiplying before dividing
            // spreads the picks evenly and stays below the size: with 1000 peaks and 100 columns,
            // column 50 reads point 500.
            const float v = peaks[(static_cast<std::size_t>(k) * peaks.size()) / static_cast<std::size_t>(n)].peak;
            const float h = std::max(v * A, 1.0f);
            vline(p, x, mid - h, mid + h, 1.5f, c);
        }
    }
    const double dur = static_cast<double>(l.duration_ms);
    if (s.loop_region && s.loop_region->enabled) {
        const float a = left + iw * static_cast<float>(static_cast<double>(s.loop_region->start_ms) / dur);
        // At least 2 wide, so a short loop in a long session can still be seen.
        const float b = std::max(a + 2, left + iw * static_cast<float>(static_cast<double>(s.loop_region->end_ms) / dur));
        p.rect_filled({{a, top}, {b, bottom}}, Rounding::same(2), gamma_mul(amber, 0.32f));
    }
    // Comes from the function that pairs with nav_x_to_start, so the window is drawn where
    // dragging expects it. At its least width it covers more of the track than the time it stands
    // for, unlike the loop and the playhead.
    const Rect m = nav_window_rect(l);
    const bool whole = l.window_ms >= l.duration_ms;
    const bool nav_drag = std::holds_alternative<td::NavWindow>(st.drag);
    const Color32 fill = nav_drag ? gamma_mul(pal.accent, 0.55f)
                                  : (!whole ? gamma_mul(pal.accent, dark ? 0.34f : 0.28f) : gamma_mul(pal.border, 0.45f));
    p.rect_filled(m, Rounding::same(4), fill);
    p.rect_stroke(m, Rounding::same(4), Stroke{1, whole ? pal.border : pal.accent});
    if (m.width() >= 28) {
        const float cx = m.center().x;
        const Color32 grip = dark ? white_a(120) : pal.accent_strong;
        for (float dx : {-3.0f, 0.0f, 3.0f}) vline(p, cx + dx, m.min.y + 2.5f, m.max.y - 2.5f, 1, grip);
    }
    // Capped at 1 to hold the playhead at the right edge when the position passes the session's
    // duration.
    const float px = left + iw * std::min(static_cast<float>(static_cast<double>(s.playback.position_ms) / dur), 1.0f);
    vline(p, px, l.nav.min.y + 1, l.rect.max.y - 1, 1.5f, pal.text);
}

}  // namespace

// String 0 is the top row. The tuning is the enum's number as cast by the caller: 2 selects five
// strings, 1 selects the drop table and other values the standard one. The bounds are checked
// before each lookup, so a row the tuning lacks gives "?".
const char* timeline_string_name(std::uint8_t tuning, std::uint64_t string) {
    static const char* standard[] = {"G", "D", "A", "E"};
    static const char* drop[] = {"G", "D", "A", "D"};
    static const char* five[] = {"G", "D", "A", "E", "B"};
    if (tuning == 2) return string < 5 ? five[string] : "?";
    if (string >= 4) return "?";
    return tuning == 1 ? drop[string] : standard[string];
}

// The cases are NoteTechnique's underlying numbers, so reordering that enum would change the marks
// without an error. Values without a mark give an empty string, not null.
const char* technique_mark(std::uint8_t t) {
    switch (t) {
        case 2: return "H";
        case 3: return "P";
        case 4: return "/";
        case 5: return "S";
        default: return "";
    }
}

void paint_timeline_notes(const Painter& painter, const TimelineLayout& l, const FrameView& view,
                          const TimelineInteraction& st, const Palette& pal, bool dark) {
    const Session& s = view.session;
    const Painter p = painter.with_clip(l.notes);
    const float rh = l.row_height();
    for (std::uint64_t i = 0; i < l.string_count; ++i) {
        const float y0 = l.notes.min.y + static_cast<float>(i) * rh;
        if (i % 2 == 1) p.rect_filled({{l.notes.min.x, y0}, {l.notes.max.x, y0 + rh}}, {}, dark ? white_a(4) : black_a(6));
        // Strings get thicker downward, from 1 for the top row to 2.26 for the fourth.
        hline(p, l.row_center(i), l.notes.min.x, l.notes.max.x, 1 + 0.42f * static_cast<float>(i),
              dark ? hex(0x4C566C) : hex(0xA0ACBE));
    }
    const std::uint64_t ph = s.playback.position_ms;
    // The whole note list is passed, because chip.index is used on s.notes below.
    const std::vector<VisibleChip> chips = visible_timeline_chips(l, s.notes, view.note_reach);
    // Bodies first, then the fret numbers and names over every body: a chip that runs into the
    // next one is shortened to the gap, and no body covers a number.
    for (int layer = 0; layer < 2; ++layer)
    for (const VisibleChip& chip : chips) {
        const BassNote& n = s.notes[chip.index];
        const bool hovered = st.hovered_note && *st.hovered_note == n.id;
        const bool selected = view.selection.contains(n.id);
        // The end is exclusive: a note from 1000 to 1500 sounds at 1000 but not at 1500, so two
        // notes that touch do not light up together.
        const bool sounding = n.start_ms <= ph && ph < n.end_ms;
        // A hidden chip still shows when it is hovered, selected or sounding, as its colours then
        // carry information the chip above it lacks.
        if (chip.covered && !hovered && !selected && !sounding) continue;
        const bool ghost = n.technique == NoteTechnique::Ghost;
        const Rect r = chip.rect;
        const Color32 c = velocity_color(n.velocity, ghost, dark);
        Color32 body;
        if (sounding || selected) {
            if (layer == 0) p.rect_filled(r.expand(2), Rounding::same(6), gamma_mul(c, 0.24f));
            // The body colour is worked out in both passes: the first fills with it, the second
            // needs its brightness to choose a dark or light label.
            body = sounding ? mix_color(c, Color32::white(), dark ? 0.3f : 0.16f) : c;
        } else {
            body = linear_mul(c, ghost ? (dark ? 0.72f : 0.8f) : (dark ? 0.9f : 0.94f));
        }
        if (layer == 0) {
            p.rect_filled(r, Rounding::same(5), body);
            if (selected) p.rect_stroke(r, Rounding::same(5), Stroke{1.8f, dark ? Color32::white() : hex(0x0F172A)});
            else p.rect_stroke(r, Rounding::same(5), Stroke{1, hovered ? pal.text : linear_mul(c, 0.6f)});
            continue;
        }
        const float nw = r.width();
        // Leaves a margin of 2 on each side: a chip 22 wide with fret 12 gets a badge of 18
        // instead of 22.
        const float bw = std::min(nw - 4, timeline_fret_badge_width(n.fret));
        const Rect badge{{r.min.x + 2, r.min.y + 2}, {r.min.x + 2 + bw, r.max.y - 2}};
        p.rect_filled(badge, Rounding::same(4), dark ? hex(0x0E121A) : hex(0xFAFCFF));
        paint_text(p, badge.center(), TextAnchor::Center, ghost ? std::string("\xC3\x97") : std::to_string(n.fret), mono(11),
                   dark ? Color32::white() : hex(0x0F172A));
        const Color32 label = luma(body) > 142 ? hex(0x0C1018) : hex(0xF8FAFF);
        // What is left beside the badge decides the text. For fret 5, a chip 60 wide leaves 36 and
        // shows the name, one 40 wide leaves 16 and shows just the technique mark, and one 30 wide
        // leaves 6 and shows neither.
        const float room = r.max.x - badge.max.x - 4;
        const auto tech = static_cast<std::uint8_t>(n.technique);
        if (room >= 26) {
            const std::string name = murrel_quindle_engine::domain::note::midi_note_name(n.pitch);
            const std::string text = tech <= 1 ? name : std::string(technique_mark(tech)) + " " + name;
            paint_text(p.with_clip(r), {badge.max.x + 5, r.center().y}, TextAnchor::LeftCenter, text, mono(9.5f), label);
        } else if (tech >= 2 && room >= 11) {
            paint_text(p, {badge.max.x + 4, r.center().y}, TextAnchor::LeftCenter, technique_mark(tech), mono(9.5f), label);
        }
        // The grip line appears from the width at which hit_test_timeline_note starts to report a
        // handle.
        if ((selected || hovered) && nw >= 26)
            vline(p, r.max.x - 4.5f, r.min.y + 5, r.max.y - 5, 1.5f, gamma_mul(label, 0.65f));
    }
}

void paint_timeline_drag_preview(const Painter& painter, const TimelineLayout& l, const FrameView& view,
                                 const TimelineInteraction& st, const Palette& pal, bool dark) {
    const Painter p = painter.with_clip(l.notes);
    const Session& s = view.session;
    if (const auto* m = std::get_if<td::MoveNotes>(&st.drag)) {
        // A press that has not moved anything yet draws no ghost over the notes.
        if (m->time_delta_ms == 0 && m->string_delta == 0) return;
        const TimelineViewport vp = l.viewport();
        // The lookup takes the drag's offset into account, since a note from outside the view can
        // be moved into it. The indices refer to s.notes.
        const NoteWindow moved = moved_note_window(s.notes, view.note_reach, vp.view_start_ms,
                                                   std::min(add_ms(vp.view_start_ms, vp.window_ms), vp.duration_ms),
                                                   m->time_delta_ms);
        for (std::size_t i = moved.first; i < moved.last; ++i) {
            const BassNote& n = s.notes[i];
            if (!m->ids.contains(n.id)) continue;
            // Computed signed so that moving left cannot wrap: a start of 300 moved by -500
            // becomes -200 and is then held at 0.
            const std::int64_t st0 = std::clamp<std::int64_t>(static_cast<std::int64_t>(n.start_ms) + m->time_delta_ms, 0,
                                                              static_cast<std::int64_t>(l.duration_ms));
            const std::uint64_t start = static_cast<std::uint64_t>(st0);
            // The length is kept, with at least 1 ms, but the end stops at the session's end: a
            // 500 ms note moved to 9800 of 10000 shows 200 ms.
            const std::uint64_t end = std::min(add_ms(start, std::max<std::uint64_t>(sub_ms(n.end_ms, n.start_ms), 1)), l.duration_ms);
            // Each note's row is limited on its own, so a group pushed past the top or bottom
            // string gathers on that row in the preview.
            const std::int64_t row = std::clamp<std::int64_t>(static_cast<std::int64_t>(n.string) + m->string_delta, 0,
                                                              static_cast<std::int64_t>(l.string_count) - 1);
            const float x0 = timeline_time_to_x(l, start);
            const float x1 = std::max(timeline_time_to_x(l, end), x0 + 22);
            const float cy = l.row_center(static_cast<std::uint64_t>(row));
            const Rect r{{x0, cy - 11}, {x1, cy + 11}};
            p.rect_filled(r, Rounding::same(5), gamma_mul(velocity_color(n.velocity, n.technique == NoteTechnique::Ghost, dark), 0.35f));
            p.rect_stroke(r, Rounding::same(5), Stroke{1.5f, Color32::white()});
        }
    } else if (const auto* r = std::get_if<td::ResizeNote>(&st.drag)) {
        for (const BassNote& n : s.notes) {
            if (n.id != r->note_id) continue;
            const float x0 = timeline_time_to_x(l, n.start_ms);
            // Only the right edge follows the drag. The width of at least 18 keeps the outline
            // visible when the new end comes close to the start or before it.
            const float x1 = std::max(timeline_time_to_x(l, r->new_end_ms), x0 + 18);
            const float cy = l.row_center(std::min<std::uint64_t>(n.string, l.string_count - 1));
            p.rect_stroke({{x0, cy - 11}, {x1, cy + 11}}, Rounding::same(5), Stroke{1.8f, pal.accent});
            break;
        }
    } else if (const auto* q = std::get_if<td::Marquee>(&st.drag)) {
        const Rect box = span_rect(q->anchor, q->corner);
        p.rect_filled(box, Rounding::same(3), gamma_mul(pal.accent, 0.16f));
        p.rect_stroke(box, Rounding::same(3), Stroke{1.2f, pal.accent});
    }
}

void paint_timeline_playhead(const Painter& painter, const TimelineLayout& l, const Session& s, const Palette& pal) {
    const float x = timeline_time_to_x(l, s.playback.position_ms);
    // Up to 2 outside the lanes is still painted, so the wide glow does not vanish abruptly at an
    // edge. The negated test also drops a NaN position.
    if (!(x >= l.lanes.min.x - 2 && x <= l.lanes.max.x + 2)) return;
    const Painter p = painter.with_clip(l.lanes);
    // A wide faint line goes first and the thin solid one on top, which gives the playhead its
    // glow.
    vline(p, x, l.bar.min.y, l.notes.max.y, 4, gamma_mul(pal.accent, 0.22f));
    vline(p, x, l.bar.min.y, l.notes.max.y, 1.6f, pal.text);
    PathShape tri;
    // The first point is the tip, so the triangle points down onto the line.
    tri.points = {{x, l.bar.min.y + 11}, {x - 5.5f, l.bar.min.y + 2}, {x + 5.5f, l.bar.min.y + 2}};
    tri.closed = true;
    tri.fill = pal.accent;
    p.add(std::move(tri));
}

void paint_timeline(const Painter& painter, const TimelineLayout& l, const FrameView& view, const TimelineInteraction& st,
                    const Palette& pal) {
    const bool dark = pal.dark != 0;
    const Session& s = view.session;
    const Painter p = painter.with_clip(l.rect);
    p.rect_filled(l.rect, {}, dark ? hex(0x0D1017) : hex(0xF1F5FA));
    p.rect_filled(l.gutter, {}, dark ? hex(0x12161F) : hex(0xE9EFF7));
    paint_lane_labels(p, l, pal, view.locale);
    paint_string_badges(p, l, s, pal, dark);
    paint_beat_grid(p, l, s, pal, dark);
    paint_wave_lane(p, l, view, pal, dark);
    // Has to come before the chords and notes: its tint spans those lanes too and would otherwise
    // discolour their blocks and chips.
    paint_loop(p, l, s, pal, dark);
    paint_chord_lane(p, l, s, pal, dark);
    paint_timeline_notes(p, l, view, st, pal, dark);
    paint_timeline_drag_preview(p, l, view, st, pal, dark);
    paint_timeline_playhead(p, l, s, pal);
    paint_nav(p, l, view, st, pal, dark);
    const Color32 sep = linear_mul(pal.border, dark ? 0.72f : 0.85f);
    // Separators come last so that no lane's fill covers them. The one under the notes starts at
    // the lanes, leaving the gutter open for the nav caption, which may reach above the nav lane.
    for (float y : {l.bar.max.y, l.wave.max.y, l.chord.max.y}) hline(p, y, l.rect.min.x, l.rect.max.x, 1, sep);
    hline(p, l.notes.max.y, l.lanes.min.x, l.rect.max.x, 1, sep);
    vline(p, l.gutter.max.x, l.rect.min.y, l.rect.max.y, 1, sep);
}

}  // namespace murrel_quindle::views
