#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pcm-core/audio_buffer.hpp"

namespace bpm_core {

struct BeatGridEntry {
    std::uint64_t index = 0;
    float time = 0.0f;  // seconds from the start of the track
    float confidence = 0.0f;

    friend bool operator==(const BeatGridEntry&, const BeatGridEntry&) = default;
};

struct TempoCandidate {
    std::string source;
    std::string reason;
    float bpm = 0.0f;
    float weight = 0.0f;
    bool selected = false;

    friend bool operator==(const TempoCandidate&, const TempoCandidate&) = default;
};

struct TempoAnalysis {
    std::vector<BeatGridEntry> beats;
    std::vector<float> downbeats;  // seconds from the start of the track, ascending
    // The drums' backbeat alone set which beats of two the downbeats fall on.
    bool bar_parity_from_drums = false;
    std::string method = "velmora-dsp";
    std::vector<TempoCandidate> candidates;
    std::string grid_label;
    std::optional<std::string> grid_correction;
    float beat_interval = 0.0f;
    float first_beat = 0.0f;
    float regularity = 0.0f;
    bool grid_modified = false;
    bool strictly_increasing = true;
    float bpm = 0.0f;
    float confidence = 0.0f;
};

struct BpmRange {
    float min = 0.0f;
    float max = 0.0f;
};

// Tempo, ranked candidates and a sanitized beat grid of a decoded song.
std::expected<TempoAnalysis, std::string> analyze_tempo(const pcm_core::AudioBuffer& audio, BpmRange range);
// The same on a song the caller hands over: it is downmixed in place, never copied.
std::expected<TempoAnalysis, std::string> analyze_tempo(pcm_core::AudioBuffer&& audio, BpmRange range);

// A song taken as its decoder hands it over, block by block, of which only the mono downmix is
// kept: the same floats as downmix_to_mono of the whole song, so that its analysis is the
// whole-buffer one's to the bit. One channel is taken as Mono (copied as it is).
class TempoStream {
public:
    // Before the first block; `expected_frames` is reserved when given (a guess, not a limit).
    void start(std::uint32_t sample_rate, std::uint64_t channels, std::optional<std::uint64_t> expected_frames);
    // Interleaved frames; a frame split across two blocks is joined, a part frame at the end
    // is dropped as the downmix drops it.
    void append(std::span<const float> interleaved);
    std::uint64_t frames() const noexcept { return mono_.size(); }

private:
    friend std::expected<TempoAnalysis, std::string> analyze_tempo(TempoStream&& song, BpmRange range);

    std::uint32_t sample_rate_ = 0;
    std::uint64_t channels_ = 0;
    std::vector<float> mono_;
    // Sums the onset-interval frames that the samples so far complete, while they are at hand.
    void sum_onset_frames(std::size_t at_least);

    std::vector<float> part_;  // the samples of a frame the last block split
    std::vector<float> onset_sums_;
    static constexpr std::size_t scratch_frames = 4096;
    std::vector<float> scratch_;  // a block's downmix on its way into `mono_`
};

// analyze_tempo of the whole song the stream took.
std::expected<TempoAnalysis, std::string> analyze_tempo(TempoStream&& song, BpmRange range);

// Beat-to-beat windows, or windows of at least 0.5 s when there is no usable grid.
std::vector<std::pair<float, float>> beat_intervals(const std::optional<TempoAnalysis>& tempo, float duration,
                                                    float window);

}  // namespace bpm_core
