// A window for assistive clients: kit buttons, a toggle, a search field, a select, a
// segmented control, a menu bar and a mixer strip whose fader is a slider. Each change is
// logged; "Quit" closes the window, so a client can end the run.
#include "surface_scene_parts.hpp"
#include "ui-toolkit/viewport.hpp"
#include "zelo-kit/components/button.hpp"
#include "zelo-kit/components/mixer_strip.hpp"
#include "zelo-kit/components/search_field.hpp"
#include "zelo-kit/components/segmented_control.hpp"
#include "zelo-kit/components/select.hpp"
#include "zelo-kit/components/toggle.hpp"
#include "zelo-kit/menu/behavior_bar.hpp"
#include "zelo-kit/menu/behavior_keyboard.hpp"
#include "zelo-kit/menu/behavior_menu.hpp"

namespace zelo_kit::gallery {
namespace {

using namespace zelo_kit::components;
using theme::Palette;
using ui_toolkit::Align;
using ui_toolkit::Layout;
using ui_toolkit::Rect;

// The select in AccessScene shows these entries and stores the choice in tuning_ as an index into
// this array. Reordering them changes which tuning a logged index means: 0 is Standard, 1 is Drop
// D, 2 is Five-string.
const SelectOption kTunings[] = {{"E A D G", "Standard"}, {"D A D G", "Drop D"}, {"B E A D G", "Five-string"}};

// Holds the values that the widgets show and edit. content() lends loop_, query_ and gain_ to
// widgets by address and passes grid_ and tuning_ to theirs, then reads each result at once and
// logs the member's current value, so a log line matches what the widget now holds.
class AccessScene : public ThemedSurfaceScene {
public:
    using ThemedSurfaceScene::ThemedSurfaceScene;

protected:
    void content(Ui& root, const Palette& p) override {
        Ui bar_row = root.child({{16, 8}, {root.max_rect().max.x - 16, 40}}, Layout::left_to_right(Align::center));
        menu::run_menu_bar(bar_row, menu::compact_row_style_modifier(p), menu::menu_style_modifier(p), [&](Ui& bar) {
            menu::menu_popup_button(bar, "File", [&](Ui& m, const menu::MenuScope& s) {
                // The popup's rows are built inside this callback. Both kinds of row close the
                // popups themselves once chosen, because nothing else in this code does it after a
                // choice.
                menu::run_menu_list(m, s, [&](Ui& rows) {
                    for (const char* name : {"Open", "Export tab"})
                        if (menu::menu_item(rows, menu::menu_label(name)).chosen()) {
                            note(std::string("menu ") + name);
                            menu::close_all_popups(rows.ctx());
                        }
                    menu::MenuItem follow = menu::menu_label("Follow playhead");
                    // The check mark is copied from follow_ before the row is drawn. Choosing the
                    // row flips follow_ afterwards, so the note already gives the new state while
                    // the mark follows when the row is next built.
                    follow.checked = follow_;
                    if (menu::menu_item(rows, follow).chosen()) {
                        follow_ = !follow_;
                        note(std::string("follow ") + (follow_ ? "on" : "off"));
                        menu::close_all_popups(rows.ctx());
                    }
                });
            });
        });

        // The column starts at y 56, which leaves 16 units below the menu bar's row ending at 40.
        Ui col = root.child({{16, 56}, {root.max_rect().max.x - 16, root.max_rect().max.y - 8}}, Layout::top_down());
        col.set_spacing({8, 12});
        col.horizontal([&](Ui& r) {
            r.set_spacing({8, 0});
            ButtonOptions count;
            count.label = "Count";
            count.kind = ButtonKind::primary;
            // The button comes before the label, so a click raises clicks_ first and the text
            // built next already counts it. A count of 1 reads "1 time", and 0 or 2 read "0 times"
            // and "2 times".
            if (button(r, count).clicked()) {
                ++clicks_;
                note("clicked Count");
            }
            r.label("Clicked " + std::to_string(clicks_) + (clicks_ == 1 ? " time" : " times"));
            ButtonOptions quit;
            quit.label = "Quit";
            quit.kind = ButtonKind::secondary;
            if (button(r, quit).clicked()) {
                // The note is written before the close command is sent, so the log records why the
                // run ended.
                note("quit");
                r.ctx().send_viewport_command(ui_toolkit::viewport_command::Close{});
            }
        });
        col.horizontal([&](Ui& r) {
            r.set_spacing({8, 0});
            if (toggle_switch(r, {"Loop", &loop_, theme::ControlSize::medium, true}).changed)
                note(std::string("toggle Loop ") + (loop_ ? "on" : "off"));
            // grid_ is an index into this array and starts at 1, which is "1/8". The log gives the
            // index, not the text.
            const Segment grid[] = {{"1/4"}, {"1/8"}, {"1/16"}};
            if (segmented_control_widget(r, {{}, 1, false, theme::ControlSize::medium}, grid_, grid).changed)
                note("grid " + std::to_string(grid_));
        });
        col.horizontal([&](Ui& r) {
            r.set_spacing({8, 0});
            SearchFieldOptions s;
            s.width = 240;
            // The search field, the select and the strip get the fixed, distinct ids 1, 2 and 7,
            // which stay the same from frame to frame.
            s.id = 1;
            s.text = &query_;
            s.placeholder = "Search shortcuts";
            s.clear_label = "Clear search";
            if (search_field_widget(r, s).response.changed) note("search '" + query_ + "'");
            SelectOptions o;
            o.id = 2;
            o.width = 180;
            // tuning_ may be empty, and then the note says 99. The three options use indexes 0 to
            // 2, so 99 cannot be mistaken for a choice.
            if (select_dropdown(r, o, tuning_, kTunings).changed) note("tuning " + std::to_string(tuning_.value_or(99)));
        });
        MixerStripOptions strip;
        strip.id = 7;
        strip.name = "Bass";
        strip.value = &gain_;
        strip.max = 1.5f;
        strip.default_value = 1;
        strip.width = 76;
        strip.height = 260;
        strip.solo = false;
        strip.mute = false;
        // The gain is logged as a rounded whole percentage: 1.0 gives "gain 100", and the strip's
        // maximum of 1.5 gives "gain 150".
        if (mixer_strip(col, strip).value_changed) note("gain " + std::to_string(int(std::lround(gain_ * 100))));
    }

private:
    int clicks_ = 0;
    bool loop_ = false, follow_ = true;
    std::size_t grid_ = 1;
    std::string query_;
    // Starts on index 0, the Standard entry of kTunings, rather than empty.
    std::optional<std::size_t> tuning_ = 0;
    float gain_ = 1.0f;
};

}  // namespace

void add_access_scenes(std::map<std::string, SceneFactory>& scenes) { scenes["access"] = make_scene<AccessScene>(false, std::uint8_t{0}); }

}  // namespace zelo_kit::gallery
