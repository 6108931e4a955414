// A two-hour project with 60,000 notes: one frame of the timeline above the piano roll at a
// few zoom levels (passes plus tessellation), scrolling and playing.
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

constexpr std::size_t note_count = 60000;
constexpr std::uint64_t song_ms = 7200000;

// Built on the first call and shared after that. Views copies it into its own session, so a
// benchmark can move the scroll or playback position without changing the song for the next one.
const Session& big_song() {
    static const Session song = songs::make_song(note_count, song_ms, 1800);
    return song;
}

struct Views {
    Context ctx;
    Tessellator tess;
    Session session = big_song();
    NoteIdSet selection{"note-10"};
    std::vector<std::uint64_t> reach;
    ViewBlock block;
    int frames = 0;

    explicit Views(float zoom) {
        zelo_kit::fonts::install_fonts(ctx);
        zelo_kit::theme::install_theme(zelo_kit::theme::default_dark_palette(), ctx);
        session.zoom = zoom;
        block.startup_open = 0;
        // Built once from the session's notes and handed to the view in each pass, so code that
        // changes session.notes must build it again.
        build_note_reach(session.notes, reach);
    }
    FrameOutput frame() {
        RawInput raw;
        // Time advances a fixed 0.016 s per call, whatever the real frame took: 0, 0.016, 0.032
        // and so on.
        raw.time = 0.016 * frames++;
        raw.screen_rect = {{0, 0}, {1340, 860}};
        return ctx.run(raw, [&](Context& c) {
            // The context may run this callback more than once per frame. Each pass works on a
            // copy and stores it back at the end, so the next pass or frame starts from what the
            // last one left.
            ViewBlock work = block;
            // Dropped when the pass ends, so nothing the panels ask for reaches the session.
            ActionList actions;
            FrameView view = songs::frame_of(session, selection, Locale::En, c.pass_in_frame() == 0);
            view.note_reach = reach;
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

// Arg: the zoom (1 shows the whole song).
void BM_BigScrollingFrame(benchmark::State& state) {
    Views v(static_cast<float>(state.range(0)));
    v.session.scroll_ms = 3600000;
    // One frame before the loop keeps first-frame work out of the timing.
    v.frame_and_tessellate();
    std::size_t vertices = 0;
    for (auto _ : state) {
        // 3600000 is a multiple of 100000, so the remainder is the offset: 3600000 goes to
        // 3600250, and 3699750 wraps to 3600000.
        v.session.scroll_ms = 3600000 + (v.session.scroll_ms + 250) % 100000;
        vertices = v.frame_and_tessellate();
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_BigScrollingFrame)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_BigPlayingFrame(benchmark::State& state) {
    Views v(static_cast<float>(state.range(0)));
    v.session.playback.status = 1;
    v.session.scroll_ms = 3600000;
    v.session.playback.position_ms = 3600000;
    v.frame_and_tessellate();
    for (auto _ : state) {
        // Moves 33 ms per frame within a 30 s window while the scroll stays put: offset 29997
        // wraps to 30.
        v.session.playback.position_ms = 3600000 + (v.session.playback.position_ms + 33) % 30000;
        benchmark::DoNotOptimize(v.frame_and_tessellate());
    }
}
BENCHMARK(BM_BigPlayingFrame)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
