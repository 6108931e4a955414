// The toolkit under a stress scene: 200 buttons with shadows, 100 vector paths and 300 text
// labels. CPU time per frame of the passes and of the tessellation, cache hit rates, and the
// time from a new context to the first tessellated frame (fonts installed, no window).
#include <benchmark/benchmark.h>

#include "scenes.hpp"
#include "ui-toolkit/render.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"

namespace {

using namespace ui_toolkit;

RawInput frame_input(double t, int i) {
    RawInput raw;
    raw.time = t;
    raw.screen_rect = {{0, 0}, {1560, 960}};
    // The pointer sweeps over the buttons, so hover changes from frame to frame.
    raw.events.push_back(PointerMovedEvent{{float(20 + (i * 37) % 1500), float(20 + (i * 13) % 340)}});
    return raw;
}

void set_rates(benchmark::State& state, const text::TextStats& s) {
    // Only the caches the measured step used.
    if (s.galley_hits + s.galley_misses > 0)
        state.counters["galley_hit_rate"] = double(s.galley_hits) / double(s.galley_hits + s.galley_misses);
    if (s.glyph_hits + s.glyph_misses > 0)
        state.counters["glyph_hit_rate"] = double(s.glyph_hits) / double(s.glyph_hits + s.glyph_misses);
}

void BM_StressPasses(benchmark::State& state) {
    Context ctx;
    zelo_kit::fonts::install_fonts(ctx);
    Tessellator t;
    int i = 0;
    t.tessellate(ctx.run(frame_input(0, i++), zelo_kit::gallery::stress_ui), ctx);  // warm caches
    ctx.fonts([](text::Fonts& f) { f.reset_stats(); });
    for (auto _ : state) {
        benchmark::DoNotOptimize(ctx.run(frame_input(0.016 * i, i), zelo_kit::gallery::stress_ui));
        ++i;
    }
    ctx.fonts([&](text::Fonts& f) { set_rates(state, f.stats()); });
}
BENCHMARK(BM_StressPasses)->Unit(benchmark::kMillisecond);

void BM_StressTessellation(benchmark::State& state) {
    Context ctx;
    zelo_kit::fonts::install_fonts(ctx);
    Tessellator t;
    int i = 0;
    const FrameOutput out = ctx.run(frame_input(0, i++), zelo_kit::gallery::stress_ui);
    t.tessellate(out, ctx);
    ctx.fonts([](text::Fonts& f) { f.reset_stats(); });
    std::size_t vertices = 0;
    for (auto _ : state) vertices = t.tessellate(out, ctx).vertices;
    state.counters["vertices"] = double(vertices);
    ctx.fonts([&](text::Fonts& f) { set_rates(state, f.stats()); });
}
BENCHMARK(BM_StressTessellation)->Unit(benchmark::kMillisecond);

void BM_StressWholeFrame(benchmark::State& state) {
    Context ctx;
    zelo_kit::fonts::install_fonts(ctx);
    Tessellator t;
    int i = 0;
    t.tessellate(ctx.run(frame_input(0, i++), zelo_kit::gallery::stress_ui), ctx);
    for (auto _ : state) {
        const FrameOutput out = ctx.run(frame_input(0.016 * i, i), zelo_kit::gallery::stress_ui);
        ++i;
        benchmark::DoNotOptimize(t.tessellate(out, ctx));
    }
}
BENCHMARK(BM_StressWholeFrame)->Unit(benchmark::kMillisecond);

void BM_TimeToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        Context ctx;
        zelo_kit::fonts::install_fonts(ctx);
        Tessellator t;
        benchmark::DoNotOptimize(t.tessellate(ctx.run(frame_input(0, 0), zelo_kit::gallery::stress_ui), ctx));
    }
}
BENCHMARK(BM_TimeToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
