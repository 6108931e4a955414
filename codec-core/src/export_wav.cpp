#include <cmath>
#include <optional>

#include "codec-core/wav.hpp"
#include "pcm-core/layout_conversion.hpp"
#include "wav_writer.hpp"

namespace codec_core::wav {
namespace {

// Below this many samples the data size and the RIFF size both fit in 32 bits.
constexpr std::uint64_t kMaxSamples = 2147483584;

std::optional<std::uint16_t> wav_channels(const pcm_core::ChannelLayout& layout) {
    const std::uint64_t n = pcm_core::buffer::channel_count(layout);
    if (n == 1 || n == 2) return static_cast<std::uint16_t>(n);
    return std::nullopt;
}

}  // namespace

std::int16_t wav_sample_of(float x) noexcept {
    if (std::isnan(x)) return 0;
    const float clamped = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
    return static_cast<std::int16_t>(clamped * 32767.0f);
}

std::expected<void, CodecError> export_wav(const std::string& path, const pcm_core::AudioBuffer& buffer) {
    const auto channels = wav_channels(buffer.layout);
    if (!channels) {
        return std::unexpected(
            CodecError::unsupported_channel_layout("Only mono and stereo are supported for WAV export"));
    }
    const std::uint64_t rate = buffer.sample_rate;
    const std::uint64_t count = buffer.samples.size();
    if (rate == 0 || rate * *channels * 2 > 0xFFFFFFFFu || count % *channels != 0 || count >= kMaxSamples) {
        return std::unexpected(CodecError::invalid_input(
            "WAV export needs a valid sample rate, complete channel frames, and RIFF-bounded length"));
    }
    auto writer = WavWriter::create(path, *channels, buffer.sample_rate, static_cast<std::uint32_t>(count));
    if (!writer) return std::unexpected(writer.error());
    const pcm_core::AudioBuffer interleaved_copy = buffer.planar ? pcm_core::to_interleaved(buffer)
                                                                 : pcm_core::AudioBuffer{};
    const std::vector<float>& samples = buffer.planar ? interleaved_copy.samples : buffer.samples;
    for (const float x : samples) {
        if (auto w = writer->write_sample(wav_sample_of(x)); !w) return w;
    }
    return writer->finish();
}

}  // namespace codec_core::wav
