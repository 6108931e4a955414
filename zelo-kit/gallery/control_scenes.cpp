/*
 * Draws the kit's controls for the gallery: one scene that shows them in labelled rows, and a
 * dense page of 300 controls. The scene is rebuilt from its members on every ui() call; controls
 * write their new values back into those members, and many of the changes are reported through
 * note(). control_scenes() hands out named factories, each of which makes the same scene with a
 * different appearance. MixedControls keeps its values in a separately allocated state, so that
 * they too last from one frame to the next.
 */
#include "control_scenes.hpp"

#include <array>
#include <memory>
#include <vector>

#include "ui-toolkit/area.hpp"
#include "zelo-kit/components/button.hpp"
#include "zelo-kit/components/field_frame.hpp"
#include "zelo-kit/components/icon_button.hpp"
#include "zelo-kit/components/search_field.hpp"
#include "zelo-kit/components/segmented_control.hpp"
#include "zelo-kit/components/select.hpp"
#include "zelo-kit/components/split_pane.hpp"
#include "zelo-kit/components/toggle.hpp"
#include "zelo-kit/components/toolbar.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::gallery {
namespace {

using namespace ui_toolkit;
using namespace zelo_kit::components;
using icon::Icon;
using theme::AppearanceWord;
using theme::ControlSize;
using theme::Palette;
using ui_toolkit::gallery::Scene;

// Paints straight through the painter at a given top-left corner, so the text takes no room in the
// layout; a caller that places controls beside it must leave the space itself, as pane_toolbar
// does.
void caption(Ui& ui, const Palette& p, Vec2 at, std::string_view text) {
    const auto g = primitives::layout_single_line(ui.ctx(), text, {11, text::FontFamily::proportional()});
    primitives::paint_galley(ui.painter(), g, at, p.text_muted);
}

// One row of controls at a fixed place, centred vertically.
template <class F>
void row(Ui& ui, float y, float h, F&& content) {
    // The first 96 units are left free for the row's caption. Each row gets its own child Ui, so
    // disabling one row does not reach the next.
    Ui r = ui.child(Rect{{ui.max_rect().min.x + 96, y}, {ui.max_rect().max.x, y + h}}, Layout::left_to_right(Align::center));
    r.set_spacing({8, 4});
    content(r);
}

// Sets just the label and the kind; callers change other options on the returned copy before they
// draw it.
ButtonOptions make_button(std::string label, ButtonKind kind) {
    ButtonOptions o;
    o.label = std::move(label);
    o.kind = kind;
    return o;
}

// Selections are stored as indexes into this table, so reordering it changes what is selected: 0
// is Standard, 1 is Drop D and 2 is Five-string. Both the scene and the dense page use it.
const std::array<SelectOption, 6> kTunings{{
    {"E A D G", "Standard", Icon::None},
    {"D A D G", "Drop D"},
    {"B E A D G", "Five-string"},
    {std::nullopt, "Six-string", Icon::None, false},
    {"Half a step down", "E♭ standard"},
    {std::nullopt, "低音 (CJK)"},
}};

// Holds what must survive between frames, as the controls themselves are described afresh each
// time. Values of disabled samples are locals instead, since nothing has to be remembered for
// them.
class ControlsScene : public Scene {
public:
    // The fonts go into the context before the first ui() call lays out any text.
    ControlsScene(Context& ctx, AppearanceWord word) : word_(word) { fonts::install_fonts(ctx); }

    void ui(Context& ctx) override {
        show_root(ctx, [&](Ui& root) {
            const Palette p = theme::apply_builtin_theme(word_, root);
            // Grown by 20 on each side so that the background also covers the margin around the
            // root's content.
            root.painter().rect_filled(root.max_rect().expand(20), {}, p.background);
            content(root, p);
        });
    }

private:
    // Notes the line (built after the control ran) when the control reported a change.
    template <class Line>
    void log_change(bool changed, Line&& line) {
        // Taking a callable matters: C++ does not fix the order in which arguments are evaluated,
        // so a ready-made string could be built before the control ran and report the old value,
        // such as "off" for a toggle just switched on.
        if (changed) note(line());
    }

    // Lays the rows out by hand, with y as the top of the current one. Each block draws its
    // caption and its controls at y, then adds the row height and a gap, for example 34 + 6 = 40.
    // A taller row needs a larger step, or it overlaps the next. From a top of 0, the icon buttons
    // start at 124, the toggles at 204 and the split pane at 356.
    void content(Ui& ui, const Palette& p) {
        const float x0 = ui.max_rect().min.x;
        float y = ui.max_rect().min.y;
        // Reads y by reference at the time of the call, so it must run before y moves on. The 7
        // lifts the small text about half its height above the middle: a row of 34 puts it at y +
        // 10, one of 28 at y + 7.
        const auto label_row = [&](std::string_view text, float h) {
            caption(ui, p, {x0, y + h / 2 - 7}, text);
        };

        // Buttons of every kind, enabled.
        label_row("Buttons", 34);
        row(ui, y, 34, [&](Ui& r) {
            const std::pair<const char*, ButtonKind> kinds[] = {{"Export", ButtonKind::primary},
                                                                {"Cancel", ButtonKind::secondary},
                                                                {"More", ButtonKind::ghost},
                                                                {"Remove", ButtonKind::danger_soft},
                                                                {"Delete", ButtonKind::danger}};
            // Clicks are noted for these five; the buttons after them are there for their looks,
            // and their responses are dropped.
            for (auto [text, kind] : kinds)
                if (button(r, make_button(text, kind)).clicked()) note(std::string("clicked ") + text);
            // The selected state is shown on two kinds, secondary here and ghost below.
            ButtonOptions latched = make_button("Latched", ButtonKind::secondary);
            latched.selected = true;
            button(r, latched);
            ButtonOptions tab = make_button("Tab", ButtonKind::ghost);
            tab.selected = true;
            button(r, tab);
            ButtonOptions lead = make_button("Open", ButtonKind::secondary);
            lead.leading_icon = Icon::Search;
            button(r, lead);
            ButtonOptions trail = make_button("Grid", ButtonKind::secondary);
            trail.trailing_icon = Icon::ChevronDown;
            button(r, trail);
            ButtonOptions save = make_button("Save", ButtonKind::primary);
            save.shortcut = primitives::Shortcut{Modifiers::ctrl_key(), Key::s};
            save.badge_dot = theme::Tone::warning;
            button(r, save);
            // No label is set, which gives the button with nothing but an icon.
            ButtonOptions icon_only;
            icon_only.leading_icon = Icon::Search;
            button(r, icon_only);
        });
        y += 40;
        label_row("Disabled", 34);
        row(ui, y, 34, [&](Ui& r) {
            // Must come before the buttons, which take the disabled state from the Ui they are
            // added to.
            r.disable();
            for (auto kind : {ButtonKind::primary, ButtonKind::secondary, ButtonKind::ghost, ButtonKind::danger_soft, ButtonKind::danger})
                button(r, make_button("Disabled", kind));
        });
        y += 40;
        label_row("Sizes", 34);
        row(ui, y, 34, [&](Ui& r) {
            for (auto size : {ControlSize::small, ControlSize::medium, ControlSize::large}) {
                ButtonOptions o = make_button("Size", ButtonKind::secondary);
                o.size = size;
                button(r, o);
            }
            ButtonOptions wide = make_button("Minimum 120", ButtonKind::secondary);
            wide.min_width = 120;
            button(r, wide);
        });
        y += 44;

        // Icon buttons.
        label_row("Icon buttons", 34);
        row(ui, y, 34, [&](Ui& r) {
            const std::pair<const char*, ButtonKind> kinds[] = {{"Play", ButtonKind::primary},
                                                                {"Loop", ButtonKind::secondary},
                                                                {"Zoom", ButtonKind::ghost},
                                                                {"Clear", ButtonKind::danger_soft},
                                                                {"Stop", ButtonKind::danger}};
            const Icon icons[] = {Icon::Play, Icon::Repeat, Icon::Search, Icon::Close, Icon::Stop};
            // Walks icons in step with kinds, so the two arrays need the same length and order:
            // Loop, the second, takes Repeat. A kind added without an icon would read past the
            // end.
            int i = 0;
            for (auto [text, kind] : kinds) {
                if (icon_button(r, {text, icons[i++], no_badge, kind, IconButtonSize::medium, false}).clicked())
                    note(std::string("icon ") + text);
            }
            icon_button(r, {"Metronome", Icon::Metronome, no_badge, ButtonKind::secondary, IconButtonSize::medium, true});
            icon_button(r, {"Follow", Icon::Eye, no_badge, ButtonKind::ghost, IconButtonSize::medium, true});
            for (BadgeTone t = 0; t < 5; ++t)
                icon_button(r, {"Badge", Icon::Info, t, ButtonKind::ghost, IconButtonSize::medium, false});
            for (auto size : {IconButtonSize::small, IconButtonSize::wide, IconButtonSize::large})
                icon_button(r, {"Size", Icon::Search, no_badge, ButtonKind::secondary, size, false});
            // The scope keeps disable() to this one button; called on r itself, it would also
            // affect whatever is added to the row later.
            r.scope([&](Ui& d) {
                d.disable();
                icon_button(d, {"Off", Icon::Search, 1, ButtonKind::secondary, IconButtonSize::medium, false});
            });
        });
        y += 44;

        // Chips.
        label_row("Chips", 28);
        row(ui, y, 28, [&](Ui& r) {
            // The index decides the variant: chips 2 and 3 can be removed, 1 has a swatch and 3 an
            // icon.
            for (std::size_t i = 0; i < chips_.size(); ++i) {
                ChipOptions o;
                o.label = chip_labels_[i];
                o.selected = chip_selected_ == int(i);
                o.removable = i >= 2;
                o.removal_text = "Remove " + std::string(chip_labels_[i]);
                if (i == 1) o.swatch = p.success;
                if (i == 3) o.leading_icon = Icon::Search;
                // A removed chip is skipped, not erased, so the indexes still match chip_labels_
                // and chip_selected_.
                if (!chips_[i]) continue;
                const ChipResponse c = chip(r, o);
                if (c.response.clicked()) {
                    chip_selected_ = int(i);
                    note("chip " + std::string(chip_labels_[i]));
                }
                // The chip has already been drawn in this frame; it is gone from the next one.
                if (c.removed) {
                    chips_[i] = false;
                    note("removed " + std::string(chip_labels_[i]));
                }
            }
            ChipOptions inert;
            inert.label = "Inert tag";
            inert.inert = true;
            chip(r, inert);
        });
        y += 36;

        // Toggles.
        label_row("Toggles", 34);
        row(ui, y, 34, [&](Ui& r) {
            // The toggle writes loop_ through the pointer, and the callable then reads the new
            // value.
            log_change(toggle_switch(r, {"Loop", &loop_, ControlSize::medium, true}).changed,
                       [&] { return std::string("toggle Loop ") + (loop_ ? "on" : "off"); });
            log_change(toggle_switch(r, {"Metronome", &metronome_, ControlSize::medium, true}).changed,
                       [&] { return std::string("toggle Metronome ") + (metronome_ ? "on" : "off"); });
            toggle_switch(r, {"Hidden label is hover text", &hidden_, ControlSize::small, false});
            toggle_switch(r, {"Large", &large_, ControlSize::large, true});
            r.scope([&](Ui& d) {
                d.disable();
                // Locals are enough here: they are set again every frame, so the samples keep
                // showing one on and one off.
                bool on = true, off = false;
                toggle_switch(d, {"Disabled on", &on, ControlSize::medium, true});
                toggle_switch(d, {"Disabled off", &off, ControlSize::medium, true});
            });
        });
        y += 40;

        // Segmented controls.
        label_row("Segmented", 28);
        row(ui, y, 28, [&](Ui& r) {
            const Segment appearance[] = {{"System"}, {"Light", Icon::Eye}, {"Dark", Icon::EyeOff}};
            // The control changes appearance_ in place, and the note gives the index, not the
            // text: picking Dark yields "appearance 2".
            log_change(segmented_control_widget(r, {{}, 1, false, ControlSize::medium}, appearance_, appearance).changed,
                       [&] { return "appearance " + std::to_string(appearance_); });
            const Segment grid[] = {{"1/4"}, {"1/8"}, {"1/16"}, {"1/32", Icon::None, false}};
            log_change(segmented_control_widget(r, {{}, 2, true, ControlSize::small}, grid_, grid).changed,
                       [&] { return "grid " + std::to_string(grid_); });
            r.scope([&](Ui& d) {
                d.disable();
                // Index 1 of the same segments, so the disabled sample shows Light in every frame.
                std::size_t one = 1;
                segmented_control_widget(d, {{}, 3, false, ControlSize::medium}, one, appearance);
            });
        });
        y += 36;

        // Search fields and selects.
        label_row("Fields", 28);
        row(ui, y, 28, [&](Ui& r) {
            SearchFieldOptions s;
            s.width = 240;
            s.id = 1;
            // The field edits the member through this pointer, so the string has to outlive the
            // frame.
            s.text = &query_;
            s.placeholder = "Search shortcuts";
            s.clear_label = "Clear search";
            s.trailing_hint = "Ctrl+F";
            const SearchFieldResult res = search_field_widget(r, s);
            // Clearing the field notes "search '' cleared"; ordinary typing notes just the text so
            // far.
            log_change(res.response.changed, [&] { return "search '" + query_ + "'" + (res.cleared ? " cleared" : ""); });
            // Copies the first field's settings. The id and the text pointer must both be
            // replaced, or the two fields would share an identity and edit the same string.
            SearchFieldOptions filled = s;
            filled.id = 2;
            filled.text = &filled_;
            filled.width = 180;
            search_field_widget(r, filled);
            r.scope([&](Ui& d) {
                d.disable();
                SearchFieldOptions off = s;
                off.id = 3;
                off.text = &disabled_text_;
                off.width = 150;
                search_field_widget(d, off);
            });
        });
        y += 36;
        label_row("Selects", 28);
        row(ui, y, 28, [&](Ui& r) {
            SelectOptions o;
            o.id = 10;
            o.width = 200;
            // The filter text has a string of its own, apart from the chosen index.
            o.search = SelectSearch{&select_query_, "Filter tunings"};
            o.icon = Icon::TuningFork;
            // 99 stands for no selection in the note; the table's own indexes end at 5.
            log_change(select_dropdown(r, o, tuning_, kTunings).changed, [&] { return "tuning " + std::to_string(tuning_.value_or(99)); });
            SelectOptions prompt;
            prompt.id = 11;
            prompt.width = 160;
            // none_ starts empty, so this one shows how a select looks before a choice is made.
            select_dropdown(r, prompt, none_, kTunings);
            r.scope([&](Ui& d) {
                d.disable();
                SelectOptions off;
                off.id = 12;
                off.width = 160;
                // Set afresh each frame to index 2, Five-string.
                std::optional<std::size_t> two = 2;
                select_dropdown(d, off, two, kTunings);
            });
        });
        y += 40;

        // A split pane with a toolbar in each side.
        label_row("Split pane", 20);
        Ui area = ui.child(Rect{{x0 + 96, y}, {x0 + 96 + 620, y + 150}}, Layout::top_down());
        area.painter().rect_filled(area.max_rect(), Rounding::same(8), p.panel);
        SplitPaneConfig config{4, 240, 120, 160, PrimarySide::left, "Timeline width", "Timeline", "Tools", 0};
        // The pane changes split_ in place, so the old value is kept to tell whether this call
        // moved it.
        const float before = split_;
        show_split_pane(area, config, split_, [&](Ui& left) { pane_toolbar(left, p, "Timeline"); },
                        [&](Ui& right) { pane_toolbar(right, p, "Mixer"); });
        // NaN never equals itself, so without the second test a split_ that stays NaN would count
        // as changed in every frame. A step from NaN to a width, or from 240 to 250, does count.
        if (!(split_ == before) && !(std::isnan(split_) && std::isnan(before))) split_logged_ = false;
        // Waits until the primary button is up, so a drag from 240 to 300 over many frames gives a
        // single "split 300" at its end.
        if (!split_logged_ && !input_held(ui.ctx())) {
            note("split " + std::to_string(int(std::round(split_))));
            split_logged_ = true;
        }
    }

    // Looks at the primary pointer button alone; a split changed while it is up is noted in the
    // same frame.
    static bool input_held(Context& ctx) {
        return ctx.input([](InputState& in) { return in.pointer().is_down(PointerButton::primary); });
    }

    // Both panes share this bar: inset by 8 at the left, right and top, and 28 high, from 8 to 36.
    static void pane_toolbar(Ui& pane, const Palette& p, std::string_view title) {
        Ui bar = pane.child(Rect{pane.max_rect().min + Vec2{8, 8}, {pane.max_rect().max.x - 8, pane.max_rect().min.y + 36}},
                            Layout::left_to_right(Align::center));
        // An offset of 7 is what label_row gives for a height of 28, so the title lines up as the
        // row captions do.
        caption(bar, p, bar.max_rect().min + Vec2{0, 7}, title);
        // Room for the painted title, which the layout does not know of; a title wider than this
        // would run under the first button.
        bar.add_space(60);
        icon_button(bar, {"Cut", Icon::Scissors, no_badge, ButtonKind::ghost, IconButtonSize::small, false});
        toolbar_divider(bar);
        icon_button(bar, {"Copy", Icon::Copy, no_badge, ButtonKind::ghost, IconButtonSize::small, false});
    }

    AppearanceWord word_;
    bool loop_ = false, metronome_ = true, hidden_ = true, large_ = false;
    std::size_t appearance_ = 1, grid_ = 2;
    std::string query_, filled_ = "slap bass", disabled_text_;
    std::string select_query_;
    std::optional<std::size_t> tuning_ = 0, none_;
    // Runs parallel to chip_labels_: entry i tells whether chip i is still shown.
    std::array<bool, 4> chips_{true, true, true, true};
    std::array<const char*, 4> chip_labels_{"All", "Playback", "Editing", "View"};
    int chip_selected_ = 0;
    // NaN means that no width has been set yet.
    float split_ = std::nanf("");
    // True from the start, so nothing is noted until the split first changes.
    bool split_logged_ = true;
};

}  // namespace

// Sized for the 30 lines that MixedControls::ui draws: two toggles a line and one entry a line for
// the rest. Selects are used on even lines and queries on odd ones, but both are indexed by the
// line itself, so both need all 30 entries. More lines need larger vectors here.
struct MixedControlsState {
    std::vector<bool> toggles = std::vector<bool>(60, false);
    std::vector<std::size_t> segments = std::vector<std::size_t>(30, 0);
    std::vector<std::optional<std::size_t>> selects = std::vector<std::optional<std::size_t>>(30, std::size_t{1});
    std::vector<std::string> queries = std::vector<std::string>(30, "bass");
};

// The object owns state_ from here until the destructor frees it. The delete needs the complete
// type, so it has to stay below the struct's definition.
MixedControls::MixedControls() : state_(new MixedControlsState) {}
MixedControls::~MixedControls() { delete state_; }
// 30 lines of 10 controls. It is a fixed number, so it must change together with the loops in
// ui().
int MixedControls::count() const { return 300; }

void MixedControls::ui(Context& ctx) {
    show_root(ctx, [&](Ui& root) {
        theme::current_theme(root);
        int made = 0;
        for (int line = 0; line < 30; ++line) {
            // Lines are 28 high and 31 apart, so the last one runs from 907 to 935. The id made
            // from the line number keeps lines apart, as every line repeats the same labels and
            // the numbers 77, 88 and 99.
            Ui r = root.child(Rect{{8, 8 + line * 31.0f}, {1900, 8 + line * 31.0f + 28}}, Layout::left_to_right(Align::center),
                              root.id().with(std::uint64_t(line)));
            r.set_spacing({6, 0});
            // Ten controls a line: 3 buttons, 2 icon buttons, 2 toggles, a chip, a segmented
            // control and, alternately, a select or a search field.
            for (int b = 0; b < 3; ++b) button(r, make_button("Button " + std::to_string(line * 3 + b), ButtonKind(b % 5)));
            for (int b = 0; b < 2; ++b) icon_button(r, {"Icon", b ? Icon::Play : Icon::Repeat, BadgeTone(b ? 1 : 5), ButtonKind::ghost, IconButtonSize::default_size, false});
            for (int t = 0; t < 2; ++t) {
                bool v = state_->toggles[std::size_t(line * 2 + t)];
                toggle_switch(r, {"Toggle", &v, ControlSize::default_size, t == 0});
                state_->toggles[std::size_t(line * 2 + t)] = v;
            }
            ChipOptions c;
            c.label = "Chip";
            c.removable = line % 2 == 0;
            chip(r, c);
            const Segment segs[] = {{"One"}, {"Two"}, {"Three"}};
            segmented_control_widget(r, {{}, 77, false, ControlSize::default_size}, state_->segments[std::size_t(line)], segs);
            // Alternating keeps the total at ten controls on each line while the page exercises
            // both kinds.
            if (line % 2 == 0) {
                SelectOptions o;
                o.id = 88;
                o.width = 150;
                select_dropdown(r, o, state_->selects[std::size_t(line)], kTunings);
            } else {
                SearchFieldOptions s;
                s.id = 99;
                s.width = 160;
                s.text = &state_->queries[std::size_t(line)];
                s.placeholder = "Search";
                s.clear_label = "Clear";
                search_field_widget(r, s);
            }
            made += 10;
        }
        (void)made;
    });
}

// Maps scene names to factories; no scene is built until a factory is called with a context. The
// third value of the word is 2 for the dark scenes and 1 for the others.
std::map<std::string, ui_toolkit::gallery::SceneFactory> control_scenes() {
    const auto make = [](AppearanceWord word) -> ui_toolkit::gallery::SceneFactory {
        // The word is captured by value, since the factory is used after make() has returned.
        return [word](Context& ctx) -> std::unique_ptr<Scene> { return std::make_unique<ControlsScene>(ctx, word); };
    };
    return {
        {"controls", make(AppearanceWord::make(true, false, 1, 0))},
        {"controls-dark", make(AppearanceWord::make(true, false, 2, 0))},
        {"controls-teal-compact", make(AppearanceWord::make(false, false, 1, 1))},
        {"controls-amber-dark", make(AppearanceWord::make(true, false, 2, 2))},
    };
}

}  // namespace zelo_kit::gallery
