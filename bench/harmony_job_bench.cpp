/*
 * Times the harmony analysis of one rendered song in two ways. The song is rendered on first use
 * and shared by both benchmarks, which fetch it before their timed loops and skip themselves when
 * it has no samples. One benchmark runs the complete job and labels the result with a digest; the
 * other calls the steps directly and reports mean seconds per step as counters. The step
 * parameters are written out here, so a change inside the job does not reach the second benchmark
 * by itself.
 */
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <string>

#include "bpm-core/tempo.hpp"
#include "murrel-quindle-engine/service/harmony/harmony_job.hpp"
#include "pcm-core/layout_conversion.hpp"
#include "service/rendered_song.hpp"
#include "support/digest.hpp"
#include "spectrum-core/frame_features.hpp"
#include "test_support.hpp"
#include "tonality-core/chord/spectral/analyze.hpp"

// The transcription's harmony thread on the four-minute song of the stage benchmark: the whole
// analysis, then each of its steps on its own, so that the share of each can be read. The label
// digests the result (chords, key, tempo, grid origin) so that two builds can be compared.
namespace {

using Clock = std::chrono::steady_clock;
namespace harmony = murrel_quindle_engine::service::harmony;

const pcm_core::AudioBuffer& four_minute_song() {
    static const pcm_core::AudioBuffer audio = [] {
        onnx_core::testing::TempDir dir;
        const rendered_song::SongSpec spec{"four-minutes", 120.0f, 9, true, {{9, true}, {5, false}, {0, false}, {7, false}}, 120, 0.0f};
        auto song = rendered_song::render_song(spec, dir.path());
        // A failed render is stored as an empty buffer and is not retried, so callers must test
        // samples.empty() before timing.
        return song ? std::move(song->audio) : pcm_core::AudioBuffer{};
    }();
    return audio;
}

// Values are mixed in a fixed order and floats by their bit pattern, so a confidence that differs
// in its last bit already changes the digest. The chord count and grid origin are repeated in
// plain text to hint at what moved when two digests differ.
std::string digest(const harmony::HarmonyAnalysis& a) {
    mq_bench::Digest d;
    for (const auto& c : a.chords) {
        d.text(c.name()), d.text(c.degree.value_or("")), d.mix(c.start_ms), d.mix(c.end_ms);
        d.mix(std::bit_cast<std::uint32_t>(c.confidence));
    }
    if (a.key) d.text(a.key->tonic), d.text(a.key->mode), d.mix(std::bit_cast<std::uint32_t>(a.key->confidence));
    d.mix(a.tempo_valid), d.mix(std::bit_cast<std::uint32_t>(a.bpm)), d.mix(a.grid_origin_ms);
    return d.hex() + " chords " + std::to_string(a.chords.size()) + " origin " + std::to_string(a.grid_origin_ms);
}

void BM_HarmonyAnalysisFourMinuteSong(benchmark::State& state) {
    const pcm_core::AudioBuffer& song = four_minute_song();
    if (song.samples.empty()) return state.SkipWithError("fluidsynth failed");
    // Declared outside the loop so that the error check and the digest run after timing has ended.
    std::expected<harmony::HarmonyAnalysis, std::string> result;
    for (auto _ : state) result = harmony::run_harmony_analysis(song);
    if (!result) return state.SkipWithError(result.error().c_str());
    state.SetLabel(digest(*result));
}
BENCHMARK(BM_HarmonyAnalysisFourMinuteSong)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->UseRealTime();

// The steps one after another, each timed; the sum is close to the whole.
void BM_HarmonyStepsFourMinuteSong(benchmark::State& state) {
    const pcm_core::AudioBuffer& song = four_minute_song();
    if (song.samples.empty()) return state.SkipWithError("fluidsynth failed");
    double split[6] = {};
    for (auto _ : state) {
        auto t = Clock::now();
        // Charges the time since the previous lap to one slot, then restarts from the same
        // reading, so no gap falls between steps: readings at 0, 2 and 5 s give 2 and 3.
        const auto lap = [&t](double& into) {
            const auto now = Clock::now();
            into += std::chrono::duration<double>(now - t).count();
            t = now;
        };
        pcm_core::AudioBuffer mono = pcm_core::downmix_to_mono(song);
        auto side = pcm_core::extract_side(song);
        lap(split[0]);
        auto fine = spectrum_core::new_feature_extractor({4096, 512, mono.sample_rate});
        auto fine_frames = spectrum_core::extract_frame_features(*fine, mono.samples);
        lap(split[1]);
        auto coarse = spectrum_core::new_feature_extractor({8192, 2048, mono.sample_rate});
        auto coarse_frames = spectrum_core::extract_frame_features(*coarse, mono.samples);
        lap(split[2]);
        auto tempo = bpm_core::analyze_tempo(mono, {70.0f, 180.0f});
        lap(split[3]);
        const float duration = static_cast<float>(mono.frame_count()) / static_cast<float>(mono.sample_rate);
        // The side samples go in as a span, which owns nothing, so side has to outlive input.
        // Building the input counts towards the chord slot.
        auto input = tonality_core::chord::spectral::TonalInput::create(mono.samples, std::span<const float>(side->samples),
                                                                        mono.sample_rate, duration);
        auto chords = tonality_core::chord::spectral::analyze_chords(*input, {}, {}, {});
        lap(split[4]);
        // Keeps the compiler from dropping work whose results are otherwise unread. It follows the
        // last lap, so it adds nothing to the slots.
        benchmark::DoNotOptimize(chords);
        benchmark::DoNotOptimize(tempo);
        benchmark::DoNotOptimize(fine_frames);
        benchmark::DoNotOptimize(coarse_frames);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["downmix_side_s"] = split[0] / n;
    state.counters["fine_frames_s"] = split[1] / n;
    state.counters["coarse_frames_s"] = split[2] / n;
    state.counters["tempo_s"] = split[3] / n;
    state.counters["chords_s"] = split[4] / n;
}
BENCHMARK(BM_HarmonyStepsFourMinuteSong)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->UseRealTime();

}  // namespace
