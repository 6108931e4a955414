#include "pcm-core/layout_conversion.hpp"

#include <algorithm>


namespace pcm_core::layout {
namespace {

// Index of channel c in frame i, for either sample arrangement.
struct Addressing {
    std::size_t channels;
    std::size_t frames;
    bool planar;
    std::size_t at(std::size_t frame, std::size_t channel) const noexcept {
        return planar ? channel * frames + frame : frame * channels + channel;
    }
};

Addressing addressing_of(const AudioBuffer& b) noexcept {
    return {static_cast<std::size_t>(b.channel_count()), b.frame_count(), b.planar};
}

AudioBuffer empty_like(const AudioBuffer& input, ChannelLayout layout) {
    return AudioBuffer{layout, {}, input.sample_rate, false};
}

// `count` zeroed samples on plain pages: asking for large ones makes the kernel compact memory
// to find them, which on a fragmented machine costs far more kernel time than the faults saved.
void size_fresh(std::vector<float>& samples, std::size_t count) { samples.resize(count); }

// Frames per block: a fixed trip count lets the compiler vectorise the inner loops without a
// scalar remainder; the last, partial block goes through the same code one frame at a time.
constexpr std::size_t block = 256;

// The mean of each frame's channels, summed from 0 in channel order (so -0 and NaN come out as
// a per-frame loop gives them).
void mean_of_channels(const float* __restrict in, const Addressing& a, float divisor, float* __restrict out) {
    const std::size_t frames = a.frames;
    std::size_t i = 0;
    if (!a.planar && a.channels == 2) {
        for (; i + block <= frames; i += block) {
            const float* __restrict src = in + 2 * i;
            for (std::size_t j = 0; j < block; ++j) out[i + j] = (0.0f + src[2 * j] + src[2 * j + 1]) / divisor;
        }
        for (; i < frames; ++i) out[i] = (0.0f + in[2 * i] + in[2 * i + 1]) / divisor;
        return;
    }
    float sum[block];
    for (; i < frames; i += block) {
        const std::size_t n = std::min(block, frames - i);
        std::fill_n(sum, block, 0.0f);
        for (std::size_t c = 0; c < a.channels; ++c) {
            if (a.planar) {
                const float* src = in + c * frames + i;
                if (n == block) {
                    for (std::size_t j = 0; j < block; ++j) sum[j] += src[j];
                } else {
                    for (std::size_t j = 0; j < n; ++j) sum[j] += src[j];
                }
            } else {
                for (std::size_t j = 0; j < n; ++j) sum[j] += in[(i + j) * a.channels + c];
            }
        }
        if (n == block) {
            for (std::size_t j = 0; j < block; ++j) out[i + j] = sum[j] / divisor;
        } else {
            for (std::size_t j = 0; j < n; ++j) out[i + j] = sum[j] / divisor;
        }
    }
}

// (left - right) * 0.5 of each frame of a stereo buffer.
void half_difference(const float* __restrict in, const Addressing& a, float* __restrict out) {
    const std::size_t frames = a.frames;
    std::size_t i = 0;
    if (a.planar) {
        const float* __restrict right = in + frames;
        for (; i + block <= frames; i += block)
            for (std::size_t j = 0; j < block; ++j) out[i + j] = (in[i + j] - right[i + j]) * 0.5f;
        for (; i < frames; ++i) out[i] = (in[i] - right[i]) * 0.5f;
        return;
    }
    for (; i + block <= frames; i += block) {
        const float* __restrict src = in + 2 * i;
        for (std::size_t j = 0; j < block; ++j) out[i + j] = (src[2 * j] - src[2 * j + 1]) * 0.5f;
    }
    for (; i < frames; ++i) out[i] = (in[2 * i] - in[2 * i + 1]) * 0.5f;
}

}  // namespace

AudioBuffer downmix_to_mono(const AudioBuffer& input) {
    if (std::holds_alternative<Mono>(input.layout)) return input;
    const Addressing a = addressing_of(input);
    AudioBuffer out = empty_like(input, Mono{});
    if (a.channels == 0 || input.samples.size() < a.channels) return out;
    size_fresh(out.samples, a.frames);
    mean_of_channels(input.samples.data(), a, static_cast<float>(a.channels), out.samples.data());
    return out;
}

void downmix_frames(const float* in, std::size_t frames, std::size_t channels, float* out) noexcept {
    if (channels == 0) return;
    const float divisor = static_cast<float>(channels);
    if (in != out) {
        mean_of_channels(in, Addressing{channels, frames, false}, divisor, out);
        return;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c) sum += in[i * channels + c];
        out[i] = sum / divisor;
    }
}

AudioBuffer downmix_to_stereo(const AudioBuffer& input) {
    if (std::holds_alternative<Stereo>(input.layout)) return input;
    AudioBuffer out = empty_like(input, Stereo{});
    if (std::holds_alternative<Mono>(input.layout)) {
        // A planar mono buffer has the same sample order as an interleaved one.
        out.samples.resize(input.samples.size() * 2);
        for (std::size_t i = 0; i < input.samples.size(); ++i) {
            out.samples[2 * i] = input.samples[i];
            out.samples[2 * i + 1] = input.samples[i];
        }
        return out;
    }
    const Addressing a = addressing_of(input);
    if (a.channels == 0) return out;
    const std::size_t even_channels = (a.channels + 1) / 2;
    const std::size_t odd_channels = a.channels / 2;
    const float left_div = static_cast<float>(std::max<std::size_t>(even_channels, 1));
    const float right_div = static_cast<float>(std::max<std::size_t>(odd_channels, 1));
    out.samples.resize(a.frames * 2);
    for (std::size_t i = 0; i < a.frames; ++i) {
        float left = 0.0f;
        float right = 0.0f;
        for (std::size_t c = 0; c < a.channels; c += 2) left += input.samples[a.at(i, c)];
        for (std::size_t c = 1; c < a.channels; c += 2) right += input.samples[a.at(i, c)];
        out.samples[2 * i] = left / left_div;
        out.samples[2 * i + 1] = right / right_div;
    }
    return out;
}

std::optional<AudioBuffer> extract_side(const AudioBuffer& input) {
    if (!std::holds_alternative<Stereo>(input.layout)) return std::nullopt;
    const Addressing a = addressing_of(input);
    AudioBuffer out = empty_like(input, Mono{});
    size_fresh(out.samples, a.frames);
    half_difference(input.samples.data(), a, out.samples.data());
    return out;
}

AudioBuffer to_interleaved(const AudioBuffer& input) {
    if (!input.planar) return AudioBuffer{input.layout, input.samples, input.sample_rate, false};
    const Addressing a = addressing_of(input);
    AudioBuffer out{input.layout, std::vector<float>(input.samples.size(), 0.0f), input.sample_rate, false};
    for (std::size_t i = 0; i < a.frames; ++i)
        for (std::size_t c = 0; c < a.channels; ++c)
            out.samples[i * a.channels + c] = input.samples[c * a.frames + i];
    return out;
}

}  // namespace pcm_core::layout
