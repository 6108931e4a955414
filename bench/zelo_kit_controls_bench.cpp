// A scene of 300 mixed kit controls (buttons, icon buttons, toggles, chips, segmented
// controls, selects and search fields) per frame: the pass alone, the pass with the
// tessellation, and the frames a settled scene asks for while nothing happens (none).
#include <benchmark/benchmark.h>

#include "control_scenes.hpp"
#include "ui-toolkit/render.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"

namespace {

using namespace ui_toolkit;

RawInput frame_input(double t, std::vector<Event> events = {}) {
    RawInput raw;
    raw.time = t;
    raw.events = std::move(events);
    raw.screen_rect = {{0, 0}, {1920, 1000}};
    return raw;
}

struct Bench {
    ContextOptions options() {
        ContextOptions o;
        o.load_system_fonts = false;
        return o;
    }
    Context ctx{options()};
    zelo_kit::gallery::MixedControls scene;
    double t = 0;
    Bench() {
        zelo_kit::fonts::install_fonts(ctx);
        // Settle: first frames lay text out and start no animation that outlives them.
        for (int i = 0; i < 30; ++i) frame();
    }
    FrameOutput frame(std::vector<Event> events = {}) {
        return ctx.run(frame_input(t += 1.0 / 60, std::move(events)), [&](Context& c) { scene.ui(c); });
    }
};

void BM_MixedControlsPass(benchmark::State& state) {
    Bench b;
    std::size_t shapes = 0;
    for (auto _ : state) {
        const FrameOutput out = b.frame();
        shapes = 0;
        for (const auto& l : out.layers) shapes += l.shapes.size();
    }
    state.counters["controls"] = b.scene.count();
    state.counters["shapes"] = double(shapes);
}
BENCHMARK(BM_MixedControlsPass)->Unit(benchmark::kMillisecond);

void BM_MixedControlsWholeFrame(benchmark::State& state) {
    Bench b;
    Tessellator tess;
    std::size_t vertices = 0;
    for (auto _ : state) vertices = tess.tessellate(b.frame(), b.ctx).vertices;
    state.counters["controls"] = b.scene.count();
    state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_MixedControlsWholeFrame)->Unit(benchmark::kMillisecond);

// The pointer sweeping over the controls: hover fades start and run.
void BM_MixedControlsPointerSweep(benchmark::State& state) {
    Bench b;
    float x = 0;
    for (auto _ : state) {
        x = x > 1800 ? 0 : x + 23;
        b.frame({PointerMovedEvent{{x, 300}}});
    }
    state.counters["controls"] = b.scene.count();
}
BENCHMARK(BM_MixedControlsPointerSweep)->Unit(benchmark::kMillisecond);

// After the scene settled, no frame asks for another: an idle window draws nothing.
void BM_MixedControlsIdleRepaints(benchmark::State& state) {
    Bench b;
    double asked = 0, frames = 0;
    for (auto _ : state) {
        const FrameOutput out = b.frame();
        frames += 1;
        asked += out.repaint_after.has_value() ? 1 : 0;
    }
    state.counters["frames_asking_repaint_while_idle"] = asked;
    state.counters["frames"] = frames;
}
BENCHMARK(BM_MixedControlsIdleRepaints)->Iterations(120)->Unit(benchmark::kMillisecond);

}  // namespace
