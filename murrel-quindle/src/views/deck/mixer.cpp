/*
 * Draws the mixer panel for one frame: a row of five mix presets above four channel strips, three
 * for the lanes and one for the master. The session is read but not written. Widgets edit local
 * copies of its values, and what changed leaves as entries in the action list, so a later frame
 * shows a change once the session itself has it. The helpers ahead of the panel work out the
 * active preset, the strip sizes and the meter levels from plain values, without drawing.
 */
#include "murrel-quindle/views/deck/mixer.hpp"

#include <algorithm>
#include <cmath>

#include "murrel-quindle/views/frame.hpp"
#include "zelo-kit/components/mixer_strip.hpp"
#include "zelo-kit/components/segmented_control.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace murrel_quindle::views {

namespace zc = zelo_kit::components;

namespace {
using ui_toolkit::Color32;
using ui_toolkit::Ui;
using zelo_kit::icon::Icon;

constexpr std::uint8_t no_strip_icon = 230;  // the kit strip's "no icon"

}  // namespace

// Recognises a preset from the lanes' mute and solo flags, returning the same numbers that
// mix_preset_enabled uses as indexes. A mix that matches none gives nullopt. The two solo presets
// are tested first because the bass-muted branch rejects a muted backing, which preset 4 requires.
std::optional<std::uint8_t> selected_mix_preset(const Session& s) {
    const auto& b = s.bass_lane;
    const auto& k = s.backing_lane;
    const auto& y = s.synth_lane;
    if (b.muted && y.soloed && k.muted) return 4;
    if (k.muted && b.soloed && y.muted) return 3;
    if (b.muted) {
        if (k.muted || y.soloed || k.soloed) return std::nullopt;
        return y.muted ? std::uint8_t(1) : std::uint8_t(2);
    }
    // The bass is known to be unmuted here, so a muted synth and an open backing, with neither
    // bass nor backing soloed, mean the original mix.
    if (y.muted && !k.muted && !k.soloed && !b.soloed) return 0;
    return std::nullopt;
}

std::array<bool, 5> mix_preset_enabled(const Session& s) {
    const bool audio = s.audio_metadata.has_value(), stems = s.has_stems, notes = !s.notes.empty();
    return {audio, stems, stems && notes, stems, notes};
}

// A width of 300 gives a gap of 4 and strips of (300 - 12) / 4 = 72. A height from 156 to just
// under 170 can be neither compact nor tall. Positive infinity and NaN pass through the maxima, so
// the caller checks strip_width and height for them.
MixerRowMetrics mixer_row_metrics(float aw, float ah, float content_height) {
    MixerRowMetrics m;
    m.width = std::max(aw, 256.0f);
    m.gap = m.width < 336 ? 4.0f : 5.0f;
    m.strip_width = std::max((m.width - 3 * m.gap) / 4, 46.0f);
    m.height = std::max(ah, 116.0f);
    m.compact = m.width < 336 || content_height < 208 || m.height < 156;
    m.tall = !m.compact && m.height >= 170;
    return m;
}

float strip_level(const std::array<float, 7>& lv, int strip) {
    float v = 0;
    switch (strip) {
        case 0: v = lv[4]; break;
        case 1: v = lv[5]; break;
        case 2: v = lv[6]; break;
        // std::max returns its first argument when that is NaN, so lv[1] is tested and lv[3] used
        // in its place; a NaN in lv[3] loses the comparison by itself.
        default: v = std::isnan(lv[1]) ? lv[3] : std::max(lv[1], lv[3]); break;
    }
    // Positive infinity reads as a full meter; negative infinity and NaN read as empty.
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : (v > 0 ? 1.0f : 0.0f);
}

// Accepts a small band around unity instead of exact equality: 1.01 lights the badge, 1.02 does
// not.
bool master_badge_lit(float gain) { return std::abs(gain - 1.0f) < 0.015f; }

std::string strip_button_name(std::string_view verb, std::string_view strip) {
    return std::string(verb) + " " + std::string(strip);
}

void mixer_panel(Ui& ui, const FrameView& view, ActionList& actions) {
    const auto pal = zelo_kit::theme::current_theme(ui);
    const auto& s = view.session;
    const auto text = [&](std::string_view key) { return view_text(view.locale, key); };
    // The floors can make the panel larger than the space offered; the clip rectangle set on the
    // body then cuts what does not fit.
    const float w0 = std::max(ui.available_size().x, 280.0f), h0 = std::max(ui.available_size().y, 180.0f);
    const ui_toolkit::Rect frame = ui.allocate_space({w0, h0});
    ui.painter().rect_filled(frame, ui_toolkit::Rounding::same(0), pal.panel);
    const float cw = std::max(w0 - 20, 256.0f), ch = std::max(h0 - 16, 158.0f);
    Ui body = ui.child({{frame.min.x + 10, frame.min.y + 8}, {frame.min.x + 10 + cw, frame.min.y + 8 + ch}},
                       ui_toolkit::Layout::top_down(), ui.make_id("mq-mixer"));
    body.set_clip_rect(ui.clip_rect().intersect(frame));
    body.set_spacing({5, 7});

    // Presets.
    {
        const auto enabled = mix_preset_enabled(s);
        // The labels must outlive the segments' views.
        const std::string labels[] = {text("mixer.orig"), text("mixer.no_bass"), text("mixer.backing_synth"),
                                      text("mixer.bass_solo"), text("mixer.synth_only")};
        // The shown labels are short ("Bass", as the strip below is called): the names say
        // which mix each one gives.
        const std::string names[] = {text("mixer.orig_name"), text("mixer.no_bass_name"), text("mixer.backing_synth_name"),
                                     text("mixer.bass_solo_name"), text("mixer.synth_only_name")};
        const std::string group_name = text("mixer.presets_name");
        zc::Segment fixed[5];
        for (int i = 0; i < 5; ++i) fixed[i] = {labels[i], Icon::None, enabled[std::size_t(i)], names[i]};
        const auto preset = selected_mix_preset(s);
        // Index 5 is past the last segment and stands for no preset selected. Comparing with
        // before stops the same choice from being pushed again.
        std::size_t sel = preset ? *preset : 5;
        const std::size_t before = sel;
        zc::SegmentedOptions o;
        o.id = ui_toolkit::Id::from_name("mq-mix-presets").value();
        o.name = group_name;
        o.keep_focus = true;
        o.size = zelo_kit::theme::ControlSize::small;
        const float fw = body.available_size().x;
        if (std::isfinite(fw)) o.width = std::max(fw, 0.0f);
        const bool any = s.audio_metadata.has_value() || !s.notes.empty();
        body.scope([&](Ui& row) {
            if (!any) row.disable();
            if (zc::segmented_control_widget(row, o, sel, fixed).changed && sel != before && sel < 5)
                push_action(actions, Action::of(ActionTag::MixPreset).with_a(std::uint8_t(sel)));
        });
    }

    // Strips.
    const MixerRowMetrics m = mixer_row_metrics(body.available_size().x, body.available_size().y, ch);
    // The strips get the space the preset row left, while the compact test was also given ch, the
    // height of the whole body.
    const ui_toolkit::Rect row_rect = body.allocate_space({m.width, m.height});
    Ui row = body.child(row_rect, ui_toolkit::Layout::left_to_right(ui_toolkit::Align::min), body.make_id("mq-strips"));
    row.set_spacing({m.gap, 0});
    const bool dark = pal.dark != 0;
    const bool stems = s.has_stems, notes = !s.notes.empty();
    // Holds what differs between the lane strips. The order of the array matters: the index
    // selects the meter level and is sent as the channel in the actions.
    struct Fixed {
        const char* id;
        const char* label;
        const char* gain_name;
        Color32 dark, light;
        std::uint8_t icon;
        bool enabled;
        const murrel_quindle_engine::domain::session::MixLane* lane;
    };
    const Fixed strips[3] = {
        {"mq-strip-bass", "mixer.bass", "mixer.bass_gain", Color32::rgb(20, 184, 166), Color32::rgb(13, 148, 136), 102, stems, &s.bass_lane},
        {"mq-strip-backing", "mixer.backing", "mixer.backing_gain", Color32::rgb(99, 102, 241), Color32::rgb(79, 70, 229), 43, stems, &s.backing_lane},
        {"mq-strip-synth", "mixer.synth", "mixer.synth_gain", Color32::rgb(245, 158, 11), Color32::rgb(217, 119, 6), 115, notes, &s.synth_lane},
    };
    const float sw = std::isfinite(m.strip_width) ? std::max(m.strip_width, 46.0f) : 84.0f;
    const float sh = std::isfinite(m.height) ? std::max(m.height, 108.0f) : 200.0f;
    for (int i = 0; i < 3; ++i) {
        const Fixed& f = strips[i];
        zc::MixerStripOptions spec;
        spec.colour = dark ? f.dark : f.light;
        spec.id = ui_toolkit::Id::from_name(f.id).value();
        spec.name = std::string(text(f.label));
        spec.fader_name = std::string(text(f.gain_name));
        // The widget writes through spec.value into this copy, which must live until the strip is
        // drawn and the new gain pushed.
        float gain = f.lane->gain;
        spec.value = &gain;
        spec.solo_tooltip = std::string(text("mixer.solo_tip"));
        spec.mute_tooltip = std::string(text("mixer.mute_tip"));
        spec.solo_name = strip_button_name(text("mixer.solo_strip"), spec.name);
        spec.mute_name = strip_button_name(text("mixer.mute_strip"), spec.name);
        spec.min = 0;
        spec.max = 2;
        spec.default_value = 1;
        spec.level = strip_level(view.meter_levels, i);
        spec.width = sw;
        spec.height = sh;
        spec.enabled = f.enabled;
        spec.compact = m.compact;
        // A disabled strip shows no solo or mute, even when the lane still has the flag set.
        spec.solo = f.enabled && f.lane->soloed;
        spec.mute = f.enabled && f.lane->muted;
        spec.icon = m.tall ? f.icon : no_strip_icon;
        spec.badge = std::string();  // the master's badge row, kept empty so the faders line up
        const auto r = zc::mixer_strip(row, spec);
        if (r.value_changed) push_action(actions, Action::of(ActionTag::SetChannelGain).with_a(std::uint8_t(i)).with_f32(gain));
        if (r.solo_clicked) push_action(actions, Action::of(ActionTag::ToggleSolo).with_a(std::uint8_t(i)));
        if (r.mute_clicked) push_action(actions, Action::of(ActionTag::ToggleMute).with_a(std::uint8_t(i)));
    }
    // The master: no solo or mute, one reset button in their place.
    zc::MixerStripOptions master;
    master.colour = pal.accent;
    master.id = ui_toolkit::Id::from_name("mq-strip-master").value();
    master.name = std::string(text("mixer.master"));
    float mg = s.master_volume;
    master.value = &mg;
    master.fader_name = std::string(text("mixer.master_gain"));
    master.toggle_label = std::string(text("common.reset"));
    master.toggle_name = std::string(text("mixer.master_reset"));
    master.toggle = false;
    master.toggle_latches = false;
    master.min = 0;
    master.max = 2;
    master.default_value = 1;
    // Strip 3 takes the default branch of strip_level, the louder of entries 1 and 3.
    master.level = strip_level(view.meter_levels, 3);
    master.width = sw;
    master.height = sh;
    master.compact = m.compact;
    master.icon = m.tall ? std::uint8_t(122) : no_strip_icon;
    master.badge = "0 dB";
    master.badge_lit = master_badge_lit(s.master_volume);
    const auto r = zc::mixer_strip(row, master);
    if (r.value_changed) push_action(actions, Action::of(ActionTag::SetMasterGain).with_f32(mg));
    // Reset goes out as an ordinary gain change to 1, the same value as default_value.
    if (r.toggle_clicked) push_action(actions, Action::of(ActionTag::SetMasterGain).with_f32(1.0f));
}

}  // namespace murrel_quindle::views
