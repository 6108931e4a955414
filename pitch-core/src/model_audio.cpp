/*
 * Turns a recording of any channel layout into the mono signal a model expects, at the model's
 * rate. Opening builds a stream whose reader mixes down just the frames the resampler asks for;
 * callers then either read it piece by piece or have the whole result collected in one buffer.
 * Both ways go through the same reader and the same error mapping, so they agree on samples and on
 * how a cancel is reported.
 */
#include "pitch-core/transcription/model_audio.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <variant>

#include "pcm-core/layout_conversion.hpp"
#include "resample-core/convert.hpp"
#include "resample-core/mono_stream.hpp"

namespace pitch_core::transcription {

namespace convert = resample_core::finite::convert;

namespace {

// A conversion stopped by the token also comes back as a resample error, so the token is asked
// first and a cancel is not shown as a conversion failure.
TranscriptionError conversion_failure(const resample_core::ResampleError& error, const sync_core::CancelToken* cancel) {
    if (cancel && sync_core::cancel_token_is_cancelled(*cancel)) return TranscriptionError::cancelled();
    return TranscriptionError::resample(resample_core::describe_resample_error(error));
}

}  // namespace

// The returned stream keeps a pointer to the samples of audio and the cancel pointer, not copies.
// Both objects must outlive it, and the sample vector must not be resized meanwhile.
std::expected<convert::MonoConversionStream, TranscriptionError> open_model_audio(const pcm_core::AudioBuffer& audio,
                                                                                 std::uint32_t target_rate,
                                                                                 const sync_core::CancelToken* cancel) {
    // The mono signal is made a piece at a time as the resampler reads it, so a long stereo
    // recording is never held a second time at its own rate.
    const bool mono = std::holds_alternative<pcm_core::Mono>(audio.layout);
    const std::size_t channels = mono ? 1 : static_cast<std::size_t>(audio.channel_count());
    // A buffer with no channels, or with fewer samples than channels, counts as having no frames.
    // Mono takes its sample count directly.
    const std::size_t frames =
        mono ? audio.samples.size() : (channels == 0 || audio.samples.size() < channels ? 0 : audio.frame_count());
    const float* samples = audio.samples.data();
    const bool planar = audio.planar;
    convert::MonoFrameReader read = [mono, planar, channels, frames, samples](std::size_t first, std::span<float> out) {
        if (mono) {
            std::copy_n(samples + first, out.size(), out.data());
        } else if (!planar) {
            // Interleaved samples: frame number first begins at first * channels.
            pcm_core::downmix_frames(samples + first * channels, out.size(), channels, out.data());
        } else {
            // Channels summed in order from 0, as the whole-buffer downmix sums them.
            const float divisor = static_cast<float>(channels);
            for (std::size_t j = 0; j < out.size(); ++j) {
                float sum = 0.0f;
                // Planar samples: each channel is a block of frames values. With 2 channels of 100
                // frames, frame 10 sums samples 10 and 110.
                for (std::size_t c = 0; c < channels; ++c) sum += samples[c * frames + first + j];
                out[j] = sum / divisor;
            }
        }
        // Done before the resampler sees the values, as its filtering could spread one NaN or
        // infinity over neighbouring output. It follows the mixdown, so a NaN in one channel
        // zeroes that whole mono frame.
        for (float& s : out)
            if (!std::isfinite(s)) s = 0.0f;
    };
    convert::ConversionStop stopped;
    // Without a token the stop function stays empty.
    if (cancel) stopped = [cancel] { return sync_core::cancel_token_is_cancelled(*cancel); };
    auto stream = convert::MonoConversionStream::open(frames, audio.sample_rate, target_rate, std::move(read),
                                                      std::move(stopped));
    if (!stream) return std::unexpected(conversion_failure(stream.error(), cancel));
    return std::move(*stream);
}

std::expected<std::size_t, TranscriptionError> read_model_audio(convert::MonoConversionStream& stream,
                                                                std::span<float> out,
                                                                const sync_core::CancelToken* cancel) {
    auto read = stream.read(out);
    if (!read) return std::unexpected(conversion_failure(read.error(), cancel));
    return *read;
}

std::expected<pcm_core::AudioBuffer, TranscriptionError> prepare_model_audio(const pcm_core::AudioBuffer& audio,
                                                                             std::uint32_t target_rate,
                                                                             const sync_core::CancelToken* cancel) {
    auto stream = open_model_audio(audio, target_rate, cancel);
    if (!stream) return std::unexpected(stream.error());
    pcm_core::AudioBuffer result{pcm_core::Mono{}, {}, target_rate, false};
    // The full-length result is the one large allocation here, so its failure gets an error of its
    // own that states the size. Four bytes a sample are counted in 128 bits, so the product cannot
    // wrap.
    try {
        result.samples.resize(stream->total_frames());
    } catch (const std::bad_alloc&) {
        return std::unexpected(TranscriptionError::resample(resample_core::describe_resample_error(
            resample_core::ResampleError::allocation_failed("converted audio samples",
                                                             static_cast<unsigned __int128>(stream->total_frames()) * 4))));
    }
    // A single read is asked to fill the whole buffer, which was sized from the stream's own
    // total.
    if (auto read = read_model_audio(*stream, std::span<float>(result.samples), cancel); !read)
        return std::unexpected(read.error());
    return result;
}

}  // namespace pitch_core::transcription
