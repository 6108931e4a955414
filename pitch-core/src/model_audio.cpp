#include "pitch-core/transcription/model_audio.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "pcm-core/layout_conversion.hpp"
#include "resample-core/convert.hpp"

namespace pitch_core::transcription {

std::expected<pcm_core::AudioBuffer, TranscriptionError> prepare_model_audio(const pcm_core::AudioBuffer& audio,
                                                                             std::uint32_t target_rate,
                                                                             const sync_core::CancelToken* cancel) {
    // The mono signal is made a piece at a time as the resampler reads it, so a long stereo
    // recording is never held a second time at its own rate.
    const bool mono = std::holds_alternative<pcm_core::Mono>(audio.layout);
    const std::size_t channels = mono ? 1 : static_cast<std::size_t>(audio.channel_count());
    const std::size_t frames =
        mono ? audio.samples.size() : (channels == 0 || audio.samples.size() < channels ? 0 : audio.frame_count());
    const float* samples = audio.samples.data();
    const resample_core::finite::convert::MonoFrameReader read = [&](std::size_t first, std::span<float> out) {
        if (mono) {
            std::copy_n(samples + first, out.size(), out.data());
        } else if (!audio.planar) {
            pcm_core::downmix_frames(samples + first * channels, out.size(), channels, out.data());
        } else {
            // Channels summed in order from 0, as the whole-buffer downmix sums them.
            const float divisor = static_cast<float>(channels);
            for (std::size_t j = 0; j < out.size(); ++j) {
                float sum = 0.0f;
                for (std::size_t c = 0; c < channels; ++c) sum += samples[c * frames + first + j];
                out[j] = sum / divisor;
            }
        }
        for (float& s : out)
            if (!std::isfinite(s)) s = 0.0f;
    };
    resample_core::finite::convert::ConversionStop stopped;
    if (cancel) stopped = [cancel] { return sync_core::cancel_token_is_cancelled(*cancel); };
    auto converted =
        resample_core::finite::convert::convert_finite_mono(frames, audio.sample_rate, target_rate, read, stopped);
    if (!converted) {
        if (cancel && sync_core::cancel_token_is_cancelled(*cancel)) return std::unexpected(TranscriptionError::cancelled());
        return std::unexpected(TranscriptionError::resample(resample_core::describe_resample_error(converted.error())));
    }
    return std::move(*converted);
}

}  // namespace pitch_core::transcription
