/*
 * Draws the deck toolbar and turns presses on it into entries of an ActionList; the session is
 * only read. deck_toolbar builds one Deck for the pass and hands it to the transport, job and edit
 * groups from left to right, then gives the view tools what is left, laid out from the right edge.
 * The width those took is kept in context memory for the next pass, so that the edit tools, drawn
 * earlier, can make room. The speed and pitch popup keeps its open and focus state in the same
 * memory, and speed_pitch_rows fills it.
 */
#include <algorithm>
#include <cmath>

#include "murrel-quindle/views/frame.hpp"
#include "murrel-quindle/views/controls/value_slider.hpp"
#include "murrel-quindle/views/deck/bar.hpp"
#include "murrel-quindle/views/paint_text.hpp"
#include "murrel-quindle/views/shell/menus/menu_rules.hpp"
#include "murrel-quindle/views/workbench/split_layout.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/components/button.hpp"
#include "zelo-kit/components/icon_button.hpp"
#include "zelo-kit/components/segmented_control.hpp"
#include "zelo-kit/components/surfaces.hpp"
#include "zelo-kit/components/toolbar.hpp"
#include "zelo-kit/components/tooltip.hpp"
#include "zelo-kit/components/segmented_control.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace murrel_quindle::views {

namespace zc = zelo_kit::components;

namespace {

using zc::ButtonKind;
using zc::ButtonOptions;
using zc::IconButtonOptions;
using ui_toolkit::Response;
using ui_toolkit::Ui;
using zelo_kit::icon::Icon;
using zelo_kit::theme::ControlSize;

Icon icon(int n) { return Icon(std::uint8_t(n)); }

// Holds references, so a Deck must not outlive the deck_toolbar call that made it. Functions
// taking a const Deck& can still push actions and change the block, because constness does not
// reach through reference members.
struct Deck {
    const FrameView& view;
    ViewBlock& block;
    ActionList& actions;
    DeckClasses classes;
    float right_limit = 0;  // where the view tools begin (as measured in the previous frame)
    // An owned string, so a temporary passed on as a string_view lives until the whole call
    // expression ends.
    std::string text(std::string_view key) const { return view_text(view.locale, key); }
};

// Runs a control in a scope that is disabled unless `enabled`.
template <class F>
Response enabled_scope(Ui& ui, bool enabled, F&& draw) {
    Response out;
    ui.scope([&](Ui& c) {
        if (!enabled) c.disable();
        out = draw(c);
    });
    return out;
}

// A click counts only on an enabled control, so a disabled one does not send its action.
bool fired(const Response& r) { return r.enabled && r.clicked(); }

// `pressed`: an on/off tool (loop, snap, follow), heard as a toggle button.
// The deck's tools keep their ids whatever is shown beside them (a Clear Loop only while a
// loop exists, the busy row while a job runs), so the focus stays on the tool that has it.
ui_toolkit::Id tool_id(std::string_view slot) { return ui_toolkit::Id::from_name("mq-deck-tool").with(slot); }

Response tool_icon(Ui& ui, std::string_view slot, std::string_view tip, int ic, std::optional<bool> pressed = std::nullopt) {
    IconButtonOptions o;
    o.label = tip;
    o.icon = icon(ic);
    o.kind = ButtonKind::ghost;
    o.selected = pressed.value_or(false);
    // Being present makes it a toggle: false is a toggle that is off, nullopt an ordinary button.
    o.toggle = pressed.has_value();
    return zc::icon_button(ui, o, tool_id(slot));
}

// Undo or redo, its tip the newest step ("Move notes"). Heard with what it does ("Undo: Move
// notes"): the step alone sounds like a command of its own ("AI transcription" beside "AI
// Transcribe").
Response history_tool(Ui& ui, const Deck& d, std::string_view verb_key, std::optional<std::string_view> step, int ic) {
    const std::string verb = d.text(verb_key);
    const Response r = tool_icon(ui, verb_key, step ? *step : std::string_view(verb), ic);
    if (step && *step != verb)
        ui.ctx().access_node(r.id, [&](ui_toolkit::AccessNode& n) { n.label = verb + ": " + std::string(*step); }, r.access_parent);
    return r;
}

// `name`: what assistive tools hear when the drawn label ("100%", "C") says too little.
Response tool_button(Ui& ui, std::string_view slot, std::string label, int leading, ButtonKind kind, ControlSize size, std::string_view tip,
                     bool selected = false, std::string_view name = {}) {
    ButtonOptions o;
    // Must be read before the move on the next line, which leaves label in an unspecified state.
    const bool icon_only = label.empty();
    o.label = std::move(label);
    o.leading_icon = leading < 0 ? Icon::None : icon(leading);
    o.kind = kind;
    o.size = size;
    o.selected = selected;
    Response r = zc::button(ui, o, tool_id(slot));
    // An icon-only button is named by its tooltip for assistive tools (Play / Pause).
    if (!name.empty() || (icon_only && !tip.empty()))
        ui.ctx().access_node(r.id, [&](ui_toolkit::AccessNode& n) { n.label = std::string(name.empty() ? tip : name); },
                             r.access_parent);
    zc::attach_hover_tooltip(ui, r, tip);
    return r;
}

// The popup's open state is read from context memory, altered by click, Escape, focus leaving and
// outside press, and stored once at the end. The button is drawn first, since the popup's place
// and the focus tests need its rect and id.
void speed_pitch_menu(Ui& ui, const Deck& d) {
    auto& ctx = ui.ctx();
    const auto& s = d.view.session;
    const std::string tip = d.text("mixer.speed") + " \u00B7 " + d.text("mixer.pitch");
    // The tooltip is attached once the popup's state is known: it would cover the open popup.
    const std::string shown = speed_pitch_label(s.speed, s.pitch_shift);
    const Response b = tool_button(ui, "menu.speed_sub", shown, 183, ButtonKind::ghost, ControlSize::medium, {}, false,
                                   d.text("menu.speed_sub") + " " + shown);
    const auto open_key = b.id.with("mq-speed-pitch-popup");
    bool open = ctx.memory_get<bool>(open_key).value_or(false);
    if (b.clicked()) open = !open;
    if (!open) zc::attach_hover_tooltip(ui, b, tip);
    // open is tested first, so Escape is taken from the input only while the popup shows;
    // otherwise it is left for others.
    if (open && ctx.input([](ui_toolkit::InputState& in) { return in.consume_key({}, ui_toolkit::Key::escape); })) {
        open = false;
        // The keyboard goes back to the button, from a slider of the popup as from the button.
        ctx.request_focus(b.id);
    }
    const auto inside_key = open_key.with("focus-inside");
    // Cleared while shut, so a new opening does not inherit that the focus was inside the last
    // one.
    if (!open) ctx.memory_put<bool>(inside_key, false);
    if (open) {
        const auto pal = zelo_kit::theme::current_theme(ui);
        ui_toolkit::Area area;
        area.id = open_key.with("area");
        area.order = ui_toolkit::Order::foreground;
        area.pos = {b.rect.min.x, b.rect.max.y + 4};
        area.fill = pal.surface;
        area.rounding = 8;
        area.padding = 10;
        area.shadow = ui_toolkit::Color32::premultiplied(0, 0, 0, pal.dark ? 110 : 40);
        // Non-finite values become 0 before lround, whose result for them is unspecified. A speed
        // of 1.25 gives 125.
        const std::int32_t pct = std::int32_t(std::lround(std::isfinite(s.speed) ? s.speed * 100 : 0));
        const std::int32_t pitch = std::int32_t(std::lround(std::isfinite(s.pitch_shift) ? s.pitch_shift : 0));
        // Taken before the popup is drawn, so that focusables_since can single out the stops the
        // popup adds.
        const std::size_t before = ctx.focus_order_size();
        const Response a = area.show(ctx, [&](Ui& popup) { speed_pitch_rows(popup, pct, pitch, d.view.locale, d.actions); });
        // A screen reader entering the popup hears what it holds, not an unnamed panel.
        ctx.access_node(a.id, [&](ui_toolkit::AccessNode& n) { n.label = tip; });
        // The focus going on from the button or the popup to another control (Tab past the
        // popup's last one) shuts it, rather than leave it over the timeline. A popup opened
        // with the focus elsewhere (a screen reader's press) stays.
        const ui_toolkit::Id focused = ctx.focused();
        const auto popup_stops = ctx.focusables_since(before);
        const bool inside = focused == b.id || std::ranges::find(popup_stops, focused) != popup_stops.end();
        // Shuts only on a move from inside to outside: the focus must be on something now, not
        // here, and have been inside in the previous pass. The stored flag is read before the next
        // line overwrites it.
        if (!inside && !focused.is_null() && ctx.memory_get<bool>(inside_key).value_or(false)) open = false;
        ctx.memory_put<bool>(inside_key, inside);
        const auto press = ctx.input([](ui_toolkit::InputState& in) -> std::optional<ui_toolkit::Vec2> {
            for (const auto& e : in.pointer_button_events())
                if (e.pressed) return e.pos;
            return std::nullopt;
        });
        // A press on the button is left out because its own click toggles the popup; shutting it
        // here as well would let that click open it again.
        if (press && !a.rect.contains(*press) && !b.rect.contains(*press)) open = false;
    }
    ctx.memory_put<bool>(open_key, open);
    // A screen reader hears the button open its popup and shut it.
    ctx.access_node(b.id, [&](ui_toolkit::AccessNode& n) { n.expanded = open; }, b.access_parent);
}

// The order of calls is the order on the deck. en governs play, stop, jump and the loop tools; the
// speed menu and the audition toggle stay usable without it.
void deck_transport(Ui& ui, const Deck& d) {
    const auto& s = d.view.session;
    const bool en = transport_enabled(s);
    // 1 shows the loop as on and 2 hides the Clear Loop tool; any other value shows Clear with the
    // loop off.
    const std::uint8_t loop = loop_state(s);
    auto& out = d.actions;
    const Response play = enabled_scope(ui, en, [&](Ui& c) {
        return tool_button(c, "menu.play_pause", "", play_pause_icon(s.playback.status == 1, d.view.play_starting),
                           ButtonKind::primary, ControlSize::default_size, d.text("menu.play_pause"));
    });
    // Waiting for the synth lane: a screen reader hears the press taken and the start pending.
    if (d.view.play_starting)
        ui.ctx().access_node(play.id, [](ui_toolkit::AccessNode& n) { n.busy = true; }, play.access_parent);
    if (fired(play)) push_action(out, Action::of(ActionTag::PlayPause));
    // The control is drawn while the condition is evaluated, so the call cannot be skipped without
    // losing the button.
    if (fired(enabled_scope(ui, en, [&](Ui& c) { return tool_icon(c, "menu.stop", d.text("menu.stop"), 106); })))
        push_action(out, Action::of(ActionTag::Stop));
    if (fired(enabled_scope(ui, en, [&](Ui& c) { return tool_icon(c, "menu.jump_start", d.text("menu.jump_start"), 108); })))
        push_action(out, Action::of(ActionTag::Seek).with_v1(jump_target(s)));
    if (fired(enabled_scope(ui, en, [&](Ui& c) { return tool_icon(c, "menu.loop_toggle", d.text("menu.loop_toggle"), 112, loop == 1); })))
        push_action(out, Action::of(ActionTag::LoopToggle));
    speed_pitch_menu(ui, d);
    if (!d.classes.compact) {
        if (fired(enabled_scope(ui, en, [&](Ui& c) {
                return tool_button(c, "menu.loop_set_a", "A", -1, ButtonKind::ghost, ControlSize::default_size, d.text("menu.loop_set_a"), false,
                                   d.text("menu.loop_set_a"));
            })))
            push_action(out, Action::of(ActionTag::LoopSetA));
        if (fired(enabled_scope(ui, en, [&](Ui& c) {
                return tool_button(c, "menu.loop_set_b", "B", -1, ButtonKind::ghost, ControlSize::default_size, d.text("menu.loop_set_b"), false,
                                   d.text("menu.loop_set_b"));
            })))
            push_action(out, Action::of(ActionTag::LoopSetB));
    }
    // loop is tested before the draw, so at 2 the tool is absent rather than disabled.
    if (loop != 2 && fired(enabled_scope(ui, en, [&](Ui& c) { return tool_icon(c, "menu.loop_clear", d.text("menu.loop_clear"), 76); })))
        push_action(out, Action::of(ActionTag::LoopClear));
    if (fired(tool_icon(ui, "deck.audition", d.text("deck.audition"), 116, d.view.audition_on_edit)))
        push_action(out, Action::of(ActionTag::ToggleAuditionOnEdit));
}

// One place for the job's button: AI Transcribe (or Open Audio) becomes Cancel while the job
// runs, and the focus a keyboard user gave it stays with it.
constexpr std::string_view job_slot = "mq-deck-job";

// Shows a caption over a progress bar, with Cancel where allowed, or else the job's start button.
// Without audio that button opens the audio dialog; with it, it starts the analysis.
void deck_busy_row(Ui& ui, const Deck& d) {
    const auto& v = d.view;
    const auto size = d.classes.very_compact ? ControlSize::small : ControlSize::medium;
    if (v.busy) {
        const auto pal = zelo_kit::theme::current_theme(ui);
        ui.with_layout(ui_toolkit::Layout::top_down(), [&](Ui& col) {
            col.set_spacing({col.spacing().x, 2});
            const std::string label = std::string(v.busy_text.value_or("Working\u2026"));
            // A line longer than the bar ends in "…"; the status bar below tells it whole.
            const auto g = zelo_kit::primitives::elide_text(col.painter(), label, prop(10.5f), 184.0f).galley;
            // The row is as wide as the text but at most 184, the bar's width, and painting is
            // clipped to it.
            const Response lr = col.allocate_exact_size({std::min(g->size.x, 184.0f), g->size.y}, ui_toolkit::Sense::hover());
            zelo_kit::primitives::paint_galley(col.painter().with_clip(lr.rect), g, lr.rect.min, pal.text_muted);
            const auto bar_rect = col.allocate_space({184, 6});
            Ui bar = col.child(bar_rect, ui_toolkit::Layout::top_down(), col.make_id("mq-busy-progress"));
            zc::ProgressBarOptions bar_options;
            bar_options.id = ui_toolkit::Id::from_name("mq-busy-progress");
            // Checked for finiteness first, because std::clamp does not turn NaN into a bound.
            bar_options.fraction = std::isfinite(v.progress) ? std::clamp(v.progress, 0.0f, 1.0f) : 0.0f;
            bar_options.height = 6;
            // The caption above is painted here, so the bar carries it for a screen reader.
            bar_options.access_label = label;
            zc::show_progress_bar(bar, bar_options);
        });
        if (v.cancellable && fired(tool_icon(ui, job_slot, d.text("common.cancel"), 76)))
            push_action(d.actions, Action::of(ActionTag::CancelJob));
    } else {
        // On a very narrow deck the button keeps its icon and shows its name on hover, so the
        // tools to its right keep their room.
        const std::string name = d.text(v.session.audio_metadata ? "deck.transcribe" : "startup.btn_open_audio");
        const bool short_of_room = d.classes.very_compact;
        // With an empty label, tool_button uses the tip as the accessible name, so the icon-only
        // form passes name there. The choices on audio_metadata must agree, or icon, text and
        // action would tell different things.
        if (fired(tool_button(ui, job_slot, short_of_room ? "" : name, v.session.audio_metadata ? 217 : 57, ButtonKind::primary, size,
                              short_of_room ? name : "")))
            push_action(d.actions, Action::of(v.session.audio_metadata ? ActionTag::StartAnalysis : ActionTag::OpenAudioDialog));
    }
}

// Natural and smallest widths of a segmented control with these labels.
std::pair<float, float> segment_widths(Ui& ui, std::span<const zc::Segment> segs, ControlSize size) {
    const float text = zelo_kit::components::segmented_metrics(size, zelo_kit::theme::current_theme(ui)).text_size;
    // Both start at 4; each segment adds its text width plus 22, or plus 10 at the least. Three
    // labels of 30 give 160 and 124.
    float natural = 4, least = 4;
    for (const auto& seg : segs) {
        const float w = zelo_kit::components::measure_text_width(ui, seg.label, text);
        natural += w + 22;
        least += w + 10;
    }
    return {natural, least};
}

// The pickers are sized before anything is drawn, from the room between the cursor and
// right_limit, so the groups to the left must already be placed. Each control sends an action and
// leaves the session unchanged.
void deck_edit_tools(Ui& ui, const Deck& d) {
    const auto& s = d.view.session;
    const auto size = d.classes.compact ? ControlSize::small : ControlSize::medium;
    // "Drop D" is the tuning's name in every language.
    const std::string four_string = d.text("deck.four_string"), five_string = d.text("deck.five_string");
    // The chosen index goes out as the action's value, so reordering these segments would change
    // what ChangeTuning means; the same holds for the grid and SetGrid.
    const zc::Segment tuning_segs[] = {{four_string}, {"Drop D"}, {five_string}};
    static constexpr zc::Segment grid_segs[] = {{"1/4"}, {"1/8"}, {"1/16"}, {"1/32"}};
    // On a narrow deck the two pickers give up their padding before anything overlaps the
    // view tools at the right.
    std::optional<float> tuning_w, grid_w;
    {
        const float gap = ui.spacing().x;
        const float icon = 28 + gap;
        // Room the other tools need: four icons, or two once undo and redo are dropped. With a gap
        // of 5 and neither narrow class this is 10 + 4 * 33 + 110 = 252.
        float fixed = 2 * gap + icon * (d.classes.very_compact ? 2 : 4);
        if (!d.classes.compact) fixed += 110;  // the labelled quantize button
        const float budget = d.right_limit - ui.cursor().x - fixed;
        const auto [tn, tl] = segment_widths(ui, tuning_segs, size);
        const auto [gn, gl] = segment_widths(ui, grid_segs, size);
        if (budget > 0 && tn + gn > budget) {
            // Both shrink by one factor: natural widths of 160 and 140 in a budget of 240 give
            // 0.8, so 128 and 112. Neither goes below its smallest width, so the sum can still
            // pass the budget.
            const float k = budget / (tn + gn);
            tuning_w = std::max(tl, tn * k);
            grid_w = std::max(gl, gn * k);
        }
    }
    const std::string tuning_name = d.text("menu.tuning_sub"), grid_name = d.text("deck.grid_name");
    {
        std::size_t sel = tuning_segment(std::uint8_t(s.tuning));
        // The widget changes sel in place, so the old index is kept; picking the current segment
        // again sends nothing.
        const std::size_t before = sel;
        zc::SegmentedOptions o;
        o.id = ui_toolkit::Id::from_name("mq-deck-tuning").value();
        o.name = tuning_name;
        o.keep_focus = true;
        o.size = size;
        o.width = tuning_w;
        if (zc::segmented_control_widget(ui, o, sel, tuning_segs).changed && sel != before)
            push_action(d.actions, Action::of(ActionTag::ChangeTuning).with_a(std::uint8_t(sel)));
    }
    {
        std::size_t sel = grid_segment(std::uint8_t(s.grid));
        const std::size_t before = sel;
        zc::SegmentedOptions o;
        o.id = ui_toolkit::Id::from_name("mq-deck-grid").value();
        o.name = grid_name;
        o.keep_focus = true;
        o.size = size;
        o.width = grid_w;
        if (zc::segmented_control_widget(ui, o, sel, grid_segs).changed && sel != before)
            push_action(d.actions, Action::of(ActionTag::SetGrid).with_a(std::uint8_t(sel)));
    }
    if (fired(tool_icon(ui, "deck.snap", d.text("deck.snap"), 30, s.snap_to_grid))) push_action(d.actions, Action::of(ActionTag::ToggleSnap));
    const bool notes = !s.notes.empty();
    // Both forms use one slot, so the id, and the focus with it, survives a change between icon
    // and labelled button. Without notes the tool is disabled.
    const Response q = enabled_scope(ui, notes, [&](Ui& c) {
        if (d.classes.compact) return tool_icon(c, "menu.quantize", d.text("menu.quantize"), 94);
        return tool_button(c, "menu.quantize", d.text("deck.quantize"), 94, ButtonKind::ghost, ControlSize::default_size, d.text("menu.quantize"));
    });
    if (fired(q)) push_action(d.actions, Action::of(ActionTag::Quantize));
    if (!d.classes.very_compact) {
        const auto& v = d.view;
        if (fired(enabled_scope(ui, v.can_undo, [&](Ui& c) { return history_tool(c, d, "menu.undo", v.undo_label, 77); })))
            push_action(d.actions, Action::of(ActionTag::Undo));
        if (fired(enabled_scope(ui, v.can_redo, [&](Ui& c) { return history_tool(c, d, "menu.redo", v.redo_label, 78); })))
            push_action(d.actions, Action::of(ActionTag::Redo));
    }
}

// Laid out from right to left by deck_toolbar, so the first tool drawn, Export, stands at the
// right edge and Follow, the last, nearest the edit tools.
void deck_view_tools(Ui& ui, const Deck& d) {
    const auto& s = d.view.session;
    const bool vc = d.classes.very_compact;
    const auto size = vc ? ControlSize::small : ControlSize::medium;
    const bool exportable = s.audio_metadata.has_value() || !s.notes.empty();
    if (fired(enabled_scope(ui, exportable, [&](Ui& c) {
            return vc ? tool_button(c, "deck.export", "", 64, ButtonKind::secondary, size, d.text("deck.export"))
                      : tool_button(c, "deck.export", d.text("deck.export"), 64, ButtonKind::secondary, size, "");
        }))) {
        d.block.export_open = 1;
        push_action(d.actions, Action::of(ActionTag::ShowExport).with_a(1));
    }
    if (!vc && fired(tool_icon(ui, "shortcuts.title", d.text("shortcuts.title"), 205))) {
        d.block.shortcuts_open = 1;
        push_action(d.actions, Action::of(ActionTag::ShowShortcuts).with_a(1));
    }
    if (!vc && fired(tool_icon(ui, "deck.zoom_in", d.text("deck.zoom_in"), 44)))
        push_action(d.actions, Action::of(ActionTag::SetZoom).with_f32(zoom_in_value(s.zoom)));
    const std::string zoom = zoom_label(s.zoom);
    // The label is the changing zoom text, so the id uses a fixed slot and the accessible name
    // gives the command with the zoom after it.
    if (fired(tool_button(ui, "deck.fit", zoom, -1, ButtonKind::ghost, size, d.text("deck.fit"), false,
                          d.text("menu.fit_timeline") + " (" + zoom + ")")))
        push_action(d.actions, Action::of(ActionTag::FitTimeline));
    if (!vc && fired(tool_icon(ui, "deck.zoom_out", d.text("deck.zoom_out"), 45)))
        push_action(d.actions, Action::of(ActionTag::SetZoom).with_f32(zoom_out_value(s.zoom)));
    const std::uint8_t display = std::uint8_t(s.chord_display);
    // Flips between 0 and 1. The min keeps values above 1 from wrapping: 1 - 2 would become 255 as
    // an unsigned byte, while 1 - min(2, 1) is 0.
    if (!vc && fired(tool_button(ui, "menu.chord_sub", display == 1 ? "1" : "C", -1, ButtonKind::ghost, ControlSize::default_size,
                                 d.text("menu.chord_sub"), false,
                                 d.text("menu.chord_sub") + ": " + d.text(display == 1 ? "chord.degrees" : "chord.symbols"))))
        push_action(d.actions, Action::of(ActionTag::SetChordDisplay).with_a(std::uint8_t(1 - std::min<std::uint8_t>(display, 1))));
    if (fired(tool_icon(ui, "deck.follow", d.text("deck.follow"), 46, s.follow_playhead)))
        push_action(d.actions, Action::of(ActionTag::ToggleFollow));
}

}  // namespace

// Takes rounded whole numbers and does not store them: each pass builds fresh slider options from
// them, and a change leaves only as an action. Until the caller passes new numbers, the next pass
// shows the old value.
void speed_pitch_rows(Ui& ui, std::int32_t speed_percent, std::int32_t pitch, Locale locale, ActionList& actions) {
    const ui_toolkit::Rect area = ui.allocate_space({208, 2 * value_slider_height + 8 + 28 + 8});
    Ui col = ui.child(area, ui_toolkit::Layout::top_down(), ui.make_id("mq-speed-pitch-rows"));
    col.set_spacing({6, 8});
    ValueSliderOptions speed;
    speed.id_salt = "mq-speed";
    speed.label = view_text(locale, "mixer.speed");
    speed.unit = "%";
    speed.reset = 100;
    speed.min = 50;
    speed.max = 150;
    speed.value = speed_percent;
    // Back from percent to a factor, the reverse of speed_pitch_menu: 125 gives 1.25.
    if (value_slider(col, speed).changed) push_action(actions, Action::of(ActionTag::SetSpeed).with_v1_f64(double(speed.value) / 100.0));
    ValueSliderOptions p;
    p.id_salt = "mq-pitch";
    p.label = view_text(locale, "mixer.pitch");
    p.unit = "st";
    p.reset = 0;
    p.min = -6;
    p.max = 6;
    // Signed, so the fill starts at zero: in -6 to 6 that is the middle, and a pitch of 3 fills
    // from 0.5 to 0.75 of the track.
    p.is_signed = true;
    p.value = pitch;
    if (value_slider(col, p).changed) push_action(actions, Action::of(ActionTag::SetPitch).with_f32(float(p.value)));
    // Uses the values passed in, so a slider moved in this pass enables Reset only in a later one.
    const bool can_reset = !(speed_percent == 100 && pitch == 0);
    const Response r = enabled_scope(col, can_reset, [&](Ui& c) {
        ButtonOptions o;
        o.label = view_text(locale, "common.reset");
        o.access_name = view_text(locale, "deck.reset_speed_pitch");
        o.kind = ButtonKind::secondary;
        return zc::button(c, o);
    });
    if (fired(r)) push_action(actions, Action::of(ActionTag::ResetSpeedPitch));
}

// Lays out one row. Each group advances the row's cursor, so deck_edit_tools and the rest
// rectangle depend on the groups before them having been drawn.
void deck_toolbar(Ui& ui, const FrameView& view, ViewBlock& block, ActionList& actions) {
    const auto pal = zelo_kit::theme::current_theme(ui);
    const float w = std::max(ui.available_size().x, 0.0f);
    Deck d{view, block, actions, deck_classes(w)};
    const ui_toolkit::Rect frame = ui.allocate_space({w, deck_height});
    ui.painter().rect_filled(frame, ui_toolkit::Rounding::same(0), pal.panel);
    const ui_toolkit::Rect inner{{frame.min.x + 10, frame.min.y + 5}, {frame.max.x - 10, frame.max.y - 5}};
    Ui row = ui.child(inner, ui_toolkit::Layout::left_to_right(ui_toolkit::Align::center), ui.make_id("mq-deck"));
    row.set_clip_rect(ui.clip_rect().intersect(frame));
    const float gap = d.classes.compact ? 3.5f : 5.0f;
    row.set_spacing({gap, gap});
    auto& ctx = ui.ctx();
    const auto view_width_key = ui.make_id("mq-deck-view").with("measured-width");
    const float view_width = ctx.memory_get<float>(view_width_key).value_or(0.0f);
    // Set before deck_edit_tools reads it. On the first pass no width is stored, so the limit lies
    // one gap inside the inner right edge.
    d.right_limit = inner.max.x - view_width - gap;
    deck_transport(row, d);
    zc::toolbar_divider(row);
    deck_busy_row(row, d);
    zc::toolbar_divider(row);
    deck_edit_tools(row, d);
    const ui_toolkit::Rect rest{{row.cursor().x + gap, inner.min.y}, inner.max};
    if (rest.width() > 0) {
        Ui right = row.child(rest, ui_toolkit::Layout::right_to_left(ui_toolkit::Align::center), ui.make_id("mq-deck-view"));
        right.set_spacing({gap, gap});
        deck_view_tools(right, d);
        const float used = right.min_rect().is_positive() ? right.min_rect().width() : 0.0f;
        // The edit tools were placed with the old width, so a change asks for another pass: a
        // stored 0 with 300 used saves 300 and repaints, and the next pass finds them equal if the
        // tools keep their width. The half-unit margin stops tiny differences from asking for
        // repaints.
        if (std::abs(used - view_width) > 0.5f) {
            ctx.memory_put<float>(view_width_key, used);
            ctx.request_repaint();
        }
    }
}

}  // namespace murrel_quindle::views
