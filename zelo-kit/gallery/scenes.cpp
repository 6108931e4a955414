/*
 * Supplies the gallery's scenes for text, popups, focus, key consumption, discarded passes,
 * animation, drawing load, accessibility and menus. A factory builds a scene for a Context, where
 * the constructor installs the fonts; ui() then describes the whole window on each pass. What must
 * outlive a pass sits in scene fields or in the context's state under a fixed id. Interactive
 * scenes report through note(), which makes their behaviour readable as a log. scenes() joins
 * these factories with the dialog ones.
 */
#include "scenes.hpp"

#include "dialog_scenes.hpp"

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "ui-toolkit/area.hpp"
#include "zelo-kit/access/widget_report.hpp"
#include "zelo-kit/animation/transition.hpp"
#include "zelo-kit/components/icon_tile.hpp"
#include "zelo-kit/theme/theme.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/input/queries.hpp"
#include "zelo-kit/menu/behavior_bar.hpp"
#include "zelo-kit/menu/behavior_menu.hpp"
#include "zelo-kit/menu/behavior_keyboard.hpp"
#include "zelo-kit/menu/behavior_state.hpp"
#include "zelo-kit/state/kit_state.hpp"

namespace zelo_kit::gallery {
namespace {

using namespace ui_toolkit;
using ui_toolkit::gallery::Scene;

// Makes an id from the name alone, without a parent Ui, so the same name gives the same id
// wherever it is used. Names must therefore differ between widgets and stored values of one scene.
Id scene_id(const char* name) { return Id::from_name(name); }

// Latin and CJK lines at three sizes and the kit's three weights.
class TextScene : public Scene {
public:
    // The default argument lets the generic factory in scenes() build this scene from a Context
    // alone.
    explicit TextScene(Context& ctx, Theme theme = Theme::light) {
        fonts::install_fonts(ctx);
        theme::install_theme(theme == Theme::dark ? theme::default_dark_palette() : theme::default_light_palette(), ctx);
    }
    void ui(Context& ctx) override {
        show_root(ctx, [&](Ui& ui) {
            // Runs parallel to weights below: index w picks the family and the name printed in the
            // line.
            const text::FontFamily families[3] = {text::FontFamily::proportional(), fonts::button_family(),
                                                  fonts::emphasis_family()};
            const char* weights[3] = {"Regular 400", "Medium 500", "Semibold 600"};
            for (float size : {12.0f, 16.0f, 24.0f}) {
                for (int w = 0; w < 3; ++w) {
                    auto g = ctx.layout(std::string(weights[w]) + " " + std::to_string(int(size)) +
                                            " px: Bass tab — export MIDI, 0.5–1.5× speed · 你好，低音 · こんにちは · 안녕하세요",
                                        {size, families[w]});
                    // The text is laid out first because its size decides how much room to
                    // allocate; it is then painted at the place the layout returned.
                    const Response r = ui.allocate_exact_size(g->size, Sense::hover());
                    ui.painter().galley(r.rect.min, g, ui.style().text_color);
                }
                ui.add_space(6);
            }
            ui.label("Elided: a long label that does not fit into its box is cut with an ellipsis");
            // Boxes of 180, 96 and 8 px: the cut text and its "…" stay inside each.
            ui.horizontal([&](Ui& row) {
                for (float w : {180.0f, 96.0f, 8.0f}) {
                    // The last argument is the width limit at which the text is cut.
                    auto cut = ctx.layout("A long label that does not fit into its box is cut", row.style().font(TextStyle::body), w);
                    // Allocates the full box width, not the width of the cut text, so the frame
                    // shows the limit and any overflow would be visible.
                    const Response r = row.allocate_exact_size({w, cut->size.y}, Sense::hover());
                    // Drawn 2 px outside the box so that the stroke does not touch the glyphs.
                    row.painter().rect_stroke(r.rect.expand(2), Rounding::same(2), {1, Color32::rgb(200, 80, 80)});
                    row.painter().galley(r.rect.min, cut, row.style().text_color);
                    row.add_space(12);
                }
            });
            ui.add_space(6);
            // A paragraph wrapped at 300 px, Latin and CJK.
            auto para = ctx.layout_wrapped(
                "Separating the bass takes a while on long songs; the rest of the window stays usable. "
                "\u4f4e\u97f3\u5206\u79bb\u9700\u8981\u4e00\u70b9\u65f6\u95f4\uff0c\u8bf7\u7a0d\u5019\u3002",
                ui.style().font(TextStyle::body), 300);
            // The width is fixed at the wrap limit and the height comes from the layout, so the
            // frame grows with the number of wrapped lines.
            const Response pr = ui.allocate_exact_size({300, para->size.y}, Sense::hover());
            ui.painter().rect_stroke(pr.rect.expand(2), Rounding::same(2), {1, Color32::rgb(80, 140, 200)});
            ui.painter().galley(pr.rect.min, para, ui.style().text_color);
        });
    }
};

// A popup covers half of a button: clicks on the covered half reach only the popup.
class PopupScene : public Scene {
public:
    explicit PopupScene(Context& ctx) { fonts::install_fonts(ctx); }
    void ui(Context& ctx) override {
        show_root(ctx, [&](Ui& ui) {
            // A child with its own fixed rect, so the button's place does not depend on the root's
            // layout and the overlap with the popup stays put.
            Ui under = ui.child(Rect{{40, 40}, {400, 120}}, Layout::top_down(), scene_id("under"));
            const Response b = under.allocate_exact_size({240, 60}, Sense::clicks(), scene_id("under-button"));
            under.painter().rect_filled(b.rect, Rounding::same(6), b.hovered ? Color32::rgb(120, 170, 240) : Color32::rgb(90, 140, 220));
            under.painter().galley(b.rect.min + Vec2{12, 20}, ctx.layout("Under", under.style().font(TextStyle::button)),
                                   Color32::white());
            if (b.clicked()) note("clicked under");
        });
        Area popup;
        popup.id = scene_id("popup");
        popup.order = Order::foreground;
        // The button spans x 40 to 280. Starting at 160, the popup covers its right 120 px and
        // leaves the left 120 px open to clicks.
        popup.pos = {160, 20};
        popup.fill = Color32::rgb(255, 255, 255);
        popup.shadow = Color32::from_unmultiplied(0, 0, 0, 70);
        popup.rounding = 8;
        popup.padding = 12;
        popup.show(ctx, [&](Ui& ui) {
            ui.label("Popup");
            if (ui.button("Inside").clicked()) note("clicked inside");
            // Forces the content to at least 180 px. With 12 px padding on both sides the popup
            // reaches x 364 or more, past the button's right edge at 280.
            ui.allocate_space({180, 40});
        });
    }
};

// Three buttons; Tab moves focus in drawing order, Shift+Tab back.
class FocusScene : public Scene {
public:
    explicit FocusScene(Context& ctx) { fonts::install_fonts(ctx); }
    void ui(Context& ctx) override {
        show_root(ctx, [&](Ui& ui) {
            ui.horizontal([&](Ui& row) {
                for (const char* name : {"Alpha", "Beta", "Gamma"}) {
                    const Response r = row.button(name);
                    // Logs the moment focus arrives, not each pass that has it, so the log gives
                    // the Tab order.
                    if (r.gained_focus) note(std::string("focus ") + name);
                    if (r.clicked()) note(std::string("activated ") + name);
                }
            });
        });
    }
};

// The first widget consumes Enter; the second, later in the pass, never sees it.
class ConsumeScene : public Scene {
public:
    explicit ConsumeScene(Context& ctx) { fonts::install_fonts(ctx); }
    void ui(Context& ctx) override {
        show_root(ctx, [&](Ui& ui) {
            ui.label("first widget consumes Enter; second looks for it");
            // Same call twice on purpose: the first takes Enter out of this pass's input, so the
            // second finds nothing.
            if (input::consume_enter_key(ctx)) note("first consumed enter");
            if (input::consume_enter_key(ctx)) note("second saw enter");
            // Looks at Escape without taking it, so it has to come before the consuming call
            // below. One press then logs both lines; in the reverse order the key would be gone
            // before the look.
            if (input::escape_pressed(ctx)) note("escape seen");
            if (input::consume_plain_key(ctx, Key::escape)) note("escape consumed");
        });
    }
};

// A row of widths that settles in a second pass; the click outcome of a discarded pass is
// latched and reported once, in the shown pass.
class DiscardScene : public Scene {
public:
    explicit DiscardScene(Context& ctx) { fonts::install_fonts(ctx); }
    void ui(Context& ctx) override {
        // Two separate slots in the context: this one carries an outcome over a discarded pass,
        // the next one keeps the row width.
        const Id key = scene_id("discard-dialog").with("decision");
        const Id width_key = scene_id("discard-width");
        show_root(ctx, [&](Ui& ui) {
            // 120 until the first click has stored 180. The value is read before the click is
            // handled, so the clicking pass is still laid out at the old width.
            const float settled = state::load_f32(ctx, width_key).value_or(120);
            const Response b = ui.allocate_exact_size({settled, 40}, Sense::clicks(), scene_id("decide"));
            ui.painter().rect_filled(b.rect, Rounding::same(6), Color32::rgb(90, 140, 220));
            ui.painter().galley(b.rect.min + Vec2{10, 12}, ctx.layout("Decide", ui.style().font(TextStyle::button)),
                                Color32::white());
            state::DecisionOutcome outcome = state::no_decision;
            if (b.clicked()) {
                outcome = 1;
                // The click widens the row: a pass laid out at the old width runs again.
                state::store_f32(ctx, width_key, 180);
                // Without the width test each later click would ask for another pass although
                // nothing moves any more. request_discard may also decline; then no discard is
                // logged and the outcome is reported in this very pass.
                if (settled != 180 && ctx.request_discard("align menu row widths"))
                    note("pass " + std::to_string(ctx.pass_in_frame()) + " discarded");
            }
            // First click: outcome is 1 and the pass is discarded, so 1 is stored and the local
            // value cleared. The repeated pass sees no outcome of its own, takes the stored 1 and
            // reports it. Without the store the click would be lost; without the clearing it would
            // be reported twice.
            if (ctx.will_discard()) {
                if (outcome != state::no_decision) state::store_pending_decision(ctx, key, outcome);
                outcome = state::no_decision;
            } else {
                // Taken even when this pass has its own outcome, so that an older one does not
                // linger and turn up later. The pass's own outcome has priority.
                const auto pending = state::take_pending_decision(ctx, key);
                if (outcome == state::no_decision) outcome = pending;
            }
            if (outcome != state::no_decision)
                note("reported " + std::to_string(outcome) + " in pass " + std::to_string(ctx.pass_in_frame()));
        });
    }
};

// A box whose fill fades when clicked; the fade asks for repaints until it ends. The W key
// starts a ticker thread that wakes the window every 33 ms for one second, as the playhead
// ticker does while playing.
class AnimationScene : public Scene {
public:
    // The waker is fetched here and kept, so that ui() can hand a copy to the thread.
    explicit AnimationScene(Context& ctx) : waker_(ctx.waker()) { fonts::install_fonts(ctx); }
    ~AnimationScene() override {
        // Destroying a joinable std::thread ends the program, so the scene waits for it. The wait
        // is at most what remains of the ticker's 990 ms.
        if (ticker_.joinable()) ticker_.join();
    }
    bool on = false;
    void ui(Context& ctx) override {
        const bool start = ctx.input([](InputState& in) { return in.consume_key(Modifiers::none(), Key::w); });
        // Assigning to a std::thread that is still joinable would end the program, hence the test.
        // A thread stays joinable after its function has returned, until it is joined.
        if (start && !ticker_.joinable())
            ticker_ = std::thread([w = waker_] {
                const auto t0 = std::chrono::steady_clock::now();
                for (int i = 1; i <= 30; ++i) {
                    // Each wake-up is timed from t0, not from the one before, so delays do not add
                    // up: tick 10 is due at 330 ms, however late tick 9 was, and tick 30 at 990
                    // ms.
                    std::this_thread::sleep_until(t0 + std::chrono::milliseconds(33 * i));
                    w.request_repaint();
                }
            });
        show_root(ctx, [&](Ui& ui) {
            const Response r = ui.allocate_exact_size({200, 80}, Sense::clicks(), scene_id("fader"));
            // Flipped before the animation is asked for its value, so the new target applies in
            // the pass of the click.
            if (r.clicked()) on = !on;
            const auto v = animation::animate_value({0.3f, animation::Easing::ease_out_cubic}, ctx, r.id, on ? 1 : 0, false,
                                                    false);
            // Maps 0..1 to 60..240: 0.5 gives 150. For values in that range the result, and 255 -
            // c, fit a byte.
            const auto c = static_cast<std::uint8_t>(std::lround(60 + 180 * v.value));
            ui.painter().rect_filled(r.rect, Rounding::same(10), Color32::rgb(c, 80, 255 - c));
        });
    }

private:
    Waker waker_;
    std::thread ticker_;
};

// The drawing is in stress_ui, a free function without scene state, so it can also be run outside
// the gallery.
class StressScene : public Scene {
public:
    explicit StressScene(Context& ctx) { fonts::install_fonts(ctx); }
    void ui(Context& ctx) override { stress_ui(ctx); }
};

// A report per widget kind, for the accessibility tree.
class AccessScene : public Scene {
public:
    explicit AccessScene(Context& ctx) { fonts::install_fonts(ctx); }
    void ui(Context& ctx) override {
        show_root(ctx, [&](Ui& ui) {
            const Response b = ui.button("Save");
            // The report is tied to the response just returned, so it follows the widget's
            // allocation. The third value is the checked state: std::nullopt here, since a button
            // has none, and true for the check box below.
            access::report_widget_access(ctx, b, {access::WidgetKind::button, ui.enabled(), std::nullopt, "Save", {}});
            const Response t = ui.allocate_exact_size({40, 20}, Sense::clicks(), ui.make_id("toggle"));
            ui.painter().rect_filled(t.rect, Rounding::same(10), Color32::rgb(60, 160, 90));
            access::report_widget_access(ctx, t, {access::WidgetKind::check_box, true, true, "Loop", {}});
            const Response p = ui.allocate_exact_size({200, 6}, Sense::hover(), ui.make_id("progress"));
            ui.painter().rect_filled(p.rect, Rounding::same(3), Color32::rgb(200, 200, 200));
            // The percent is dereferenced on the spot, so progress_percent must yield a value for
            // the fraction given.
            access::report_widget_access(ctx, p,
                                         {access::WidgetKind::progress_indicator, true, std::nullopt, "Separating",
                                          *access::progress_percent(0.666f)});
            // A clickable area nobody reports on: no node for it.
            ui.allocate_exact_size({30, 30}, Sense::clicks(), ui.make_id("silent"));
            components::icon_tile(ui, theme::context_theme(ctx), icon::Icon::Warning, 42, theme::Tone::warning, true, 0.1f);
        });
        Area popup;
        popup.id = scene_id("access-popup");
        popup.order = Order::foreground;
        popup.pos = {300, 40};
        popup.fill = Color32::rgb(255, 255, 255);
        popup.padding = 8;
        popup.show(ctx, [&](Ui& ui) {
            const Response item = ui.button("Loop region");
            // Repeats the button report from inside a foreground area, so the tree also covers a
            // widget outside the root.
            access::report_widget_access(ctx, item, {access::WidgetKind::button, ui.enabled(), std::nullopt, "Loop region", {}});
        });
    }
};

}  // namespace

// Buttons fill the top, waves start at 380 and labels at 560. Places are computed from the loop
// index, not by the layout, so each pass issues the same shapes in the same places and timings can
// be compared.
void stress_ui(Context& ctx) {
    show_root(ctx, [&](Ui& ui) {
        const Painter p = ui.painter();
        const auto style = ui.style_handle();
        const text::FontId button_font = style->font(TextStyle::button);
        const text::FontId small = style->font(TextStyle::small);
        const Rect area = ui.max_rect();
        // 200 buttons with shadows in a 20 x 10 grid.
        for (int i = 0; i < 200; ++i) {
            // Remainder gives the column, integer division the row: i = 47 is column 7, row 2, at
            // offset (532, 72). The last row ends at 350, above the waves.
            const Vec2 at{area.min.x + float(i % 20) * 76, area.min.y + float(i / 20) * 36};
            const Response r = ui.interact(Rect::from_min_size(at, {68, 26}), ui.make_id(std::uint64_t(i)), Sense::clicks());
            p.shadow(r.rect, Rounding::same(6), 6, Color32::from_unmultiplied(0, 0, 0, 40), {0, 2});
            p.rect_filled(r.rect, Rounding::same(6), r.hovered ? Color32::rgb(235, 240, 250) : Color32::rgb(255, 255, 255));
            // The label is cut to the button and clipped to it.
            const std::string label = "Button " + std::to_string(i);
            // The limit is the button's 68 px less 8 px on either side, so 52 px. The clip also
            // holds back glyphs that reach past the button.
            p.with_clip(r.rect).galley(r.rect.min + Vec2{8, 6}, ctx.layout(label, button_font, r.rect.width() - 16),
                                       style->text_color);
            ctx.access_node(r.id, [&](AccessNode& n) {
                n.kind = AccessKind::button;
                n.label = label;
            });
        }
        // 100 vector paths: small waves.
        for (int i = 0; i < 100; ++i) {
            PathShape path;
            // 25 waves to a row, four rows, on a 60 by 40 px pitch.
            const Vec2 o{area.min.x + float(i % 25) * 60, area.min.y + 380 + float(i / 25) * 40};
            // 25 points 2 px apart make a wave 48 px wide, which fits the 60 px pitch. Adding i to
            // the angle shifts the phase, so no two paths have the same shape.
            for (int k = 0; k <= 24; ++k)
                path.points.push_back({o.x + float(k) * 2, o.y + 12 + 10 * std::sin(float(k) * 0.5f + float(i))});
            path.stroke = {1.5f, Color32::rgb(60, 110, 200)};
            p.add(std::move(path));
        }
        // 300 text labels.
        for (int i = 0; i < 300; ++i) {
            // 15 labels to a row and 20 rows, the last one at 560 + 19 * 18 = 902.
            const Vec2 at{area.min.x + float(i % 15) * 100, area.min.y + 560 + float(i / 15) * 18};
            p.galley(at, ctx.layout("Label " + std::to_string(i) + " · 音", small), style->weak_text_color);
        }
    });
}

// A menu bar whose last menu stands against the right edge of the window: its popup shifts
// left and its submenu opens to the left of it, both inside the window.
class MenuEdgeScene : public Scene {
public:
    MenuEdgeScene(Context& ctx, bool dark) : dark_(dark) {
        fonts::install_fonts(ctx);
        // Turned on by the scene itself, so the menus have accessibility output without a client
        // asking for it.
        ctx.set_accessibility(true);
    }
    void ui(Context& ctx) override {
        // Built on each pass and installed at once, so the bar, the menus and the background below
        // use the same colours. dark_ changes the third number only.
        const auto palette = theme::builtin_palette(theme::AppearanceWord{{1, 0, std::uint8_t(dark_ ? 2 : 1), 1}}, std::nullopt);
        theme::install_theme(palette, ctx);
        show_root(ctx, [&](Ui& root) {
            const Rect screen = root.max_rect();
            // Painted 12 px beyond the root's rect on all sides, so the background also covers a
            // margin of that width.
            root.painter().rect_filled(screen.expand(12), {}, palette.background);
            Ui bar = root.child(Rect{screen.min, {screen.max.x, screen.min.y + 30}}, Layout::left_to_right(Align::center),
                                Id::from_name("edge-bar"));
            menu::run_menu_bar(bar, menu::compact_row_style_modifier(palette), menu::menu_style_modifier(palette), [&](Ui& row) {
                menu::menu_popup_button(row, "File", [&](Ui& m, const menu::MenuScope& scope) {
                    menu::run_menu_list(m, scope, [&](Ui& rows) { choose(rows, "Open"); });
                });
                // Pushes the next button to the right by leaving it 60 px: with 800 px free the
                // gap is 740. In a bar with less than 60 px free the difference is negative, and
                // max turns it into no gap.
                row.add_space(std::max(row.available_size().x - 60, 0.0f));
                menu::menu_popup_button(row, "Edge", [&](Ui& m, const menu::MenuScope& scope) {
                    menu::run_menu_list(m, scope, [&](Ui& rows) {
                        // A submenu is the same button placed inside a menu list. Each level must
                        // pass on the scope it was given, scope for the outer list and inner for
                        // this one, so that the list belongs to its own popup.
                        menu::menu_popup_button(rows, "More", [&](Ui& sub, const menu::MenuScope& inner) {
                            menu::run_menu_list(sub, inner, [&](Ui& r) {
                                choose(r, "Alpha");
                                choose(r, "Beta");
                            });
                        });
                        choose(rows, "Plain row");
                    });
                });
            });
        });
    }

private:
    // Shared by the rows of both menu levels. Closing all popups, not just the innermost, makes a
    // choice in the submenu close its parent too.
    void choose(Ui& ui, const char* label) {
        if (menu::show_menu_row(ui, true, menu::menu_label(label)).chosen()) {
            menu::close_all_popups(ui.ctx());
            note(std::string("chose ") + label);
        }
    }
    bool dark_;
};

std::map<std::string, ui_toolkit::gallery::SceneFactory> scenes() {
    using ui_toolkit::gallery::SceneFactory;
    // S appears in no parameter and cannot be deduced, which is why the calls below spell out
    // make.operator()<S>(). It works for classes that can be built from a Context alone; scenes
    // with a further argument write their own lambda.
    const auto make = []<class S>() -> SceneFactory {
        return [](Context& ctx) -> std::unique_ptr<Scene> { return std::make_unique<S>(ctx); };
    };
    std::map<std::string, SceneFactory> all = dialog_scenes();
    // merge moves over only names not yet in the map. If a name here equals one from
    // dialog_scenes(), the dialog scene stays and this one is dropped silently, so names must be
    // unique across both.
    all.merge(std::map<std::string, SceneFactory>{
        {"text", make.operator()<TextScene>()},
        {"text-dark", [](Context& ctx) -> std::unique_ptr<Scene> { return std::make_unique<TextScene>(ctx, Theme::dark); }},         {"popup", make.operator()<PopupScene>()},
        {"focus", make.operator()<FocusScene>()},       {"consume", make.operator()<ConsumeScene>()},
        {"discard", make.operator()<DiscardScene>()},   {"animation", make.operator()<AnimationScene>()},
        {"stress", make.operator()<StressScene>()},     {"access", make.operator()<AccessScene>()},
        {"menu-edge", [](Context& ctx) -> std::unique_ptr<Scene> { return std::make_unique<MenuEdgeScene>(ctx, false); }},
        {"menu-edge-dark", [](Context& ctx) -> std::unique_ptr<Scene> { return std::make_unique<MenuEdgeScene>(ctx, true); }},
    });
    return all;
}

}  // namespace zelo_kit::gallery
