#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "codec-core/decode.hpp"
#include "support/child_process.hpp"

// Decoding songs of 2.5 to 15 minutes. Each row says what it compares: "ProcessVsFfmpeg" rows
// time whole processes against whole processes (this program started again with
// --decode-once <file> against the ffmpeg command line decoding the same file to raw f32);
// "InProcess" rows time a warm decode inside this process and compare with nothing.
//   codec_decode_bench --benchmark_filter=Wav
namespace {

std::filesystem::path self_path() { return std::filesystem::read_symlink("/proc/self/exe"); }

class SongFiles {
public:
    SongFiles() {
        std::string pattern = (std::filesystem::temp_directory_path() / "codec-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
    }
    ~SongFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // Pink noise with a low sine under it, stereo at 44.1 kHz, made on first use.
    const std::string& song(int seconds, const std::string& codec, const std::string& extension) {
        std::string name = std::to_string(seconds) + "-" + codec.substr(0, codec.find(' ')) + "." + extension;
        auto found = made_.find(name);
        if (found != made_.end()) return found->second;
        const std::string path = (dir_ / name).string();
        const std::string d = std::to_string(seconds);
        const std::string cmd = "ffmpeg -nostdin -v error -y -filter_complex \"anoisesrc=d=" + d +
                                ":c=pink:r=44100:a=0.2:seed=1[a];sine=f=110:r=44100:d=" + d +
                                "[b];[a][b]amerge=inputs=2\" -c:a " + codec + " " + path;
        if (std::system(cmd.c_str()) != 0) std::abort();
        return made_.emplace(name, path).first->second;
    }

private:
    std::filesystem::path dir_;
    std::map<std::string, std::string> made_;
};

SongFiles& songs() {
    static SongFiles files;
    return files;
}

void decode(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        auto out = codec_core::audio::decode::decode_audio_file(path, codec_core::audio::decode::UNLIMITED_DECODE_LIMITS);
        if (!out) return state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out->samples.data());
    }
}

using mq_bench::median;

// Whole process against whole process: this program started again with --decode-once (start-up,
// loading the decoder and the first touch of the sample memory count, as they do for ffmpeg)
// and the ffmpeg command line decoding the same file to raw f32. Three rounds in alternating
// order; the medians and ours over ffmpeg's.
void process_against_ffmpeg(benchmark::State& state, const std::string& path) {
    const auto ours = [&] { return mq_bench::run_child({self_path().string(), "--decode-once", path}, "/dev/null"); };
    const auto theirs = [&] {
        return mq_bench::run_child({"ffmpeg", "-nostdin", "-v", "quiet", "-i", path, "-f", "f32le", "-"}, "/dev/null");
    };
    (void)ours();
    (void)theirs();
    std::vector<double> ours_wall, ours_cpu, ours_mib, ffmpeg_wall, ffmpeg_cpu, ffmpeg_mib;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            mq_bench::ChildRun a, b;
            if (round % 2 == 0) {
                a = ours();
                b = theirs();
            } else {
                b = theirs();
                a = ours();
            }
            if (!a.ok || !b.ok) return state.SkipWithError("a decode process failed");
            ours_wall.push_back(a.wall_seconds * 1e3);
            ours_cpu.push_back(a.cpu_seconds * 1e3);
            ours_mib.push_back(a.peak_mib);
            ffmpeg_wall.push_back(b.wall_seconds * 1e3);
            ffmpeg_cpu.push_back(b.cpu_seconds * 1e3);
            ffmpeg_mib.push_back(b.peak_mib);
        }
        state.SetIterationTime(median(ours_wall) / 1e3);
    }
    state.SetLabel("whole process vs whole process (ffmpeg CLI)");
    state.counters["ours_ms"] = median(ours_wall);
    state.counters["ffmpeg_ms"] = median(ffmpeg_wall);
    state.counters["ours_cpu_ms"] = median(ours_cpu);
    state.counters["ffmpeg_cpu_ms"] = median(ffmpeg_cpu);
    state.counters["ours_MiB"] = median(ours_mib);
    state.counters["ffmpeg_MiB"] = median(ffmpeg_mib);
    state.counters["wall_ratio"] = median(ours_wall) / median(ffmpeg_wall);
    state.counters["cpu_ratio"] = median(ours_cpu) / median(ffmpeg_cpu);
}

// In-process: a warm decode inside this process, with nothing to compare against here (a
// whole ffmpeg process pays start-up that this row does not); for our own changes only.
void in_process(benchmark::State& state, const std::string& path) {
    decode(state, path);
    state.SetLabel("in-process only (no yardstick)");
}

const std::string& wav16(const benchmark::State& state) {
    return songs().song(static_cast<int>(state.range(0)), "pcm_s16le", "wav");
}
const std::string& wav24() { return songs().song(600, "pcm_s24le", "wav"); }
const std::string& aiff() { return songs().song(600, "pcm_s16be", "aiff"); }
const std::string& flac() { return songs().song(600, "flac", "flac"); }
const std::string& mp3() { return songs().song(600, "libmp3lame -b:a 192k", "mp3"); }

void BM_InProcessWav16(benchmark::State& state) { in_process(state, wav16(state)); }
void BM_ProcessVsFfmpegWav16(benchmark::State& state) { process_against_ffmpeg(state, wav16(state)); }
void BM_InProcessWav24TenMinutes(benchmark::State& state) { in_process(state, wav24()); }
void BM_ProcessVsFfmpegWav24TenMinutes(benchmark::State& state) { process_against_ffmpeg(state, wav24()); }
void BM_InProcessAiffTenMinutes(benchmark::State& state) { in_process(state, aiff()); }
void BM_ProcessVsFfmpegAiffTenMinutes(benchmark::State& state) { process_against_ffmpeg(state, aiff()); }
void BM_InProcessFlacTenMinutes(benchmark::State& state) { in_process(state, flac()); }
void BM_ProcessVsFfmpegFlacTenMinutes(benchmark::State& state) { process_against_ffmpeg(state, flac()); }
void BM_InProcessMp3TenMinutes(benchmark::State& state) { in_process(state, mp3()); }
void BM_ProcessVsFfmpegMp3TenMinutes(benchmark::State& state) { process_against_ffmpeg(state, mp3()); }

// 2.5, 5, 10 and 15 minutes.
void song_lengths(benchmark::internal::Benchmark* b) {
    for (const int seconds : {150, 300, 600, 900}) b->Arg(seconds);
}

}  // namespace

BENCHMARK(BM_InProcessWav16)->Apply(song_lengths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessVsFfmpegWav16)->Apply(song_lengths)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_InProcessWav24TenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessVsFfmpegWav24TenMinutes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_InProcessAiffTenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessVsFfmpegAiffTenMinutes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_InProcessFlacTenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessVsFfmpegFlacTenMinutes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_InProcessMp3TenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessVsFfmpegMp3TenMinutes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--decode-once") == 0) {
        auto out = codec_core::audio::decode::decode_audio_file(argv[2], codec_core::audio::decode::UNLIMITED_DECODE_LIMITS);
        return out ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
