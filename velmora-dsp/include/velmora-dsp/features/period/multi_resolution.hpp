#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "velmora-dsp/config.hpp"
#include "velmora-dsp/error.hpp"
#include "velmora-dsp/features/period/estimate.hpp"
#include "velmora-dsp/features/period/novelty.hpp"
#include "velmora-dsp/features/period/tempogram.hpp"

namespace velmora_dsp::features::period::multi_resolution {

struct MultiResolutionSettings {
    std::uint64_t frame_size = 2048;
    float min_bpm = 40.0f;
    float max_bpm = 240.0f;
    float resolution = 1.0f;
    std::uint64_t top_k = 25;
    float weight_512 = 0.45f;
    float weight_256 = 0.35f;
    float weight_1024 = 0.2f;
    float anchor_share = 0.92f;
    float switch_margin = 0.08f;
    bool mid_tempo_prior = false;
};

MultiResolutionSettings multi_resolution_settings_from_config(const AnalysisConfig& config);

// What the caller already has for the 512-sample hop of the same samples and frame size: its
// tempogram estimate (`tempogram_at_hop` with the same options) with at least the first top_k
// candidates, and its `conditioned_novelty` with the same options (unread without options).
class HopStream;
struct Hop512 {
    const NoveltyCurve& novelty;
    const TempogramEstimate& estimate;
    // The beat-strength curve of the same frames (beat_tracking::strength), or empty.
    std::span<const float> strength = {};
    // The stream the estimate came from, made with `keep_rises`: the 256 and 1024-sample hops
    // are then read from it rather than from two more passes over the samples.
    HopStream* stream = nullptr;
};

// `tempogram_at_hop` and `conditioned_novelty` of one spectrogram gathered in one walk over its
// frames (of `bins` magnitudes, in order), so that the spectrogram need not be kept. Either
// result ends the walk.
class HopStream {
public:
    // The novelty is gathered only when asked for; it needs the options.
    HopStream(std::uint64_t bins, std::uint64_t frame_count, std::uint32_t sample_rate,
              const tempogram::TempogramOptions* options, bool with_novelty, bool keep_rises = false);

    void add(std::span<const float> frame);
    Expected<TempogramEstimate> estimate(std::uint32_t hop, std::uint64_t top_n, float min_bpm, float max_bpm,
                                         float resolution);
    // Empty unless asked for.
    NoveltyCurve novelty();
    // See TempogramStream::rescaled_estimate.
    Expected<TempogramEstimate> rescaled_estimate(std::uint32_t hop, std::uint32_t rescaled_hop, std::uint64_t top_n,
                                                  float min_bpm, float max_bpm, float resolution);

private:
    tempogram::TempogramStream tempogram_;
    // The options' own mix, when the estimate runs without them (they ask for nothing), so that
    // the estimate's combined novelty is not the one the options describe.
    std::optional<tempogram::TempogramStream> novelty_stream_;
    bool with_novelty_;
};

// A second opinion on the tempo from the track analysed at hops of 256, 512 and 1024 samples;
// the candidate list is that of the 512-sample hop. options == nullptr skips the family check.
// With `known`, the 512-sample hop is taken from it instead of being computed again.
Expected<TempogramEstimate> multi_resolution_tempogram(std::span<const float> samples, std::uint32_t sample_rate,
                                                       const MultiResolutionSettings& settings,
                                                       const tempogram::TempogramOptions* options,
                                                       const Hop512* known = nullptr);

// The tempogram estimate of one hop, with the options only when they ask for something.
Expected<TempogramEstimate> tempogram_at_hop(novelty::Frames frames, std::uint32_t hop, std::uint64_t top_n,
                                             std::uint32_t sample_rate, float min_bpm, float max_bpm,
                                             float resolution, const tempogram::TempogramOptions* options);

// The combined novelty of one spectrogram; a failing part makes it empty.
NoveltyCurve conditioned_novelty(novelty::Frames frames, std::uint32_t sample_rate,
                                 const tempogram::TempogramOptions& options);

// Number of the three lists (256, 512, 1024) that support x within tol, and the sum of the supports.
std::pair<std::uint32_t, float> resolution_support(float x, float tol, const std::vector<TempogramCandidate>& l256,
                                                   const std::vector<TempogramCandidate>& l512,
                                                   const std::vector<TempogramCandidate>& l1024);

// Sum over the three lists of the autocorrelation support (`autocorr_norm`) of the entry
// closest to x within tol.
float autocorrelation_support(float x, float tol, const std::vector<TempogramCandidate>& l256,
                              const std::vector<TempogramCandidate>& l512,
                              const std::vector<TempogramCandidate>& l1024);

// How much stronger the novelty (hop 512) is on a beat grid of this BPM than between its beats.
float beat_alignment_score(std::span<const float> novelty, std::uint32_t sample_rate, float bpm);

}  // namespace velmora_dsp::features::period::multi_resolution
