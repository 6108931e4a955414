/*
 * Scores chroma against the 24 major and minor keys and turns the scores into key segments and
 * whole-song estimates. For a track over time, a song is cut into overlapping windows, each
 * window's chroma gives a list of candidates, and a path holding one candidate index per window is
 * merged into timed segments, from which the dominant key is picked. A single chroma can also be
 * estimated directly, with the same scoring and no windows. The functions share no mutable state.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "float_math.hpp"
#include "tonality-core/key/key_segments.hpp"

namespace tonality_core::key {
namespace {

using detail::epsilon;

// Probe-tone ratings, tonic first.
constexpr std::array<float, 12> major_profile{6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f,
                                              2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f};
constexpr std::array<float, 12> minor_profile{6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f,
                                              2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f};

struct DegreeWeight {
    std::uint8_t semitones;
    float weight;
};
// Weights by semitones above the tonic; tonic, third and fifth carry most of the sum.
constexpr std::array<DegreeWeight, 7> major_degrees{
    {{0, 1.0f}, {2, 0.2f}, {4, 0.9f}, {5, 0.18f}, {7, 0.95f}, {9, 0.16f}, {11, 0.14f}}};
constexpr std::array<DegreeWeight, 7> minor_degrees{
    {{0, 1.0f}, {2, 0.18f}, {3, 0.9f}, {5, 0.18f}, {7, 0.95f}, {8, 0.14f}, {10, 0.16f}}};

// A key index is twice the tonic, plus one for minor: 19 is tonic 9, minor.
constexpr std::size_t key_count = 24;
KeyMode mode_of(std::size_t key) { return key % 2 == 0 ? KeyMode::Major : KeyMode::Minor; }
std::uint8_t tonic_of(std::size_t key) { return static_cast<std::uint8_t>(key / 2); }

// The times stay zero here; merging takes them from the windows.
KeySegment candidate(const std::string& method, float confidence, KeyMode mode, std::uint8_t tonic) {
    return KeySegment{method, 0.0f, 0.0f, confidence, mode, tonic};
}

// Best and second-best of a run of scores; only a strictly greater score moves them.
struct Leaders {
    // A tie for best lands in second: offers of 0.5, 0.8, 0.8 leave both at 0.8, so the margin is
    // zero. Without a score above zero, best_key stays empty.
    float best = 0.0f;
    float second = 0.0f;
    std::optional<std::size_t> best_key;
    void offer(float s, std::size_t key) {
        if (s > best) {
            second = best;
            best = s;
            best_key = key;
        } else if (s > second) {
            second = s;
        }
    }
};

}  // namespace

// Windows overlap by half and the last ones are cut at the duration: 20 s with 8 s windows starts
// at 0, 4, 8, 12 and 16, the last two both ending at 20.
std::vector<std::pair<float, float>> key_windows(float duration, const KeyTrackConfig& config) {
    const float length = detail::clamp(config.window_seconds, 4.0f, 12.0f);
    if (duration <= length) return {{0.0f, duration}};
    // The length is at least 4, so the floor of 1 only acts when window_seconds is NaN, which
    // clamp passes through and fmax drops.
    const float hop = detail::fmax(0.5f * length, 1.0f);
    std::vector<std::pair<float, float>> windows;
    for (float t = 0.0f; t < duration;) {
        windows.emplace_back(t, detail::fmin(t + length, duration));
        const float next = t + hop;
        if (!(next > t)) break;  // past the float grid: an absurd duration must not loop forever
        t = next;
    }
    return windows;
}

// Blends a weighted sum over scale degrees, which grows with the chroma's level, with a cosine
// similarity to the profile, which does not.
float key_profile_score(const std::array<float, 12>& chroma, std::uint8_t tonic, KeyMode mode) {
    if (!has_key(mode)) return 0.0f;
    const bool major = mode == KeyMode::Major;
    const auto& degrees = major ? major_degrees : minor_degrees;
    const auto& profile = major ? major_profile : minor_profile;
    float degree_sum = 0.0f;
    for (const DegreeWeight& d : degrees) degree_sum += d.weight * chroma[(tonic + d.semitones) % 12];
    const float degree_part = 0.65f * degree_sum;

    float cc = 0.0f;
    for (float v : chroma) cc += v * v;
    // Near-silent chroma would divide by almost zero below.
    if (cc <= epsilon) return degree_part;
    float dot = 0.0f, pp = 0.0f;
    for (std::size_t bin = 0; bin < 12; ++bin) {
        // Rotates the profile to the tonic: for tonic 9, bin 0 reads entry 3. Adding 12 keeps the
        // unsigned difference from wrapping.
        const float p = profile[(bin + 12 - tonic % 12) % 12];
        dot += chroma[bin] * p;
        pp += p * p;
    }
    return degree_part + 0.35f * (dot / std::sqrt(cc * pp));
}

std::vector<KeySegment> key_window_candidates(const std::array<float, 12>& chroma, float clarity, float level,
                                              const KeyTrackConfig& config, const std::string& method) {
    // Too unclear or too quiet a window gets a single Unknown candidate, so list lengths differ
    // between windows.
    if (clarity < 0.03f || level < config.min_level) return {candidate(method, 0.0f, KeyMode::Unknown, 0)};
    std::array<float, key_count> scores{};
    Leaders leaders;
    for (std::size_t k = 0; k < key_count; ++k) {
        // This factor cancels out of the margin below; it matters for the epsilon and 0.08 tests.
        scores[k] = key_profile_score(chroma, tonic_of(k), mode_of(k)) * detail::fmax(clarity, 0.15f);
        leaders.offer(scores[k], k);
    }
    const float clear = detail::clamp(clarity, 0.0f, 1.0f);
    std::vector<KeySegment> out;
    out.reserve(key_count + 1);
    for (std::size_t k = 0; k < key_count; ++k) {
        const float s = scores[k];
        // Only a sole leader exceeds the second-best score, so every other key gets 0. Best 0.6
        // over second 0.45 gives a margin of 0.25, and 0.2 at clarity 0.8.
        const float m = s > epsilon ? detail::clamp((s - leaders.second) / s, 0.0f, 1.0f) : 0.0f;
        out.push_back(candidate(method, m * clear, mode_of(k), tonic_of(k)));
    }
    // Unknown comes after the 24 keys, so a key's position in the list equals its key index.
    out.push_back(candidate(method, leaders.best < 0.08f ? 0.5f : 0.0f, KeyMode::Unknown, 0));
    return out;
}

std::vector<KeySegment> merge_key_segments(std::span<const std::pair<float, float>> windows,
                                           std::span<const std::vector<KeySegment>> candidates,
                                           std::span<const std::size_t> path, const std::string& method) {
    std::vector<KeySegment> segments;
    const std::size_t n = std::min({windows.size(), candidates.size(), path.size()});
    for (std::size_t w = 0; w < n; ++w) {
        // A skipped window does not end a run: the next window in the same key extends the segment
        // across it.
        if (path[w] >= candidates[w].size()) continue;
        const KeySegment& c = candidates[w][path[w]];
        if (!segments.empty() && segments.back().tonic == c.tonic && segments.back().mode == c.mode) {
            segments.back().end = windows[w].second;
            segments.back().confidence = detail::fmax(segments.back().confidence, c.confidence);
            continue;
        }
        // As windows overlap, a new segment can start before the previous one ends.
        segments.push_back(KeySegment{method, windows[w].first, windows[w].second, c.confidence, c.mode, c.tonic});
    }
    return segments;
}

// Ranks keys by confidence times seconds, summed over their segments: 30 s at 0.2 (6) beats 10 s
// at 0.5 (5). The result carries the key's highest confidence, not an average.
std::optional<KeyEstimate> dominant_key(std::span<const KeySegment> segments) {
    struct Tally {
        double total = 0.0;
        std::size_t first = 0;
        float confidence = 0.0f;
    };
    std::map<std::pair<std::uint8_t, KeyMode>, Tally> tallies;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const KeySegment& s = segments[i];
        if (!has_key(s.mode)) continue;
        const float weight = detail::fmax(s.confidence, 0.0f) * detail::fmax(s.end - s.start, 0.0f);
        // Skipped segments never enter the map, so a tally's first is the earliest segment that
        // counted.
        if (weight == 0.0f || !std::isfinite(weight)) continue;
        auto [it, fresh] = tallies.try_emplace({s.tonic, s.mode}, Tally{0.0, i, s.confidence});
        it->second.total += static_cast<double>(weight);
        if (!fresh) it->second.confidence = detail::fmax(it->second.confidence, s.confidence);
    }
    // The map iterates by tonic and mode, not by time, so equal totals need the explicit
    // comparison of first to favour the earlier key.
    const Tally* best = nullptr;
    for (const auto& [key, tally] : tallies)
        if (!best || tally.total > best->total || (tally.total == best->total && tally.first < best->first))
            best = &tally;
    if (!best) return std::nullopt;
    const KeySegment& first = segments[best->first];
    return KeyEstimate{first.method, best->confidence, first.mode, first.tonic};
}

KeyEstimate chroma_key_estimate(const std::array<float, 12>& chroma, const std::string& method) {
    Leaders leaders;
    for (std::size_t k = 0; k < key_count; ++k) leaders.offer(key_profile_score(chroma, tonic_of(k), mode_of(k)), k);
    if (leaders.best <= epsilon || !leaders.best_key) return KeyEstimate{method, 0.0f, KeyMode::Unknown, 0};
    // Relative lead over the runner-up: two equally good keys give 0.
    const float confidence = detail::clamp((leaders.best - leaders.second) / leaders.best, 0.0f, 1.0f);
    return KeyEstimate{method, confidence, mode_of(*leaders.best_key), tonic_of(*leaders.best_key)};
}

KeyEstimate new_key_track_result(const std::string& method) {
    return KeyEstimate{method, 0.0f, KeyMode::Unknown, 0};
}

// Both ends are inclusive, and where segments overlap the earlier in the span wins. The pointer
// refers into the caller's storage; it is null when no segment covers the time.
const KeySegment* key_segment_at(std::span<const KeySegment> segments, float time) noexcept {
    for (const KeySegment& k : segments)
        if (k.start <= time && time <= k.end) return &k;
    return nullptr;
}

}  // namespace tonality_core::key
