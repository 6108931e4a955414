/*
 * Draws the startup and export dialog bodies from constant tables, together with the footer pieces
 * that go under a dialog. A click does no work here: it sets a flag byte owned by the caller and,
 * except for the footer's close button, pushes an action onto the caller's list. The flags are
 * only ever set to 1, so the caller has to clear them. Texts are looked up in the catalog by the
 * keys held in the tables.
 */
#include "murrel-quindle/views/shell/dialog_bodies.hpp"

#include <algorithm>
#include <array>

#include "zelo-kit/components/settings_row.hpp"
#include "zelo-kit/components/surfaces.hpp"
#include "zelo-kit/theme/theme.hpp"
#include "ui-toolkit/context.hpp"

namespace murrel_quindle::views {

using state::ActionTag;
using ui_toolkit::Ui;
using zelo_kit::components::ButtonKind;
using zelo_kit::components::ButtonOptions;
using zelo_kit::i18n::Catalog;
using zelo_kit::i18n::translate;

namespace {

constexpr ButtonKind quiet = ButtonKind::ghost;

constexpr Icon icon_of(unsigned value) { return static_cast<Icon>(value); }

constexpr std::array<StartupOption, 3> startup_options_rows{{
    {icon_of(57), "startup.open_audio", "startup.open_audio_desc", "startup.btn_open_audio", ButtonKind::primary,
     Icon::None, ActionTag::OpenAudioDialog},
    {icon_of(50), "startup.open_project", "startup.open_project_desc", "startup.btn_open_project",
     ButtonKind::secondary, Icon::None, ActionTag::OpenProjectDialog},
    {icon_of(115), "startup.try_groove", "startup.try_groove_desc", "startup.btn_try_groove", quiet, icon_of(104),
     ActionTag::LoadDemo},
}};

// The array order is the order on screen. The number in each row is the kind sent with the export
// action and is not the row's position: the text row comes last but sends 2. Moving a row is
// therefore harmless to the action as long as its number moves with it.
constexpr std::array<ExportFormatRow, 5> export_rows{{
    {icon_of(115), "export.midi", "export.midi_desc", 0, false},
    {icon_of(54), "export.pdf", "export.pdf_desc", 1, false},
    {icon_of(102), "export.bass_wav", "export.bass_wav_desc", 3, true},
    {icon_of(43), "export.nobass_wav", "export.nobass_wav_desc", 4, true},
    {icon_of(56), "export.text", "export.text_desc", 2, false},
}};

// Width pinned to what the region offers, rows 8 apart.
void pin_width(Ui& ui) {
    const float w = ui.available_size().x;
    // An item of full width and no height claims the whole width, so the card does not depend on
    // how wide its rows turn out.
    ui.allocate_space({w, 0});
    ui.set_spacing({ui.spacing().x, 8});
}

bool activated(const ui_toolkit::Response& r) { return r.clicked(); }

// Predicts how wide a button will be without drawing it: the label is laid out in the button's
// text size and font family, then passed through the kit's own content layout. The startup dialog
// uses this to decide where a line of recent files ends, so the options must be the same ones the
// button is later drawn with.
float recent_button_width(Ui& ui, const ButtonOptions& o) {
    const auto metrics = zelo_kit::components::button_metrics(o.size, zelo_kit::theme::current_theme(ui));
    const auto galley = ui.ctx().layout(o.label, ui_toolkit::text::FontId{metrics.text_size, ui.style().font(ui_toolkit::TextStyle::button).family});
    return zelo_kit::components::layout_button_content(o, metrics, galley->size.x, 0, ui.available_size().x).width;
}

}  // namespace

std::span<const StartupOption> startup_options_table() { return startup_options_rows; }
std::span<const ExportFormatRow> export_format_table() { return export_rows; }

// Chooses the action from the file extension: "song.murq" opens as a project, "song.wav" as audio.
// The path is copied into a string of its own for the action.
state::Action recent_file_action(std::string_view path) {
    return state::Action::of(recent_file_is_project(path) ? ActionTag::OpenProjectPath : ActionTag::OpenAudioPath).with_text(std::string(path));
}

void modal_footer_row(Ui& ui, const std::function<void(Ui&)>& buttons) {
    // The layout runs from right to left, so the first button the callback adds ends up at the
    // right edge.
    ui.with_layout(ui_toolkit::Layout::right_to_left(ui_toolkit::Align::center), [&](Ui& row) {
        row.set_spacing({row.spacing().x, row.spacing().x});
        buttons(row);
    });
}

void footer_close_button(Ui& ui, const Catalog& catalog, std::uint8_t& footer_close) {
    ButtonOptions o;
    o.label = std::string(translate(catalog, "common.close"));
    o.kind = quiet;
    if (activated(zelo_kit::components::button(ui, o))) footer_close = 1;
}

void startup_dialog_body(Ui& ui, ui_toolkit::Vec2 item_spacing, const Catalog& catalog, std::uint8_t& choice,
                         state::ActionList& actions, std::span<const std::string> recent_files) {
    ui.set_spacing(item_spacing);
    zelo_kit::components::show_card(ui, [&](Ui& card) {
        pin_width(card);
        bool first = true;
        for (const StartupOption& option : startup_options_rows) {
            // Lines go between rows and not above the first, so three options get two lines.
            if (!first) zelo_kit::components::separator_line(card);
            first = false;
            zelo_kit::components::show_settings_row(
                card, option.icon, translate(catalog, option.title_key), translate(catalog, option.description_key),
                [&](Ui& row) {
                    ButtonOptions o;
                    o.label = std::string(translate(catalog, option.button_key));
                    o.kind = option.kind;
                    o.leading_icon = option.leading_icon;
                    if (activated(zelo_kit::components::button(row, o))) {
                        choice = 1;
                        state::push_action(actions, option.action);
                    }
                });
        }
    });
    // Without recent files the heading is left out too.
    if (recent_files.empty()) return;
    ui.add_space(10);
    ui.label(translate(catalog, "startup.recent"), ui_toolkit::TextStyle::small);
    ui.add_space(4);
    // A left-to-right row that starts a new line when the next button would pass the edge.
    const std::size_t shown = std::min(recent_files_shown, recent_files.size());
    // Kept outside the row callback so that each new row carries on with the button at which the
    // previous one stopped.
    std::size_t next = 0;
    while (next < shown) {
        ui.horizontal([&](Ui& row) {
            bool placed = false;
            while (next < shown) {
                const std::string& path = recent_files[next];
                ButtonOptions o;
                o.label = std::string(recent_file_label(path));
                o.kind = quiet;
                o.leading_icon = icon_of(197);
                // A button that does not fit ends the row: with 90 left and 120 needed, it opens
                // the next one. The first button of a row is drawn whatever its width. Without
                // that exception, a label wider than the dialog would end every row before next
                // moves on, and the outer loop would never finish.
                if (placed && recent_button_width(row, o) > row.available_size().x) break;
                placed = true;
                // Advancing here does not affect the click below, since path was already bound to
                // its entry.
                ++next;
                if (activated(zelo_kit::components::button(row, o))) {
                    choice = 1;
                    state::push_action(actions, recent_file_action(path));
                }
            }
        });
    }
}

// Gives the catalog key for why stems cannot be exported, or an empty view when they exist, which
// export_dialog_body reads as available. The first unmet condition wins: without a model the
// result is "export.stems_no_model" even if separation is also off.
std::string_view stems_missing_key(bool has_stems, bool separation_model, bool separation_on) {
    if (has_stems) return {};
    if (!separation_model) return "export.stems_no_model";
    if (!separation_on) return "export.stems_off";
    return "export.stems_later";
}

void export_dialog_body(Ui& ui, ui_toolkit::Vec2 item_spacing, const Catalog& catalog, std::string_view stems_missing,
                        std::uint8_t& export_flag, state::ActionList& actions) {
    const bool stems_available = stems_missing.empty();
    ui.set_spacing(item_spacing);
    zelo_kit::components::show_card(ui, [&](Ui& card) {
        pin_width(card);
        bool first = true;
        for (const ExportFormatRow& format : export_rows) {
            if (!first) zelo_kit::components::separator_line(card);
            first = false;
            // Missing stems hold back only the rows that need them. With "export.stems_off" passed
            // in, the two WAV rows are disabled while MIDI, PDF and text can still be exported.
            const bool enabled = !format.needs_stems || stems_available;
            // A row that cannot export says why in place of what it would write.
            const std::string_view why = enabled ? std::string_view{} : translate(catalog, stems_missing);
            zelo_kit::components::show_settings_row(
                card, format.icon, translate(catalog, format.title_key),
                enabled ? translate(catalog, format.description_key) : why,
                [&](Ui& row) {
                    row.scope([&](Ui& group) {
                        group.set_spacing({6, group.spacing().y});
                        if (!enabled) group.disable();
                        ButtonOptions o;
                        o.label = std::string(translate(catalog, "export.button"));
                        // Each row's button says which format it writes.
                        o.access_name = o.label + " " + std::string(translate(catalog, format.title_key));
                        o.kind = ButtonKind::primary;
                        const ui_toolkit::Response b = zelo_kit::components::button(group, o);
                        // The reason is attached to the disabled button as well, so that assistive
                        // tools find it on the control itself and not only in the row's text.
                        if (!enabled)
                            group.ctx().access_node(b.id, [&](ui_toolkit::AccessNode& n) { n.description = std::string(why); },
                                                    b.access_parent);
                        // Checking enabled again means a held-back row cannot push an export even
                        // if its response reports a click.
                        if (activated(b) && enabled) {
                            export_flag = 1;
                            state::push_action(actions, state::Action::of(ActionTag::Export).with_a(format.kind));
                        }
                    });
                });
        }
    });
}

}  // namespace murrel_quindle::views
