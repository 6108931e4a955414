#include "pitch-core/transcription/basic_pitch/windows.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "pitch-core/transcription/basic_pitch/activations.hpp"

namespace pitch_core::transcription::basic_pitch {

std::size_t BasicPitchWindows::padded_length() const noexcept { return leading_zeros + sample_count; }

BasicPitchWindows stream_basic_pitch_windows(std::size_t samples, WindowSource source) {
    BasicPitchWindows plan;
    plan.frame_total = basic_pitch_frame_total(samples);
    plan.sample_count = samples;
    plan.source = std::move(source);
    plan.hop = window_hop;
    plan.read_to = leading_zeros;
    return plan;
}

BasicPitchWindows plan_basic_pitch_windows(std::vector<float> mono_22050) {
    const std::size_t samples = mono_22050.size();
    auto held = std::make_shared<std::vector<float>>(std::move(mono_22050));
    std::size_t next = 0;
    return stream_basic_pitch_windows(
        samples, [held, next](std::span<float> out) mutable -> std::expected<std::size_t, TranscriptionError> {
            const std::size_t n = std::min(out.size(), held->size() - next);
            std::copy_n(held->begin() + static_cast<std::ptrdiff_t>(next), n, out.begin());
            next += n;
            return n;
        });
}

namespace {

// Reads padded positions [from, to) of the audio into `dst`; false once the source failed.
bool read_source(BasicPitchWindows& plan, std::size_t from, std::size_t to, float* dst) {
    if (from >= to) return true;
    auto got = plan.source(std::span<float>(dst, to - from));
    if (!got) {
        plan.failure = std::move(got.error());
        return false;
    }
    plan.read_to = from + *got;
    return true;
}

}  // namespace

std::optional<std::vector<float>> next_basic_pitch_window(BasicPitchWindows& plan) {
    const std::size_t length = plan.padded_length();
    const std::size_t start = plan.next_start;
    if (start >= length || plan.failure) return std::nullopt;
    std::vector<float> window(window_samples, 0.0f);
    // Padded positions [start, end) of which the first leading_zeros are the zeros already there.
    const std::size_t end = start + std::min(window_samples, length - start);
    // A stretch the windows step over (a hop longer than a window) is read and passed by.
    while (plan.read_to < start) {
        const std::size_t to = std::min(start, plan.read_to + window_samples);
        if (!read_source(plan, plan.read_to, to, window.data())) return std::nullopt;
        if (plan.read_to < to) break;
    }
    std::fill(window.begin(), window.end(), 0.0f);
    // What the window before already read, then the source from where it stopped.
    const std::size_t from = std::max(start, leading_zeros);
    const std::size_t kept_to = std::min(end, plan.read_to);
    for (std::size_t p = from; p < kept_to; ++p) window[p - start] = plan.last[p - plan.last_start];
    const std::size_t fresh = std::max(from, plan.read_to);
    if (fresh < end && !read_source(plan, fresh, end, window.data() + (fresh - start))) return std::nullopt;
    plan.last = window;
    plan.last_start = start;
    // A plan without a hop still moves on, so no caller can loop on one window.
    const std::size_t hop = plan.hop == 0 ? window_hop : plan.hop;
    plan.next_start = start > std::numeric_limits<std::size_t>::max() - hop ? std::numeric_limits<std::size_t>::max()
                                                                            : start + hop;
    return window;
}

}  // namespace pitch_core::transcription::basic_pitch
