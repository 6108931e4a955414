/*
 * Paints the piano roll from back to front: backgrounds, pitch rows and keys, loop band and time
 * grid, notes with velocity stems, drag overlay, playhead, separators and captions, so each later
 * step covers the earlier ones. The paint loops over notes do not walk the whole session;
 * note_window and moved_note_window first narrow them to an index range with the reach array
 * carried by the frame view. That narrowing, and the early exit in roll_note_cover, need the notes
 * ordered by start time. The helpers settle which pitch row is lit and which notes are hidden
 * behind a later one. Session, selection and drag state are only read here.
 */
#include "murrel-quindle/views/dock/rollpaint.hpp"

#include <algorithm>
#include <cmath>

#include "murrel-quindle/views/frame.hpp"
#include "murrel-quindle/views/note_window.hpp"
#include "murrel-quindle/views/paint_text.hpp"
#include "murrel-quindle/views/timeline/beat_grid.hpp"
#include "murrel-quindle/views/timeline/colors.hpp"
#include "murrel-quindle-engine/domain/note/quantize_grid.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"

namespace murrel_quindle::views {

using ui_toolkit::Painter;
using ui_toolkit::PathShape;
using ui_toolkit::Rounding;
using ui_toolkit::Stroke;
using murrel_quindle_engine::domain::note::NoteTechnique;
using zelo_kit::primitives::mix_color;
using zelo_kit::primitives::stroke_rect_inside;
namespace rd = roll_drag;

namespace {

constexpr Color32 amber = hex(0xF5A623);

void vline(const Painter& p, float x, float y0, float y1, float w, Color32 c) { p.line({x, y0}, {x, y1}, Stroke{w, c}); }
void hline(const Painter& p, float y, float x0, float x1, float w, Color32 c) { p.line({x0, y}, {x1, y}, Stroke{w, c}); }

// The double modulo is needed because % keeps the sign in C++: pitch -1 gives -1 and then 11, so
// negative pitches still land in 0..11. Pitch 61 gives 1, a black key.
bool black_key(std::int32_t p) {
    const int pc = ((p % 12) + 12) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

bool playing(const Session& s) { return s.playback.status == 1; }

}  // namespace

// Looks ahead from note k for later notes that will be painted over it, so the caller can skip
// drawing what nobody would see. The bound last must be the one the paint loop uses; with a larger
// one a note could be dropped in favour of a cover that is never drawn. The scan ends as soon as
// both body and stem are known to be covered.
RollCover roll_note_cover(const RollLayout& l, std::span<const BassNote> notes, std::size_t k, std::size_t last,
                          const NoteIdSet& selection) {
    RollCover cover;
    const Rect r = roll_note_rect(l, notes[k]);
    const float column = std::floor(r.min.x);
    for (std::size_t j = k + 1; j < last && !(cover.body && cover.stem); ++j) {
        const BassNote& other = notes[j];
        const Rect o = roll_note_rect(l, other);
        if (!(std::floor(o.min.x) == column)) break;  // notes by start: the column has ended
        // The paint loop skips invisible notes as well, so one of them must not count as a cover.
        if (!roll_note_visible(l, other)) continue;
        // A body is covered when the other box has the same top and bottom and reaches at least as
        // far right. Left edges are compared by whole pixel only: boxes 10.2..30 and 10.7..30 both
        // start in column 10, so the second covers the first.
        cover.body = cover.body || (o.min.y == r.min.y && o.max.y == r.max.y && o.max.x >= r.max.x);
        // Stems ignore pitch, so two notes of a chord can share one. Velocity sets the length and
        // both values feed the colour, so they must match; a selected note draws a thicker stem in
        // another colour and therefore does not stand in for a plain one.
        cover.stem = cover.stem || (other.velocity == notes[k].velocity && other.technique == notes[k].technique &&
                                    !selection.contains(other.id));
    }
    return cover;
}

// During playback the result is the pitch under the playhead; otherwise it is the pitch of the
// selected note, and only if exactly one is selected. It is empty when no note sounds, or when the
// selected id is not found among the notes.
std::optional<std::int32_t> roll_highlighted_pitch(const Session& s, const NoteIdSet& selection,
                                                   std::span<const std::uint64_t> reach) {
    if (playing(s)) {
        std::optional<std::int32_t> pitch;
        const std::uint64_t ph = s.playback.position_ms;
        const NoteWindow at = note_window(s.notes, reach, ph, ph);
        // The window is a superset, because a long earlier note keeps later, already finished ones
        // inside it, so each candidate is tested again. The end is exclusive: a note of 100..200
        // ms matches at 100 but not at 200. With overlapping notes the last match wins, which is
        // the latest to start.
        for (std::size_t i = at.first; i < at.last; ++i)
            if (s.notes[i].start_ms <= ph && ph < s.notes[i].end_ms) pitch = s.notes[i].pitch;
        return pitch;
    }
    if (selection.size() != 1) return std::nullopt;
    for (const BassNote& n : s.notes)
        if (n.id == *selection.begin()) return n.pitch;
    return std::nullopt;
}

void paint_piano_roll(const Painter& painter, const RollLayout& l, const FrameView& view, const ViewBlock& block,
                      const zelo_kit::theme::Palette& pal) {
    const Session& s = view.session;
    const bool dark = pal.dark != 0;
    const Painter p = painter.with_clip(l.rect);
    const float w = l.notes.width();
    const float row_h = l.row_height();

    // 1: backgrounds.
    const Color32 strip = dark ? hex(0x10141D) : hex(0xE9EFF7);
    p.rect_filled(l.rect, {}, dark ? hex(0x0D1017) : hex(0xF1F5FA));
    p.rect_filled(l.ruler, {}, strip);
    p.rect_filled(l.velocity_lane, {}, strip);
    p.rect_filled(l.keyboard, {}, strip);

    // 2-3: pitch rows and keys.
    const auto highlighted = roll_highlighted_pitch(s, view.selection, view.note_reach);
    const bool hover_on = block.roll_hover_kind == 1;
    const std::int32_t hover_pitch = block.roll_hover_pitch;
    const bool hl_on = highlighted.has_value();
    // The 0 is only a filler, since 0 is itself a valid pitch. Every use has to test hl_on first.
    const std::int32_t hl_pitch = highlighted.value_or(0);
    const Painter notes_p = p.with_clip(l.notes);
    const Painter keys_p = p.with_clip(l.keyboard);
    const Color32 row_hl = gamma_mul(pal.accent, dark ? 0.14f : 0.10f);
    const Color32 key_hl = gamma_mul(pal.accent, dark ? 0.35f : 0.24f);
    for (std::int32_t pitch = l.pitch_low; pitch <= l.pitch_high; ++pitch) {
        // Rows run downwards from the highest pitch: with pitch_high 60, pitch 58 starts two row
        // heights below the top of the note area.
        const float top = l.notes.min.y + static_cast<float>(l.pitch_high - pitch) * row_h;
        const bool lit = (hl_on && pitch == hl_pitch) || (hover_on && pitch == hover_pitch);
        const bool black = black_key(pitch);
        const Rect row{{l.notes.min.x, top}, {l.notes.max.x, top + row_h}};
        if (lit) notes_p.rect_filled(row, {}, row_hl);
        else if (black) notes_p.rect_filled(row, {}, dark ? black_a(38) : black_a(12));
        const bool c_row = ((pitch % 12) + 12) % 12 == 0;
        hline(notes_p, top + row_h, l.notes.min.x, l.notes.max.x, 0.7f,
              c_row ? (dark ? white_a(20) : black_a(22)) : (dark ? white_a(6) : black_a(7)));
        // The key is inset by a pixel at both sides and is at least 2 px tall, so it does not
        // vanish when rows get very low.
        const Rect key{{l.keyboard.min.x + 1, top + 0.5f}, {l.keyboard.max.x - 1, top + 0.5f + std::max(row_h - 1, 2.0f)}};
        keys_p.rect_filled(key, Rounding::same(2),
                           lit ? key_hl : (black ? (dark ? hex(0x141822) : hex(0xCED6E2)) : (dark ? hex(0x1C222E) : hex(0xF5F8FC))));
        const int pc = ((pitch % 12) + 12) % 12;
        // C, E and A are always named as landmarks; the other keys are named only when rows are at
        // least 11.5 px high or the key is lit, which keeps labels from running into each other.
        if (pc == 0 || pc == 4 || pc == 9 || row_h >= 11.5f || lit) {
            const Color32 col = lit ? pal.text : (pc == 0 ? pal.accent : pal.text_muted);
            paint_text(keys_p, {l.keyboard.max.x - 5, key.center().y}, TextAnchor::RightCenter,
                       murrel_quindle_engine::domain::note::midi_note_name(pitch), mono(row_h < 10 ? 7.5f : 8.5f), col);
        }
    }

    // 4: loop band and time grid.
    const Rect grid_clip{l.ruler.min, l.velocity_lane.max};
    const Painter g = p.with_clip(grid_clip);
    const TimelineViewport vp = l.viewport();
    const BeatGrid bg = beat_grid(s.tempo_bpm, vp, w, s.grid_origin_ms);
    const auto x_of = [&](double t) { return grid_time_to_x(t, vp, l.notes.min.x, l.notes.max.x); };
    // A disabled loop stays visible as a fainter band, but loses the amber strip on the ruler.
    if (s.loop_region) {
        const float a = roll_time_to_x(l, s.loop_region->start_ms), b = roll_time_to_x(l, s.loop_region->end_ms);
        g.rect_filled({{a, l.notes.min.y}, {b, l.velocity_lane.max.y}}, {}, gamma_mul(amber, s.loop_region->enabled ? 0.11f : 0.04f));
        if (s.loop_region->enabled) g.rect_filled({{a, l.ruler.min.y}, {b, l.ruler.min.y + 2.5f}}, {}, amber);
    }
    const Color32 bar_c = dark ? white_a(22) : black_a(24);
    const Color32 beat_c = dark ? white_a(10) : black_a(12);
    const Color32 sub_c = dark ? white_a(5) : black_a(7);
    const std::uint32_t d = murrel_quindle_engine::domain::note::grid_division(s.grid);
    // Finer lines appear only when there is room and no bars are skipped; with a stride above 1
    // they would fill some bars and leave others empty. For d = 16 a bar must be at least 96 px
    // wide, giving 6 px per step.
    const bool beats = bg.bar_px > 48 && bg.stride == 1;
    const bool subs = d > 4 && bg.bar_px / static_cast<float>(d) >= 6 && bg.stride == 1;
    float last_label = -1e30f;
    bool any_label = false;
    for (std::int64_t b = bg.first; b <= bg.last; b += static_cast<std::int64_t>(bg.stride)) {
        const float x = x_of(bg.time_in_bar(b));
        if (l.notes.min.x - 2 <= x && x <= l.notes.max.x + 2) {
            vline(g, x, l.ruler.min.y, l.velocity_lane.max.y, 1, bar_c);
            // Labels start at least 38 px apart. With bars 20 px wide and a label at x = 100, the
            // bar at 120 is passed over and the one at 140 is labelled.
            if (!any_label || x >= last_label + 38) {
                const std::string number = std::to_string(bg.bar_number(b));
                const std::string label = bg.bar_px < 68 ? number : view_text(view.locale, "dock.col_bar") + " " + number;
                paint_text(g, {x + 4, l.ruler.center().y}, TextAnchor::LeftCenter, label, mono(9), pal.text_muted);
                last_label = x;
                any_label = true;
            }
        }
        if (beats)
            for (int k = 1; k <= 3; ++k) {
                const float bx = x_of(bg.time_in_bar(b, k * bg.beat_ms));
                if (l.notes.min.x <= bx && bx <= l.notes.max.x) vline(g, bx, l.notes.min.y, l.velocity_lane.max.y, 0.75f, beat_c);
            }
        if (subs)
            for (std::uint32_t j = 1; j < d; ++j) {
                // Steps that fall on a beat are left to the beat lines: with d = 16, j = 4, 8 and
                // 12 are skipped. The d > 4 condition in subs also keeps d / 4 from being zero
                // here.
                if (j % (d / 4) == 0) continue;
                const float sx = x_of(bg.time_in_bar(b, static_cast<double>(j) * bg.bar_ms / d));
                if (l.notes.min.x <= sx && sx <= l.notes.max.x) vline(g, sx, l.notes.min.y, l.notes.max.y, 0.6f, sub_c);
            }
    }

    // 5: notes and velocity stems.
    const Painter lane_p = p.with_clip(l.velocity_lane);
    const bool play = playing(s);
    const std::uint64_t ph = s.playback.position_ms;
    const float lane_h = l.velocity_lane.height();
    // Guards the std::clamp on the stem's x below, whose lower bound must not exceed its upper
    // one. A lane narrower than 4 px gets no stems.
    const bool stems = l.velocity_lane.max.x - 2 >= l.velocity_lane.min.x + 2;
    const NoteWindow shown =
        note_window(s.notes, view.note_reach, vp.view_start_ms, std::min(add_ms(vp.view_start_ms, vp.window_ms), vp.duration_ms));
    for (std::size_t k = shown.first; k < shown.last; ++k) {
        const BassNote& n = s.notes[k];
        if (!roll_note_visible(l, n)) continue;
        const bool selected = view.selection.contains(n.id);
        const Color32 base = velocity_color(n.velocity, n.technique == NoteTechnique::Ghost, dark);
        // A sounding note is lightened towards white whether or not it is selected; the outline
        // still tells the two apart.
        const Color32 fill = play && n.start_ms <= ph && ph < n.end_ms ? mix_color(base, Color32::white(), 0.28f)
                                                                         : linear_mul(base, selected ? 1.0f : 0.88f);
        const Rect r = roll_note_rect(l, n);
        const RollCover cover = roll_note_cover(l, s.notes, k, shown.last, view.selection);
        if (!cover.body) {
            notes_p.rect_filled(r, Rounding::same(3), fill);
            if (selected) stroke_rect_inside(notes_p, r, Rounding::same(3), 1.6f, dark ? Color32::white() : pal.text);
            else stroke_rect_inside(notes_p, r, Rounding::same(3), 0.8f, linear_mul(base, 0.55f));
            if (r.width() >= 24 && r.height() >= 7.5f)
                paint_text(notes_p.with_clip(r), {r.min.x + 4, r.center().y}, TextAnchor::LeftCenter,
                           murrel_quindle_engine::domain::note::midi_note_name(n.pitch), mono(8),
                           luma(fill) > 142 ? hex(0x0C1018) : hex(0xF8FAFF));
        }
        // A selected note draws its own stem even if covered, since its look differs from the one
        // that would replace it.
        if (stems && !(cover.stem && !selected)) {
            const float x = std::clamp(roll_time_to_x(l, n.start_ms), l.velocity_lane.min.x + 2, l.velocity_lane.max.x - 2);
            // Velocity 127 gives the full length and 16 or less gives the 6 percent minimum, so a
            // soft note still shows a stub. Velocity 72 in a 60 px lane gives 56 / 111, about half
            // of the usable 50 px, so roughly 25 px.
            const float len = std::clamp((static_cast<float>(n.velocity) - 16) / 111, 0.06f, 1.0f) * std::max(lane_h - 10, 8.0f);
            const float y0 = l.velocity_lane.max.y - 4;
            vline(lane_p, x, y0, y0 - len, selected ? 2.6f : 1.8f, selected ? pal.text : linear_mul(base, 0.92f));
            lane_p.circle({x, y0 - len}, selected ? 3.6f : 2.6f, selected ? pal.text : base);
        }
    }

    // 6: drag overlay.
    if (const auto* q = std::get_if<rd::Marquee>(&block.roll_drag)) {
        const Rect box = span_rect(q->start, q->current);
        notes_p.rect_filled(box, Rounding::same(2), gamma_mul(pal.accent, 0.18f));
        stroke_rect_inside(notes_p, box, Rounding::same(2), 1.5f, pal.accent);
    } else if (const auto* m = std::get_if<rd::Move>(&block.roll_drag)) {
        // Turns the time shift into pixels: 500 ms in a 4000 ms window 800 px wide is 100 px. The
        // lower limit of 1 avoids dividing by an empty window.
        const float dx = static_cast<float>(static_cast<double>(m->time_delta_ms) / static_cast<double>(std::max<std::uint64_t>(l.window_ms, 1)) * w);
        // Negative because y grows downwards while higher pitches sit higher up.
        const float dy = -static_cast<float>(m->pitch_delta) * row_h;
        // The range is chosen by where the notes would land, not where they are now, so a note
        // dragged in from outside the view still gets its ghost box.
        const NoteWindow moved = moved_note_window(
            s.notes, view.note_reach, vp.view_start_ms, std::min(add_ms(vp.view_start_ms, vp.window_ms), vp.duration_ms),
            m->time_delta_ms);
        for (std::size_t i = moved.first; i < moved.last; ++i) {
            const BassNote& n = s.notes[i];
            if (!m->ids.contains(n.id)) continue;
            const Rect r = roll_note_rect(l, n).translate({dx, dy});
            notes_p.rect_filled(r, Rounding::same(3), gamma_mul(pal.accent, 0.45f));
            stroke_rect_inside(notes_p, r, Rounding::same(3), 1.5f, pal.accent);
        }
    }

    // 7: playhead.
    const float px = roll_time_to_x(l, ph);
    if (l.notes.min.x - 2 <= px && px <= l.notes.max.x + 2) {
        vline(g, px, l.ruler.min.y, l.velocity_lane.max.y, 3.5f, gamma_mul(pal.accent, 0.22f));
        vline(g, px, l.ruler.min.y, l.velocity_lane.max.y, 1.5f, pal.accent);
        PathShape tri;
        tri.points = {{px - 4.5f, l.ruler.min.y}, {px + 4.5f, l.ruler.min.y}, {px, l.ruler.min.y + 7.5f}};
        tri.closed = true;
        tri.fill = pal.accent;
        g.add(std::move(tri));
    }

    // 8: separators.
    const Color32 sep = linear_mul(pal.border, dark ? 0.75f : 0.85f);
    // Drawn after the fills and grid so that none of them paints over the dividing lines.
    hline(p, l.ruler.max.y, l.rect.min.x, l.rect.max.x, 1, sep);
    hline(p, l.velocity_lane.min.y, l.rect.min.x, l.rect.max.x, 1, sep);
    vline(p, l.keyboard.max.x, l.rect.min.y, l.rect.max.y, 1, sep);

    // 9: captions.
    const float kx = l.keyboard.center().x;
    paint_text(p, {kx, l.ruler.center().y}, TextAnchor::Center, view_text(view.locale, "lane.pitch"), mono(8.5f), pal.text_muted);
    paint_text(p, {kx, l.velocity_lane.center().y}, TextAnchor::Center, view_text(view.locale, "lane.velocity"), mono(8.5f),
               pal.text_muted);
}

}  // namespace murrel_quindle::views
