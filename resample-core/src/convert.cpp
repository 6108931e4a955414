/*
 * Converts whole audio buffers to another sample rate, and brings buffers to a wanted layout, rate
 * and peak level. A rate conversion works out the output length first, then pushes the input and a
 * tail of zeros through a sinc resampler in fixed chunks until that many frames are out. The mono
 * form takes its input from a callback and leaves the chunking to MonoConversionStream. Conforming
 * settles the layout, then the rate, then the peak, and the first step that fails ends it with
 * that step's error.
 */
#include "resample-core/convert.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <vector>

#include "pcm-core/layout_conversion.hpp"
#include "resample-core/mono_stream.hpp"
#include "resample-core/sinc_resampler.hpp"

namespace resample_core::finite::convert {
namespace {

using u128 = unsigned __int128;

// Chunk of the conversion's resampler. The filter's output does not depend on how its input
// is cut, so feeding the padded input in pieces gives the frames one whole-input chunk would,
// while the workspaces stay small.
constexpr std::size_t kChunk = 16384;

}  // namespace

namespace {

// The chunked pass over `frames` frames of `d` channels; fill(start, c, dst) writes channel c of
// input frames start .. start + kChunk - 1 to dst, zeros past the input's end.
template <class Fill>
std::expected<pcm_core::AudioBuffer, ResampleError> convert_chunks(pcm_core::ChannelLayout layout, std::size_t frames,
                                                                   std::uint64_t d, std::uint32_t source_rate,
                                                                   std::uint32_t target_rate, const Fill& fill,
                                                                   const ConversionStop& stopped = {}) {
    // Rounds to the nearest frame: 1000 frames from 48000 to 44100 are 918.75, and (44100000 +
    // 24000) / 48000 gives 919. The product is taken in 128 bits because frames times rate can
    // pass 64.
    const u128 expected128 = (u128(frames) * target_rate + source_rate / 2) / source_rate;
    if (expected128 > UINT64_MAX) return std::unexpected(ResampleError::resample_failed("output frame count overflow"));
    const auto expected = static_cast<std::size_t>(expected128);
    // A very short input can round to nothing: one frame from 48000 to 8000 gives (8000 + 24000) /
    // 48000 = 0. The result is then an empty buffer at the target rate, not an error.
    if (expected == 0) return pcm_core::AudioBuffer{layout, {}, target_rate, false};

    // The zeros after the input flush the filter.
    const std::uint64_t padded = std::uint64_t(frames) + (source_rate + target_rate - 1) / target_rate + 258;
    const double ratio = static_cast<double>(target_rate) / static_cast<double>(source_rate);
    auto resampler = engine::SincResampler::create(ratio, engine::kMaxRelativeRatio, engine::kSincSettings, kChunk,
                                                   static_cast<std::size_t>(d));
    if (!resampler) return std::unexpected(ResampleError::resample_failed(resampler.error()));

    pcm_core::AudioBuffer result{layout, {}, target_rate, false};
    try {
        // Taking the memory up front turns a failed allocation into an error value here and spares
        // the push_back loop from regrowing the vector.
        result.samples.reserve(expected * d);
    } catch (const std::exception&) {
        return std::unexpected(ResampleError::allocation_failed("converted audio samples", u128(expected) * d * 4));
    }
    std::vector<std::vector<float>> in_blocks(d, std::vector<float>(kChunk));
    std::vector<std::vector<float>> out_blocks(d, std::vector<float>(resampler->output_frames_next()));
    // These spans point into the blocks for the whole loop, so the blocks must not be resized
    // after this.
    const std::vector<std::span<const float>> in(in_blocks.begin(), in_blocks.end());
    const std::vector<std::span<float>> out(out_blocks.begin(), out_blocks.end());
    std::size_t produced = 0;
    // Two conditions end the loop: enough frames are out, or the padded input is used up. The
    // second can leave the result short, which the check after the loop turns into an error.
    for (std::uint64_t start = 0; start < padded && produced < expected; start += kChunk) {
        if (stopped && stopped()) return std::unexpected(ResampleError::resample_failed("the conversion was stopped"));
        for (std::size_t c = 0; c < d; ++c) fill(start, c, in_blocks[c].data());
        auto delivered = resampler->process(in, out);
        if (!delivered) return std::unexpected(ResampleError::resample_failed(delivered.error()));
        // Only frames whose taps lie inside the padded input count, as in one whole-input pass.
        const std::size_t take = std::min(expected - produced, *delivered);
        // Frames go out interleaved, whatever order the source used, which is why the result is
        // marked as not planar.
        for (std::size_t k = 0; k < take; ++k) {
            for (std::size_t c = 0; c < d; ++c) result.samples.push_back(out_blocks[c][k]);
        }
        produced += take;
    }
    if (produced < expected) {
        return std::unexpected(ResampleError::resample_failed("resampler did not flush the complete output duration"));
    }
    return result;
}

}  // namespace

std::expected<pcm_core::AudioBuffer, ResampleError> convert_finite_buffer(const pcm_core::AudioBuffer& buffer,
                                                                          std::uint32_t target_rate) {
    const std::uint32_t source_rate = buffer.sample_rate;
    if (source_rate == 0 || target_rate == 0) return std::unexpected(ResampleError::unsupported_sample_rate(0));
    // This comes before the channel check, so a buffer already at the target rate is returned as
    // it is, sample order included, even with more than two channels.
    if (target_rate == source_rate) return buffer;
    const std::uint64_t d = buffer.channel_count();
    if (d != 1 && d != 2) {
        return std::unexpected(ResampleError::unsupported_channel_layout(
            "the resampler supports only mono and stereo audio, not " + std::to_string(d) + " channels"));
    }
    // Integer division drops an incomplete last frame of interleaved data.
    const std::size_t frames = buffer.samples.size() / d;
    return convert_chunks(buffer.layout, frames, d, source_rate, target_rate,
                          [&](std::uint64_t start, std::size_t c, float* dst) {
                              // With two channels of 100 frames, frame 5 of channel 1 is sample
                              // 105 in planar order and sample 11 in interleaved order. Indices
                              // past the end write zeros, since the resampler takes whole chunks
                              // only.
                              for (std::size_t j = 0; j < kChunk; ++j) {
                                  const std::uint64_t i = start + j;
                                  dst[j] = i >= frames     ? 0.0f
                                           : buffer.planar ? buffer.samples[c * frames + i]
                                                           : buffer.samples[i * d + c];
                              }
                          });
}

std::expected<pcm_core::AudioBuffer, ResampleError> convert_finite_mono(std::size_t frames, std::uint32_t source_rate,
                                                                        std::uint32_t target_rate,
                                                                        const MonoFrameReader& read,
                                                                        const ConversionStop& stopped) {
    auto stream = MonoConversionStream::open(frames, source_rate, target_rate, read, stopped);
    if (!stream) return std::unexpected(stream.error());
    pcm_core::AudioBuffer result{pcm_core::Mono{}, {}, target_rate, false};
    try {
        result.samples.resize(stream->total_frames());
    } catch (const std::exception&) {
        return std::unexpected(ResampleError::allocation_failed("converted audio samples", u128(stream->total_frames()) * 4));
    }
    // One call is enough, because read keeps refilling until the span, sized to the full frame
    // count, is full or a step fails.
    if (auto done = stream->read(std::span<float>(result.samples)); !done) return std::unexpected(done.error());
    return result;
}

namespace {

// An unset channel choice keeps whatever layout the buffer has.
bool changes_layout(const ConformSpec& spec, const pcm_core::AudioBuffer& buffer) {
    return spec.channels && *spec.channels != buffer.layout;
}

// Call this only after changes_layout has returned true: it dereferences spec.channels without a
// check.
std::expected<pcm_core::AudioBuffer, ResampleError> conformed_layout(const ConformSpec& spec,
                                                                     const pcm_core::AudioBuffer& buffer) {
    if (std::holds_alternative<pcm_core::Mono>(*spec.channels)) return pcm_core::downmix_to_mono(buffer);
    if (std::holds_alternative<pcm_core::Stereo>(*spec.channels)) return pcm_core::downmix_to_stereo(buffer);
    return std::unexpected(
        ResampleError::unsupported_channel_layout("Only Mono and Stereo target channels are supported"));
}

bool changes_rate(const ConformSpec& spec, const pcm_core::AudioBuffer& buffer) {
    return spec.target_rate && *spec.target_rate != buffer.sample_rate;
}

// Scales the buffer so that its largest magnitude becomes 1. With a peak of 0.5 the gain is 2, so
// -0.25 becomes -0.5; a peak of 2 is brought down the same way with a gain of 0.5.
void normalize_peak(pcm_core::AudioBuffer& buffer) {
    if (buffer.samples.empty()) return;
    float peak = 0.0f;
    for (const float x : buffer.samples) {
        // NaN samples have no say in the peak; they stay NaN after scaling.
        if (!std::isnan(x)) peak = std::max(peak, std::abs(x));
    }
    // An infinite peak would give a gain of zero, and a peak of 1e-5 or less would blow near
    // silence up to full scale, so both leave the buffer alone. A peak already within rounding
    // distance of 1 is not touched either.
    if (!std::isinf(peak) && peak > 1e-5f && std::abs(peak - 1.0f) > 1.1920929e-7f) {
        const float gain = 1.0f / peak;
        for (float& x : buffer.samples) x *= gain;
    }
}

// The rate and peak steps once the layout is settled.
std::expected<pcm_core::AudioBuffer, ResampleError> finish_conform(const ConformSpec& spec,
                                                                   pcm_core::AudioBuffer buffer) {
    // The layout has to be settled before this step, since the resampler takes one or two
    // channels. A six-channel buffer can change rate if it is mixed down first, and fails here if
    // no layout was asked for.
    if (changes_rate(spec, buffer)) {
        auto converted = convert_finite_buffer(buffer, *spec.target_rate);
        if (!converted) return std::unexpected(converted.error());
        buffer = std::move(*converted);
    }
    // Peak scaling comes last because the filter can itself change the peak.
    if (spec.normalize_peak) normalize_peak(buffer);
    return buffer;
}

}  // namespace

// Owns its buffer, so each step can replace it by a move; when nothing needs changing the samples
// are handed back without a copy.
std::expected<pcm_core::AudioBuffer, ResampleError> conform_audio(const ConformSpec& spec, pcm_core::AudioBuffer buffer) {
    if (changes_layout(spec, buffer)) {
        auto mixed = conformed_layout(spec, buffer);
        if (!mixed) return std::unexpected(mixed.error());
        buffer = std::move(*mixed);
    }
    return finish_conform(spec, std::move(buffer));
}

std::expected<pcm_core::AudioBuffer, ResampleError> conform_audio_copy(const ConformSpec& spec,
                                                                       const pcm_core::AudioBuffer& buffer) {
    // Read the argument directly where a step makes a new buffer anyway; copy only otherwise.
    if (changes_layout(spec, buffer)) {
        auto mixed = conformed_layout(spec, buffer);
        if (!mixed) return std::unexpected(mixed.error());
        return finish_conform(spec, std::move(*mixed));
    }
    // The layout already fits here, so the conversion can read the caller's buffer directly and
    // only its result is scaled.
    if (changes_rate(spec, buffer)) {
        auto converted = convert_finite_buffer(buffer, *spec.target_rate);
        if (!converted) return std::unexpected(converted.error());
        if (spec.normalize_peak) normalize_peak(*converted);
        return converted;
    }
    // Passing the argument by value makes the one copy. Neither layout nor rate changes on this
    // path, so just the optional peak step works on it.
    return finish_conform(spec, buffer);
}

}  // namespace resample_core::finite::convert
