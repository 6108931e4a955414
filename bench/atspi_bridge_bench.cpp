// What the accessibility bridge costs on the 300-control scene. On the frame's thread: the
// frame with no client listening (no tree is built), and with one (the tree is built,
// copied and handed to the bus thread). On the bus thread: the snapshot and the events
// worked out from two frames.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "atspi/snapshot.hpp"
#include "control_scenes.hpp"
#include "ui-toolkit/atspi.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"

namespace {

using namespace ui_toolkit;

struct Bench {
    static ContextOptions options() {
        ContextOptions o;
        o.load_system_fonts = false;
        return o;
    }
    Context ctx{options()};
    zelo_kit::gallery::MixedControls scene;
    double t = 0;
    explicit Bench(bool listening) {
        zelo_kit::fonts::install_fonts(ctx);
        ctx.set_platform_accessibility(listening);
        for (int i = 0; i < 30; ++i) frame();
    }
    FrameOutput frame() {
        RawInput raw;
        raw.time = t += 1.0 / 60;
        raw.screen_rect = {{0, 0}, {1920, 1000}};
        return ctx.run(std::move(raw), [&](Context& c) { scene.ui(c); });
    }
};

void BM_FrameNoClient(benchmark::State& state) {
    Bench b(false);
    std::size_t nodes = 0;
    for (auto _ : state) nodes = b.frame().access.nodes.size();
    state.counters["controls"] = b.scene.count();
    state.counters["nodes"] = double(nodes);
}
BENCHMARK(BM_FrameNoClient)->Unit(benchmark::kMillisecond);

void BM_FrameClientListening(benchmark::State& state) {
    // A bus address that leads nowhere: the bridge's thread gives up, publishing still
    // takes its lock and nudge as it does with a client.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    auto bridge = AtspiBridge::start({"bench", "ui-toolkit", {}});
    Bench b(true);
    std::size_t nodes = 0;
    for (auto _ : state) {
        const FrameOutput out = b.frame();
        nodes = out.access.nodes.size();
        if (bridge) {
            AccessFrame f;
            f.tree = out.access;  // the shell keeps its frame output; the bridge gets a copy
            bridge->publish(std::move(f));
        }
    }
    state.counters["controls"] = b.scene.count();
    state.counters["nodes"] = double(nodes);
}
BENCHMARK(BM_FrameClientListening)->Unit(benchmark::kMillisecond);

void BM_BusThreadSnapshotAndDiff(benchmark::State& state) {
    Bench b(true);
    const AccessTree one = b.frame().access;
    AccessTree two = one;
    // A focus move and a toggled switch between the frames.
    for (AccessNode& n : two.nodes)
        if (n.kind == AccessKind::check_box) {
            n.selected = !n.selected.value_or(false);
            n.focused = true;
            break;
        }
    std::size_t events = 0;
    for (auto _ : state) {
        AccessFrame f1, f2;
        f1.tree = one;
        f2.tree = two;
        const auto a = atspi::Snapshot::make(std::move(f1));
        const auto c = atspi::Snapshot::make(std::move(f2));
        events = atspi::diff_snapshots(a, c).size();
    }
    state.counters["nodes"] = double(one.nodes.size());
    state.counters["events"] = double(events);
}
BENCHMARK(BM_BusThreadSnapshotAndDiff)->Unit(benchmark::kMillisecond);

}  // namespace
