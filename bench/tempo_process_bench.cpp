// The whole tempo path as a process (decode a 16-bit stereo WAV, tempo and beats) against
// `aubio tempo` (Debian aubio-tools) on the same file: a generated 124 BPM drum loop of 5, 10,
// 15 and 30 minutes. Each program runs once untimed, then three times, alternating; the
// counters are the medians of wall time, CPU time (user and system: steadier on a shared
// machine; also per minute of audio, which stays flat when the cost is linear in the length)
// and peak resident memory (the child's own high-water mark), the ratios ours over aubio's,
// and the beat F-measure of our printed beats. Without aubio only our figures show.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec-core/wav.hpp"
#include "support/beat_scoring.hpp"
#include "support/child_process.hpp"
#include "test_signals.hpp"

namespace {

using mq_bench::median;
using Run = mq_bench::ChildRun;

Run spawn(const std::vector<std::string>& argv, const std::filesystem::path& out) { return mq_bench::run_child(argv, out); }

void BM_TempoProcess(benchmark::State& state) {
    const auto seconds = static_cast<float>(state.range(0));
    constexpr float bpm = 124.0f;
    const auto dir = std::filesystem::temp_directory_path() / ("tempo-process-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto wav = dir / "loop.wav", ours_out = dir / "ours.txt", aubio_out = dir / "aubio.txt";
    {
        const std::vector<float> mono = velmora_test::drum_loop(bpm, seconds);
        pcm_core::AudioBuffer audio;
        audio.layout = pcm_core::Stereo{};
        audio.sample_rate = 44100;
        audio.samples.reserve(mono.size() * 2);
        for (float v : mono) {
            audio.samples.push_back(v);
            audio.samples.push_back(0.8f * v);
        }
        if (!codec_core::export_wav(wav.string(), audio)) {
            state.SkipWithError("cannot write the WAV file");
            return;
        }
    }
    std::vector<double> ours_s, ours_mib, ours_cpu, ours_sys, aubio_s, aubio_mib, aubio_cpu;
    // One untimed run of each first: the memory this process just gave back to the kernel
    // and the freshly written file are settled for both alike. Then the order alternates, so
    // neither program always runs first.
    const auto run_ours = [&] { return spawn({TEMPO_PROBE_PATH, wav.string()}, ours_out); };
    const auto run_aubio = [&] { return spawn({"aubio", "tempo", wav.string()}, aubio_out); };
    (void)run_ours();
    (void)run_aubio();
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            Run ours, aubio;
            if (round % 2 == 0) {
                ours = run_ours();
                aubio = run_aubio();
            } else {
                aubio = run_aubio();
                ours = run_ours();
            }
            if (!ours.ok) {
                state.SkipWithError("tempo_probe failed");
                break;
            }
            ours_s.push_back(ours.wall_seconds);
            ours_mib.push_back(ours.peak_mib);
            ours_cpu.push_back(ours.cpu_seconds);
            ours_sys.push_back(ours.system_seconds);
            if (aubio.ok) {
                aubio_s.push_back(aubio.wall_seconds);
                aubio_mib.push_back(aubio.peak_mib);
                aubio_cpu.push_back(aubio.cpu_seconds);
            }
        }
    }
    std::vector<double> truth, beats;
    for (double t = 0.0; t < seconds - 0.1; t += 60.0 / bpm) truth.push_back(t);
    {
        std::ifstream in(ours_out);
        std::string first;
        std::getline(in, first);
        state.counters["bpm"] = first.empty() ? 0.0 : std::stod(first);
        for (double t; in >> t;) beats.push_back(t);
    }
    state.counters["beat_F"] = bpm_test::score_beats(truth, beats).f_measure;
    state.counters["ours_s"] = median(ours_s);
    state.counters["ours_MiB"] = median(ours_mib);
    state.counters["ours_cpu_s"] = median(ours_cpu);
    state.counters["ours_sys_s"] = median(ours_sys);
    const double minutes = seconds / 60.0;
    state.counters["ours_cpu_s_per_min"] = median(ours_cpu) / minutes;
    if (!aubio_s.empty()) {
        state.counters["aubio_s"] = median(aubio_s);
        state.counters["aubio_MiB"] = median(aubio_mib);
        state.counters["aubio_cpu_s"] = median(aubio_cpu);
        state.counters["aubio_cpu_s_per_min"] = median(aubio_cpu) / minutes;
        state.counters["cpu_ratio"] = median(ours_cpu) / median(aubio_cpu);
        state.counters["time_ratio"] = median(ours_s) / median(aubio_s);
        state.counters["memory_ratio"] = median(ours_mib) / median(aubio_mib);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TempoProcess)->ArgName("seconds")->Arg(300)->Arg(600)->Arg(900)->Arg(1800)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
