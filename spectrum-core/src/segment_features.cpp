/*
 * Averages frame records over time segments, one output record per segment that is long enough.
 * For each segment the frames whose start time lies inside it are picked from two separate lists,
 * which may come from different frame settings, and their slots are summed and divided by the
 * number picked. A segment that catches no frames still yields a record, with zeros in its
 * measures.
 */
#include <algorithm>

#include "fft-core/mel_bands.hpp"
#include "spectrum-core/frame_features.hpp"

namespace spectrum_core::extract {
namespace {

// Sums of the selected frames' slots [first, first + N).
template <std::size_t N>
std::array<float, N> slot_sums(std::span<const FrameFeatures* const> frames, std::size_t first) {
    std::array<float, N> sums{};
    for (const FrameFeatures* f : frames)
        for (std::size_t i = 0; i < N; ++i) sums[i] += (*f)[first + i];
    return sums;
}

// Works on its own copy, so the caller's array is unchanged; `by` must not be 0.
template <std::size_t N>
std::array<float, N> divided(std::array<float, N> values, float by) {
    for (float& v : values) v /= by;
    return values;
}

float slot_mean(std::span<const FrameFeatures* const> frames, std::size_t at, float divisor) {
    return slot_sums<1>(frames, at)[0] / divisor;
}

// Picks by frame start only, so a frame on a shared border belongs to the later segment. The whole
// list is scanned, so frames need no time order; the pointers refer to the caller's frames and
// hold only while those stay in place.
void select(std::span<const FrameFeatures> frames, float start, float end, std::vector<const FrameFeatures*>& out) {
    out.clear();
    for (const FrameFeatures& f : frames)
        if (start <= f[slot::time] && f[slot::time] < end) out.push_back(&f);
}

}  // namespace

std::vector<SegmentFeatures> average_segment_features(std::span<const std::pair<float, float>> segments,
                                                      std::span<const FrameFeatures> timbre_frames,
                                                      std::span<const FrameFeatures> chroma_frames) {
    std::vector<SegmentFeatures> result;
    std::vector<const FrameFeatures*> timbre;
    std::vector<const FrameFeatures*> chroma;
    for (std::size_t index = 0; index < segments.size(); ++index) {
        const auto [start, end] = segments[index];
        if (end - start <= 0.001f) continue;
        select(timbre_frames, start, end, timbre);
        select(chroma_frames, start, end, chroma);

        SegmentFeatures s;
        // The position in the input, not in the result, so records can be matched to segments
        // after short ones were skipped.
        s.index = index;
        s.start = start;
        s.end = end;
        if (!chroma.empty()) {
            s.chroma = divided(slot_sums<12>(chroma, slot::chroma), static_cast<float>(chroma.size()));
            float sum = 0.0f;
            for (float c : s.chroma) sum += c;
            // Silent frames have an all-zero chroma and pull the mean's sum below 1: one normal
            // and one silent frame give 0.5, which this scales back to 1.
            if (sum > fft_core::mel::epsilon) s.chroma = divided(s.chroma, sum);
        }
        // At least 1, so that an empty selection gives 0 / 1 = 0 and not NaN.
        const float d = static_cast<float>(std::max<std::size_t>(timbre.size(), 1));
        s.energy_profile = divided(slot_sums<4>(timbre, slot::energy_group), d);
        s.timbre_profile = divided(slot_sums<6>(timbre, slot::timbre_group), d);
        s.flux = slot_mean(timbre, slot::flux, d);
        s.low_ratio = slot_mean(timbre, slot::low_ratio, d);
        s.centroid_hz = slot_mean(timbre, slot::centroid_hz, d);
        s.rolloff_hz = slot_mean(timbre, slot::rolloff_hz, d);
        s.onset = slot_mean(timbre, slot::onset, d);
        if (!timbre.empty()) {
            s.rms = slot_mean(timbre, slot::rms, d);
            s.tonalness = slot_mean(timbre, slot::tonalness, d);
        } else {
            // Loudness and tonalness alone fall back to the chroma frames; the other timbre
            // measures stay at 0.
            const float b = static_cast<float>(std::max<std::size_t>(chroma.size(), 1));
            s.rms = slot_mean(chroma, slot::rms, b);
            s.tonalness = slot_mean(chroma, slot::tonalness, b);
        }
        result.push_back(s);
    }
    return result;
}

}  // namespace spectrum_core::extract
