#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Keys over time: windows of chroma scored against the 24 major and minor keys.
namespace tonality_core::key {

enum class KeyMode : std::uint8_t { Major = 0, Minor = 1, Unknown = 2 };

struct KeySegment {
    std::string method;
    float start = 0.0f;
    float end = 0.0f;
    float confidence = 0.0f;
    KeyMode mode = KeyMode::Unknown;
    std::uint8_t tonic = 0;
    friend bool operator==(const KeySegment&, const KeySegment&) = default;
};

struct KeyEstimate {
    std::string method;
    float confidence = 0.0f;
    KeyMode mode = KeyMode::Unknown;
    std::uint8_t tonic = 0;
    friend bool operator==(const KeyEstimate&, const KeyEstimate&) = default;
};

struct KeyTrackResult {
    KeyEstimate key;
    std::vector<KeySegment> segments;
    friend bool operator==(const KeyTrackResult&, const KeyTrackResult&) = default;
};

// The engine passes 4.0, 0.005 and 0.1.
struct KeyTrackConfig {
    float window_seconds = 4.0f;
    float min_level = 0.005f;
    float min_confidence = 0.1f;
};

inline constexpr const char* key_tracker_method = "key-tracker-v2";

inline bool has_key(KeyMode mode) noexcept { return mode == KeyMode::Major || mode == KeyMode::Minor; }

std::vector<std::pair<float, float>> key_windows(float duration, const KeyTrackConfig& config);

float key_profile_score(const std::array<float, 12>& chroma, std::uint8_t tonic, KeyMode mode);

// The 24 keys (C major, C minor, C# major …) then the unknown candidate; or the unknown
// candidate alone for an unclear or quiet window.
std::vector<KeySegment> key_window_candidates(const std::array<float, 12>& chroma, float clarity, float level,
                                              const KeyTrackConfig& config, const std::string& method);

std::vector<KeySegment> merge_key_segments(std::span<const std::pair<float, float>> windows,
                                           std::span<const std::vector<KeySegment>> candidates,
                                           std::span<const std::size_t> path, const std::string& method);

std::optional<KeyEstimate> dominant_key(std::span<const KeySegment> segments);

KeyEstimate chroma_key_estimate(const std::array<float, 12>& chroma, const std::string& method);

KeyEstimate new_key_track_result(const std::string& method);

// The first segment, in list order, with start <= time <= end.
const KeySegment* key_segment_at(std::span<const KeySegment> segments, float time) noexcept;

}  // namespace tonality_core::key
