/*
 * Renders songs to audio, sends each through the transcription pipeline and reports the results as
 * benchmark counters. One benchmark times a single long song; the other walks a whole set and
 * scores notes, tempo, key and chords against what was rendered. Both set up the model location
 * first, then go through transcribe(), which ends the process if the models cannot be located and
 * otherwise splits the wall time by stage through the pipeline's callbacks.
 */
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "murrel-quindle-engine/infra/resources.hpp"
#include "murrel-quindle-engine/service/transcribe/pipeline.hpp"
#include "service/rendered_song.hpp"
#include "support/rendered_songs.hpp"
#include "test_support.hpp"

// The whole transcription without a separation model (the real Basic Pitch network on the
// mix), on songs rendered with fluidsynth: speed on four minutes, and accuracy on eight
// songs in several keys and tempos.
namespace {

namespace fs = std::filesystem;
namespace pipeline = murrel_quindle_engine::service::transcribe;
using Clock = std::chrono::steady_clock;
using rendered_song::Chord;
using rendered_song::SongSpec;

// One pipeline run with its clock readings. The stage times share their first and last instants
// with total_seconds, so they add up to it; harmony_seconds overlaps them and must not be added on
// top.
struct Timed {
    pipeline::TranscriptionOutcome outcome;
    std::map<std::string, double> stage_seconds;  // from a stage's first line to the next stage's
    double harmony_seconds = 0.0;                 // the harmony thread, start to result
    double total_seconds = 0.0;
};

Timed transcribe(const pcm_core::AudioBuffer& song) {
    auto paths = murrel_quindle_engine::infra::resources::locate_ai_models();
    if (!paths) {
        std::fprintf(stderr, "%s\n", paths.error().c_str());
        std::exit(1);
    }
    // The cancelled outcome only fills the variant until the pipeline's return value replaces it.
    Timed timed{pipeline::TranscriptionCancelled{}, {}, 0.0, 0.0};
    // Guards the timings and the current stage, since the harmony result arrives from a thread of
    // its own.
    std::mutex mutex;
    const auto start = Clock::now();
    auto last = start;
    std::string stage = "setup";
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    pipeline::PipelineCallbacks callbacks;
    callbacks.progress = [&](const pipeline::PipelineProgress& p) {
        std::lock_guard lock(mutex);
        // Further lines of the same stage change nothing, so time is booked only when the name
        // changes. If the first new name comes 0.5 s after the start, "setup" gets 0.5 s; a stage
        // that returns later adds to its earlier sum.
        if (p.stage == stage) return;
        const auto now = Clock::now();
        timed.stage_seconds[stage] += seconds(now - last);
        stage = p.stage;
        last = now;
    };
    callbacks.analysis_ready = [&](murrel_quindle_engine::service::harmony::HarmonyAnalysis) {
        std::lock_guard lock(mutex);
        timed.harmony_seconds = seconds(Clock::now() - start);
    };
    const auto token = sync_core::new_cancel_token();
    const pcm_core::SharedAudioBuffer lent = pcm_core::share_audio_buffer(song);  // the session's handle
    timed.outcome = pipeline::run_transcription_pipeline("bench.wav", &lent, nullptr, {"standard", true}, *paths, token,
                                                         callbacks);
    const auto end = Clock::now();
    // No later stage closes the last one, so its time is booked here; without this the shares
    // would not add up to 1.
    timed.stage_seconds[stage] += seconds(end - last);
    timed.total_seconds = seconds(end - start);
    return timed;
}

void report_peak_memory(benchmark::State& state) {
    // Linux gives ru_maxrss in KiB. It is the peak over the life of the process, so rendering and
    // earlier benchmarks count too.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_TranscribeFourMinuteSong(benchmark::State& state) {
    mq_bench::point_at_models();
    onnx_core::testing::TempDir dir;
    // 120 bars of four beats at 120 BPM make 240 seconds.
    const SongSpec spec{"four-minutes", 120.0f, 9, true, {{9, true}, {5, false}, {0, false}, {7, false}}, 120, 0.0f};
    auto song = rendered_song::render_song(spec, dir.path());
    if (!song) return state.SkipWithError("fluidsynth failed");
    const double song_seconds = static_cast<double>(song->audio.frame_count()) / song->audio.sample_rate;
    Timed timed{pipeline::TranscriptionCancelled{}, {}, 0.0, 0.0};
    for (auto _ : state) timed = transcribe(song->audio);
    // Must come before the std::get below, which throws on any other outcome.
    if (!std::holds_alternative<pipeline::TranscriptionResult>(timed.outcome)) return state.SkipWithError("failed");
    state.counters["song_s"] = song_seconds;
    // Processing time over song length: 60 s spent on a 240 s song gives 0.25, and lower is
    // faster.
    state.counters["x_real_time"] = timed.total_seconds / song_seconds;
    state.counters["harmony_s"] = timed.harmony_seconds;
    for (const auto& [stage, s] : timed.stage_seconds) state.counters["share_" + stage] = s / timed.total_seconds;
    state.counters["notes"] = static_cast<double>(std::get<pipeline::TranscriptionResult>(timed.outcome).notes.size());
    report_peak_memory(state);
}
BENCHMARK(BM_TranscribeFourMinuteSong)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Not a speed figure: the accuracy of the whole job on rendered songs, printed per song.
// state.range(0): the shared eight, the development set, or the held-out set of the note
// accuracy figures (bench/support/rendered_songs.hpp).
void BM_AccuracyOnRenderedSongs(benchmark::State& state) {
    mq_bench::point_at_models();
    onnx_core::testing::TempDir dir;
    const std::vector<mq_bench::MixSong> songs = state.range(0) == 0   ? mq_bench::accuracy_mix_songs()
                                                 : state.range(0) == 1 ? mq_bench::development_songs()
                                                                       : mq_bench::fresh_songs();
    double f_sum = 0.0, chord_sum = 0.0;
    int tempo_ok = 0, key_ok = 0, n = 0;
    for (auto _ : state) {
        std::printf("%-17s %6s %6s %6s %8s %6s %-10s %6s\n", "song", "F", "P", "R", "bpm", "tempo", "key", "chords");
        for (const mq_bench::MixSong& mix : songs) {
            const SongSpec& spec = mix.song;
            auto song = mq_bench::render_mix_song(mix, dir.path());
            if (!song) return state.SkipWithError("fluidsynth failed");
            const Timed timed = transcribe(song->audio);
            const auto* result = std::get_if<pipeline::TranscriptionResult>(&timed.outcome);
            if (!result) return state.SkipWithError("transcription failed");
            const bass_lines::Score score = rendered_song::note_score(*song, result->notes);
            // At 120 BPM this accepts 115.2 to 124.8, so a tempo read at half or double speed
            // counts as off.
            const bool tempo = std::fabs(result->bpm - spec.bpm) <= 0.04f * spec.bpm;
            const std::string want = std::string(rendered_song::tonic_name(spec.tonic)) + (spec.minor ? " minor" : " major");
            // The key is compared as text, tonic spelling included; "none" never matches, so a
            // song without a key counts as wrong.
            const std::string got = result->key ? result->key->tonic + " " + result->key->mode : "none";
            const double chords = rendered_song::chord_accuracy(result->chords, song->chords);
            std::printf("%-17s %6.3f %6.3f %6.3f %8.2f %6s %-10s %6.3f\n", spec.name.c_str(), score.f_measure(),
                        score.precision(), score.recall(), result->bpm, tempo ? "ok" : "off", got.c_str(), chords);
            f_sum += score.f_measure();
            chord_sum += chords;
            tempo_ok += tempo;
            key_ok += got == want;
            ++n;
        }
    }
    state.counters["note_F"] = f_sum / n;
    // The cast keeps the fraction: 7 of 8 songs give 0.875, where integer division would give 0.
    state.counters["tempo_within_4pc"] = static_cast<double>(tempo_ok) / n;
    state.counters["key_right"] = static_cast<double>(key_ok) / n;
    state.counters["chord_accuracy"] = chord_sum / n;
}
BENCHMARK(BM_AccuracyOnRenderedSongs)->DenseRange(0, 2)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
