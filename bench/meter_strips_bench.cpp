// Eight mixer strips whose meters animate at 60 Hz: the CPU time of one frame's passes
// (layout, fader input, meter painting into the shape list), levels handed in by the caller.
#include <benchmark/benchmark.h>

#include <cmath>

#include "ui-toolkit/area.hpp"
#include "ui-toolkit/context.hpp"
#include "zelo-kit/components/mixer_strip.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace {

// Each benchmark iteration runs one whole frame against the same context, so font setup stays
// outside the timing and whatever the context keeps carries over between frames.
void EightStripsAt60Hz(benchmark::State& state) {
    ui_toolkit::Context ctx;
    zelo_kit::fonts::install_fonts(ctx);
    float values[8] = {1, 0.8f, 0.5f, 1.2f, 1, 0.9f, 0.7f, 1.1f};
    const char* names[8] = {"Bass", "Backing", "Synth", "Click", "Kick", "Snare", "Keys", "Master"};
    double t = 0;
    std::size_t shapes = 0;
    for (auto _ : state) {
        ui_toolkit::RawInput raw;
        // Time is simulated: it advances by 1/60 s per iteration however long the frame really
        // took.
        raw.time = t += 1.0 / 60;
        raw.screen_rect = {{0, 0}, {900, 400}};
        const auto out = ctx.run(std::move(raw), [&](ui_toolkit::Context& c) {
            ui_toolkit::show_root(c, [&](ui_toolkit::Ui& ui) {
                zelo_kit::theme::apply_builtin_theme(zelo_kit::theme::AppearanceWord::make(true, false, 2, 0), ui);
                ui_toolkit::Ui row = ui.child(ui.max_rect(), ui_toolkit::Layout::left_to_right(ui_toolkit::Align::min));
                for (int i = 0; i < 8; ++i) {
                    zelo_kit::components::MixerStripOptions o;
                    o.id = std::uint64_t(i);
                    o.name = names[i];
                    // The strip gets a pointer into an array declared outside the loop, so it
                    // stays valid for the whole run.
                    o.value = &values[i];
                    o.max = 1.5f;
                    // Stays within 0 to 1, and the i offset puts the meters out of step: at t = 0
                    // strip 0 gets 0.5 and strip 1 about 0.92.
                    o.level = 0.5f + 0.5f * float(std::sin(t * 7 + i));
                    o.width = 76;
                    o.height = 320;
                    o.solo = i == 0;
                    o.mute = false;
                    zelo_kit::components::mixer_strip(row, o);
                }
            });
        });
        // Restarted each frame, so the counter reports the last frame's shapes, not a running
        // total.
        shapes = 0;
        for (const auto& layer : out.layers) shapes += layer.shapes.size();
        benchmark::DoNotOptimize(shapes);
    }
    state.counters["shapes"] = double(shapes);
    // Iterations divided by measured time, so this is throughput and not tied to the simulated 60
    // Hz.
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(EightStripsAt60Hz)->Unit(benchmark::kMicrosecond);

}  // namespace
