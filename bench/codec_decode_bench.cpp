#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "codec-core/decode.hpp"

// Decoding songs of 2.5 to 15 minutes, next to the ffmpeg command line decoding the same file
// to raw f32 as the yardstick. PCM is timed twice: inside this process, and as a whole process
// (this program started again with --decode-once <file>, so start-up and the first touch of
// the sample memory count as they do for ffmpeg).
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

void decode_process(benchmark::State& state, const std::string& path) {
    const std::string cmd = self_path().string() + " --decode-once " + path;
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) return state.SkipWithError("decode failed");
    }
}

void ffmpeg_cli(benchmark::State& state, const std::string& path) {
    const std::string cmd = "ffmpeg -nostdin -v quiet -i " + path + " -f f32le - > /dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
    }
}

const std::string& wav16(const benchmark::State& state) {
    return songs().song(static_cast<int>(state.range(0)), "pcm_s16le", "wav");
}

void BM_DecodeWav16(benchmark::State& state) { decode(state, wav16(state)); }
void BM_DecodeWav16Process(benchmark::State& state) { decode_process(state, wav16(state)); }
void BM_FfmpegCliWav16(benchmark::State& state) { ffmpeg_cli(state, wav16(state)); }

void BM_DecodeWav24TenMinutes(benchmark::State& state) { decode(state, songs().song(600, "pcm_s24le", "wav")); }
void BM_FfmpegCliWav24TenMinutes(benchmark::State& state) { ffmpeg_cli(state, songs().song(600, "pcm_s24le", "wav")); }
void BM_DecodeAiffTenMinutes(benchmark::State& state) { decode(state, songs().song(600, "pcm_s16be", "aiff")); }
void BM_FfmpegCliAiffTenMinutes(benchmark::State& state) { ffmpeg_cli(state, songs().song(600, "pcm_s16be", "aiff")); }

void BM_DecodeFlacTenMinutes(benchmark::State& state) { decode(state, songs().song(600, "flac", "flac")); }
void BM_FfmpegCliFlacTenMinutes(benchmark::State& state) { ffmpeg_cli(state, songs().song(600, "flac", "flac")); }
void BM_DecodeMp3TenMinutes(benchmark::State& state) {
    decode(state, songs().song(600, "libmp3lame -b:a 192k", "mp3"));
}
void BM_FfmpegCliMp3TenMinutes(benchmark::State& state) {
    ffmpeg_cli(state, songs().song(600, "libmp3lame -b:a 192k", "mp3"));
}

// 2.5, 5, 10 and 15 minutes.
void song_lengths(benchmark::internal::Benchmark* b) {
    for (const int seconds : {150, 300, 600, 900}) b->Arg(seconds);
}

}  // namespace

BENCHMARK(BM_DecodeWav16)->Apply(song_lengths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeWav16Process)->Apply(song_lengths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegCliWav16)->Apply(song_lengths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeWav24TenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegCliWav24TenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeAiffTenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegCliAiffTenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeFlacTenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegCliFlacTenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeMp3TenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegCliMp3TenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();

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
