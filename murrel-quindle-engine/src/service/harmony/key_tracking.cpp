/*
 * Finds the key of each stretch of a song and one key for the whole. track_key_segments cuts the
 * duration into windows and summarises each from its beat segments, or from the coarse frames when
 * no segment overlaps it. The summaries become lists of key candidates, one path is decoded
 * through all the lists, and the path is merged into segments. The song's key comes from those
 * segments or, failing that, from the mean chroma of the loud enough frames. Everything passes
 * through arguments and results, so no state is kept between calls.
 */
#include <algorithm>
#include <cmath>

#include "murrel-quindle-engine/service/harmony/harmony_job.hpp"
#include "tonality-core/key/key_sequence.hpp"

namespace murrel_quindle_engine::service::harmony {
namespace {

namespace slot = spectrum_core::extract::slot;
using tonality_core::key::KeyMode;

constexpr float tiny = 0.00000011920929f;
// Weaker segments than this never name a key, whatever the configuration says.
constexpr float least_segment_confidence = 0.04f;

void normalize_sum(std::array<float, 12>& chroma) {
    float sum = 0.0f;
    for (const float c : chroma) sum += c;
    // A chroma with next to no energy stays as it is, since dividing by a sum near zero would blow
    // noise up into a profile.
    if (sum > tiny) {
        for (float& c : chroma) c /= sum;
    }
}

// Takes pointers to either frames or beat segments; the accessors hide where each keeps its
// values. Each item weighs the same, however long it lasts.
template <class Items, class Chroma, class Tonalness, class Rms>
KeyWindowSummary mean_summary(const Items& items, Chroma chroma_of, Tonalness tonalness_of, Rms rms_of) {
    KeyWindowSummary summary;
    if (items.empty()) return summary;
    for (const auto* item : items) {
        for (std::size_t i = 0; i < 12; ++i) summary.chroma[i] += chroma_of(*item, i);
        summary.tonalness += tonalness_of(*item);
        summary.rms += rms_of(*item);
    }
    const auto n = static_cast<float>(items.size());
    // Leaves the proportions alone, but makes the sum tested against tiny a mean, independent of
    // the number of items.
    for (float& c : summary.chroma) c /= n;
    normalize_sum(summary.chroma);
    summary.tonalness /= n;
    summary.rms /= n;
    return summary;
}

}  // namespace

KeyWindowSummary summarize_key_window(std::span<const spectrum_core::FrameFeatures> coarse,
                                      std::span<const spectrum_core::SegmentFeatures> beats, float start, float end) {
    std::vector<const spectrum_core::SegmentFeatures*> overlapping;
    for (const auto& segment : beats) {
        // Strict on both sides: for a window from 4 to 8 s, a segment from 2 to 4 s is out, while
        // one from 3.9 to 4.1 s counts in full.
        if (segment.start < end && segment.end > start) overlapping.push_back(&segment);
    }
    if (!overlapping.empty()) {
        return mean_summary(
            overlapping, [](const auto& s, std::size_t i) { return s.chroma[i]; }, [](const auto& s) { return s.tonalness; },
            [](const auto& s) { return s.rms; });
    }
    std::vector<const spectrum_core::FrameFeatures*> inside;
    for (const auto& frame : coarse) {
        // Half-open, so a frame on the edge between two adjoining windows counts only in the later
        // one.
        if (start <= frame[slot::time] && frame[slot::time] < end) inside.push_back(&frame);
    }
    return mean_summary(
        inside, [](const auto& f, std::size_t i) { return f[slot::chroma + i]; },
        [](const auto& f) { return f[slot::tonalness]; }, [](const auto& f) { return f[slot::rms]; });
}

std::array<float, 12> average_qualifying_chroma(std::span<const spectrum_core::FrameFeatures> coarse,
                                                const tonality_core::key::KeyTrackConfig& config) {
    std::vector<const spectrum_core::FrameFeatures*> loud;
    for (const auto& frame : coarse) {
        if (frame[slot::rms] >= config.min_level) loud.push_back(&frame);
    }
    // Only the chroma is read from this summary, so the other two accessors return zero.
    return mean_summary(
               loud, [](const auto& f, std::size_t i) { return f[slot::chroma + i]; }, [](const auto&) { return 0.0f; },
               [](const auto&) { return 0.0f; })
        .chroma;
}

tonality_core::key::KeyTrackResult track_key_segments(std::span<const spectrum_core::FrameFeatures> coarse,
                                                      std::span<const spectrum_core::SegmentFeatures> beats,
                                                      float duration, const tonality_core::key::KeyTrackConfig& config,
                                                      const std::string& method) {
    namespace key = tonality_core::key;
    if (!std::isfinite(duration) || duration <= 0.0f) return {key::new_key_track_result(method), {}};
    const std::vector<std::pair<float, float>> windows = key::key_windows(duration, config);
    std::vector<std::vector<key::KeySegment>> candidates;
    candidates.reserve(windows.size());
    for (const auto& [start, end] : windows) {
        const KeyWindowSummary summary = summarize_key_window(coarse, beats, start, end);
        // Windows without sound get an entry too, which keeps candidates[i] matched to windows[i]
        // for the merge below.
        candidates.push_back(key::key_window_candidates(summary.chroma, summary.tonalness, summary.rms, config, method));
    }
    const std::vector<std::size_t> path = key::decode_key_path(candidates);
    std::vector<key::KeySegment> segments = key::merge_key_segments(windows, candidates, path, method);
    // The configuration can raise the floor but not lower it: 0.01 gives 0.04, 0.1 stays 0.1.
    const float floor = std::max(config.min_confidence, least_segment_confidence);
    for (key::KeySegment& segment : segments) {
        // A weak segment keeps its place in the list and loses only its key; this must come before
        // dominant_key reads the segments.
        if (segment.confidence < floor) {
            segment.mode = KeyMode::Unknown;
            segment.confidence = 0.0f;
        }
    }
    std::optional<key::KeyEstimate> estimate = key::dominant_key(segments);
    if (!estimate) estimate = key::chroma_key_estimate(average_qualifying_chroma(coarse, config), method);
    return {std::move(*estimate), std::move(segments)};
}

}  // namespace murrel_quindle_engine::service::harmony
