// The deck toolbar, the note inspector strip and the mixer over the demo groove at
// 1340 x 860: CPU time per frame (passes alone and with tessellation) while playing with the
// meters moving, with one note or several selected, with the pointer sweeping over the deck,
// the whole workbench for comparison, and whether a stopped frame asks for another one.
#include <benchmark/benchmark.h>

#include "murrel-quindle-engine/infra/decode/demo.hpp"
#include "murrel-quindle-engine/infra/playback/mix/meters.hpp"
#include "murrel-quindle/views/deck/bar.hpp"
#include "murrel-quindle/views/deck/mixer.hpp"
#include "murrel-quindle/views/dock/inspector.hpp"
#include "murrel-quindle/views/workbench/view.hpp"
#include "ui-toolkit/area.hpp"
#include "ui-toolkit/render.hpp"
#include "view_frame.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace {

using namespace ui_toolkit;
using namespace murrel_quindle::views;

struct Deck {
    Context ctx;
    Tessellator tess;
    Session session = murrel_quindle_engine::infra::decode::build_demo_groove();
    NoteIdSet selection;
    ViewBlock block;
    float phase = 0;
    int frames = 0;
    bool whole_workbench = false;

    explicit Deck(bool playing, std::size_t selected) {
        zelo_kit::fonts::install_fonts(ctx);
        zelo_kit::theme::install_theme(zelo_kit::theme::default_dark_palette(), ctx);
        session.has_stems = true;
        session.playback.status = playing ? 1 : 0;
        session.playback.position_ms = 3000;
        for (std::size_t i = 0; i < selected && i < session.notes.size(); ++i) selection.insert(session.notes[4 + i].id);
        block.startup_open = 0;
    }
    FrameOutput frame(std::vector<Event> events = {}) {
        RawInput raw;
        raw.time = 0.016 * frames++;
        raw.screen_rect = {{0, 0}, {1340, 860}};
        raw.events = std::move(events);
        if (session.playback.status == 1) session.playback.position_ms = 3000 + (session.playback.position_ms + 33) % 9000;
        std::array<float, 7> levels{};
        if (session.playback.status == 1)
            levels = murrel_quindle_engine::infra::playback::mix::playback_meter_levels(session, phase).values;
        return ctx.run(std::move(raw), [&](Context& c) {
            ViewBlock work = block;
            ActionList actions;
            FrameView view = songs::frame_of(session, selection, Locale::En, c.pass_in_frame() == 0);
            view.meter_levels = levels;
            view.can_undo = true;
            view.undo_label = "Move notes";
            show_root(c, [&](Ui& root) {
                const Rect s = root.max_rect();
                if (whole_workbench) {
                    Ui central = root.child(Rect{{s.min.x, s.min.y + 44}, {s.max.x, s.max.y - 26}}, Layout::top_down(),
                                            Id::from_name("central"));
                    show_workbench_panel(central, view, actions, work);
                    return;
                }
                Ui deck = root.child(Rect{{s.min.x + 12, 132}, {s.max.x - 12, 172}}, Layout::left_to_right(), Id::from_name("deck"));
                deck_toolbar(deck, view, work, actions);
                Ui strip = root.child(Rect{{s.min.x + 12, 180}, {s.max.x - 12, 214}}, Layout::left_to_right(), Id::from_name("insp"));
                inspector_panel(strip, view, actions);
                Ui mixer = root.child(Rect{{s.max.x - 12 - 384, 544}, {s.max.x - 12, s.max.y - 38}}, Layout::top_down(),
                                      Id::from_name("mixer"));
                mixer_panel(mixer, view, actions);
            });
            block = std::move(work);
        });
    }
    std::size_t frame_and_tessellate(std::vector<Event> events = {}) { return tess.tessellate(frame(std::move(events)), ctx).vertices; }
};

// Arg: the number of selected notes (1 shows the single-note inspector, 3 the multi one).
void BM_PlayingFrame(benchmark::State& state) {
    Deck d(true, std::size_t(state.range(0)));
    d.frame_and_tessellate();
    std::size_t vertices = 0;
    for (auto _ : state) vertices = d.frame_and_tessellate();
    state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_PlayingFrame)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_PlayingPasses(benchmark::State& state) {
    Deck d(true, std::size_t(state.range(0)));
    d.frame();
    for (auto _ : state) benchmark::DoNotOptimize(d.frame());
}
BENCHMARK(BM_PlayingPasses)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// Hover moves from control to control along the deck row.
void BM_PointerSweepFrame(benchmark::State& state) {
    Deck d(false, 1);
    d.frame_and_tessellate();
    float x = 20;
    for (auto _ : state) {
        x = x > 1320 ? 20 : x + 7;
        benchmark::DoNotOptimize(d.frame_and_tessellate({PointerMovedEvent{{x, 151}}}));
    }
}
BENCHMARK(BM_PointerSweepFrame)->Unit(benchmark::kMillisecond);

// The whole workbench (header, deck, inspector, timeline, piano roll, mixer) while playing.
void BM_WorkbenchPlayingFrame(benchmark::State& state) {
    Deck d(true, 1);
    d.whole_workbench = true;
    d.frame_and_tessellate();
    for (auto _ : state) benchmark::DoNotOptimize(d.frame_and_tessellate());
}
BENCHMARK(BM_WorkbenchPlayingFrame)->Unit(benchmark::kMillisecond);

// Stopped with nothing moving, a frame asks for no repaint: the window then draws no frames.
void BM_IdleFrame(benchmark::State& state) {
    Deck d(false, 1);
    d.frame();
    d.frame();
    double repaints = 0;
    for (auto _ : state) repaints += d.frame().repaint_after ? 1 : 0;
    state.counters["frames_asking_for_repaint"] = repaints;
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMillisecond);

}  // namespace
