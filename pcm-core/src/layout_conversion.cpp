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

}  // namespace

AudioBuffer downmix_to_mono(const AudioBuffer& input) {
    if (std::holds_alternative<Mono>(input.layout)) return input;
    const Addressing a = addressing_of(input);
    AudioBuffer out = empty_like(input, Mono{});
    if (a.channels == 0 || input.samples.size() < a.channels) return out;
    const float divisor = static_cast<float>(a.channels);
    out.samples.resize(a.frames);
    for (std::size_t i = 0; i < a.frames; ++i) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < a.channels; ++c) sum += input.samples[a.at(i, c)];
        out.samples[i] = sum / divisor;
    }
    return out;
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
    out.samples.resize(a.frames);
    for (std::size_t i = 0; i < a.frames; ++i) {
        const float left = input.samples[a.at(i, 0)];
        const float right = input.samples[a.at(i, 1)];
        out.samples[i] = (left - right) * 0.5f;
    }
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
