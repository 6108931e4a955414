// The title bar's window lights (idle, hovered, maximized), resize zones and the status bar
// in every tone.
#include "surface_scene_parts.hpp"
#include "zelo-kit/components/status_bar.hpp"
#include "zelo-kit/components/window_chrome.hpp"
#include "zelo-kit/primitives/text.hpp"

namespace zelo_kit::gallery {
namespace {

using namespace zelo_kit::components;
using theme::Palette;
using theme::Tone;
using ui_toolkit::Align;
using ui_toolkit::Id;
using ui_toolkit::Layout;
using ui_toolkit::Rect;
using ui_toolkit::Vec2;

// Draws a simulated title bar at the top, a column of sample status bars below it and one more bar
// on the root. logic() copies the viewport's maximized flag into maximized_, which content() then
// uses for the drag area, the lights and the last bar's message. A viewport that reports no such
// state counts as not maximized.
class ChromeScene : public ThemedSurfaceScene {
public:
    using ThemedSurfaceScene::ThemedSurfaceScene;

protected:
    void content(Ui& root, const Palette& p) override {
        auto& ctx = root.ctx();
        const Rect screen = root.max_rect();
        const Rect bar{screen.min, {screen.max.x, screen.min.y + 38}};
        root.painter().rect_filled(bar, {}, p.panel);
        // The line is one unit thick and centred half a unit above the bar's lower edge. With the
        // bar ending at y 38 it covers 37 to 38 and stays inside the panel.
        root.painter().line({bar.min.x, bar.max.y - 0.5f}, {bar.max.x, bar.max.y - 0.5f}, {1, p.border});
        // The drag area begins 80 units from the left, exactly where the area for the lights ends,
        // so the two do not overlap and compete for the same press.
        window_drag_area(root, {{bar.min.x + 80, bar.min.y}, bar.max}, maximized_);
        Ui lights = root.child({{bar.min.x + 14, bar.min.y + 6}, {bar.min.x + 80, bar.max.y - 6}}, Layout::left_to_right(Align::center));
        if (window_controls(lights, theme::visuals_colors(ctx), maximized_, true, window_control_labels(0))) note("close");
        // The same lights inactive and maximized, for comparison.
        Ui idle = root.child({{bar.min.x + 200, bar.min.y + 6}, {bar.min.x + 280, bar.max.y - 6}}, Layout::left_to_right(Align::center));
        const auto colors = theme::visuals_colors(ctx);
        // The space is allocated with hover sense only, so this comparison set takes no clicks.
        // The rectangles are matched by index with kinds below, so both must keep the same order.
        const auto rects = window_control_rects(idle.allocate_exact_size({55, 26}, ui_toolkit::Sense::hover()).rect);
        const WindowControl kinds[3] = {WindowControl::minimize, WindowControl::maximize, WindowControl::close};
        for (int i = 0; i < 3; ++i) {
            // A made-up response stands in for real pointer input. Only index 1, the maximize
            // light, is marked as hovered, which shows that state without a pointer over it.
            ui_toolkit::Response fake;
            fake.hovered = i == 1;
            paint_window_control(idle, colors, rects[i], kinds[i], true, false, true, fake);
        }
        // Status bars of every tone.
        const char* messages[5] = {"Ready", "Transcribing the bass line…", "Saved “groove.murq”", "Model not found; using the demo",
                                   "Export failed: the folder is read-only"};
        // Bars are 29 high and start every 40 units from y 60, so the last covers 220 to 249 and
        // clears the narrow bar at 270.
        for (int t = 0; t < 5; ++t) {
            Ui area = root.child({{screen.min.x, 60.0f + t * 40}, {screen.max.x, 60.0f + t * 40 + 29}}, Layout::top_down());
            StatusBarOptions s;
            // The loop index is mixed into the id, which gives the five bars separate ids although
            // they share one name.
            s.id = Id::from_name("status").with(t);
            s.message = messages[t];
            // The index selects both the message and the tone by its numeric value. Reordering the
            // Tone enumerators would pair these messages with other tones.
            s.tone = static_cast<Tone>(t);
            s.trailing_parts = {"44.1 kHz", "120 BPM", "E minor"};
            if (t == 4) s.detail = "Permission denied (os error 13)";
            status_bar(area, s);
        }
        Ui narrow = root.child({{screen.min.x, 270}, {screen.min.x + 240, 299}}, Layout::top_down());
        StatusBarOptions cut;
        cut.id = Id::from_name("status-narrow");
        cut.message = "A long message that the narrow bar has to cut short";
        cut.tone = Tone::accent;
        cut.trailing_text = "a right-hand text longer than half the bar";
        status_bar(narrow, cut);
        // The resize zones of this window, outlined.
        for (const auto& z : resize_zone_regions(screen))
            root.painter().rect_stroke(z.rect, {}, {1, p.accent.linear_multiply(0.5f)});
        window_frame_resize(ctx);
        StatusBarOptions bottom;
        bottom.id = Id::from_name("murrel-quindle-statusbar");
        bottom.message = maximized_ ? "Maximized" : "Window";
        // The frame number makes this text differ from one frame to the next, so the bar is also
        // exercised with changing content.
        bottom.trailing_parts = {"frame " + std::to_string(ctx.frame_nr())};
        status_bar(root, bottom);
    }

public:
    void logic(Context& ctx) override { maximized_ = ctx.viewport().maximized.value_or(false); }

private:
    bool maximized_ = false;
};

}  // namespace

void add_chrome_scenes(std::map<std::string, SceneFactory>& scenes) {
    scenes["chrome"] = make_scene<ChromeScene>(false, std::uint8_t{0});
    scenes["chrome-dark"] = make_scene<ChromeScene>(true, std::uint8_t{3});
}

}  // namespace zelo_kit::gallery
