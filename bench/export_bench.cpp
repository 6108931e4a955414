/*
 * Measures how long the tab PDF, MIDI and text review exporters take on a made-up bass groove.
 * groove() builds the session view before the timing loop, so the loops hold the export work and
 * not the setup. The PDF cases turn the view into tab input, lay it out and render it, while the
 * other two make a single call. Results go through DoNotOptimize, which keeps the compiler from
 * dropping work whose output is otherwise unused. The two PDF cases differ in the title and in the
 * font argument.
 */
#include <benchmark/benchmark.h>

#include "engrave-core/tab/bass/convert.hpp"
#include "engrave-core/tab/bass/document.hpp"
#include "murrel-quindle-engine/service/export/midi.hpp"
#include "murrel-quindle-engine/service/export/pdf_tab.hpp"
#include "murrel-quindle-engine/service/export/text_review.hpp"

namespace {

using murrel_quindle_engine::domain::session::ExportView;
using murrel_quindle_engine::domain::session::TabNote;

std::vector<std::filesystem::path> no_fonts() { return {}; }

// A groove of eighth notes at 120 BPM (four to a second) spread over the four strings.
ExportView groove(std::size_t notes) {
    ExportView view;
    view.title = "Benchmark Groove";
    view.tuning_name = "standard";
    view.tempo_bpm = 120.0f;
    // The four string rows and the one track must exist before the loop, which writes to tab[i %
    // 4] and tracks[0] by index.
    view.tab.resize(4);
    view.tracks.push_back({"bass-main", "bass", std::nullopt, {}, {}});
    for (std::size_t i = 0; i < notes; ++i) {
        const double start = static_cast<double>(i) * 0.25;
        const auto fret = static_cast<std::uint8_t>(i % 12);
        view.notes.push_back({start, 0.2, static_cast<std::uint8_t>(28 + fret), 96});
        view.tab[i % 4].push_back(TabNote{i, start, 0.2, static_cast<std::uint8_t>(28 + fret), 96, fret});
        // Keeps the track's notes parallel to view.notes, so entry i is the same note in both; the
        // next line marks notes 0, 7, 14 and so on as slides.
        view.tracks[0].notes.emplace_back();
        if (i % 7 == 0) view.tracks[0].notes.back().technique = "slide";
    }
    // Adds two-second regions, which carry times but no chord, until they cover the notes at 250
    // ms apiece: 4,000 notes last 1,000,000 ms and get 500 regions, and zero notes get none.
    for (std::size_t c = 0; c * 2000 < notes * 250; ++c) {
        murrel_quindle_engine::domain::harmony::ChordRegion region;
        region.start_ms = c * 2000;
        region.end_ms = region.start_ms + 2000;
        view.chords.push_back(region);
    }
    return view;
}

// 500 measures of 4/4 holding 4,000 notes, quantized to sixteenths.
void BM_TabPdf500Measures(benchmark::State& state) {
    const ExportView view = groove(4000);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto input = murrel_quindle_engine::service::exports::build_tab_export_input(view, 2);
        const auto doc = engrave_core::tab::bass::build_bass_tab(input.notes, input.request);
        const auto pdf = engrave_core::tab::bass::render_tab_pdf(*doc, &no_fonts);
        bytes = pdf->bytes.size();
        benchmark::DoNotOptimize(pdf->bytes.data());
    }
    state.counters["pdf_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TabPdf500Measures)->Unit(benchmark::kMillisecond);

// The same tab with a Chinese title: one face is read and subset per render.
void BM_TabPdf500MeasuresCjkTitle(benchmark::State& state) {
    ExportView view = groove(4000);
    view.title = "\xE5\x8D\x88\xE5\xA4\x9C\xE5\xBE\x8B\xE5\x8A\xA8";
    for (auto _ : state) {
        const auto input = murrel_quindle_engine::service::exports::build_tab_export_input(view, 2);
        const auto doc = engrave_core::tab::bass::build_bass_tab(input.notes, input.request);
        const auto pdf = engrave_core::tab::bass::render_tab_pdf(*doc);
        benchmark::DoNotOptimize(pdf->bytes.data());
    }
}
BENCHMARK(BM_TabPdf500MeasuresCjkTitle)->Unit(benchmark::kMillisecond);

void BM_Midi10000Notes(benchmark::State& state) {
    const ExportView view = groove(10000);
    for (auto _ : state) {
        const std::string file = murrel_quindle_engine::service::exports::build_midi_file(view, view.tempo_bpm);
        benchmark::DoNotOptimize(file.data());
    }
    // Counts 10,000 notes per iteration, so the report gives a rate in notes per second beside the
    // time.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 10000);
}
BENCHMARK(BM_Midi10000Notes)->Unit(benchmark::kMillisecond);

void BM_TextReview10000Notes(benchmark::State& state) {
    const ExportView view = groove(10000);
    for (auto _ : state) {
        const std::string text = murrel_quindle_engine::service::exports::build_text_review(view);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 10000);
}
BENCHMARK(BM_TextReview10000Notes)->Unit(benchmark::kMillisecond);

}  // namespace
