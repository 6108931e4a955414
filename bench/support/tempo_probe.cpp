// Decodes an audio file and prints its tempo and beat times, one a line: the whole tempo path
// of one song as a process of its own, for timing against other command-line tools. The song
// goes from the decoder to the analysis block by block, so only its mono downmix is held.

#include <cstdio>
#include <string>

#include "bpm-core/tempo.hpp"
#include "codec-core/decode.hpp"

namespace {

namespace decode = codec_core::audio::decode;

class TempoSink final : public decode::DecodeSink {
public:
    explicit TempoSink(bpm_core::TempoStream& song) : song_(song) {}
    std::expected<void, codec_core::CodecError> start(const decode::StreamFormat& format) override {
        song_.start(format.sample_rate, format.channels, format.expected_frames);
        return {};
    }
    std::expected<void, codec_core::CodecError> take(std::span<const float> interleaved) override {
        song_.append(interleaved);
        return {};
    }

private:
    bpm_core::TempoStream& song_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tempo_probe <audio file>\n");
        return 2;
    }
    bpm_core::TempoStream song;
    TempoSink sink(song);
    auto decoded = decode::decode_audio_file_to(argv[1], decode::UNLIMITED_DECODE_LIMITS, {}, sink);
    if (!decoded) {
        std::fprintf(stderr, "%s\n", codec_core::describe_codec_error(decoded.error()).c_str());
        return 1;
    }
    auto tempo = bpm_core::analyze_tempo(std::move(song), {70.0f, 180.0f});
    if (!tempo) {
        std::fprintf(stderr, "%s\n", tempo.error().c_str());
        return 1;
    }
    std::printf("%.2f bpm\n", tempo->bpm);
    for (const auto& b : tempo->beats) std::printf("%.3f\n", b.time);
    return 0;
}
