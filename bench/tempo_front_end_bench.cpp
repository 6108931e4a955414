// analyze_tempo end to end on 2.5 to 15 minutes of stereo 44.1 kHz (the cost should grow in
// proportion), and on 5 minutes of mono (what
// the harmony job hands over). The process's high-water mark is reset just before the analysis:
// peak_rss_MiB is the resident peak during the analysis, the caller's input included, and
// analysis_MiB what the analysis added on top of what was resident before it. With
// MQ_AUBIO_COMPARE set, the same track is written to a WAV file and timed through `aubio tempo`
// for comparison (Debian aubio-tools).

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bpm-core/tempo.hpp"
#include "test_signals.hpp"

namespace {

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM").
double status_mib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
    return 0.0;
}

// Lets the kernel's high-water mark start again from the current resident size.
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

pcm_core::AudioBuffer song(float seconds, int channels) {
    std::vector<float> mono = velmora_test::drum_loop(124.0f, seconds);
    pcm_core::AudioBuffer out;
    out.sample_rate = 44100;
    if (channels == 1) {
        out.layout = pcm_core::Mono{};
        out.samples = std::move(mono);
        return out;
    }
    out.layout = pcm_core::Stereo{};
    out.samples.reserve(mono.size() * 2);
    for (float v : mono) {
        out.samples.push_back(v);
        out.samples.push_back(0.8f * v);
    }
    return out;
}

void write_wav(const std::filesystem::path& path, const pcm_core::AudioBuffer& audio) {
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<std::uint32_t>(audio.samples.size() * 2);
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    f.write("data", 4);
    u32(bytes);
    for (float v : audio.samples) u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(v, -1.0f, 1.0f) * 32767.0f)));
}

void BM_AnalyzeTempo(benchmark::State& state) {
    const pcm_core::AudioBuffer audio = song(static_cast<float>(state.range(0)), static_cast<int>(state.range(1)));
    state.counters["input_MiB"] = static_cast<double>(audio.samples.size() * sizeof(float)) / (1024.0 * 1024.0);
    reset_peak_memory();
    const double before = status_mib("VmRSS");
    for (auto _ : state) {
        auto result = bpm_core::analyze_tempo(audio, {70.0f, 180.0f});
        benchmark::DoNotOptimize(result);
    }
    const double peak = status_mib("VmHWM");
    state.counters["peak_rss_MiB"] = peak;
    state.counters["analysis_MiB"] = peak - before;
    if (std::getenv("MQ_AUBIO_COMPARE") == nullptr) return;
    const auto wav = std::filesystem::temp_directory_path() / ("tempo-bench-" + std::to_string(getpid()) + ".wav");
    write_wav(wav, audio);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        execlp("aubio", "aubio", "tempo", wav.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) state.counters["aubio_tempo_s"] = seconds;
    std::filesystem::remove(wav);
}
BENCHMARK(BM_AnalyzeTempo)
    ->ArgNames({"seconds", "channels"})
    ->Args({150, 2})
    ->Args({300, 2})
    ->Args({450, 2})
    ->Args({600, 2})
    ->Args({900, 2})
    ->Args({300, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
