#include <algorithm>
#include <deque>
#include <limits>

#include "decoding.hpp"

namespace pitch_core::transcription::basic_pitch::decoding {

std::vector<float> infer_onset_activations(std::span<const float> notes, std::span<const float> onsets, std::size_t n,
                                           BinRange range, bool infer_onsets, CancelPoll& poll) {
    std::vector<float> out(onsets.begin(), onsets.begin() + static_cast<std::ptrdiff_t>(n * pitch_bins));
    if (!infer_onsets) return out;
    auto at = [](std::span<const float> m, std::size_t i, std::size_t b) { return m[i * pitch_bins + b]; };

    float onset_max = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        if (poll.at(i)) return out;
        for (std::size_t b = range.lo; b <= range.hi; ++b) onset_max = std::max(onset_max, at(out, i, b));
    }

    const std::size_t width = range.hi - range.lo + 1;
    std::vector<float> rises(n * width, 0.0f);
    float largest = 0.0f;
    for (std::size_t i = 2; i < n; ++i) {
        if (poll.at(i)) return out;
        for (std::size_t b = range.lo; b <= range.hi; ++b) {
            float rise = std::min(at(notes, i, b) - at(notes, i - 1, b), at(notes, i, b) - at(notes, i - 2, b));
            if (!(rise > 0.0f)) rise = 0.0f;  // falls and undefined rises count as none
            rises[i * width + (b - range.lo)] = rise;
            largest = std::max(largest, rise);
        }
    }

    constexpr float epsilon = std::numeric_limits<float>::epsilon();
    if (!(largest > epsilon && onset_max > epsilon)) return out;
    for (std::size_t i = 0; i < n; ++i) {
        if (poll.at(i)) return out;
        for (std::size_t b = range.lo; b <= range.hi; ++b) {
            float& onset = out[i * pitch_bins + b];
            onset = std::max(onset, rises[i * width + (b - range.lo)] / largest * onset_max);
        }
    }
    return out;
}

std::vector<OnsetPeak> pick_onset_peaks(std::span<const float> onsets, std::size_t n, BinRange range, float threshold,
                                        std::size_t shadow_frames, CancelPoll& poll) {
    std::vector<OnsetPeak> peaks;
    auto at = [&](std::size_t i, std::size_t b) { return onsets[i * pitch_bins + b]; };
    // Per bin, the earlier peaks that could still shadow a later one: within the shadow and
    // in falling strength, so the strongest is the first.
    struct Recent {
        std::size_t frame;
        float value;
    };
    std::vector<std::deque<Recent>> recent(range.hi + 1);
    // Before the first frame counts as silence: a song that starts on a note has its onset
    // peak on frame 0.
    for (std::size_t t = 0; t + 1 < n; ++t) {
        if (poll.at(t)) return peaks;
        for (std::size_t b = range.lo; b <= range.hi; ++b) {
            const float v = at(t, b);
            const float previous = t > 0 ? at(t - 1, b) : 0.0f;
            if (!(v >= threshold && v > previous && v > at(t + 1, b))) continue;
            // Low notes often show a second, weaker onset maximum a few frames after the
            // attack; tracking it would start the note late and cut the true one short.
            std::deque<Recent>& before = recent[b];
            while (!before.empty() && t - before.front().frame > shadow_frames) before.pop_front();
            const bool shadowed = !before.empty() && before.front().value > v;
            while (!before.empty() && before.back().value <= v) before.pop_back();
            before.push_back({t, v});
            if (!shadowed) peaks.push_back({t, b});
        }
    }
    // Latest onsets first and, within a frame, the highest pitch first.
    std::reverse(peaks.begin(), peaks.end());
    return peaks;
}

}  // namespace pitch_core::transcription::basic_pitch::decoding
