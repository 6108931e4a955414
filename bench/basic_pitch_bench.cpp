// Basic Pitch on the converted network: inference and decoding of a rendered 4-minute bass
// line, and the decoder's melodia pass alone on the activations of a 5-minute one. Audio is
// rendered once, outside the timed loops. Peak memory is the process's high-water mark after
// each benchmark (it never goes down).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "bass_lines.hpp"
#include "pitch-core/transcription/basic_pitch/decoder.hpp"
#include "pitch-core/transcription/basic_pitch/inference.hpp"
#include "test_support.hpp"

namespace {

using namespace pitch_core::transcription;
using namespace pitch_core::transcription::basic_pitch;

// Differs from mix_recipe in the third value (6 against 11) and in the two closing flags, both off
// here; the thresholds and the 28 to 60 values are the same.
constexpr NoteDecoderConfig stem_recipe{0.5f, 0.3f, 6, 11, 28, 60, false, false};
constexpr NoteDecoderConfig mix_recipe{0.5f, 0.3f, 11, 11, 28, 60, true, true};
// No onset reaches 2, so only the melodia pass makes notes.
constexpr NoteDecoderConfig melodia_only{2.0f, 0.3f, 11, 11, 28, 60, false, true};

// On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB: 524288 reads as 512. Since the mark
// covers the whole process, a benchmark's figure can come from work an earlier one did.
void report_peak_memory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Loaded on the first call and then shared by each benchmark in the process. There is no benchmark
// state here to mark as skipped, so a runtime or model that fails to load prints its error and
// ends the process.
const BasicPitchSession& session() {
    static const BasicPitchSession s = [] {
        using namespace onnx_core::testing;
        auto runtime = onnx_core::identity::observe_runtime_identity(runtime_library());
        if (!runtime) {
            std::fprintf(stderr, "%s\n", runtime.error().message().c_str());
            std::exit(1);
        }
        auto loaded = load_basic_pitch_session_with_runtime(
            binary_dir() / "resources/models/basic-pitch-onnx/model.onnx", *runtime);
        if (!loaded) {
            std::fprintf(stderr, "%s\n", loaded.error().message().c_str());
            std::exit(1);
        }
        return std::move(*loaded);
    }();
    return s;
}

pcm_core::AudioBuffer rendered(double seconds) {
    const bass_lines::Song song{"bench", 33, 112.0, seconds, 7};
    onnx_core::testing::TempDir scratch;
    auto audio = bass_lines::render(song, bass_lines::compose(song), scratch.path());
    if (!audio) {
        std::fprintf(stderr, "%s\n", audio.error().c_str());
        std::exit(1);
    }
    return std::move(*audio);
}

// Kept for the life of the process, so the inference benchmark and the 4-minute activations use
// one rendering.
const pcm_core::AudioBuffer& four_minutes() {
    static const pcm_core::AudioBuffer audio = rendered(240.0);
    return audio;
}

// x_real_time divides the audio processed by the elapsed time and inverts it: two iterations of 12
// s each give 480 / 24 = 20, reported as 0.05, so lower is faster.
void BM_InferenceAndDecoding4Min(benchmark::State& state) {
    const pcm_core::AudioBuffer& audio = four_minutes();
    const auto token = sync_core::new_cancel_token();
    std::size_t notes = 0;
    for (auto _ : state) {
        auto activations = run_basic_pitch(session(), audio, token, nullptr);
        if (!activations) state.SkipWithError(activations.error().message().c_str());
        auto decoded = decode_basic_pitch_notes(*activations, stem_recipe);
        // A failed decode counts as zero notes and does not stop the run.
        notes = decoded ? decoded->size() : 0;
        benchmark::DoNotOptimize(decoded);
    }
    // Seconds of work per second of audio.
    state.counters["x_real_time"] = benchmark::Counter(240.0 * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["notes"] = static_cast<double>(notes);
    report_peak_memory(state);
}
// UseRealTime makes the rate counter divide by wall time instead of the main thread's CPU time,
// which would leave out work done on other threads.
BENCHMARK(BM_InferenceAndDecoding4Min)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Runs inference once per length and caches the result, so the decode benchmarks can repeat
// without paying for it again.
const BasicPitchActivations& activations(double seconds) {
    auto run = [](const pcm_core::AudioBuffer& audio) {
        auto a = run_basic_pitch(session(), audio, sync_core::new_cancel_token(), nullptr);
        if (!a) {
            std::fprintf(stderr, "%s\n", a.error().message().c_str());
            std::exit(1);
        }
        return std::move(*a);
    };
    // Exactly 300.0 selects the 5-minute line; whatever else is passed gets the 4-minute one, so a
    // new length needs its own branch and static.
    if (seconds == 300.0) {
        static const BasicPitchActivations five = run(rendered(300.0));
        return five;
    }
    static const BasicPitchActivations four = run(four_minutes());
    return four;
}

void BM_Decode(benchmark::State& state, NoteDecoderConfig config, double seconds) {
    // Fetched before the loop to keep rendering and inference out of the timing, though the peak
    // memory reported below still includes them.
    const BasicPitchActivations& a = activations(seconds);
    std::size_t notes = 0;
    for (auto _ : state) {
        auto decoded = decode_basic_pitch_notes(a, config);
        notes = decoded ? decoded->size() : 0;
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["frames"] = static_cast<double>(a.frame_count());
    state.counters["notes"] = static_cast<double>(notes);
    report_peak_memory(state);
}
// The stem and mix captures decode the same cached activations, so their times differ only through
// the recipe.
BENCHMARK_CAPTURE(BM_Decode, stem_recipe_4min, stem_recipe, 240.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, mix_recipe_4min, mix_recipe, 240.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, melodia_pass_5min, melodia_only, 300.0)->Unit(benchmark::kMillisecond);

}  // namespace
