// The bass voice: the product's (recurrences and a table) against the same formulas evaluated
// directly each sample, per note and per second of sound; and a large notes-only session's
// synth lane, as opening it renders it.
//   build/bench/bass_voice_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "direct_bass_voice.hpp"
#include "murrel-quindle-engine/domain/session/note_render.hpp"
#include "murrel-quindle-engine/infra/playback/note_synth.hpp"

namespace {

using namespace murrel_quindle_engine;
using domain::note::BassNote;
using domain::note::NoteTechnique;

// One note of each technique, 520 ms held as the audition asks, at 44.1 kHz.
template <class Voice>
void voice_of_each_technique(benchmark::State& state, Voice voice) {
    std::size_t samples = 0;
    for (auto _ : state) {
        for (std::uint8_t t = 0; t < 6; ++t) {
            const auto out = voice(static_cast<std::int32_t>(33 + t), std::uint8_t{100}, t, std::uint64_t{520}, 44100u);
            benchmark::DoNotOptimize(out.data());
            samples += out.size();
        }
    }
    // Seconds over (samples / 1e9): nanoseconds a sample; seconds over (notes / 1000): ms a note.
    state.counters["ns_per_sample"] =
        benchmark::Counter(static_cast<double>(samples) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ms_per_note"] = benchmark::Counter(6.0 * static_cast<double>(state.iterations()) / 1000.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_VoiceRecurrences(benchmark::State& state) {
    voice_of_each_technique(state, [](std::int32_t p, std::uint8_t v, std::uint8_t t, std::uint64_t ms, std::uint32_t r) {
        return infra::playback::audition::synthesize_bass_note(p, v, t, ms, r).samples;
    });
}
BENCHMARK(BM_VoiceRecurrences)->Unit(benchmark::kMicrosecond);

void BM_VoiceDirectFormulas(benchmark::State& state) {
    voice_of_each_technique(state, direct_voice::direct_bass_voice);
}
BENCHMARK(BM_VoiceDirectFormulas)->Unit(benchmark::kMicrosecond);

// How far the two are apart over the same notes, in dB of the difference's energy against the
// signal's (reported once, as counters).
void BM_VoiceDifference(benchmark::State& state) {
    double error = 0.0, signal = 0.0;
    float worst = 0.0f;
    for (auto _ : state) {
        error = signal = 0.0;
        for (std::uint8_t t = 0; t < 6; ++t) {
            for (const std::uint32_t rate : {8000u, 44100u, 96000u}) {
                const auto fast = infra::playback::audition::synthesize_bass_note(28 + 7 * t, 90, t, 1500, rate).samples;
                const auto direct = direct_voice::direct_bass_voice(28 + 7 * t, 90, t, 1500, rate);
                for (std::size_t i = 0; i < direct.size(); ++i) {
                    const double d = double(fast[i]) - direct[i];
                    error += d * d;
                    signal += double(direct[i]) * direct[i];
                    worst = std::max(worst, std::fabs(fast[i] - direct[i]));
                }
            }
        }
    }
    state.counters["difference_db"] = 10.0 * std::log10(error / signal);
    state.counters["worst_abs"] = worst;
}
BENCHMARK(BM_VoiceDifference)->Iterations(1)->Unit(benchmark::kMillisecond);

// 90,000 notes, the size of notes-only session an open renders, packed into ten minutes so
// that the lane's buffer stays small (the render's cost is in the notes).
constexpr std::uint64_t session_ms = 600'000;
std::vector<BassNote> long_session() {
    std::vector<BassNote> notes(90'000);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        notes[i].id = "note-" + std::to_string(i + 1);
        notes[i].start_ms = i * session_ms / notes.size();
        notes[i].end_ms = notes[i].start_ms + 120 + (i * 37) % 400;
        notes[i].pitch = 28 + static_cast<std::int32_t>((i * 5) % 26);
        notes[i].velocity = static_cast<std::uint8_t>(40 + (i * 13) % 80);
        notes[i].technique = static_cast<NoteTechnique>(i % 6);
    }
    return notes;
}

std::vector<float> direct_synth(std::int32_t pitch, std::uint8_t velocity, NoteTechnique technique,
                                std::uint64_t duration_ms, std::uint32_t sample_rate) {
    return direct_voice::direct_bass_voice(pitch, velocity, static_cast<std::uint8_t>(technique), duration_ms,
                                           sample_rate);
}

void BM_LongSessionLane(benchmark::State& state) {
    const auto notes = long_session();
    const bool direct = state.range(0) != 0;
    for (auto _ : state) {
        const auto lane = direct ? domain::session::render_notes_audio(notes, session_ms, direct_synth)
                                 : domain::session::render_notes_audio(notes, session_ms);
        benchmark::DoNotOptimize(lane.samples.data());
    }
    state.counters["ms_per_note"] = benchmark::Counter(static_cast<double>(notes.size()) / 1000.0,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_LongSessionLane)->Arg(0)->ArgName("direct")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_LongSessionLane)->Arg(1)->ArgName("direct")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
