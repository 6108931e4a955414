#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "harmony-core/note/chord_quality.hpp"

// Records of the chord analysis. Pitch classes run 0 = C … 11 = B; a bass of 12 means no
// separate bass; times are seconds.
namespace tonality_core::chord::spectral {

using harmony_core::note::pitch::TemplateQuality;

inline constexpr std::size_t chord_quality_count = 21;  // TemplateQuality values below NoChord
inline constexpr std::uint8_t no_bass = 12;
inline constexpr const char* nnls_method = "chord-nnls-hmm-v3";
inline constexpr const char* hybrid_method = "chord-btc-170-hybrid-v1";

class TonalInputError {
public:
    enum class Kind { NonFiniteDuration, SideLengthMismatch };

    static TonalInputError non_finite_duration() { return TonalInputError(Kind::NonFiniteDuration, 0, 0); }
    static TonalInputError side_length_mismatch(std::uint64_t side, std::uint64_t mono) {
        return TonalInputError(Kind::SideLengthMismatch, side, mono);
    }

    Kind kind() const noexcept { return kind_; }
    std::uint64_t side_length() const noexcept { return side_; }
    std::uint64_t mono_length() const noexcept { return mono_; }
    std::string message() const;
    friend bool operator==(const TonalInputError&, const TonalInputError&) = default;

private:
    TonalInputError(Kind kind, std::uint64_t side, std::uint64_t mono) : kind_(kind), side_(side), mono_(mono) {}
    Kind kind_;
    std::uint64_t side_;
    std::uint64_t mono_;
};

// The two channels of a stereo song where they lie (interleaved: stride 2; planar: stride 1),
// so the side channel (left - right) * 0.5 is read frame by frame instead of being stored.
struct StereoChannels {
    const float* left = nullptr;
    const float* right = nullptr;
    std::size_t stride = 2;  // samples from one frame to the next
    std::size_t frames = 0;
    float side(std::size_t i) const noexcept { return (left[i * stride] - right[i * stride]) * 0.5f; }
};

// Borrowed views of one song; the caller keeps the samples alive.
class TonalInput {
public:
    static std::expected<TonalInput, TonalInputError> create(std::span<const float> mono,
                                                             std::optional<std::span<const float>> side,
                                                             std::uint32_t sample_rate, float duration);
    // The side taken from the song's own two channels.
    static std::expected<TonalInput, TonalInputError> create_with_stereo(std::span<const float> mono,
                                                                         const StereoChannels& stereo,
                                                                         std::uint32_t sample_rate, float duration);

    std::span<const float> mono() const noexcept { return mono_; }
    const std::optional<std::span<const float>>& side() const noexcept { return side_; }
    const std::optional<StereoChannels>& stereo() const noexcept { return stereo_; }
    std::uint32_t sample_rate() const noexcept { return sample_rate_; }
    float duration() const noexcept { return duration_; }

private:
    TonalInput(std::span<const float> mono, std::optional<std::span<const float>> side,
               std::optional<StereoChannels> stereo, std::uint32_t rate, float duration) noexcept
        : mono_(mono), side_(side), stereo_(stereo), sample_rate_(rate), duration_(duration) {}
    std::span<const float> mono_;
    std::optional<std::span<const float>> side_;
    std::optional<StereoChannels> stereo_;
    std::uint32_t sample_rate_;
    float duration_;
};

// The defaults are the values the engine passes.
struct ChordAnalysisConfig {
    std::uint64_t top_candidates = 12;
    float smoothing_seconds = 1.0f;
    float confidence_scale = 0.12f;
    float min_rms = 0.005f;
    float min_chord_seconds = 0.75f;
    float extension_penalty = 0.012f;
};

// clamp(min_chord_seconds, 0.18, 0.45): every use of the minimum chord length.
float clamped_min_chord_seconds(const ChordAnalysisConfig& config) noexcept;
// Alternatives kept per segment: 1 for 0, else at most 8.
std::size_t alternatives_limit(const ChordAnalysisConfig& config) noexcept;

struct ChordCandidate {
    float score = 0.0f;
    float confidence = 0.0f;  // 0 for NoChord
    TemplateQuality quality = TemplateQuality::NoChord;
    std::uint8_t root = 0;
    friend bool operator==(const ChordCandidate&, const ChordCandidate&) = default;
};
static_assert(sizeof(ChordCandidate) == 12);

// score + 0.18 × confidence for a chord, the bare score for NoChord.
inline float ranking_score(const ChordCandidate& c) noexcept {
    return c.quality == TemplateQuality::NoChord ? c.score : c.score + 0.18f * c.confidence;
}

inline constexpr std::size_t activation_class_count = 170;

// One frame of an external 170-class chord classifier.
struct ChordActivation {
    std::array<float, activation_class_count> probabilities{};
    float start = 0.0f;
    float end = 0.0f;
};

struct ChordSegment {
    std::vector<ChordCandidate> alternatives;
    std::string method;
    std::optional<std::string> degree;
    float start = 0.0f;
    float end = 0.0f;
    float confidence = 0.0f;
    std::uint8_t root = 0;
    std::uint8_t bass = no_bass;
    TemplateQuality quality = TemplateQuality::NoChord;
    friend bool operator==(const ChordSegment&, const ChordSegment&) = default;
};

struct ChordAnalysis {
    std::vector<ChordSegment> segments;
    std::vector<ChordCandidate> leading_candidates;
    friend bool operator==(const ChordAnalysis&, const ChordAnalysis&) = default;
};

}  // namespace tonality_core::chord::spectral
