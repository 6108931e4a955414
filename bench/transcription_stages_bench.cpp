#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "murrel-quindle-engine/service/worker/engine_worker.hpp"
#include "service/rendered_song.hpp"
#include "support/digest.hpp"
#include "support/rendered_songs.hpp"
#include "test_support.hpp"

// Where the time of one whole transcription job goes: a four-minute rendered song submitted to
// the engine worker the way the application does after an import, through the full-mix
// recipe (no separation model), timed stage by stage from the job's own events, up to the
// finished event with the synth lane rendered. The label is a digest of the notes, chords, key and tempo (then one of the
// grid origin and the synth lane), so that two builds can be
// checked to give the same transcription.
namespace {

namespace pipeline = murrel_quindle_engine::service::transcribe;
namespace worker = murrel_quindle_engine::service::worker;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Moments of the job, in seconds from its submission; negative until seen.
struct StageClock {
    double harmony_start = -1.0;    // the harmony line (0.25): the analysis thread is running
    double harmony_end = -1.0;      // the analysis-ready event
    double notes_start = -1.0;      // the note stage's first line (0.68)
    double inference_end = -1.0;    // Basic Pitch's last report (the top of its range, 0.93)
    double fingering_start = -1.0;  // the fingering line (0.95)
    double total = 0.0;             // the finished event
};

struct Run {
    std::optional<worker::TranscriptionFinished> finished;
    std::string failure;
    StageClock clock;
};

// The application's side of the worker: waits for wake-ups and takes events as they come.
class Inbox {
public:
    Inbox() {
        auto started = worker::start_engine_worker([this] {
            {
                std::lock_guard lock(mutex_);
                ++wakes_;
            }
            woken_.notify_all();
        });
        if (!started) {
            std::fprintf(stderr, "%s\n", started.error().c_str());
            std::exit(1);
        }
        worker_.emplace(std::move(*started));
    }
    ~Inbox() { worker_.reset(); }

    worker::EngineWorker& worker() { return *worker_; }

    std::optional<worker::EngineEvent> next() {
        for (;;) {
            std::size_t seen;
            {
                std::lock_guard lock(mutex_);
                seen = wakes_;
            }
            auto event = worker::receive_engine_event(*worker_);
            if (event) return std::move(*event);
            if (event.error() == worker::NoEvent::Closed) return std::nullopt;
            std::unique_lock lock(mutex_);
            woken_.wait(lock, [&] { return wakes_ != seen; });
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    std::size_t wakes_ = 0;
    std::optional<worker::EngineWorker> worker_;
};

// One transcription job as the application submits it after an import: with the decoded
// song and its overview, automatic separation on (there is no separation model).
Run transcribe(Inbox& inbox, const pcm_core::AudioBuffer& song, const murrel_quindle_engine::infra::decode::WaveformOverview& overview) {
    worker::TranscribeBass job{pcm_core::share_audio_buffer(song), "bench.wav", {"standard", true}, overview, sync_core::new_cancel_token(), {1, 1},
                               pipeline::Language::English};
    Run run;
    const auto start = Clock::now();
    const auto now = [&] { return seconds(Clock::now() - start); };
    if (auto sent = worker::submit_engine_job(inbox.worker(), std::move(job)); !sent) {
        run.failure = sent.error();
        return run;
    }
    while (auto event = inbox.next()) {
        const double t = now();
        if (const auto* p = std::get_if<worker::JobProgress>(&*event)) {
            const auto at = [&](float f) { return std::fabs(p->fraction - f) < 1e-4f; };
            if (at(0.25f) && run.clock.harmony_start < 0) run.clock.harmony_start = t;
            if (at(0.68f) && run.clock.notes_start < 0) run.clock.notes_start = t;
            if (p->fraction >= 0.93f - 1e-4f && p->fraction < 0.94f) run.clock.inference_end = t;
            if (at(0.95f)) run.clock.fingering_start = t;
        } else if (std::holds_alternative<worker::AnalysisReady>(*event)) {
            run.clock.harmony_end = t;
        } else if (auto* done = std::get_if<worker::TranscriptionFinished>(&*event)) {
            run.clock.total = t;
            run.finished = std::move(*done);
            break;
        } else if (const auto* failed = std::get_if<worker::JobFailed>(&*event)) {
            run.failure = failed->message;
            break;
        }
    }
    return run;
}

// Everything the job hands the session.
std::string digest(const pipeline::TranscriptionResult& result) {
    mq_bench::Digest d;
    for (const auto& n : result.notes) {
        d.text(n.id);
        d.mix(n.start_ms), d.mix(n.end_ms), d.mix(static_cast<std::uint64_t>(n.pitch)), d.mix(n.velocity);
        d.mix(std::bit_cast<std::uint32_t>(n.confidence)), d.mix(n.string), d.mix(n.fret);
        d.mix(static_cast<std::uint64_t>(n.technique));
    }
    for (const auto& c : result.chords) {
        d.text(c.name()), d.text(c.degree.value_or("")), d.mix(c.start_ms), d.mix(c.end_ms);
        d.mix(std::bit_cast<std::uint32_t>(c.confidence));
    }
    if (result.key) d.text(result.key->tonic), d.text(result.key->mode), d.mix(std::bit_cast<std::uint32_t>(result.key->confidence));
    d.mix(result.tempo_valid), d.mix(std::bit_cast<std::uint32_t>(result.bpm));
    return d.hex() + " notes " + std::to_string(result.notes.size()) + " chords " + std::to_string(result.chords.size());
}

void BM_WholeJobFourMinuteSong(benchmark::State& state) {
    mq_bench::point_at_models();
    onnx_core::testing::TempDir dir;
    const rendered_song::SongSpec spec{"four-minutes", 120.0f, 9, true, {{9, true}, {5, false}, {0, false}, {7, false}}, 120, 0.0f};
    auto song = rendered_song::render_song(spec, dir.path());
    if (!song) return state.SkipWithError("fluidsynth failed");
    namespace decode = murrel_quindle_engine::infra::decode;
    auto buckets = decode::build_waveform_overview(song->audio, decode::waveform_bucket_count(song->audio));
    if (!buckets) return state.SkipWithError(buckets.error().c_str());
    const decode::WaveformOverview overview{*buckets, decode::build_waveform_levels(*buckets)};
    const double song_seconds = static_cast<double>(song->audio.frame_count()) / song->audio.sample_rate;
    Inbox inbox;
    Run run;
    for (auto _ : state) run = transcribe(inbox, song->audio, overview);
    if (!run.finished) return state.SkipWithError(("transcription failed: " + run.failure).c_str());
    const StageClock& c = run.clock;
    const double total = c.total;
    // Wall-clock segments of the worker thread as shares of the job; the harmony thread runs
    // beside them, so its own time is given apart.
    state.counters["x_real_time"] = total / song_seconds;
    state.counters["harmony_s"] = c.harmony_end - c.harmony_start;
    state.counters["basic_pitch_s"] = c.inference_end - c.notes_start;
    state.counters["share_setup"] = c.harmony_start / total;
    state.counters["share_until_notes"] = (c.notes_start - c.harmony_start) / total;
    state.counters["share_basic_pitch"] = (c.inference_end - c.notes_start) / total;
    state.counters["share_decode_and_join"] = (c.fingering_start - c.inference_end) / total;
    state.counters["share_finish"] = (total - c.fingering_start) / total;
    // The grid origin and the synth lane's samples, apart, so that the first digest still
    // compares with older builds.
    mq_bench::Digest lane;
    lane.mix(run.finished->result.grid_origin_ms);
    // A mono lane is digested as the stereo one it plays as (each sample on both channels).
    if (run.finished->audio.synth_buffer) {
        const auto& synth = run.finished->audio.synth_buffer->audio();
        const int times = synth.channel_count() == 1 ? 2 : 1;
        for (const float v : synth.samples)
            for (int i = 0; i < times; ++i) lane.mix(std::bit_cast<std::uint32_t>(v));
    }
    state.SetLabel(digest(run.finished->result) + " lane " + lane.hex());
}
BENCHMARK(BM_WholeJobFourMinuteSong)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
