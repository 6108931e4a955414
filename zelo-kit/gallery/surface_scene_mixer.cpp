// Mixer strips: regular and compact, solo, mute, toggle, disabled; levels animate each frame.
#include <cmath>

#include "surface_scene_parts.hpp"
#include "zelo-kit/components/mixer_strip.hpp"

namespace zelo_kit::gallery {
namespace {

using namespace zelo_kit::components;
using theme::Palette;
using ui_toolkit::Align;
using ui_toolkit::Layout;
using ui_toolkit::Rect;

// Keeps the state that the strips show. Each strip gets a pointer to its own value, while solo,
// mute and limiter are passed as copies and flipped here when the result reports a click, so a
// flip shows when the strip is next drawn.
class MixerScene : public ThemedSurfaceScene {
public:
    using ThemedSurfaceScene::ThemedSurfaceScene;

protected:
    void content(Ui& root, const Palette& p) override {
        ++frame_;
        Ui row = root.child({{16, 16}, {root.max_rect().max.x - 16, 400}}, Layout::left_to_right(Align::min));
        row.set_spacing({10, 0});
        const char* names[5] = {"Bass", "Backing", "Synth", "Click", "Master"};
        const std::uint8_t icons[5] = {115, 57, 118, 104, 107};
        const float levels[5] = {0.9f, 1.0f, 0.04f, 0.5f, 0.7f};
        for (int i = 0; i < 5; ++i) {
            MixerStripOptions o;
            o.id = std::uint64_t(i);
            o.name = names[i];
            o.icon = icons[i];
            o.value = &values_[i];
            o.max = 1.5f;
            o.default_value = 1;
            o.level = levels[i];
            o.width = 76;
            o.height = 320;
            // solo_ and mute_ have four elements, so the last strip must not index them. It takes
            // the limiter toggle and its own colour instead.
            if (i < 4) {
                o.solo = solo_[i];
                o.mute = mute_[i];
                o.solo_tooltip = "Solo";
                o.mute_tooltip = "Mute";
            } else {
                o.toggle = limiter_;
                o.toggle_label = "LIM";
                o.colour = p.success;
            }
            const MixerStripResult r = mixer_strip(row, o);
            // The comma keeps the flip and the note under the same condition.
            if (r.solo_clicked) solo_[i] = !solo_[i], note(std::string("solo ") + names[i]);
            if (r.mute_clicked) mute_[i] = !mute_[i], note(std::string("mute ") + names[i]);
            if (r.toggle_clicked) limiter_ = !limiter_, note("limiter");
            if (r.value_changed) note(std::string("value ") + names[i] + " " + std::to_string(values_[i]));
        }
        Ui compact = root.child({{16, 350}, {root.max_rect().max.x - 16, 600}}, Layout::left_to_right(Align::min));
        compact.set_spacing({8, 0});
        for (int i = 0; i < 4; ++i) {
            MixerStripOptions o;
            // Ids 10 to 13 stay clear of the 0 to 4 used by the upper row.
            o.id = std::uint64_t(10 + i);
            o.name = i == 3 ? "Off" : "Lane";
            o.value = &compact_[i];
            // Maps the sine from -1..1 to a level in 0..1. In frame 1 the first lane gets 0.5 +
            // 0.5 * sin(0.4), about 0.69, and each further lane runs one radian ahead. The wave
            // advances per drawn frame, not by time, and repeats after about 16 frames.
            o.level = 0.5f + 0.5f * std::sin(frame_ * 0.4f + i);
            o.width = 56;
            o.height = 200;
            o.compact = true;
            o.enabled = i != 3;
            // Only the third strip is given a mute state. An empty optional differs from false: it
            // passes no state at all.
            o.mute = i == 2 ? std::optional<bool>(true) : std::nullopt;
            mixer_strip(compact, o);
        }
        // Both effects use fixed positions to the right of the upper strips, whose widths and gaps
        // add up to x 436 (16 + 5 * 76 + 4 * 10).
        paint_soft_glow(root.painter(), {600, 120}, 60, p.accent, 1.0f);
        paint_edge_highlight(root.painter(), {{520, 220}, {700, 260}}, p.accent, 1.0f);
    }

private:
    // Starting values differ per strip and stay within the maximum of 1.5 set above, so the faders
    // begin at various heights.
    float values_[5] = {1.0f, 0.8f, 0.5f, 1.2f, 1.0f};
    float compact_[4] = {0.7f, 0.3f, 0.9f, 0.5f};
    bool solo_[4] = {true, false, false, false};
    bool mute_[4] = {false, true, false, false};
    bool limiter_ = true;
    int frame_ = 0;
};

}  // namespace

void add_mixer_scenes(std::map<std::string, SceneFactory>& scenes) {
    scenes["mixer"] = make_scene<MixerScene>(false, std::uint8_t{0});
    scenes["mixer-dark"] = make_scene<MixerScene>(true, std::uint8_t{1});
}

}  // namespace zelo_kit::gallery
