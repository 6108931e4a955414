#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "velmora-dsp/config.hpp"
#include "velmora-dsp/error.hpp"
#include "velmora-dsp/features/period/estimate.hpp"
#include "velmora-dsp/features/period/novelty.hpp"

namespace velmora_dsp::features::period::tempogram {

// Sub-band, mel-band and novelty settings; each field mirrors the AnalysisConfig field of the same name.
struct TempogramOptions {
    std::optional<std::uint32_t> debug_track_id{};
    std::optional<float> debug_gt_bpm{};
    std::uint64_t mel_novelty_band_count = 40;
    std::uint64_t mel_novelty_max_filter_radius = 2;
    std::uint64_t novelty_local_mean_window = 16;
    std::uint64_t novelty_smoothing_window = 5;
    std::uint64_t novelty_max_filter_radius = 4;
    float tempogram_band_low_hz = 200.0f;
    float tempogram_band_mid_hz = 2000.0f;
    float tempogram_band_high_hz = 8000.0f;
    float tempogram_full_band_weight = 0.4f;
    float tempogram_low_band_weight = 0.25f;
    float tempogram_mid_band_weight = 0.2f;
    float tempogram_high_band_weight = 0.15f;
    float tempogram_band_agreement_threshold = 0.25f;
    float tempogram_band_agreement_bonus = 0.08f;
    float tempogram_mel_low_hz = 30.0f;
    float tempogram_mel_high_hz = 8000.0f;
    float tempogram_mel_band_weight = 0.15f;
    float novelty_weight_spectral_flux = 0.3f;
    float novelty_weight_energy_flux = 0.35f;
    float novelty_weight_hfc = 0.35f;
    bool enable_tempogram_band_split = true;
    bool tempogram_score_full_band_only = true;
    bool enable_tempogram_mel_band = true;
};

TempogramOptions tempogram_options_from_config(const AnalysisConfig& config);

// The options take part only when a sub-band, the mel band or the agreement bonus is asked for.
bool options_in_effect(const TempogramOptions& options);

// Bin ranges [lo, hi) of the low, mid and high sub-bands for frames of `bins` bins.
struct BandEdges {
    std::uint64_t lo0, s1, s2, e;
};
BandEdges tempogram_band_edges(std::uint64_t bins, std::uint32_t sample_rate, const TempogramOptions& options);

// The chosen entry of a candidate list in score order: the first, unless it lies above 180 BPM
// and the first entry at half its BPM (inside the range) has at least half its FFT or its
// autocorrelation support.
std::size_t octave_fold(std::span<const TempogramCandidate> ranked, float min_bpm, float max_bpm);

// Tempo from the full-band (and optional sub-band and mel-band) tempograms of a spectrogram.
// options == nullptr runs the plain full-band estimate.
Expected<TempogramEstimate> estimate_bpm_tempogram(novelty::Frames frames, std::uint32_t sample_rate,
                                                   std::uint32_t hop_size, float min_bpm, float max_bpm,
                                                   float resolution, const TempogramOptions* options);

// The same on the spectrogram of `samples` (frame_size, hop_size), walked frame by frame instead
// of kept whole; the result is identical.
Expected<TempogramEstimate> estimate_bpm_tempogram_from_samples(std::span<const float> samples,
                                                                std::uint64_t frame_size, std::uint32_t sample_rate,
                                                                std::uint32_t hop_size, float min_bpm, float max_bpm,
                                                                float resolution, const TempogramOptions* options);

// The same estimate gathered one frame at a time, for a spectrogram that is walked rather than
// kept: add every frame (of `bins` magnitudes) in order, then estimate once. Either call below
// ends the walk.
class TempogramStream {
public:
    // `keep_rises` keeps what rescaled_estimate needs (a few values per frame and band).
    TempogramStream(std::uint64_t bins, std::uint64_t frame_count, std::uint32_t sample_rate,
                    const TempogramOptions* options, bool keep_rises = false);
    ~TempogramStream();
    TempogramStream(TempogramStream&&) noexcept;
    TempogramStream& operator=(TempogramStream&&) noexcept;

    void add(std::span<const float> frame);
    Expected<TempogramEstimate> estimate(std::uint32_t hop_size, float min_bpm, float max_bpm, float resolution);
    // The estimate as the same spectrum would give at twice or half the hop, from the rises
    // gathered at `hop_size` (added pairwise or interpolated) instead of another pass over the
    // audio; needs `keep_rises`.
    Expected<TempogramEstimate> rescaled_estimate(std::uint32_t hop_size, std::uint32_t rescaled_hop, float min_bpm,
                                                  float max_bpm, float resolution);
    // The combined full-band novelty the estimate is made from.
    const NoveltyCurve& full_novelty();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The same with the candidate list cut to its first top_n entries.
Expected<TempogramEstimate> tempogram_bpm_with_candidates(novelty::Frames frames, std::uint32_t sample_rate,
                                                          std::uint32_t hop_size, float min_bpm, float max_bpm,
                                                          float resolution, const TempogramOptions* options,
                                                          std::uint64_t top_n);

// The same without the candidate list.
Expected<BpmEstimate> tempogram_bpm(novelty::Frames frames, std::uint32_t sample_rate, std::uint32_t hop_size,
                                    float min_bpm, float max_bpm, float resolution, const TempogramOptions* options);

// Weights and windows of the combined novelty: the options' values, or the plain defaults.
struct NoveltyMix {
    float spectral_weight;
    float energy_weight;
    float hfc_weight;
    std::uint64_t local_mean;
    std::uint64_t smooth;
    std::uint64_t radius;  // max-filter radius of the spectral flux
};
NoveltyMix novelty_mix(const TempogramOptions* options);

}  // namespace velmora_dsp::features::period::tempogram
