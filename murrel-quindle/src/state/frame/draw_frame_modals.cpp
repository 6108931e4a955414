/*
 * Shows the dialogs whose flags are set in UiState and the toasts held by the view, and turns the
 * user's answers into actions. The helpers at the top translate texts and fill option structs;
 * show_app_modals and toast_overlay pass these to the kit and read back what happened in this
 * frame. Closing a dialog takes two steps: its flag in UiState is cleared at once, and an action
 * is pushed so that the receiver of the list learns of it. Toasts differ, as they are owned by the
 * view and their dismissal is purely an action.
 */
#include <string>
#include <vector>

#include "murrel-quindle/state/actions/shortcut_table.hpp"
#include "murrel-quindle/state/app.hpp"
#include "murrel-quindle/state/flows/flows.hpp"
#include "murrel-quindle/state/frame/draw_frame.hpp"
#include "murrel-quindle/state/i18n/app_catalog.hpp"
#include "murrel-quindle/views/shell/dialog_bodies.hpp"
#include "murrel-quindle/views/workbench/view.hpp"
#include "ui-toolkit/context.hpp"
#include "zelo-kit/components/modal/widget.hpp"
#include "zelo-kit/components/toast_stack.hpp"
#include "zelo-kit/dialogs/decision.hpp"
#include "zelo-kit/dialogs/shortcuts/shortcuts_dialog.hpp"
#include "zelo-kit/dialogs/unsaved_changes.hpp"
#include "zelo-kit/theme/theme.hpp"
#include "update-kit/ui/plugin.hpp"
#include "update-kit/ui/texts.hpp"

// The window's dialogs and toasts: the startup, export and settings bodies inside kit modals,
// then the kit's shortcuts, About and unsaved-changes dialogs, then the toast column.
namespace murrel_quindle::state {

using ui_toolkit::Id;
using ui_toolkit::Ui;
using zelo_kit::components::ModalOptions;
using zelo_kit::i18n::Catalog;
using zelo_kit::i18n::translate;
using zelo_kit::icon::Icon;

namespace {

constexpr std::uint8_t accent_tone = 1;
// The toast column's gap above the piano roll's lower edge.
constexpr float toast_roll_inset = 12;

// Title and subtitle are catalogue keys, translated here, while the id is a fixed name that does
// not change with the language. The icon comes as a plain number and is cast unchecked, so it has
// to be a valid Icon value.
ModalOptions app_modal(std::string_view id, const Catalog& c, std::string_view title, std::string_view subtitle,
                       float width, unsigned icon, bool without_motion) {
    ModalOptions o;
    o.id = Id::from_name(id);
    o.title = std::string(translate(c, title));
    o.subtitle = std::string(translate(c, subtitle));
    // The footer's Close is "Close" too; the header's button says what it closes.
    o.close_label = std::string(translate(c, "common.close_dialog"));
    o.max_width = width;
    o.icon = static_cast<Icon>(icon);
    o.tone = accent_tone;
    o.without_motion = without_motion;
    return o;
}

zelo_kit::dialogs::DecisionDialog about_options(const Catalog& c) {
    zelo_kit::dialogs::DecisionDialog d;
    d.id = Id::from_name("mq-about-modal");
    d.width = 424;
    d.product_name = std::string(product_name);
    d.product_id = std::string(product_id);
    d.version = std::string(product_version);
    d.description = std::string(translate(c, "about.subtitle"));
    d.show_shortcuts = true;
    d.show_notices = false;
    // The lambda captures nothing and looks the palette up from the painter's context when it
    // runs, so the glyph follows the theme in force at that moment and holds no reference to this
    // function's locals.
    d.mark = [](const ui_toolkit::Painter& painter, ui_toolkit::Rect rect) {
        const auto palette = zelo_kit::theme::context_theme(painter.ctx());
        views::paint_app_glyph(painter, rect, palette, palette.dark != 0);
    };
    // The website line is added just when the product has a link; otherwise the facts list stays
    // as it is.
    if (auto link = zelo_kit::dialogs::product_web_link(product_id))
        d.facts.push_back({std::string(translate(c, "about.website")), *link, false});
    return d;
}

// Starting the demo and starting a blank document are worded alike, since both replace the current
// document with a new one. Whatever is not listed falls to the open-file wording, so a new
// PendingConfirm value needs its own case here and in confirm_tag.
zelo_kit::dialogs::UnsavedReason unsaved_reason_for(PendingConfirm pending) {
    using namespace zelo_kit::dialogs::unsaved_reason;
    switch (pending) {
        case PendingConfirm::Quit: return CloseApp{std::string(product_name)};
        case PendingConfirm::LoadDemo:
        case PendingConfirm::NewBlank: return NewDocument{};
        default: return OpenFile{};
    }
}

ActionTag confirm_tag(PendingConfirm pending) {
    switch (pending) {
        case PendingConfirm::Quit: return ActionTag::ConfirmQuit;
        case PendingConfirm::LoadDemo: return ActionTag::ConfirmDemo;
        case PendingConfirm::NewBlank: return ActionTag::ConfirmNew;
        default: return ActionTag::ConfirmOpen;
    }
}

// An empty answer from the update kit is passed on as no row at all, which keeps "not available"
// apart from "available but switched off".
std::optional<views::AutomaticUpdatesRow> automatic_updates_row(const ui_toolkit::Context& ctx) {
    const auto automatic = update_kit::ui::automatic_update_checks(ctx);
    if (!automatic) return std::nullopt;
    return views::AutomaticUpdatesRow{*automatic, update_kit::ui::update_texts(ctx).automatic_label};
}

}  // namespace

// The position of a group in this list is its number: a row whose group is 1 is appended to the
// second entry, "menu.edit". The order here must therefore match the numeric values of the group
// in the shortcut table, and a further group there needs an entry here first, because the index is
// not checked.
zelo_kit::dialogs::ShortcutsDialog shortcuts_dialog_options(const Catalog& c) {
    const auto t = [&](std::string_view key) { return std::string(translate(c, key)); };
    zelo_kit::dialogs::ShortcutsDialog s;
    s.id = Id::from_name("mq-shortcuts-modal");
    s.title = t("shortcuts.title");
    s.subtitle = t("shortcuts.subtitle");
    s.width = 560;
    // The rows come from the shortcut handler's own table, group by group.
    s.groups = {{t("menu.playback"), {}, static_cast<Icon>(104)},
                {t("menu.edit"), {}, static_cast<Icon>(115)},
                {t("menu.file"), {}, static_cast<Icon>(50)}};
    for (const ShortcutRow& row : shortcut_rows())
        s.groups[static_cast<std::size_t>(row.group)].entries.push_back({std::string(row.keys), t(row.label_key)});
    return s;
}

void toast_overlay(Ui& root, const FrameView& view, const UiState& block, ActionList& actions) {
    // Called without toasts too: the stack hands on a focus its last card held.
    const Catalog catalog = app_catalog(view.language());
    std::vector<zelo_kit::components::ToastItem> items;
    items.reserve(view.toast_items.size());
    for (const ToastItem& t : view.toast_items) {
        zelo_kit::components::ToastItem k;
        k.message = t.text;
        k.id = t.id;
        // The kit's kinds lie one above the levels used here, so level 0 becomes kind 1 and level
        // 2 becomes kind 3.
        k.kind = static_cast<std::uint8_t>(static_cast<std::uint8_t>(t.level) + 1);
        k.dismissible = true;
        k.dismiss_label = std::string(translate(catalog, "toast.dismiss")) + ": " + t.text;
        items.push_back(std::move(k));
    }
    auto stack = zelo_kit::components::ToastStack::make(Id::from_name("mq-toast-stack"))
                     .with_dismiss_label(std::string(translate(catalog, "common.close")));
    stack.max_width = 328;
    stack.placement = zelo_kit::components::ToastPlacement::top_right;
    // In the window's top-right corner the cards hid the output meter and, two or more, the
    // deck's view tools (Export among them); over the piano roll's lower right corner they
    // cover only notes and velocity stems, which the timeline shows too.
    if (block.roll_rect && block.roll_rect->is_positive()) {
        stack.placement = zelo_kit::components::ToastPlacement::bottom_right;
        // A column taller than the roll (four long failures in the smallest window) rises over
        // the timeline rather than leaving the window with its lowest card.
        const ui_toolkit::Rect window = root.ctx().viewport().inner_rect;
        // The bounds take their sides and bottom from the roll but their top from the window. With
        // a roll from (200, 500) to (1200, 760) and a window starting at y 0, the column may use y
        // 0 to 760 instead of the roll's own 260.
        stack.bounds = ui_toolkit::Rect{{block.roll_rect->min.x, window.min.y}, block.roll_rect->max};
        stack.edge_offset = toast_roll_inset;
    }
    // The items were built one for one from view.toast_items in the same order, so an event's
    // index fits both lists. That index is turned into the toast's id, because positions may have
    // shifted by the time the action is handled.
    for (const auto& e : zelo_kit::components::show_toast_stack(std::move(stack), root.ctx(), items)) {
        if (e.kind == 1 && e.index < view.toast_items.size())
            push_action(actions, Action::of(ActionTag::DismissToast).with_v1(view.toast_items[e.index].id));
    }
}

// Each block tests its own flag, and their order matters when one dialog leads to another.
// Settings is handled before About, so an About flag raised while the settings body runs is
// honoured in the same pass. Shortcuts is handled before About, so a switch from About to the
// shortcuts shows up in the next frame.
void show_app_modals(Ui& root, const FrameView& view, UiState& block, ActionList& actions) {
    ui_toolkit::Context& ctx = root.ctx();
    const Catalog catalog = app_catalog(view.language());
    using T = ActionTag;
    if (block.startup_open) {
        // These results start at 0 in every frame; the body and the footer set them while
        // show_modal runs, and they are read after it returns.
        std::uint8_t chosen = 0, footer_close = 0;
        const auto r = zelo_kit::components::show_modal(
            app_modal("mq-startup-modal", catalog, "startup.title", "startup.subtitle", 548, 102, true), ctx,
            [&](Ui& ui) { views::startup_dialog_body(ui, ui.spacing(), catalog, chosen, actions, view.recent_files); },
            [&](Ui& ui) { views::modal_footer_row(ui, [&](Ui& row) { views::footer_close_button(row, catalog, footer_close); }); });
        // A choice in the body, the footer button and the modal's own closing all end the dialog
        // the same way.
        if (chosen || footer_close || r.closed) {
            block.startup_open = 0;
            push_action(actions, T::ClearStartup);
        }
    }
    if (block.export_open) {
        std::uint8_t exported = 0, footer_close = 0;
        const auto r = zelo_kit::components::show_modal(
            app_modal("mq-export-modal", catalog, "export.title", "export.subtitle", 568, 64, false), ctx,
            [&](Ui& ui) { views::export_dialog_body(ui, ui.spacing(), catalog,
                                                             views::stems_missing_key(view.stems_ready(), view.ai_readiness.bass_separator,
                                                                                      view.auto_separate_bass),
                                                             exported, actions); },
            [&](Ui& ui) { views::modal_footer_row(ui, [&](Ui& row) { views::footer_close_button(row, catalog, footer_close); }); });
        if (exported || footer_close || r.closed) {
            block.export_open = 0;
            push_action(actions, Action::of(T::ShowExport).with_a(0));
        }
    }
    if (block.settings_open) {
        std::uint8_t done = 0;
        const views::SettingsValues values = views::settings_values_of(view, automatic_updates_row(ctx));
        // Stays empty unless the body reports a change, which keeps "untouched" distinct from
        // "switched off". The new value goes straight to the update kit after the modal has been
        // drawn, not through the action list.
        std::optional<bool> automatic_updates;
        const auto r = zelo_kit::components::show_modal(
            app_modal("mq-settings-modal", catalog, "settings.title", "settings.subtitle", 632, 195, false), ctx,
            [&](Ui& ui) {
                views::settings_dialog_body(ui, ui.spacing(), catalog, values, actions, block.settings_open,
                                            block.about_open, automatic_updates);
            },
            [&](Ui& ui) { views::modal_footer_row(ui, [&](Ui& row) { views::settings_done_button(row, catalog, done); }); });
        if (automatic_updates) update_kit::ui::set_automatic_update_checks(ctx, *automatic_updates);
        // The About button already closed it and pushed its own actions.
        if (block.settings_open && (done || r.closed)) {
            block.settings_open = 0;
            push_action(actions, Action::of(T::ShowSettings).with_a(0));
        }
    }
    // The test of the flag comes first, so the dialog's options are built and drawn just while it
    // is open; a true result means it was closed.
    if (block.shortcuts_open && zelo_kit::dialogs::shortcuts_dialog(shortcuts_dialog_options(catalog), ctx)) {
        block.shortcuts_open = 0;
        push_action(actions, Action::of(T::ShowShortcuts).with_a(0));
    }
    if (block.about_open) {
        using zelo_kit::dialogs::DecisionOutcome;
        const DecisionOutcome outcome = zelo_kit::dialogs::decision_dialog(about_options(catalog), ctx);
        if (outcome == DecisionOutcome::closed) {
            block.about_open = 0;
            push_action(actions, Action::of(T::ShowAbout).with_a(0));
        } else if (outcome == DecisionOutcome::shortcuts) {
            // Moving on to the shortcuts swaps both flags and reports both changes, About with 0
            // and the shortcuts with 1. Leaving one action out would let the action's receiver and
            // UiState disagree about which dialog is open.
            block.about_open = 0;
            block.shortcuts_open = 1;
            push_action(actions, Action::of(T::ShowAbout).with_a(0));
            push_action(actions, Action::of(T::ShowShortcuts).with_a(1));
        }
    }
    if (block.pending_confirm != PendingConfirm::None) {
        zelo_kit::dialogs::UnsavedDialog u;
        u.id = Id::from_name("mq-unsaved-confirm");
        u.reason = unsaved_reason_for(block.pending_confirm);
        u.discard_label = std::string(translate(catalog, "confirm.discard"));
        u.keep_label = std::string(translate(catalog, "common.cancel"));
        u.close_label = std::string(translate(catalog, "common.close_dialog"));
        // Save, then go on: without it keeping the work meant cancelling, saving and asking
        // again. "Save As…" where the save asks where first.
        u.offer_save = true;
        u.save_as = !flows::saves_in_place(view.session);
        u.busy = view.saving_for_question;
        using zelo_kit::dialogs::UnsavedChoice;
        const UnsavedChoice choice = zelo_kit::dialogs::unsaved_changes_dialog(u, ctx);
        if (choice == UnsavedChoice::discard) {
            // The question is cleared and its old value kept in one step. The tag has to come from
            // that old value: confirm_tag would turn the cleared None into ConfirmOpen.
            const PendingConfirm old = std::exchange(block.pending_confirm, PendingConfirm::None);
            push_action(actions, confirm_tag(old));
        } else if (choice == UnsavedChoice::save) {
            push_action(actions, T::SavePending);  // the question stays, busy, while it saves
        } else if (choice != UnsavedChoice::none) {
            // Every answer other than discard, save and none counts as a cancel, so closing the
            // dialog never discards the work.
            block.pending_confirm = PendingConfirm::None;
            push_action(actions, T::CancelPending);
        }
    }
}

}  // namespace murrel_quindle::state
