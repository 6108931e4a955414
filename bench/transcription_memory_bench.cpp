// Memory of the transcription job on long songs, as the session lends them: a rendered
// four-minute song repeated to 4, 20, 60 and 120 minutes (two hours: the longest song the
// session opens), and a 10-minute song transcribed five times in one process. Each row shows
// the song's own decoded size, the peak resident size while the job runs (from the process's
// high-water mark, reset before the job), the peak over the song, and what stays resident
// once the result is dropped.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "murrel-quindle-engine/infra/resources.hpp"
#include "murrel-quindle-engine/service/transcribe/pipeline.hpp"
#include "service/rendered_song.hpp"
#include "support/rendered_songs.hpp"
#include "support/resident_memory.hpp"
#include "test_support.hpp"

namespace {

namespace pipeline = murrel_quindle_engine::service::transcribe;
using rendered_song::SongSpec;

using mq_bench::status_mib;
void reset_peak() { mq_bench::reset_peak_resident(); }

// The four-minute song of transcription_bench, rendered once per process.
const pcm_core::AudioBuffer& four_minutes() {
    static const pcm_core::AudioBuffer song = [] {
        mq_bench::point_at_models();
        onnx_core::testing::TempDir dir;
        const SongSpec spec{"four-minutes", 120.0f, 9, true, {{9, true}, {5, false}, {0, false}, {7, false}}, 120, 0.0f};
        auto rendered = rendered_song::render_song(spec, dir.path());
        if (!rendered) {
            std::fprintf(stderr, "fluidsynth failed\n");
            std::exit(1);
        }
        return std::move(rendered->audio);
    }();
    return song;
}

// The four-minute song repeated (and cut) to `minutes`.
pcm_core::AudioBuffer song_of(double minutes) {
    const pcm_core::AudioBuffer& base = four_minutes();
    pcm_core::AudioBuffer out = base;
    const std::size_t want =
        static_cast<std::size_t>(minutes * 60.0 * base.sample_rate) * static_cast<std::size_t>(base.channel_count());
    out.samples.clear();
    out.samples.shrink_to_fit();
    out.samples.reserve(want);
    while (out.samples.size() < want) {
        const std::size_t take = std::min(want - out.samples.size(), base.samples.size());
        out.samples.insert(out.samples.end(), base.samples.begin(), base.samples.begin() + static_cast<std::ptrdiff_t>(take));
    }
    return out;
}

bool transcribe(const pcm_core::SharedAudioBuffer& lent) {
    auto paths = murrel_quindle_engine::infra::resources::locate_ai_models();
    if (!paths) return false;
    const auto token = sync_core::new_cancel_token();
    auto outcome = pipeline::run_transcription_pipeline("bench.wav", &lent, nullptr, {"standard", true}, *paths, token, {});
    return std::holds_alternative<pipeline::TranscriptionResult>(outcome);
}

void BM_LongSong(benchmark::State& state) {
    const double minutes = static_cast<double>(state.range(0));
    for (auto _ : state) {
        pcm_core::SharedAudioBuffer lent = pcm_core::share_audio_buffer(song_of(minutes));
        ::malloc_trim(0);
        const double before = status_mib("VmRSS");
        reset_peak();
        if (!transcribe(lent)) return state.SkipWithError("the transcription failed");
        state.counters["song_mib"] = double(lent.audio().samples.size()) * sizeof(float) / 1048576.0;
        state.counters["before_mib"] = before;
        state.counters["peak_mib"] = status_mib("VmHWM");
        state.counters["peak_over_song_mib"] = status_mib("VmHWM") - before;
        ::malloc_trim(0);
        state.counters["after_mib"] = status_mib("VmRSS");
    }
}
BENCHMARK(BM_LongSong)->ArgName("minutes")->Arg(4)->Arg(10)->Arg(20)->Arg(60)->Arg(120)->Iterations(1)->Unit(benchmark::kSecond);

// The same song five times over: what stays after each should not climb.
void BM_RepeatedTranscriptions(benchmark::State& state) {
    for (auto _ : state) {
        pcm_core::SharedAudioBuffer lent = pcm_core::share_audio_buffer(song_of(10));
        double first = 0;
        for (int i = 1; i <= 5; ++i) {
            if (!transcribe(lent)) return state.SkipWithError("the transcription failed");
            ::malloc_trim(0);
            const double rss = status_mib("VmRSS");
            if (i == 1) first = rss;
            state.counters["after_" + std::to_string(i) + "_mib"] = rss;
        }
        state.counters["fifth_over_first_mib"] = status_mib("VmRSS") - first;
    }
}
BENCHMARK(BM_RepeatedTranscriptions)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
