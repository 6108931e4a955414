/*
 * Finds peaks, note ends and time windows in Basic Pitch matrices and in lists of pitch frames.
 * The matrices are flat arrays with one row of pitch bins per frame, so an entry sits at frame *
 * pitch_bins + bin. Time windows are located by binary search, which relies on times that never
 * fall. Nothing here keeps state, and an empty window gives 0 or an empty span.
 */
#include "service/transcribe/activation_window.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <ranges>

#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"

namespace murrel_quindle_engine::service::transcribe {

namespace {

namespace bp = pitch_core::transcription::basic_pitch;

// First frame of [0, frames) whose time reaches ms; frame times never fall as the index rises.
std::uint64_t first_frame_from(std::uint64_t frames, std::uint64_t ms) noexcept {
    // The answer stays within [lo, hi] throughout. If no frame reaches ms, lo ends at frames,
    // which callers read as an empty window.
    std::uint64_t lo = 0, hi = frames;
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (bp::basic_pitch_frame_ms(mid) < ms) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

}  // namespace

bool onset_peak(const bp::BasicPitchActivations& a, std::size_t frame, std::size_t bin, float least) noexcept {
    auto at = [&](std::size_t f) { return a.onsets[f * bp::pitch_bins + bin]; };
    const float v = at(frame);
    // The comparison is loose backwards and strict forwards, so two equal top frames count once,
    // at the later one.
    return v >= least && v >= at(frame - 1) && v >= at(frame - 2) && v > at(frame + 1) && v > at(frame + 2);
}

double fading_note_end(const bp::BasicPitchActivations& a, std::size_t frame, std::size_t bin) noexcept {
    const std::size_t frames = a.frame_count();
    auto at = [&](std::size_t f) { return a.notes[f * bp::pitch_bins + bin]; };
    std::size_t f = frame;
    // Follows the first rise to its top, then stops at the first frame under half of it, or at the
    // last frame. From 0.4, 0.8, 0.6, 0.3 the peak is 0.8 and the end falls on the frame with 0.3.
    float peak = at(f);
    while (f + 1 < frames && at(f + 1) >= peak) peak = at(++f);
    while (f + 1 < frames && at(f) >= 0.5f * peak) ++f;
    return bp::basic_pitch_frame_seconds(f);
}

float peak_activation(std::span<const float> matrix, std::uint64_t from_ms, std::uint64_t to_ms, int lo,
                      int hi) noexcept {
    const std::uint64_t frames = matrix.size() / bp::pitch_bins;
    // Bin 0 is MIDI pitch 21, so the limits keep the column index within 0..87; pitch 40 reads
    // column 19.
    const int first_pitch = std::max(lo, 21), last_pitch = std::min(hi, 108);
    if (first_pitch > last_pitch || from_ms > to_ms) return 0.0f;
    // Starts without a value, not at 0, so a window holding only negative values still returns its
    // own largest.
    std::optional<float> peak;
    for (std::uint64_t i = first_frame_from(frames, from_ms); i < frames && bp::basic_pitch_frame_ms(i) <= to_ms; ++i) {
        for (int pitch = first_pitch; pitch <= last_pitch; ++pitch) {
            const float v = matrix[i * bp::pitch_bins + static_cast<std::size_t>(pitch - 21)];
            if (!peak || v > *peak) peak = v;
        }
    }
    return peak.value_or(0.0f);
}

float peak_activation_around(std::span<const float> matrix, std::uint64_t at_ms, std::uint64_t radius_ms, int lo,
                             int hi) noexcept {
    // Saturating arithmetic keeps the unsigned bounds from wrapping: 30 ms with a radius of 50
    // gives 0..80.
    return peak_activation(matrix, domain::note::saturating_sub(at_ms, radius_ms),
                           domain::note::saturating_add(at_ms, radius_ms), lo, hi);
}

std::span<const crepe::PitchFrame> frames_from_until(std::span<const crepe::PitchFrame> frames, std::uint64_t from_ms,
                                                     std::uint64_t to_ms) noexcept {
    const auto first = std::ranges::partition_point(frames, [&](const crepe::PitchFrame& f) { return f.time_ms < from_ms; });
    const auto last = std::ranges::partition_point(frames, [&](const crepe::PitchFrame& f) { return f.time_ms < to_ms; });
    // A reversed range would put last before first, so it is turned into an empty span.
    return last > first ? std::span<const crepe::PitchFrame>(first, last) : std::span<const crepe::PitchFrame>{};
}

std::span<const crepe::PitchFrame> frames_from_through(std::span<const crepe::PitchFrame> frames,
                                                       std::uint64_t from_ms, std::uint64_t to_ms) noexcept {
    // Adding 1 to the largest value would wrap to 0 and empty the window, so this case runs to the
    // end of the frames.
    if (to_ms == std::numeric_limits<std::uint64_t>::max()) {
        const auto first =
            std::ranges::partition_point(frames, [&](const crepe::PitchFrame& f) { return f.time_ms < from_ms; });
        return {first, frames.end()};
    }
    // Times are whole milliseconds, so "up to and including to_ms" equals "before to_ms + 1".
    return frames_from_until(frames, from_ms, to_ms + 1);
}

}  // namespace murrel_quindle_engine::service::transcribe
