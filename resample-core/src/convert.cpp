#include "resample-core/convert.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <span>
#include <stdexcept>
#include <vector>

#include "pcm-core/layout_conversion.hpp"
#include "resample-core/sinc_resampler.hpp"

namespace resample_core::finite::convert {
namespace {

using u128 = unsigned __int128;

std::expected<std::vector<std::vector<float>>, ResampleError> channel_buffers(std::size_t channels,
                                                                               std::size_t frames,
                                                                               std::string_view what) {
    try {
        return std::vector<std::vector<float>>(channels, std::vector<float>(frames, 0.0f));
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return std::unexpected(ResampleError::allocation_failed(what, u128(channels) * frames * 4));
}

}  // namespace

std::expected<pcm_core::AudioBuffer, ResampleError> convert_finite_buffer(const pcm_core::AudioBuffer& buffer,
                                                                          std::uint32_t target_rate) {
    const std::uint32_t source_rate = buffer.sample_rate;
    if (source_rate == 0 || target_rate == 0) return std::unexpected(ResampleError::unsupported_sample_rate(0));
    if (target_rate == source_rate) return buffer;
    const std::uint64_t d = buffer.channel_count();
    if (d != 1 && d != 2) {
        return std::unexpected(ResampleError::unsupported_channel_layout(
            "the resampler supports only mono and stereo audio, not " + std::to_string(d) + " channels"));
    }
    const std::size_t frames = buffer.samples.size() / d;
    const u128 expected128 = (u128(frames) * target_rate + source_rate / 2) / source_rate;
    if (expected128 > UINT64_MAX) return std::unexpected(ResampleError::resample_failed("output frame count overflow"));
    const auto expected = static_cast<std::size_t>(expected128);
    if (expected == 0) return pcm_core::AudioBuffer{buffer.layout, {}, target_rate, false};

    // The zeros after the input flush the filter.
    const std::size_t chunk = frames + (source_rate + target_rate - 1) / target_rate + 258;
    const double ratio = static_cast<double>(target_rate) / static_cast<double>(source_rate);
    auto resampler = engine::SincResampler::create(ratio, engine::kMaxRelativeRatio, engine::kSincSettings, chunk,
                                                   static_cast<std::size_t>(d));
    if (!resampler) return std::unexpected(ResampleError::resample_failed(resampler.error()));

    auto inputs = channel_buffers(d, chunk, "resampler input channels");
    if (!inputs) return std::unexpected(inputs.error());
    for (std::size_t c = 0; c < d; ++c) {
        float* dst = (*inputs)[c].data();
        if (buffer.planar) {
            std::copy_n(buffer.samples.data() + c * frames, frames, dst);
        } else {
            for (std::size_t i = 0; i < frames; ++i) dst[i] = buffer.samples[i * d + c];
        }
    }
    auto outputs = channel_buffers(d, resampler->output_frames_next(), "resampler output channels");
    if (!outputs) return std::unexpected(outputs.error());

    std::vector<std::span<const float>> in(inputs->begin(), inputs->end());
    std::vector<std::span<float>> out(outputs->begin(), outputs->end());
    auto delivered = resampler->process(in, out);
    if (!delivered) return std::unexpected(ResampleError::resample_failed(delivered.error()));
    if (*delivered < expected) {
        return std::unexpected(ResampleError::resample_failed("resampler did not flush the complete output duration"));
    }
    inputs->clear();
    inputs->shrink_to_fit();

    pcm_core::AudioBuffer result{buffer.layout, {}, target_rate, false};
    try {
        result.samples.resize(expected * d);
    } catch (const std::exception&) {
        return std::unexpected(ResampleError::allocation_failed("resampled audio samples", u128(expected) * d * 4));
    }
    for (std::size_t c = 0; c < d; ++c) {
        const float* src = (*outputs)[c].data();
        for (std::size_t i = 0; i < expected; ++i) result.samples[i * d + c] = src[i];
    }
    return result;
}

std::expected<pcm_core::AudioBuffer, ResampleError> conform_audio(const ConformSpec& spec, pcm_core::AudioBuffer buffer) {
    if (spec.channels && *spec.channels != buffer.layout) {
        if (std::holds_alternative<pcm_core::Mono>(*spec.channels)) {
            buffer = pcm_core::downmix_to_mono(buffer);
        } else if (std::holds_alternative<pcm_core::Stereo>(*spec.channels)) {
            buffer = pcm_core::downmix_to_stereo(buffer);
        } else {
            return std::unexpected(
                ResampleError::unsupported_channel_layout("Only Mono and Stereo target channels are supported"));
        }
    }
    if (spec.target_rate && *spec.target_rate != buffer.sample_rate) {
        auto converted = convert_finite_buffer(buffer, *spec.target_rate);
        if (!converted) return std::unexpected(converted.error());
        buffer = std::move(*converted);
    }
    if (spec.normalize_peak && !buffer.samples.empty()) {
        float peak = 0.0f;
        for (const float x : buffer.samples) {
            if (!std::isnan(x)) peak = std::max(peak, std::abs(x));
        }
        if (!std::isinf(peak) && peak > 1e-5f && std::abs(peak - 1.0f) > 1.1920929e-7f) {
            const float gain = 1.0f / peak;
            for (float& x : buffer.samples) x *= gain;
        }
    }
    return buffer;
}

std::expected<pcm_core::AudioBuffer, ResampleError> conform_audio_copy(const ConformSpec& spec,
                                                                       const pcm_core::AudioBuffer& buffer) {
    return conform_audio(spec, buffer);
}

}  // namespace resample_core::finite::convert
