/*
 * Times the stages of a CREPE bass transcription: cutting audio into frames, running the model,
 * refining notes with the pitch track, and clustering, merging and placing them. The first two
 * stages work on a synthesised bass line, the last two on generated notes, activations and pitch
 * frames, so those need no model. Inputs are built before the timed loops. The model runs look for
 * the ONNX runtime and the model files under the build directory and are skipped with an error if
 * a session cannot be made.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "murrel-quindle-engine/service/transcribe/crepe/frame_mask.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/ghost_rescue.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/pitch_track.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/repitch.hpp"
#include "murrel-quindle-engine/service/transcribe/crepe/velocities.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/cluster.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/merge.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/session_notes.hpp"
#include "onnx-core/identity.hpp"
#include "pitch-core/transcription/crepe/inference.hpp"

namespace {

namespace fs = std::filesystem;
namespace pc = pitch_core::transcription::crepe;
namespace bp = pitch_core::transcription::basic_pitch;
using namespace murrel_quindle_engine::service::transcribe;

fs::path build_dir() {
    // The environment variable wins when it is set; otherwise the path is worked out from the
    // running program, two levels up.
    if (const char* dir = std::getenv("MQ_BINARY_DIR")) return dir;
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path();  // build/bench/<program>
}

// A walking bass line: a sine note of 110 to 220 Hz every 250 ms.
std::vector<float> bass_line(std::size_t seconds, std::uint32_t rate) {
    std::vector<float> v(seconds * rate);
    double phase = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // At 44.1 kHz a note lasts 44100 / 4 = 11025 samples. The remainder by 13 gives steps 0 to
        // 12, so the line climbs by semitones from 110 to 220 Hz and starts over.
        const std::size_t note = i / (rate / 4);
        const double hz = 110.0 * std::exp2(static_cast<double>(note % 13) / 12.0);
        // Adding up the phase keeps the wave continuous where the pitch changes; computing it from
        // i and the new frequency would make a jump at the note borders.
        phase += 2.0 * std::numbers::pi * hz / rate;
        v[i] = 0.4f * static_cast<float>(std::sin(phase));
    }
    return v;
}

// The session is bound once per process: the runtime binding is a process latch.
const pitch_core::transcription::CrepeSession* crepe_session(const char* model) {
    // One session per model file name. Map nodes stay where they are when others are added, so
    // pointers handed out earlier remain valid. A failed load stores nothing, and the next call
    // tries again.
    static std::map<std::string, pitch_core::transcription::CrepeSession> sessions;
    if (!sessions.contains(model)) {
        auto runtime = onnx_core::identity::observe_runtime_identity(build_dir() / "resources/models/onnxruntime/libonnxruntime.so");
        if (!runtime) return nullptr;
        auto s = pitch_core::transcription::load_crepe_session_with_runtime(build_dir() / "test-models" / model, 256, *runtime);
        if (!s) {
            std::fprintf(stderr, "%s\n", s.error().message().c_str());
            return nullptr;
        }
        sessions.emplace(model, std::move(*s));
    }
    return &sessions.at(model);
}

// Selection and framing of every frame of four minutes at 16 kHz, batch by batch.
void BM_CrepeFraming4Minutes(benchmark::State& state) {
    const std::vector<float> audio = bass_line(240, 16000);
    // Kept outside the loops so that its storage can be reused from batch to batch.
    std::vector<float> matrix;
    for (auto _ : state) {
        const auto selected = pc::select_crepe_frames(audio, std::nullopt, 0.001f, 1);
        for (std::size_t i = 0; i < selected.size(); i += 256) {
            // The last batch may be short: 600 selected frames would go as 256, 256 and 88.
            const std::size_t count = std::min<std::size_t>(256, selected.size() - i);
            pc::build_crepe_frames(audio, std::span(selected).subspan(i, count), matrix);
            benchmark::DoNotOptimize(matrix.data());
        }
    }
    // This is the frame count for the length of the audio, not the number of frames selected.
    state.counters["frames"] = static_cast<double>(pc::crepe_frame_count(audio.size()));
}
BENCHMARK(BM_CrepeFraming4Minutes)->Unit(benchmark::kMillisecond);

// The whole run over four minutes of 44.1 kHz stereo (downmix and 16 kHz conversion included).
void BM_CrepeRun4Minutes(benchmark::State& state, const char* model) {
    const pitch_core::transcription::CrepeSession* session = crepe_session(model);
    if (session == nullptr) {
        state.SkipWithError("no CREPE session (build the models and run ./setup.sh)");
        return;
    }
    const std::vector<float> mono = bass_line(240, 44100);
    pcm_core::AudioBuffer stereo{pcm_core::Stereo{}, {}, 44100, false};
    stereo.samples.reserve(mono.size() * 2);
    // Both channels get the same sample, so the stereo input holds the same line as the mono one.
    for (float v : mono) stereo.samples.insert(stereo.samples.end(), {v, v});
    const auto token = sync_core::new_cancel_token();
    for (auto _ : state) {
        auto r = pc::run_crepe_batched(*session, stereo, std::nullopt, 0.001f, token, {});
        if (!r) state.SkipWithError(r.error().message().c_str());
        benchmark::DoNotOptimize(r);
    }
}
// Wall time is used because the runtime may spread its work over several threads, which the CPU
// time of this thread would miss.
BENCHMARK_CAPTURE(BM_CrepeRun4Minutes, sigmoid_model, "crepe_full.onnx")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CrepeRun4Minutes, crossing_rate_model, "crepe_crossing_rate.onnx")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CrepeRun4Minutes, autocorrelation_model, "crepe_autocorrelation.onnx")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Input shared by the two note benchmarks. The activations hold 88 values per frame, row after
// row, and the track has one entry per 10 ms.
struct Workload {
    std::vector<bp::NoteEvent> notes;
    bp::BasicPitchActivations fused;
    std::vector<crepe::PitchFrame> track;
};

// 10,000 notes of a busy line (one every 250 ms, some near-simultaneous doubles and
// repeats), with activations and a pitch track over its 42 minutes.
Workload workload(std::size_t count) {
    // The fixed seed repeats the same notes. Values in a braced list are drawn from left to right,
    // so moving a draw changes the notes after it.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pitch(28, 60), jitter(-30, 30), length(60, 400);
    std::uniform_real_distribution<float> amp(0.2f, 1.0f);
    Workload w;
    for (std::size_t i = 0; i < count; ++i) {
        // The first start is at least 970, so the signed sum is never negative when cast.
        // Neighbouring starts are 190 to 310 ms apart, and a note of up to 400 ms can overlap the
        // next.
        const auto start = static_cast<std::uint64_t>(1000 + 250 * static_cast<std::int64_t>(i) + jitter(random));
        const auto p = static_cast<std::uint8_t>(pitch(random));
        w.notes.push_back({"basic-pitch", std::nullopt, start, start + static_cast<std::uint64_t>(length(random)),
                           amp(random), p, 90});
        // Every fifth note gets a double an octave up, 20 ms later and 180 ms long: 10,000 notes
        // become 12,000.
        if (i % 5 == 0) w.notes.push_back({"basic-pitch", std::nullopt, start + 20, start + 200, amp(random),
                                           static_cast<std::uint8_t>(p + 12), 70});
    }
    // Needs a count of at least 1, since back() on an empty list is undefined.
    const std::uint64_t end_ms = w.notes.back().end_ms + 1000;
    // Multiplying first matters in integer arithmetic: 10,000 ms give 220,500,000 / 256,000 = 861
    // frames, while 22050 / 256000 alone would be 0.
    const std::size_t frames = static_cast<std::size_t>(end_ms * 22050 / 256000);
    w.fused = {std::vector<float>(frames * 88, 0.1f), std::vector<float>(frames * 88, 0.05f)};
    for (std::size_t i = 0; i < frames; i += 7) w.fused.onsets[i * 88 + 20] = 0.6f;
    w.track.resize(end_ms / 10);
    for (std::size_t i = 0; i < w.track.size(); ++i) {
        // The pitch value moves up by one every 25 entries (250 ms), from 40 to 51, and then
        // returns: entry 310 gives 12 % 12 = 0, so 40 again. The next value cycles through 0.5,
        // 0.75 and 1.0, and the one after it climbs from 0.01 to 0.058 within each 250 ms.
        w.track[i] = {i * 10, 40.0f + static_cast<float>(i / 25 % 12), 0.5f + 0.5f * static_cast<float>(i % 3) / 2.0f,
                      0.01f + 0.05f * static_cast<float>(i % 25) / 25.0f, true};
    }
    return w;
}

// The three steps run in a chain, each on the notes the one before left. The workload is const, so
// every iteration starts from the same notes.
void BM_RefineNotes10000(benchmark::State& state) {
    const Workload w = workload(10000);
    for (auto _ : state) {
        auto notes = crepe::rescue_ghost_notes(w.notes, w.fused, w.track, 28, 67);
        notes = crepe::repitch_notes_with_crepe(std::move(notes), w.track);
        crepe::velocities_from_pitch_track(notes, w.track);
        benchmark::DoNotOptimize(notes.data());
    }
    // Counts the notes going in, doubles included and before the rescue step: 12,000 here.
    state.counters["notes"] = static_cast<double>(w.notes.size());
}
BENCHMARK(BM_RefineNotes10000)->Unit(benchmark::kMillisecond);

// Takes the generated notes directly, without the refinement above, so the two rows can be read
// separately.
void BM_PostProcess10000(benchmark::State& state) {
    const Workload w = workload(10000);
    for (auto _ : state) {
        auto timed = postprocess::cluster_notes(w.notes, postprocess::pack_cluster_settings(28, 67, true));
        // The clustered notes are moved in and replaced by the merged ones, which the last step
        // then places for the standard bass tuning.
        timed = postprocess::merge_repeated_notes(std::move(timed), w.fused, w.track, 28, 67);
        auto placed = postprocess::build_session_notes(timed, murrel_quindle_engine::domain::note::BassTuning::Standard);
        benchmark::DoNotOptimize(placed.data());
    }
    state.counters["notes"] = static_cast<double>(w.notes.size());
}
BENCHMARK(BM_PostProcess10000)->Unit(benchmark::kMillisecond);

}  // namespace
