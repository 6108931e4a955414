#include "murrel-quindle/state/frame/draw_frame.hpp"

#include <functional>

#include "murrel-quindle/state/i18n/app_catalog.hpp"
#include "murrel-quindle/views/shell/dialog_bodies.hpp"
#include "murrel-quindle/views/shell/menus/title_bar_menu_row.hpp"
#include "murrel-quindle/views/workbench/view.hpp"
#include "murrel-quindle/state/settings/settings.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/components/status_bar.hpp"
#include "zelo-kit/components/window_chrome.hpp"
#include "zelo-kit/i18n/catalog_language.hpp"
#include "zelo-kit/theme/theme.hpp"

// Until the kit's modal and toast stack land here, those parts are drawn in a plain form
// that keeps every action the finished part will push.
namespace murrel_quindle::state {

using ui_toolkit::Area;
using ui_toolkit::Color32;
using ui_toolkit::Context;
using ui_toolkit::Id;
using ui_toolkit::Layout;
using ui_toolkit::Order;
using ui_toolkit::Rect;
using ui_toolkit::Rounding;
using ui_toolkit::TextStyle;
using ui_toolkit::Ui;
using ui_toolkit::Vec2;
using zelo_kit::theme::Palette;

namespace {

constexpr std::string_view product_caption = "Murrel Quindle";

struct Texts {
    zelo_kit::i18n::Catalog catalog;
    std::string_view operator()(std::string_view key) const { return zelo_kit::i18n::translate(catalog, key); }
};

Rect screen_of(Ui& ui) { return ui.ctx().viewport().inner_rect; }

// The title bar with the caption, the menus and the window controls across the top.
void title_bar(Ui& root, const FrameView& view, UiState& block, ActionList& actions) {
    const Rect screen = screen_of(root);
    Ui bar = root.child(Rect{screen.min, {screen.max.x, screen.min.y + title_bar_height}}, Layout::top_down(),
                        root.make_id("mq-title-bar"));
    views::title_bar_menu_row(bar, view, block, actions);
}

void workbench(Ui& root, const FrameView& view, UiState& block, ActionList& actions) {
    const Rect screen = screen_of(root);
    Ui central = root.child(Rect{{screen.min.x, screen.min.y + title_bar_height}, {screen.max.x, screen.max.y - status_bar_height}},
                            Layout::top_down(), root.make_id("mq-central"));
    views::show_workbench_panel(central, view, actions, block);
}

// A scrim over the window and a card in the middle; true when Escape or a scrim click closes it.
bool modal_card(Ui& root, std::string_view id, std::string_view title, std::string_view subtitle, float width,
                const Palette& palette, const std::function<void(Ui&)>& body) {
    Context& ctx = root.ctx();
    const Rect screen = screen_of(root);
    Area scrim;
    scrim.id = Id::from_name(id).with("scrim");
    scrim.order = Order::foreground;
    scrim.pos = screen.min;
    scrim.size = screen.size();
    scrim.fill = Color32::premultiplied(0, 0, 0, 120);
    // Raised before either is shown, so the hit order stays the same through the pass.
    ctx.move_to_top({Order::foreground, scrim.id});
    ctx.move_to_top({Order::foreground, Id::from_name(id)});
    bool scrim_clicked = false;
    scrim.show(ctx, [&](Ui& ui) {
        scrim_clicked = ui.interact(screen, scrim.id.with("hit"), ui_toolkit::Sense::clicks()).clicked();
    });
    Area card;
    card.id = Id::from_name(id);
    card.order = Order::foreground;
    const float w = std::min(width, screen.width() - 48);
    card.pos = {screen.center().x - w / 2, screen.min.y + std::max(60.0f, screen.height() * 0.16f)};
    card.fill = palette.panel;
    card.rounding = 14;
    card.padding = 22;
    card.shadow = Color32::premultiplied(0, 0, 0, 90);
    card.show(ctx, [&](Ui& ui) {
        ui.set_spacing({8, 8});
        ui.allocate_space({w - 44, 0});
        ui.label(title, TextStyle::heading);
        if (!subtitle.empty()) ui.label(subtitle, TextStyle::small);
        ui.add_space(6);
        // Bodies fill the width they are offered: offer the card's, not the screen's.
        const ui_toolkit::Vec2 at = ui.cursor();
        Ui inner = ui.child(Rect{at, {at.x + w - 44, screen.max.y}}, ui_toolkit::Layout::top_down());
        inner.set_spacing({8, 8});
        body(inner);
        ui.allocate_rect(inner.min_rect(), ui_toolkit::Sense::hover(), inner.id());
    });
    const bool escape = ctx.input([](ui_toolkit::InputState& in) {
        return in.consume_key(ui_toolkit::Modifiers::none(), ui_toolkit::Key::escape);
    });
    return escape || scrim_clicked;
}

}  // namespace

void show_status_bar(Ui& root, const FrameView& view) {
    zelo_kit::components::StatusBarOptions options;
    options.id = Id::from_name("murrel-quindle-statusbar");
    options.message = std::string(view.status_main);
    options.trailing_text = std::string(view.status_right);
    Ui area = root.child(screen_of(root), Layout::top_down(), root.make_id("mq-status-area"));
    zelo_kit::components::status_bar(area, options);
}

void toast_overlay(Ui& root, const FrameView& view, ActionList& actions) {
    if (view.toast_items.empty()) return;
    const Palette palette = zelo_kit::theme::current_theme(root);
    const Texts t{app_catalog(view.locale)};
    const Rect screen = screen_of(root);
    float y = screen.min.y + title_bar_height + 10;
    for (const ToastItem& item : view.toast_items) {
        Area a;
        a.id = Id::from_name("mq-toast-" + std::to_string(item.id));
        a.order = Order::foreground;
        a.pos = {screen.max.x - 328 - 16, y};
        a.fill = palette.surface;
        a.rounding = 10;
        a.padding = 12;
        a.shadow = Color32::premultiplied(0, 0, 0, 60);
        const Color32 tone = item.level == ToastLevel::Error     ? Color32::rgb(220, 80, 80)
                             : item.level == ToastLevel::Warning ? Color32::rgb(220, 160, 60)
                             : item.level == ToastLevel::Success ? Color32::rgb(70, 180, 120)
                                                                 : palette.accent;
        root.ctx().move_to_top({Order::foreground, a.id});
        const auto r = a.show(root.ctx(), [&](Ui& ui) {
            ui.horizontal([&](Ui& row) {
                const Rect dot = row.allocate_space({8, 16});
                row.painter().circle(dot.center(), 4, tone);
                row.label(item.text);
                if (row.button(t("common.close")).clicked())
                    push_action(actions, Action::of(ActionTag::DismissToast).with_v1(item.id));
            });
        });
        y = r.rect.max.y + 8;
    }
}

void show_app_modals(Ui& root, const FrameView& view, UiState& block, ActionList& actions) {
    const Palette palette = zelo_kit::theme::current_theme(root);
    const Texts t{app_catalog(view.locale)};
    using T = ActionTag;
    if (block.startup_open) {
        std::uint8_t chosen = 0, footer_close = 0;
        const auto catalog = app_catalog(view.locale);
        const bool closed = modal_card(root, "mq-startup-modal", t("startup.title"), t("startup.subtitle"), 548, palette,
                                       [&](Ui& ui) {
                                           views::startup_dialog_body(ui, ui.spacing(), catalog, chosen, actions,
                                                                      view.recent_files);
                                           views::footer_close_button(ui, catalog, footer_close);
                                       });
        if (chosen || footer_close || closed) {
            block.startup_open = 0;
            push_action(actions, T::ClearStartup);
        }
    }
    if (block.export_open) {
        std::uint8_t exported = 0, footer_close = 0;
        const auto catalog = app_catalog(view.locale);
        const bool closed = modal_card(root, "mq-export-modal", t("export.title"), t("export.subtitle"), 568, palette, [&](Ui& ui) {
            views::export_dialog_body(ui, ui.spacing(), catalog, view.stems_ready(), exported, actions);
            views::footer_close_button(ui, catalog, footer_close);
        });
        if (exported || footer_close || closed) {
            block.export_open = 0;
            push_action(actions, Action::of(T::ShowExport).with_a(0));
        }
    }
    if (block.settings_open) {
        bool done = false;
        const bool closed = modal_card(root, "mq-settings-modal", t("settings.title"), t("settings.subtitle"), 632, palette,
                                       [&](Ui& ui) {
                                           ui.label(t("settings.sec_appearance"));
                                           ui.label(t("settings.sec_workflow"));
                                           if (ui.button(t("common.done")).clicked()) done = true;
                                       });
        if (done || closed) {
            block.settings_open = 0;
            push_action(actions, Action::of(T::ShowSettings).with_a(0));
        }
    }
    if (block.shortcuts_open) {
        bool done = false;
        const bool closed = modal_card(root, "mq-shortcuts-modal", t("shortcuts.title"), t("shortcuts.subtitle"), 560,
                                       palette, [&](Ui& ui) {
                                           const std::pair<std::string_view, std::string_view> rows[] = {
                                               {"menu.play_pause", "Space"}, {"menu.loop_sub", "L / [ / ]"},
                                               {"menu.fit_timeline", "F"}, {"shortcuts.fret_input", "0-9"},
                                               {"shortcuts.string_transpose", "Up / Down"}, {"shortcuts.nudge", "Left / Right"},
                                               {"menu.same_pitch", "S"}, {"menu.quantize", "Q"}, {"menu.undo", "Cmd+Z"},
                                               {"menu.duplicate", "Cmd+D"}, {"menu.save_project", "Cmd+S"}, {"menu.export", "Cmd+E"}};
                                           for (const auto& [key, keys] : rows)
                                               ui.label(std::string(t(key)) + "    " + std::string(keys), TextStyle::small);
                                           if (ui.button(t("common.close")).clicked()) done = true;
                                       });
        if (done || closed) {
            block.shortcuts_open = 0;
            push_action(actions, Action::of(T::ShowShortcuts).with_a(0));
        }
    }
    if (block.about_open) {
        int outcome = 0;
        const bool closed = modal_card(root, "mq-about-modal", product_caption, t("about.subtitle"), 424, palette, [&](Ui& ui) {
            ui.label(std::string(t("about.version")) + " 0.1.14", TextStyle::small);
            if (ui.button(t("shortcuts.title")).clicked()) outcome = 3;
            if (ui.button(t("common.close")).clicked()) outcome = 1;
        });
        if (closed) outcome = 1;
        if (outcome == 1) {
            block.about_open = 0;
            push_action(actions, Action::of(T::ShowAbout).with_a(0));
        } else if (outcome == 3) {
            block.about_open = 0;
            block.shortcuts_open = 1;
            push_action(actions, Action::of(T::ShowAbout).with_a(0));
            push_action(actions, Action::of(T::ShowShortcuts).with_a(1));
        }
    }
    if (block.pending_confirm != PendingConfirm::None) {
        int choice = 0;
        const bool closed = modal_card(root, "mq-unsaved-confirm", t("confirm.unsaved_title"), t("confirm.unsaved_body"), 440,
                                       palette, [&](Ui& ui) {
                                           ui.horizontal([&](Ui& row) {
                                               if (row.button(t("confirm.discard")).clicked()) choice = 2;
                                               if (row.button(t("common.cancel")).clicked()) choice = 1;
                                           });
                                       });
        if (closed && choice == 0) choice = 1;
        if (choice == 2) {
            const PendingConfirm old = block.pending_confirm;
            block.pending_confirm = PendingConfirm::None;
            push_action(actions, old == PendingConfirm::Quit       ? T::ConfirmQuit
                                 : old == PendingConfirm::LoadDemo ? T::ConfirmDemo
                                 : old == PendingConfirm::NewBlank ? T::ConfirmNew
                                                                   : T::ConfirmOpen);
        } else if (choice != 0) {
            block.pending_confirm = PendingConfirm::None;
            push_action(actions, T::CancelPending);
        }
    }
}

ActionList draw_frame(Ui& root, const FrameView& view, UiState& block) {
    ActionList actions;
    const Palette palette = zelo_kit::theme::current_theme(root);
    const auto language = view.language();
    const std::uint8_t active = zelo_kit::i18n::active_language(root.ctx());
    if ((active == zelo_kit::i18n::no_language ? 0 : active) != static_cast<std::uint8_t>(language)) {
        zelo_kit::i18n::set_language(root.ctx(), language);
        root.ctx().request_repaint();
    }
    root.painter().rect_filled(screen_of(root), Rounding{}, palette.background);
    title_bar(root, view, block, actions);
    show_status_bar(root, view);
    workbench(root, view, block, actions);
    zelo_kit::components::window_frame_resize(root.ctx());
    show_app_modals(root, view, block, actions);
    toast_overlay(root, view, actions);
    return actions;
}

}  // namespace murrel_quindle::state
