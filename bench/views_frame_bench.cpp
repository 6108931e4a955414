// The timeline canvas above the piano roll over a 10-minute song with 5,000 notes and 300
// chord regions: CPU time per frame (passes plus tessellation) while scrolling and while
// playing, a frame at an absurd tempo, and whether an idle frame asks for another one. Then a
// two-hour project with 60,000 notes at a few zoom levels, the notes found as the window finds
// them (by halving over their reach).
#include <benchmark/benchmark.h>

#include "murrel-quindle/views/dock/pianoroll.hpp"
#include "murrel-quindle/views/note_window.hpp"
#include "murrel-quindle/views/timeline/canvas.hpp"
#include "ui-toolkit/area.hpp"
#include "ui-toolkit/render.hpp"
#include "view_frame.hpp"
#include "view_songs.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace {

using namespace ui_toolkit;
using namespace murrel_quindle::views;

const Session& two_hour_song() {
    static const Session song = songs::make_song(60000, 7200000, 1800);
    return song;
}

struct Views {
    Context ctx;
    Tessellator tess;
    Session session;
    NoteIdSet selection{"note-10"};
    std::vector<std::uint64_t> reach;
    SessionExtent extent;
    ViewBlock block;
    int frames = 0;

    explicit Views(float zoom, Session song = songs::make_song(5000, 600000, 300)) : session(std::move(song)) {
        zelo_kit::fonts::install_fonts(ctx);
        zelo_kit::theme::install_theme(zelo_kit::theme::default_dark_palette(), ctx);
        session.zoom = zoom;
        block.startup_open = 0;
        build_note_reach(session.notes, reach);
        extent = session_extent(session);
    }
    FrameOutput frame() {
        RawInput raw;
        raw.time = 0.016 * frames++;
        raw.screen_rect = {{0, 0}, {1340, 860}};
        return ctx.run(raw, [&](Context& c) {
            ViewBlock work = block;
            ActionList actions;
            FrameView view = songs::frame_of(session, selection, Locale::En, c.pass_in_frame() == 0);
            view.note_reach = reach;
            view.extent = &extent;
            show_root(c, [&](Ui& root) {
                const Rect s = root.max_rect();
                Ui top = root.child(Rect{s.min, {s.max.x, s.min.y + 300}}, Layout::top_down(), Id::from_name("tl"));
                timeline_canvas(top, view, work, actions, 300);
                Ui bottom = root.child(Rect{{s.min.x, s.min.y + 312}, s.max}, Layout::top_down(), Id::from_name("roll"));
                piano_roll_panel(bottom, view, work, actions);
            });
            block = std::move(work);
        });
    }
    std::size_t frame_and_tessellate() { return tess.tessellate(frame(), ctx).vertices; }
};

void BM_ScrollingFrame(benchmark::State& state) {
    Views v(static_cast<float>(state.range(0)));
    v.frame_and_tessellate();
    std::size_t vertices = 0;
    for (auto _ : state) {
        v.session.scroll_ms = (v.session.scroll_ms + 250) % 500000;
        vertices = v.frame_and_tessellate();
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_ScrollingFrame)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

// The passes alone, without tessellation.
void BM_ScrollingPasses(benchmark::State& state) {
    Views v(static_cast<float>(state.range(0)));
    v.frame();
    for (auto _ : state) {
        v.session.scroll_ms = (v.session.scroll_ms + 250) % 500000;
        benchmark::DoNotOptimize(v.frame());
    }
}
BENCHMARK(BM_ScrollingPasses)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_PlayingFrame(benchmark::State& state) {
    Views v(static_cast<float>(state.range(0)));
    v.session.playback.status = 1;
    v.session.scroll_ms = 120000;
    v.frame_and_tessellate();
    for (auto _ : state) {
        v.session.playback.position_ms = 120000 + (v.session.playback.position_ms + 33) % 30000;
        benchmark::DoNotOptimize(v.frame_and_tessellate());
    }
}
BENCHMARK(BM_PlayingFrame)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

// A tempo of 1e9 BPM (or 0, or NaN) must not turn the bar grid into a hang.
void BM_AbsurdTempoFrame(benchmark::State& state) {
    Views v(1);
    const float tempos[3] = {1e9f, 0.0f, std::numeric_limits<float>::quiet_NaN()};
    v.session.tempo_bpm = tempos[state.range(0)];
    v.frame_and_tessellate();
    for (auto _ : state) benchmark::DoNotOptimize(v.frame_and_tessellate());
}
BENCHMARK(BM_AbsurdTempoFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// With nothing moving a frame asks for no repaint: the window then draws no frames.
void BM_IdleFrame(benchmark::State& state) {
    Views v(16);
    v.frame();
    double repaints = 0;
    for (auto _ : state) repaints += v.frame().repaint_after ? 1 : 0;
    state.counters["frames_asking_for_repaint"] = repaints;
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMillisecond);

// Arg: the zoom (1 shows the whole two hours; the window allows up to 48).
void BM_BigProjectScrollingFrame(benchmark::State& state) {
    Views v(static_cast<float>(state.range(0)), two_hour_song());
    v.session.scroll_ms = 3600000;
    v.frame_and_tessellate();
    std::size_t vertices = 0;
    for (auto _ : state) {
        v.session.scroll_ms = 3600000 + (v.session.scroll_ms + 250) % 100000;
        vertices = v.frame_and_tessellate();
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_BigProjectScrollingFrame)->Arg(1)->Arg(16)->Arg(48)->Unit(benchmark::kMillisecond);

void BM_BigProjectPlayingFrame(benchmark::State& state) {
    Views v(static_cast<float>(state.range(0)), two_hour_song());
    v.session.playback.status = 1;
    v.session.scroll_ms = 3600000;
    v.session.playback.position_ms = 3600000;
    v.frame_and_tessellate();
    for (auto _ : state) {
        v.session.playback.position_ms = 3600000 + (v.session.playback.position_ms + 33) % 30000;
        benchmark::DoNotOptimize(v.frame_and_tessellate());
    }
}
BENCHMARK(BM_BigProjectPlayingFrame)->Arg(16)->Arg(48)->Unit(benchmark::kMillisecond);

}  // namespace
