/*
 * Times fingering and grid snapping on synthetic bass lines of 2,000 and 10,000 notes. The input
 * is built before the timed loop, and each iteration works from the same unchanged notes.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "murrel-quindle-engine/domain/note/ops.hpp"

namespace {

using namespace murrel_quindle_engine::domain::note;

// A busy bass line: a note about every eighth at 120 BPM, some overlapping, off the grid.
std::vector<BassNote> bass_line(std::size_t count) {
    // The fixed seed gives the same line in each run, so timings compare.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pitch(28, 62), jitter(-40, 40), length(80, 600);
    std::vector<BassNote> notes(count);
    for (std::size_t i = 0; i < count; ++i) {
        BassNote& n = notes[i];
        n.id = "note-" + std::to_string(i + 2);
        // The sum is signed until the cast, and its least value is 1000 - 40 = 960, so it can't
        // wrap. Neighbouring starts lie 170 to 330 ms apart, which keeps the notes in order of
        // start.
        n.start_ms = static_cast<std::uint64_t>(1000 + 250 * static_cast<std::int64_t>(i) + jitter(random));
        n.end_ms = n.start_ms + static_cast<std::uint64_t>(length(random));
        n.pitch = pitch(random);
        n.string = 3;
        n.velocity = 100;
        n.confidence = 0.9f;
    }
    return notes;
}

// Runs on the GUI thread for one command: 2,000 notes should fit in a 16 ms frame.
void BM_OptimizeFingering(benchmark::State& state) {
    const auto notes = bass_line(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto placed = optimize_fingering(notes, BassTuning::Standard);
        benchmark::DoNotOptimize(placed.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_OptimizeFingering)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The notes are fingered first, outside the timing, so only the snapping is measured.
void BM_QuantizeNotes(benchmark::State& state) {
    const auto notes = optimize_fingering(bass_line(static_cast<std::size_t>(state.range(0))), BassTuning::Standard);
    for (auto _ : state) {
        auto snapped = quantize_notes(notes, {}, QuantizeGrid::Sixteenth, 112.0f, 10'000'000);
        benchmark::DoNotOptimize(snapped.data());
    }
    // Counts notes, so the rates at both sizes show how the cost grows.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_QuantizeNotes)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
