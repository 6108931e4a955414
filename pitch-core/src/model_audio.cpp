#include "pitch-core/transcription/model_audio.hpp"

#include <cmath>
#include <variant>

#include "pcm-core/layout_conversion.hpp"
#include "resample-core/convert.hpp"

namespace pitch_core::transcription {

std::expected<pcm_core::AudioBuffer, TranscriptionError> prepare_model_audio(const pcm_core::AudioBuffer& audio,
                                                                             std::uint32_t target_rate) {
    // Downmixing makes the copy, so a long stereo recording is not copied twice.
    pcm_core::AudioBuffer copy =
        std::holds_alternative<pcm_core::Mono>(audio.layout) ? audio : pcm_core::downmix_to_mono(audio);
    for (float& s : copy.samples)
        if (!std::isfinite(s)) s = 0.0f;
    if (copy.sample_rate != target_rate) {
        auto converted = resample_core::finite::convert::convert_finite_buffer(copy, target_rate);
        if (!converted) return std::unexpected(TranscriptionError::resample(resample_core::describe_resample_error(converted.error())));
        copy = std::move(*converted);
    }
    return copy;
}

}  // namespace pitch_core::transcription
