/*
 * Turns float audio into 16-bit mono or stereo PCM WAV, either from a whole buffer or from a lane
 * of parts placed in time. Both write_wav overloads check the format first, because the writer is
 * given the sample count before the first sample, then convert and pass on the samples in
 * interleaved order. The first failed write ends the work with its error. Neither overload commits
 * the file; export_wav does that for the file it creates.
 */
#include <algorithm>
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
    // NaN fails both comparisons below and would reach the integer cast, where the result is
    // undefined.
    if (std::isnan(x)) return 0;
    const float clamped = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
    // The cast truncates toward zero: 0.5 gives 16383 and -1.0 gives -32767, so -32768 is never
    // produced.
    return static_cast<std::int16_t>(clamped * 32767.0f);
}

namespace {

// The channel count of a buffer that fits a 16-bit WAV.
std::expected<std::uint16_t, CodecError> wav_channels_of(const pcm_core::AudioBuffer& buffer) {
    const auto channels = wav_channels(buffer.layout);
    if (!channels) {
        return std::unexpected(
            CodecError::unsupported_channel_layout("Only mono and stereo are supported for WAV export"));
    }
    const std::uint64_t rate = buffer.sample_rate;
    const std::uint64_t count = buffer.samples.size();
    // The header holds the byte rate in 32 bits, e.g. 48000 * 2 * 2 = 192000, so the product is
    // checked in 64 bits. An empty buffer passes and gives a file of just the header.
    if (rate == 0 || rate * *channels * 2 > 0xFFFFFFFFu || count % *channels != 0 || count >= kMaxSamples) {
        return std::unexpected(CodecError::invalid_input(
            "WAV export needs a valid sample rate, complete channel frames, and RIFF-bounded length"));
    }
    return *channels;
}

}  // namespace

std::expected<void, CodecError> write_wav(base_core::file::AtomicFile& file, const pcm_core::AudioBuffer& buffer) {
    const auto channels = wav_channels_of(buffer);
    if (!channels) return std::unexpected(channels.error());
    const auto count = static_cast<std::uint32_t>(buffer.samples.size());
    WavWriter writer(file, *channels, buffer.sample_rate, count);
    if (buffer.planar) {
        // Interleaved as it is written: a copy would hold the whole song again.
        const std::size_t frames = buffer.samples.size() / *channels;
        for (std::size_t i = 0; i < frames; ++i) {
            // Planar samples hold one channel after the other: with 3 stereo frames, the indexes
            // are read as 0, 3, 1, 4, 2, 5.
            for (std::size_t c = 0; c < *channels; ++c) {
                if (auto w = writer.write_sample(wav_sample_of(buffer.samples[c * frames + i])); !w) return w;
            }
        }
        return writer.finish();
    }
    for (const float x : buffer.samples) {
        if (auto w = writer.write_sample(wav_sample_of(x)); !w) return w;
    }
    return writer.finish();
}

std::uint64_t wav_file_bytes(std::uint64_t frames, std::uint16_t channels) noexcept {
    return 44 + frames * channels * 2;
}

std::expected<void, CodecError> write_wav(base_core::file::AtomicFile& file, const pcm_core::SparseLane& lane,
                                          std::uint16_t channels) {
    const std::uint64_t count = lane.frames * channels;
    if ((channels != 1 && channels != 2) || lane.sample_rate == 0 ||
        std::uint64_t{lane.sample_rate} * channels * 2 > 0xFFFFFFFFu || count >= kMaxSamples) {
        return std::unexpected(CodecError::invalid_input(
            "WAV export needs a valid sample rate, complete channel frames, and RIFF-bounded length"));
    }
    WavWriter writer(file, channels, lane.sample_rate, static_cast<std::uint32_t>(count));
    // The lane is mono, so one value is repeated for each channel of the frame.
    const auto write_frame = [&](float x) -> std::expected<void, CodecError> {
        const std::int16_t v = wav_sample_of(x);
        for (std::uint16_t c = 0; c < channels; ++c) {
            if (auto w = writer.write_sample(v); !w) return w;
        }
        return {};
    };
    // The parts in order, silence between them and after the last.
    std::uint64_t frame = 0;
    for (const pcm_core::LanePart& part : lane.parts) {
        // This stops at the first part beyond the end, so it relies on parts sorted by start. It
        // also keeps the subtraction below from wrapping.
        if (part.start >= lane.frames) break;
        for (; frame < part.start; ++frame) {
            if (auto w = write_frame(0.0f); !w) return w;
        }
        const std::uint64_t n = std::min<std::uint64_t>(part.samples.size(), lane.frames - part.start);
        // Where parts overlap, the earlier one wins: if frame is 200 and this part starts at 150,
        // its first 50 samples are skipped.
        for (std::uint64_t i = frame - part.start; i < n; ++i, ++frame) {
            if (auto w = write_frame(part.samples[i]); !w) return w;
        }
    }
    // Pads to exactly lane.frames, the length the header has already declared.
    for (; frame < lane.frames; ++frame) {
        if (auto w = write_frame(0.0f); !w) return w;
    }
    return writer.finish();
}

std::expected<void, CodecError> export_wav(const std::string& path, const pcm_core::AudioBuffer& buffer) {
    // Checked before the file is created, so an unsupported buffer fails without touching the
    // disk.
    if (auto ok = wav_channels_of(buffer); !ok) return std::unexpected(ok.error());
    // Unnamed while it is written: a killed export leaves nothing beside the target.
    auto file = base_core::file::AtomicFile::create_unnamed(path, wav_temporary_prefix, "");
    if (!file) return std::unexpected(map_wav_error(file.error()));
    if (auto w = write_wav(*file, buffer); !w) return w;
    if (auto c = file->commit(); !c) return std::unexpected(map_wav_error(c.error()));
    return {};
}

}  // namespace codec_core::wav
