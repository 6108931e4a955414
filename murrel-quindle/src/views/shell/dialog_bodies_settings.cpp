/*
 * Draws the settings dialog from a snapshot of values and reports what the user changes, without
 * altering any setting itself. settings_values_of builds the snapshot from the frame's view, each
 * control starts from it, and most changes leave as actions on the caller's list. The automatic
 * updates switch instead answers through an optional output. Theme and accent go through small
 * tables that translate between a segment's position and its stored value.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "murrel-quindle/state/app.hpp"
#include "murrel-quindle/views/shell/dialog_bodies.hpp"
#include "zelo-kit/components/segmented_control.hpp"
#include "zelo-kit/components/select.hpp"
#include "zelo-kit/components/settings_row.hpp"
#include "zelo-kit/components/surfaces.hpp"
#include "zelo-kit/components/toggle.hpp"
#include "zelo-kit/theme/theme.hpp"

// The settings dialog: appearance and language, the workflow switches, the version row.
namespace murrel_quindle::views {

using state::Action;
using state::ActionList;
using state::ActionTag;
using ui_toolkit::Ui;
using zelo_kit::components::ButtonKind;
using zelo_kit::components::ButtonOptions;
using zelo_kit::i18n::Catalog;
using zelo_kit::i18n::translate;
using zelo_kit::theme::AppearanceWord;

namespace {

constexpr Icon icon_of(unsigned value) { return static_cast<Icon>(value); }

constexpr std::array<AppearanceSegment, 3> theme_rows{{
    {"theme.system", icon_of(202), 0},
    {"theme.light", icon_of(200), 1},
    {"theme.dark", icon_of(201), 2},
}};
// Position and stored value differ here: teal is the first segment but is stored as 1, and blue is
// second but stored as 0. Code has to go through the table in both directions and must not use the
// selected position as the value.
constexpr std::array<AppearanceSegment, 4> accent_rows{{
    {"accent.teal", Icon::None, 1},
    {"accent.blue", Icon::None, 0},
    {"accent.amber", Icon::None, 2},
    {"accent.graphite", Icon::None, 3},
}};
// Returns the position of the row holding the value. The fallback is also a position, not a value,
// and is used when no row matches.
std::size_t segment_of(std::span<const AppearanceSegment> rows, std::uint8_t value, std::size_t fallback) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].value == value) return i;
    return fallback;
}

// Segmented controls and selects in the rows: min(available, 252), at least `floor`.
std::optional<float> control_width(const Ui& ui, float floor) {
    // The floor is applied last, so it wins over the space there is: 400 available gives 252, and
    // 40 available with a floor of 72 gives 72.
    const float w = std::max(std::min(ui.available_size().x, 252.0f), floor);
    // An infinite width has already been cut to 252, but NaN passes through both comparisons and
    // is returned as no width.
    return std::isfinite(w) ? std::optional<float>(w) : std::nullopt;
}

// Hashes a fixed name into a control id. A hash of 0 becomes 1, so 0 is never handed out.
std::uint64_t id_hash(std::string_view text) {
    const std::uint64_t v = ui_toolkit::Id::from_name(text).value();
    return v == 0 ? 1 : v;
}

void pin_section(Ui& ui) {
    const float w = ui.available_size().x;
    ui.allocate_space({w, 0});
    ui.set_spacing({ui.spacing().x, 8});
}

// Draws a segmented control whose labels are catalog keys. It returns whether the selection
// changed, and the new position is left in selected.
bool segmented_row(Ui& row, std::string_view id, std::string_view name, std::span<const AppearanceSegment> rows,
                   const Catalog& c, std::size_t& selected) {
    std::vector<zelo_kit::components::Segment> segments;
    for (const AppearanceSegment& s : rows) segments.push_back({translate(c, s.label_key), s.icon, true});
    zelo_kit::components::SegmentedOptions o;
    // Wider than the rows' usual width where the labels need it (long words in some languages),
    // so none is cut while the row has room.
    const float text = zelo_kit::components::segmented_metrics(o.size, zelo_kit::theme::current_theme(row)).text_size;
    // Estimates the width at which no label is cut: 4 in total, plus each label's text width and
    // 38 for a segment with an icon or 22 without. Three icon segments with labels 50 wide need 4
    // + 3 * 88 = 268, which is more than the usual 252, so the control grows to 268 if the row has
    // that much.
    float natural = 4;
    for (const auto& seg : segments)
        natural += zelo_kit::components::measure_text_width(row, seg.label, text) + (seg.icon != Icon::None ? 38 : 22);
    o.width = control_width(row, 0);
    if (o.width && natural > *o.width) o.width = std::min(natural, row.available_size().x);
    o.id = id_hash(id);
    o.name = name;
    o.keep_focus = true;
    return zelo_kit::components::segmented_control_widget(row, o, selected, segments).changed;
}

// The switch works on a local copy, and the pushed action carries only the tag, not the new value.
// What the row shows next time depends on the value the caller passes in then.
void toggle_row(Ui& card, Icon icon, std::string_view title, std::string_view description, bool shown, ActionList& actions,
                ActionTag tag) {
    zelo_kit::components::show_settings_row(card, icon, title, description, [&](Ui& row) {
        bool value = shown;
        zelo_kit::components::ToggleOptions o;
        o.label = title;
        o.value = &value;
        // The row already shows the title, so the switch does not draw it a second time.
        o.show_label = false;
        if (zelo_kit::components::toggle_switch(row, o).changed) state::push_action(actions, tag);
    });
}

void section(Ui& ui, const Catalog& c, std::string_view heading_key, unsigned icon, const std::function<void(Ui&)>& body) {
    zelo_kit::components::SettingsSectionOptions heading;
    heading.title = std::string(translate(c, heading_key));
    // The icon number is narrowed to eight bits, so numbers passed in must stay below 256.
    heading.icon = static_cast<std::uint8_t>(icon);
    zelo_kit::components::settings_section(ui, heading);
    zelo_kit::components::show_card(ui, [&](Ui& card) {
        pin_section(card);
        body(card);
    });
}

}  // namespace

std::span<const AppearanceSegment> theme_segments() { return theme_rows; }
std::span<const AppearanceSegment> accent_segments() { return accent_rows; }
// An unknown mode falls back to position 2, the dark segment; the accent lookup below falls back
// to position 0, teal.
std::size_t theme_segment_of(AppearanceWord word) { return segment_of(theme_rows, word.mode(), 2); }
std::size_t accent_segment_of(AppearanceWord word) { return segment_of(accent_rows, word.accent(), 0); }

// The word is a copy in which only the theme byte is replaced, so the action carries the current
// accent along unchanged. The at() call throws for a position outside the table, which is why the
// dialog checks the range before calling.
Action theme_choice_action(AppearanceWord word, std::size_t segment) {
    word.bytes[2] = theme_rows.at(segment).value;
    return Action::appearance(word);
}
Action accent_choice_action(AppearanceWord word, std::size_t segment) {
    // Stores the table's value and not the position: choosing segment 1, blue, writes 0.
    word.bytes[3] = accent_rows.at(segment).value;
    return Action::appearance(word);
}

std::span<const std::string_view> language_item_names() { return language_names; }

std::string product_version_title() {
    return std::string(state::product_name) + " v" + std::string(state::product_version);
}

// Flattens the frame's view into plain values for the dialog, with enums turned into bytes. If no
// updates row is given, the two update fields keep their defaults.
SettingsValues settings_values_of(const state::FrameView& view, std::optional<AutomaticUpdatesRow> updates) {
    SettingsValues v;
    v.appearance = view.appearance;
    v.locale = static_cast<std::uint8_t>(view.locale);
    v.chord_display = static_cast<std::uint8_t>(view.session.chord_display);
    v.follow_playhead = view.session.follow_playhead;
    v.audition_on_edit = view.audition_on_edit;
    v.auto_separate_bass = view.auto_separate_bass;
    if (updates) {
        v.automatic_updates = updates->automatic;
        v.automatic_updates_label = updates->label;
    }
    return v;
}

void settings_dialog_body(Ui& ui, ui_toolkit::Vec2 item_spacing, const Catalog& c, const SettingsValues& v,
                          ActionList& actions, std::uint8_t& settings_open, std::uint8_t& about_open,
                          std::optional<bool>& automatic_updates) {
    using zelo_kit::components::separator_line;
    using zelo_kit::components::show_settings_row;
    ui.set_spacing(item_spacing);

    section(ui, c, "settings.sec_appearance", 98, [&](Ui& card) {
        show_settings_row(card, icon_of(202), translate(c, "menu.theme_sub"), translate(c, "settings.theme_desc"), [&](Ui& row) {
            std::size_t selected = theme_segment_of(v.appearance);
            // The range check comes before theme_choice_action, whose table lookup would throw on
            // a bad position.
            if (segmented_row(row, "mq-settings-appearance", translate(c, "menu.theme_sub"), theme_rows, c, selected) && selected < theme_rows.size())
                state::push_action(actions, theme_choice_action(v.appearance, selected));
        });
        separator_line(card);
        show_settings_row(card, icon_of(99), translate(c, "menu.accent_sub"), translate(c, "settings.accent_desc"), [&](Ui& row) {
            std::size_t selected = accent_segment_of(v.appearance);
            if (segmented_row(row, "mq-settings-accent", translate(c, "menu.accent_sub"), accent_rows, c, selected) && selected < accent_rows.size())
                state::push_action(actions, accent_choice_action(v.appearance, selected));
        });
        separator_line(card);
        show_settings_row(card, icon_of(196), translate(c, "settings.lang_label"), translate(c, "settings.lang_desc"), [&](Ui& row) {
            std::array<zelo_kit::components::SelectOption, 10> items;
            // The position in this list is the locale number sent with SetLocale, so the order of
            // language_names must follow the locale values, and it needs at least as many entries
            // as there are items.
            for (std::size_t i = 0; i < items.size(); ++i) items[i].label = language_names[i];
            // A locale beyond the list is shown as the first language, but no action is pushed
            // until the user picks something.
            std::size_t index = v.locale < items.size() ? v.locale : 0;
            zelo_kit::components::SelectOptions o;
            o.width = control_width(row, 72);
            o.id = id_hash("mq-settings-language");
            o.icon = icon_of(196);
            o.access_name = translate(c, "settings.lang_label");
            if (zelo_kit::components::select_index(row, o, index, items).changed && index < items.size())
                state::push_action(actions, Action::of(ActionTag::SetLocale).with_a(static_cast<std::uint8_t>(index)));
        });
    });
    ui.add_space(8);

    section(ui, c, "settings.sec_workflow", 101, [&](Ui& card) {
        show_settings_row(card, icon_of(115), translate(c, "menu.chord_sub"), translate(c, "settings.chord_desc"), [&](Ui& row) {
            // These labels are shown as written and are not catalog keys, so the segments are
            // built here instead of through segmented_row, which would try to translate them.
            constexpr std::array<AppearanceSegment, 2> chord_rows{{{"Em7", icon_of(115), 0}, {"1m7", icon_of(216), 1}}};
            std::vector<zelo_kit::components::Segment> segments;
            for (const AppearanceSegment& s : chord_rows) segments.push_back({s.label_key, s.icon, true});
            // Any stored value other than 1 shows the first segment.
            std::size_t selected = v.chord_display == 1 ? 1 : 0;
            zelo_kit::components::SegmentedOptions o;
            o.width = control_width(row, 0);
            o.id = id_hash("mq-settings-chord");
            o.name = translate(c, "menu.chord_sub");
            o.keep_focus = true;
            if (zelo_kit::components::segmented_control_widget(row, o, selected, segments).changed && selected < 2)
                state::push_action(actions, Action::of(ActionTag::SetChordDisplay).with_a(chord_rows[selected].value));
        });
        separator_line(card);
        toggle_row(card, icon_of(46), translate(c, "menu.follow_playhead"), translate(c, "settings.follow_desc"),
                   v.follow_playhead, actions, ActionTag::ToggleFollow);
        separator_line(card);
        toggle_row(card, icon_of(116), translate(c, "menu.audition_toggle"), translate(c, "settings.audition_desc"),
                   v.audition_on_edit, actions, ActionTag::ToggleAuditionOnEdit);
        separator_line(card);
        toggle_row(card, icon_of(43), translate(c, "menu.auto_separate"), translate(c, "settings.separate_desc"),
                   v.auto_separate_bass, actions, ActionTag::ToggleAutoSeparate);
    });
    ui.add_space(8);

    section(ui, c, "settings.sec_about", 132, [&](Ui& card) {
        show_settings_row(card, icon_of(193), product_version_title(), "", [&](Ui& row) {
            row.scope([&](Ui& group) {
                group.set_spacing({6, group.spacing().y});
                ButtonOptions o;
                o.label = std::string(translate(c, "menu.about"));
                o.leading_icon = icon_of(132);
                o.kind = ButtonKind::ghost;
                // Hands over from settings to about in one click. The caller's two flags change at
                // once, and matching actions are pushed in the same order, settings closing before
                // about opens.
                if (zelo_kit::components::button(group, o).clicked()) {
                    settings_open = 0;
                    about_open = 1;
                    state::push_action(actions, Action::of(ActionTag::ShowSettings).with_a(0));
                    state::push_action(actions, Action::of(ActionTag::ShowAbout).with_a(1));
                }
            });
        });
        // The row exists only when the snapshot holds a value, which is also what makes the
        // dereference below valid.
        if (v.automatic_updates) {
            separator_line(card);
            show_settings_row(card, icon_of(197), v.automatic_updates_label, "", [&](Ui& row) {
                bool value = *v.automatic_updates;
                zelo_kit::components::ToggleOptions o;
                o.label = v.automatic_updates_label;
                o.value = &value;
                o.show_label = false;
                // Written only on a change, so the caller can tell an untouched switch from one
                // that was turned off.
                if (zelo_kit::components::toggle_switch(row, o).changed) automatic_updates = value;
            });
        }
    });
}

// Only asks for the dialog to close. There is nothing to apply at this point, because each change
// was reported when it was made.
void settings_done_button(Ui& ui, const Catalog& c, std::uint8_t& footer_close) {
    ButtonOptions o;
    o.label = std::string(translate(c, "common.done"));
    o.kind = ButtonKind::primary;
    if (zelo_kit::components::button(ui, o).clicked()) footer_close = 1;
}

}  // namespace murrel_quindle::views
