/*
 * Draws the 36-point inspector strip and stacks it above the timeline in one area. The strip takes
 * one of three forms from the selection: a summary when it is empty, editors for one inspected
 * note, or batch commands. Rows run left to right and end in a nested right-to-left group, so the
 * room left over is worked out before the flexible items are drawn. The session is not written
 * here: controls work on copies and push actions, which carry a new value or, for commands on the
 * selection, no note identity.
 */
#include <algorithm>
#include <cstdio>

#include "murrel-quindle/views/frame.hpp"
#include "murrel-quindle/state/i18n/app_catalog.hpp"
#include "murrel-quindle/views/controls/number_stepper.hpp"
#include "murrel-quindle/views/dock/inspector.hpp"
#include "murrel-quindle/views/paint_text.hpp"
#include "murrel-quindle/views/timeline/canvas.hpp"
#include "murrel-quindle/views/timeline/chord_labels.hpp"
#include "murrel-quindle/views/workbench/header.hpp"
#include "murrel-quindle/views/timeline/colors.hpp"
#include "zelo-kit/components/button.hpp"
#include "zelo-kit/components/icon_button.hpp"
#include "zelo-kit/components/segmented_control.hpp"
#include "zelo-kit/components/surfaces.hpp"
#include "zelo-kit/components/toolbar.hpp"
#include "zelo-kit/components/tooltip.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace murrel_quindle::views {

namespace zc = zelo_kit::components;

namespace {

using zc::ButtonKind;
using ui_toolkit::Color32;
using ui_toolkit::Response;
using ui_toolkit::Ui;
using zelo_kit::icon::Icon;
using zelo_kit::theme::ControlSize;

Response caption(Ui& ui, std::string_view text, Color32 colour, float size = 10.5f) {
    const auto g = zelo_kit::primitives::layout_text(ui.painter(), text, prop(size));
    Response r = ui.allocate_exact_size(g->size, ui_toolkit::Sense::hover());
    zelo_kit::primitives::paint_galley(ui.painter(), g, r.rect.min, colour);
    return r;
}

// The enabled test keeps a click on a disabled control from pushing an action.
bool fired(const Response& r) { return r.enabled && r.clicked(); }

Response strip_icon(Ui& ui, std::string_view tip, std::uint8_t icon) {
    zc::IconButtonOptions o;
    o.label = tip;
    o.icon = Icon(icon);
    o.kind = ButtonKind::ghost;
    o.size = zc::IconButtonSize::medium;
    return zc::icon_button(ui, o);
}

// The Alt String button: a quiet 28 x 28 icon button without a badge.
Response alt_string_button(Ui& ui, Locale locale) { return strip_icon(ui, view_text(locale, "inspector.alt_string"), 93); }

// The single-note row's four 28-point action buttons, 4 apart.
constexpr float single_note_actions_width = 4 * 28 + 3 * 4;

// A nested right-to-left row over the rest of the strip, so its first item is rightmost.
template <class F>
void trailing_group(Ui& ui, F&& draw) {
    // Starts one spacing after the last item and runs to the row's right edge. The callback is
    // skipped when nothing is left, so its buttons are then not drawn and cannot push actions.
    const ui_toolkit::Rect rest{{ui.cursor().x + ui.spacing().x, ui.max_rect().min.y}, ui.max_rect().max};
    if (rest.width() <= 0) return;
    Ui row = ui.child(rest, ui_toolkit::Layout::right_to_left(ui_toolkit::Align::center), ui.make_id("trailing"));
    row.set_spacing({4, 4});
    draw(row);
}

// Shows four sample velocities in the note colours, soft to loud. Chinese locales get a character
// at either end, in traditional or simplified script; others get pp and ff.
void velocity_legend(Ui& ui, Locale locale, Color32 colour, bool dark) {
    ui.horizontal([&](Ui& row) {
        row.set_spacing({3, 3});
        const bool traditional = locale == Locale::ZhHant;
        caption(row, !chinese_locale(locale) ? "pp" : traditional ? "\u8F15" : "\u8F7B", colour, 10);
        for (std::uint8_t v : {36, 66, 96, 124}) {
            const Response sw = row.allocate_exact_size({11, 9}, ui_toolkit::Sense::hover());
            row.painter().rect_filled(sw.rect, ui_toolkit::Rounding::same(3), velocity_color(v, false, dark));
        }
        caption(row, !chinese_locale(locale) ? "ff" : traditional ? "\u5F37" : "\u5F3A", colour, 10);
    });
}

// The summary_parts helper decides from the width whether the legend and the hint are drawn; the
// note count and the readiness tag are drawn regardless.
void inspector_summary_row(Ui& ui, const FrameView& view, const zelo_kit::theme::Palette& pal, float avail) {
    ui.set_spacing({8, 4});
    const std::string count = state::app_text_filled(view.locale, "status.notes", {{"count", std::to_string(view.session.notes.size())}});
    caption(ui, count, pal.text_muted, 11);
    const AiStackTag ai = ai_stack_tag(view.ai_readiness, view.locale);
    zc::status_tag(ui, ai.text, ai.ready ? zelo_kit::theme::Tone::success : zelo_kit::theme::Tone::warning);
    const SummaryParts parts = summary_parts(avail);
    if (parts.legend) velocity_legend(ui, view.locale, pal.text_muted, pal.dark != 0);
    if (parts.hint)
        trailing_group(ui, [&](Ui& row) {
            // Cut to the room beside the legend; the whole hint shows on hover.
            const std::string hint = view_text(view.locale, "timeline.double_click_hint");
            const auto cut = zelo_kit::primitives::elide_text(row.painter(), hint, prop(10.5f), std::max(row.available_size().x, 0.0f));
            Response r = row.allocate_exact_size(cut.galley->size, ui_toolkit::Sense::hover());
            zelo_kit::primitives::paint_galley(row.painter(), cut.galley, r.rect.min, pal.text_muted);
            if (cut.elided) zc::attach_hover_tooltip(row, r, hint);
        });
}

// The note is const, so a control starts from a copy of the current value and a change is pushed
// as an action. The widths are settled after the string picker, when the remaining room is known,
// and before the first item that depends on them.
void inspector_single_note(Ui& ui, const FrameView& view, const BassNote& note, bool compact, Color32 vel_colour,
                           const std::string& label, ActionList& actions, Color32 caption_colour) {
    const Locale locale = view.locale;
    const auto lang = static_cast<std::uint8_t>(state::locale_to_language(locale));
    const std::uint8_t tuning = std::uint8_t(view.session.tuning);
    ui.set_spacing({compact ? 4.0f : 6.0f, 4});
    const Response dot = ui.allocate_exact_size({10, 10}, ui_toolkit::Sense::hover());
    ui.painter().circle(dot.rect.center(), 4.5f, vel_colour);
    zc::status_tag(ui, label, zelo_kit::theme::Tone::accent);
    zc::toolbar_divider(ui);

    {
        // The three name tables run in segment order. The drop table differs from the standard one
        // in its last string, and the five-string table adds B at the end.
        static constexpr const char* standard[] = {"G", "D", "A", "E"};
        static constexpr const char* drop[] = {"G", "D", "A", "D"};
        static constexpr const char* five[] = {"G", "D", "A", "E", "B"};
        // A tuning other than 1 or 2 gets the standard names. The count n must agree with the
        // table chosen, or the loop reads past its end.
        const auto* names = tuning == 2 ? five : tuning == 1 ? drop : standard;
        const std::size_t n = tuning == 2 ? 5 : 4;
        zc::Segment segs[5];
        for (std::size_t i = 0; i < n; ++i) segs[i] = {names[i]};
        std::size_t sel = inspector_string_segment(note.string, tuning);
        const std::size_t before = sel;
        zc::SegmentedOptions o;
        o.id = ui_toolkit::Id::from_name("mq-insp-string").value();
        const std::string name = view_text(locale, "inspector.string");
        o.name = name;
        o.keep_focus = true;
        o.size = ControlSize::small;
        if (zc::segmented_control_widget(ui, o, sel, std::span(segs, n)).changed && sel != before)
            push_action(actions, Action::of(ActionTag::ChangeString).with_v1(sel));
    }

    // What the rest of the row wants, against the room it has (the action buttons included).
    const std::string fret_caption = view_text(locale, "inspector.fret");
    const std::string dur_caption = view_text(locale, "inspector.ms");
    // Chinese has a two-character word for velocity; one character alone reads as "force".
    const std::string vel_caption = view_text(locale, compact ? "inspector.vel_short" : "inspector.velocity");
    // These strings own the text that tech_segs refers to, so they must live until the technique
    // control is drawn.
    const std::string norm = view_text(locale, "tech.normal"), ghost = view_text(locale, "tech.ghost"),
                      slap = view_text(locale, "tech.slap"), hammer = view_text(locale, "tech.hammer"),
                      pull = view_text(locale, "tech.pull"), slide = view_text(locale, "tech.slide");
    // The glyphs of the narrow strip are read by their names ("H-On", not "H"; "Slide", not "slash").
    const zc::Segment tech_segs[6] = {{norm}, {ghost}, {"H", Icon::None, true, hammer}, {"P", Icon::None, true, pull},
                                      {"/", Icon::None, true, slide}, {slap}};
    NoteStripWidths widths;
    widths.duration = compact ? 96 : 112;
    {
        const float gap = ui.spacing().x;
        const auto text_w = [&](std::string_view t) { return zelo_kit::primitives::layout_text(ui.painter(), t, prop(10.5f))->size.x; };
        const float small = zc::segmented_metrics(ControlSize::small, zelo_kit::theme::current_theme(ui)).text_size;
        // The width wanted follows from the labels: six of 10 points each give 4 + 6 * (10 + 22) =
        // 196.
        widths.technique = 4;
        for (const zc::Segment& seg : tech_segs) widths.technique += zc::measure_text_width(ui, seg.label, small) + 22;
        // Seven items are three captions, three steppers and the technique control; the wide form
        // adds the divider. With a gap of 6 the wide strip needs 13 + 8 * 6 + 6 + 124 = 191 beyond
        // its captions, where the single extra gap stands before the action buttons.
        const float items = compact ? 7 : 8;  // each drawn after a gap; the divider is 13 wide
        const float fixed = text_w(fret_caption) + text_w(dur_caption) + text_w(vel_caption) + (compact ? 0 : 13) +
                            items * gap + gap + single_note_actions_width;
        // The room is measured from the cursor, so items already placed are excluded. Moving this
        // below a caption would count that caption twice.
        widths = fit_note_strip(ui.max_rect().max.x - ui.cursor().x, fixed, widths);
    }

    caption(ui, fret_caption, caption_colour);
    // The stepper writes the new number back into value, and fret_from_value converts it to what
    // the action carries. Duration and velocity below work the same way.
    NumberStepperOptions fret;
    fret.id_salt = "mq-insp-fret";
    fret.access_label = view_text(locale, "inspector.fret");
    fret.value = note.fret;
    fret.min = 0;
    fret.max = 24;
    fret.step = 1;
    fret.fixed_decimals = 0;
    fret.width = widths.fret;
    fret.size = ControlSize::small;
    fret.language = lang;
    if (number_stepper(ui, fret).changed) push_action(actions, Action::of(ActionTag::SetFret).with_a(fret_from_value(fret.value)));

    caption(ui, dur_caption, caption_colour);
    NumberStepperOptions dur;
    dur.id_salt = "mq-insp-dur";
    dur.access_label = view_text(locale, "inspector.duration");
    // The two duration helpers must agree on the unit, as one fills the stepper and the other
    // reads it back.
    dur.value = inspector_duration_value(note);
    dur.min = 25;
    dur.max = 12000;
    dur.step = 20;
    dur.fixed_decimals = 0;
    dur.width = widths.duration;
    dur.size = ControlSize::small;
    dur.language = lang;
    if (number_stepper(ui, dur).changed) push_action(actions, Action::of(ActionTag::AdjustDuration).with_v1(duration_from_value(dur.value)));

    caption(ui, vel_caption, vel_colour);
    NumberStepperOptions vel;
    vel.id_salt = "mq-insp-vel";
    vel.access_label = view_text(locale, "inspector.velocity");
    vel.value = note.velocity;
    // In MIDI a note-on with velocity 0 acts as a note-off, so the range starts at 1.
    vel.min = 1;
    vel.max = 127;
    vel.step = 4;
    vel.fixed_decimals = 0;
    vel.width = widths.velocity;
    vel.size = ControlSize::small;
    vel.language = lang;
    if (number_stepper(ui, vel).changed) push_action(actions, Action::of(ActionTag::AdjustVelocity).with_a(velocity_from_value(vel.value)));

    if (!compact) zc::toolbar_divider(ui);
    {
        // A change sends the segment index as the technique, so the order of tech_segs is part of
        // the action: ghost is 1, hammer 2, slap 5. Reordering the segments means changing the
        // receiver and inspector_technique_segment too.
        std::size_t sel = inspector_technique_segment(std::uint8_t(note.technique));
        const std::size_t before = sel;
        zc::SegmentedOptions o;
        o.id = ui_toolkit::Id::from_name("mq-insp-tech").value();
        const std::string name = view_text(locale, "inspector.technique");
        o.name = name;
        o.keep_focus = true;
        o.size = ControlSize::small;
        o.width = widths.technique;
        if (zc::segmented_control_widget(ui, o, sel, tech_segs).changed && sel != before)
            push_action(actions, Action::of(ActionTag::SetTechnique).with_a(std::uint8_t(sel)));
    }
    const bool alt = has_alternative_string(tuning, note.pitch);
    // Drawn from the right edge inwards: clear, delete, audition, then the alternative string,
    // which ends up leftmost.
    trailing_group(ui, [&](Ui& row) {
        if (fired(strip_icon(row, view_text(locale, "shortcuts.clear_selection"), 76))) push_action(actions, Action::of(ActionTag::ClearSelection));
        if (fired(strip_icon(row, view_text(locale, "timeline.ctx_delete"), 81))) push_action(actions, Action::of(ActionTag::DeleteNotes));
        // A negative pitch is raised to 0, since the conversion to unsigned would turn it into a
        // huge number.
        if (fired(strip_icon(row, view_text(locale, "inspector.audition"), 116)))
            push_action(actions, Action::of(ActionTag::AuditionNote).with_a(note.velocity).with_b(std::uint8_t(note.technique)).with_u32(std::uint32_t(std::max(note.pitch, 0))));
        // Declared outside the scope so the click can be read afterwards; the scope confines
        // disable() to this one button.
        Response r;
        row.scope([&](Ui& c) {
            if (!alt) c.disable();
            r = alt_string_button(c, locale);
        });
        if (alt && fired(r)) push_action(actions, Action::of(ActionTag::SwitchStringSamePitch));
    });
}

// The actions pushed here name no notes: transposing adds a semitone count and the others carry no
// value.
void inspector_multi_selection(Ui& ui, const FrameView& view, ActionList& actions) {
    const Locale locale = view.locale;
    ui.set_spacing({6, 4});
    zc::status_tag(ui, view_text(locale, "inspector.multi_title") + " \u00B7 " + std::to_string(view.selection.size()),
                    zelo_kit::theme::Tone::accent);
    zc::toolbar_divider(ui);
    const std::string transpose = view_text(locale, "inspector.transpose");
    caption(ui, transpose, ui.style().weak_text_color);
    // A label such as -1 says little when read aloud, so the accessible name puts the word for
    // transposing before it.
    for (const auto& [label, semis] : {std::pair{"-12", -12}, std::pair{"-1", -1}, std::pair{"+1", 1}, std::pair{"+12", 12}}) {
        zc::ButtonOptions o;
        o.label = label;
        o.access_name = transpose + " " + label;
        o.kind = ButtonKind::ghost;
        o.size = ControlSize::small;
        if (fired(zc::button(ui, o))) push_action(actions, Action::of(ActionTag::TransposeNotes).with_i32(semis));
    }
    zc::toolbar_divider(ui);
    zc::ButtonOptions quantize;
    quantize.label = view_text(locale, "menu.quantize");
    quantize.leading_icon = Icon(94);
    quantize.kind = ButtonKind::primary;
    quantize.size = ControlSize::small;
    zc::ButtonOptions optimize;
    optimize.label = view_text(locale, "menu.optimize_fingering");
    optimize.leading_icon = Icon(217);
    optimize.kind = ButtonKind::ghost;
    optimize.size = ControlSize::small;
    // Short of room (long names, a narrow window) a button keeps its icon and shows its name on
    // hover, the last one first.
    const float gap = ui.spacing().x, room = ui.max_rect().max.x - ui.cursor().x;
    const float actions_w = 3 * 28 + 2 * 4, icon_w = 28;
    const float quantize_w = zc::button_width(ui, quantize), optimize_w = zc::button_width(ui, optimize);
    // With a gap of 6, a quantize width of 90 and an optimize width of 120, both full names need 6
    // + 90 + 6 + 120 + 6 + 92 = 320. From 228 to just under 320 the optimize button alone shrinks
    // to an icon, and below 228 both do.
    const bool optimize_full = gap + quantize_w + gap + optimize_w + gap + actions_w <= room;
    const bool quantize_full = optimize_full || gap + quantize_w + gap + icon_w + gap + actions_w <= room;
    // Either form returns a response, so the caller handles a click alike. The icon kind is passed
    // in so that quantize stays a primary button when it shrinks.
    const auto batch_button = [&](const zc::ButtonOptions& o, bool full, ButtonKind icon_kind) {
        if (full) return zc::button(ui, o);
        zc::IconButtonOptions io;
        io.label = o.label;
        io.icon = o.leading_icon;
        io.kind = icon_kind;
        io.size = zc::IconButtonSize::medium;
        return zc::icon_button(ui, io);
    };
    if (fired(batch_button(quantize, quantize_full, ButtonKind::primary))) push_action(actions, Action::of(ActionTag::Quantize));
    if (fired(batch_button(optimize, optimize_full, ButtonKind::ghost)))
        push_action(actions, Action::of(ActionTag::OptimizeFingering));
    trailing_group(ui, [&](Ui& row) {
        if (fired(strip_icon(row, view_text(locale, "shortcuts.clear_selection"), 76))) push_action(actions, Action::of(ActionTag::ClearSelection));
        if (fired(strip_icon(row, view_text(locale, "timeline.ctx_delete"), 81))) push_action(actions, Action::of(ActionTag::DeleteNotes));
        if (fired(strip_icon(row, view_text(locale, "menu.duplicate"), 79))) push_action(actions, Action::of(ActionTag::DuplicateNotes));
    });
}

}  // namespace

std::string inspector_note_summary(const FrameView& view, const BassNote& note) {
    const Locale locale = view.locale;
    const std::uint8_t tuning = std::uint8_t(view.session.tuning);
    char start[32];
    const std::uint64_t ms = note.start_ms;
    // A start of 83456 ms gives 01:23.456. Minutes do not roll over into hours, so 3600000 ms
    // gives 60:00.000. The largest 64-bit value needs 22 characters plus the terminator, which
    // fits the buffer.
    std::snprintf(start, sizeof start, "%02llu:%02llu.%03llu", static_cast<unsigned long long>(ms / 60000),
                  static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms % 1000));
    return view_text(locale, "inspector.title") + ": " + murrel_quindle_engine::domain::note::midi_note_name(note.pitch) +
           " \u00b7 " + view_text(locale, "inspector.string") + " " + tuning_string_letter(tuning, note.string) + " \u00b7 " +
           view_text(locale, "inspector.fret") + " " + std::to_string(note.fret) + " \u00b7 " + view_text(locale, "dock.col_bar") +
           " " + std::to_string(bar_at(view.session, note.start_ms, 0.25)) + " \u00b7 " + start;
}

// A selection for which inspected_note returns null gets the batch row, so that row must not
// assume two or more notes.
void inspector_panel(Ui& ui, const FrameView& view, ActionList& actions) {
    const auto pal = zelo_kit::theme::current_theme(ui);
    const bool dark = pal.dark != 0;
    const bool any = !view.selection.empty();
    const Color32 fill = any ? zelo_kit::primitives::mix_color(pal.background, pal.accent, dark ? 0.12f : 0.08f) : pal.background;
    const float w = std::max(ui.available_size().x, 0.0f);
    const ui_toolkit::Rect frame = ui.allocate_space({w, 36});
    ui.painter().rect_filled(frame, ui_toolkit::Rounding::same(0), fill);
    // The margins leave 36 - 8 = 28 points of height, the size of the icon buttons.
    const ui_toolkit::Rect inner{{frame.min.x + 10, frame.min.y + 4}, {frame.max.x - 10, frame.max.y - 4}};
    Ui row = ui.child(inner, ui_toolkit::Layout::left_to_right(ui_toolkit::Align::center), ui.make_id("mq-inspector"));
    // Items that do not fit are cut at the strip's edge instead of spilling over its neighbours.
    row.set_clip_rect(ui.clip_rect().intersect(frame));
    const float avail = inner.width();
    if (!any) {
        inspector_summary_row(row, view, pal, avail);
    } else if (const BassNote* note = inspected_note(view)) {
        const bool compact = inspector_compact(avail);
        inspector_single_note(row, view, *note, compact,
                              velocity_color(note->velocity, note->technique == murrel_quindle_engine::domain::note::NoteTechnique::Ghost, dark),
                              inspector_note_label(note->pitch, compact), actions, pal.text_muted);
        // The note in one line for assistive tools, read as the selection steps along.
        ui.ctx().access_node(row.id().with("mq-inspector-note"), [&](ui_toolkit::AccessNode& n) {
            n.kind = ui_toolkit::AccessKind::label;
            n.label = inspector_note_summary(view, *note);
            n.rect = frame;
        }, row.access_parent());
    } else {
        inspector_multi_selection(row, view, actions);
    }
}

// The order of the calls is also the order of allocation: the inspector and a one-point rule take
// their fixed heights first, and the canvas gets what they leave.
void reserve_min_content_area(Ui& ui, const FrameView& view, ViewBlock& block, ActionList& actions) {
    const auto pal = zelo_kit::theme::current_theme(ui);
    const float w = std::max(ui.available_size().x, 380.0f), h = std::max(ui.available_size().y, 150.0f);
    const ui_toolkit::Rect area = ui.allocate_space({w, h});
    ui.painter().rect_filled(area, ui_toolkit::Rounding::same(0), pal.panel);
    Ui col = ui.child(area, ui_toolkit::Layout::top_down(), ui.make_id("mq-timeline-area"));
    col.set_clip_rect(ui.clip_rect().intersect(area));
    // Without vertical spacing the strip, rule and canvas touch, so the panel fill does not show
    // between them.
    col.set_spacing({col.spacing().x, 0});
    inspector_panel(col, view, actions);
    const ui_toolkit::Rect rule = col.allocate_space({w, 1});
    col.painter().rect_filled(rule, ui_toolkit::Rounding::same(0), pal.border);
    // At the minimum area height of 150 the strip and rule leave 113, above the canvas's floor of
    // 108.
    timeline_canvas(col, view, block, actions, std::max(col.available_size().y, 108.0f));
}

}  // namespace murrel_quindle::views
