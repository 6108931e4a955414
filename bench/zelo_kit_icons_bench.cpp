// The kit's icon sheet (all 230 icons at 24 and 16 px) painted per frame: building the shapes
// in a pass, and the pass with the tessellation; and catalogue lookups.
#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "ui-toolkit/render.hpp"
#include "zelo-kit/i18n/catalog.hpp"
#include "zelo-kit/icon/icon.hpp"

namespace {

using namespace ui_toolkit;
using zelo_kit::icon::Icon;

// Lays the icons out 16 to a row in cells of 72 by 36. Icon 17 falls in column 1, row 1, whose
// origin is (80, 44), so its large copy starts at (84, 50) and its small one at (114, 54).
void paint_sheet(Context& ctx) {
    const Painter p(ctx, {}, Rect::everything());
    for (int i = 0; i < zelo_kit::icon::icon_count; ++i) {
        const float x = 8 + (i % 16) * 72.0f, y = 8 + (i / 16) * 36.0f;
        zelo_kit::icon::paint_icon(Icon(i), p, Rect::from_min_size({x + 4, y + 6}, {24, 24}), Color32::rgb(23, 25, 31));
        zelo_kit::icon::paint_icon(Icon(i), p, Rect::from_min_size({x + 34, y + 10}, {16, 16}), Color32::rgb(23, 25, 31));
    }
}

// The caller supplies the time, so frames advance by a fixed step however long they really take.
// The rectangle holds the whole sheet: the last of 230 icons sits in row 14 and its large copy
// ends at y = 542.
RawInput frame_input(double t) {
    RawInput raw;
    raw.time = t;
    raw.screen_rect = {{0, 0}, {1170, 560}};
    return raw;
}

void BM_IconSheetPass(benchmark::State& state) {
    ContextOptions o;
    o.load_system_fonts = false;
    Context ctx(o);
    double t = 0;
    std::size_t shapes = 0;
    for (auto _ : state) {
        const FrameOutput out = ctx.run(frame_input(t += 0.016), paint_sheet);
        // Overwritten on each frame, so the counter reports the last one; a frame without layers
        // counts 0.
        shapes = out.layers.empty() ? 0 : out.layers.front().shapes.size();
    }
    state.counters["shapes"] = double(shapes);
    // Two paintings per icon, summed over the iterations and divided by the elapsed time because
    // of kIsRate.
    state.counters["icons"] = benchmark::Counter(2.0 * zelo_kit::icon::icon_count * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IconSheetPass)->Unit(benchmark::kMicrosecond);

void BM_IconSheetWholeFrame(benchmark::State& state) {
    ContextOptions o;
    o.load_system_fonts = false;
    Context ctx(o);
    // Lives outside the loop, so one tessellator serves the whole run.
    Tessellator tess;
    double t = 0;
    std::size_t vertices = 0;
    for (auto _ : state) {
        const FrameOutput out = ctx.run(frame_input(t += 0.016), paint_sheet);
        vertices = tess.tessellate(out, ctx).vertices;
    }
    state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_IconSheetWholeFrame)->Unit(benchmark::kMicrosecond);

// Every key of the kit's table in German (a hit in the translation), in Russian (no table:
// English) and a key found nowhere.
void BM_CatalogLookups(benchmark::State& state) {
    const std::uint8_t language = static_cast<std::uint8_t>(state.range(0));
    std::vector<std::string_view> keys;
    for (const auto& e : zelo_kit::i18n::builtin_english()) keys.push_back(e.key);
    // Adds the miss to the hits, one per round of the table.
    keys.push_back("no.such.key.anywhere");
    const auto catalog = zelo_kit::i18n::builtin_catalog(language);
    for (auto _ : state)
        for (std::string_view k : keys) benchmark::DoNotOptimize(zelo_kit::i18n::translate(catalog, k));
    // A rate over single lookups, which stays comparable when the table grows.
    state.counters["lookups"] = benchmark::Counter(double(keys.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CatalogLookups)->Arg(5)->Arg(9)->Unit(benchmark::kMicrosecond);

}  // namespace
