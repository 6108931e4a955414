// Decodes an audio file and prints its tempo and beat times, one a line: the whole tempo path
// of one song as a process of its own, for timing against other command-line tools.

#include <cstdio>
#include <string>

#include "bpm-core/tempo.hpp"
#include "codec-core/decode.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tempo_probe <audio file>\n");
        return 2;
    }
    namespace decode = codec_core::audio::decode;
    auto audio = decode::decode_audio_file(argv[1], decode::UNLIMITED_DECODE_LIMITS);
    if (!audio) {
        std::fprintf(stderr, "%s\n", codec_core::describe_codec_error(audio.error()).c_str());
        return 1;
    }
    auto tempo = bpm_core::analyze_tempo(std::move(*audio), {70.0f, 180.0f});
    if (!tempo) {
        std::fprintf(stderr, "%s\n", tempo.error().c_str());
        return 1;
    }
    std::printf("%.2f bpm\n", tempo->bpm);
    for (const auto& b : tempo->beats) std::printf("%.3f\n", b.time);
    return 0;
}
