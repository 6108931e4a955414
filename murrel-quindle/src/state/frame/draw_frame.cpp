#include "murrel-quindle/state/frame/draw_frame.hpp"

#include "murrel-quindle/state/frame/view_bridge.hpp"
#include "murrel-quindle/state/i18n/app_catalog.hpp"
#include "murrel-quindle/views/workbench/view.hpp"
#include "murrel-quindle/state/settings/settings.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/i18n/catalog_language.hpp"
#include "zelo-kit/theme/theme.hpp"

// Until the kit's status bar and title bar land, those parts of the window are drawn here in
// a plain form that keeps every action the finished part will push. The modals and toasts
// are in draw_frame_modals.cpp.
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

void paint_text(Ui& ui, Vec2 pos, std::string_view text, Color32 color, float size = 13) {
    const auto galley = ui.ctx().layout(text, ui_toolkit::text::FontId{size, ui.style().font(TextStyle::body).family});
    ui.painter().galley(pos, galley, color);
}

Rect screen_of(Ui& ui) { return ui.ctx().viewport().inner_rect; }

void title_bar_placeholder(Ui& root, const FrameView& view, UiState& block, ActionList& actions,
                           const Palette& palette, const Texts& t) {
    const Rect screen = screen_of(root);
    const Rect bar{screen.min, {screen.max.x, screen.min.y + title_bar_height}};
    const auto p = root.painter();
    p.rect_filled(bar, Rounding{}, palette.panel);
    p.line({bar.min.x, bar.max.y}, {bar.max.x, bar.max.y}, {1, palette.border});
    std::string caption(product_caption);
    if (!view.session.title.empty()) {
        caption += " · " + view.session.title;
        if (view.session.dirty) caption += " •";
    }
    paint_text(root, {bar.min.x + 14, bar.min.y + 13}, caption, palette.text, 13);
    float x = bar.min.x + 14 + 320;
    for (std::string_view key : {"menu.file", "menu.edit", "menu.playback", "menu.analysis", "menu.view", "menu.help"}) {
        paint_text(root, {x, bar.min.y + 14}, t(key), palette.text_muted, 12.5f);
        x += 84;
    }
    root.ctx().add_window_region({Rect{bar.min, {bar.max.x - 60, bar.max.y}}, ui_toolkit::WindowRegion::drag});
    Ui close = root.child(Rect{{bar.max.x - 48, bar.min.y + 9}, {bar.max.x - 12, bar.min.y + 35}}, Layout::left_to_right());
    if (close.button("×").clicked()) push_action(actions, ActionTag::Quit);
    (void)block;
}

void workbench(Ui& root, const FrameView& view, UiState& block, ActionList& actions) {
    const Rect screen = screen_of(root);
    Ui central = root.child(Rect{{screen.min.x, screen.min.y + title_bar_height}, {screen.max.x, screen.max.y - status_bar_height}},
                            Layout::top_down(), root.make_id("mq-central"));
    const views::FrameView frame = views_frame(view);
    views::ViewBlock views = views_block(block);
    views::ActionList pushed;
    views::show_workbench_panel(central, frame, pushed, views);
    take_views_block(block, std::move(views));
    for (const views::Action& a : pushed) push_action(actions, from_views_action(a));
}

void resize_edges(Ui& root) {
    const Rect s = screen_of(root);
    Context& ctx = root.ctx();
    using ui_toolkit::WindowRegion;
    const float e = 7, c = 12;
    ctx.add_window_region({Rect{{s.min.x, s.min.y}, {s.max.x, s.min.y + e}}, WindowRegion::resize_top});
    ctx.add_window_region({Rect{{s.min.x, s.max.y - e}, {s.max.x, s.max.y}}, WindowRegion::resize_bottom});
    ctx.add_window_region({Rect{{s.min.x, s.min.y}, {s.min.x + e, s.max.y}}, WindowRegion::resize_left});
    ctx.add_window_region({Rect{{s.max.x - e, s.min.y}, {s.max.x, s.max.y}}, WindowRegion::resize_right});
    ctx.add_window_region({Rect{s.min, s.min + Vec2{c, c}}, WindowRegion::resize_top_left});
    ctx.add_window_region({Rect{{s.max.x - c, s.min.y}, {s.max.x, s.min.y + c}}, WindowRegion::resize_top_right});
    ctx.add_window_region({Rect{{s.min.x, s.max.y - c}, {s.min.x + c, s.max.y}}, WindowRegion::resize_bottom_left});
    ctx.add_window_region({Rect{s.max - Vec2{c, c}, s.max}, WindowRegion::resize_bottom_right});
}

}  // namespace

void show_status_bar(Ui& root, const FrameView& view) {
    const Palette palette = zelo_kit::theme::current_theme(root);
    const Rect screen = screen_of(root);
    const Rect bar{{screen.min.x, screen.max.y - status_bar_height}, screen.max};
    const auto p = root.painter();
    p.rect_filled(bar, Rounding{}, palette.panel);
    p.line(bar.min, {bar.max.x, bar.min.y}, {1, palette.border});
    paint_text(root, {bar.min.x + 12, bar.min.y + 7}, view.status_main, palette.text_muted, 12);
    const auto galley = root.ctx().layout(view.status_right, ui_toolkit::text::FontId{12, root.style().font(TextStyle::body).family});
    p.galley({bar.max.x - 12 - galley->size.x, bar.min.y + 7}, galley, palette.text_muted);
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
    const Texts t{app_catalog(language)};
    root.painter().rect_filled(screen_of(root), Rounding{}, palette.background);
    title_bar_placeholder(root, view, block, actions, palette, t);
    show_status_bar(root, view);
    workbench(root, view, block, actions);
    resize_edges(root);
    show_app_modals(root, view, block, actions);
    toast_overlay(root, view, actions);
    return actions;
}

}  // namespace murrel_quindle::state
