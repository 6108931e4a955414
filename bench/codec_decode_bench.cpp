#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "codec-core/decode.hpp"

// Decoding 10 minutes of stereo FLAC and MP3, next to the ffmpeg command line decoding the
// same file to raw f32 as the yardstick.
namespace {

class SongFiles {
public:
    SongFiles() {
        std::string pattern = (std::filesystem::temp_directory_path() / "codec-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
        const std::string source =
            "ffmpeg -nostdin -v error -y -filter_complex "
            "\"anoisesrc=d=600:c=pink:r=44100:a=0.2:seed=1[a];sine=f=110:r=44100:d=600[b];"
            "[a][b]amerge=inputs=2\" ";
        if (std::system((source + "-c:a flac " + flac()).c_str()) != 0 ||
            std::system((source + "-c:a libmp3lame -b:a 192k " + mp3()).c_str()) != 0) {
            std::abort();
        }
    }
    ~SongFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string flac() const { return (dir_ / "song.flac").string(); }
    std::string mp3() const { return (dir_ / "song.mp3").string(); }

private:
    std::filesystem::path dir_;
};

const SongFiles& songs() {
    static const SongFiles files;
    return files;
}

void decode(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        auto out = codec_core::audio::decode::decode_audio_file(path, codec_core::audio::decode::UNLIMITED_DECODE_LIMITS);
        if (!out) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out->samples.data());
    }
}

void ffmpeg_cli(benchmark::State& state, const std::string& path) {
    const std::string cmd = "ffmpeg -nostdin -v quiet -i " + path + " -f f32le - > /dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    }
}

void BM_DecodeFlacTenMinutes(benchmark::State& state) { decode(state, songs().flac()); }
void BM_FfmpegCliFlacTenMinutes(benchmark::State& state) { ffmpeg_cli(state, songs().flac()); }
void BM_DecodeMp3TenMinutes(benchmark::State& state) { decode(state, songs().mp3()); }
void BM_FfmpegCliMp3TenMinutes(benchmark::State& state) { ffmpeg_cli(state, songs().mp3()); }

}  // namespace

BENCHMARK(BM_DecodeFlacTenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegCliFlacTenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeMp3TenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegCliMp3TenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();
