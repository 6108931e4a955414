#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "velmora-dsp/error.hpp"

namespace velmora_dsp {

// One byte on the wire: 0 Peak, 1 Rms, anything else Lufs.
enum class NormalizationMethod : std::uint8_t { Peak = 0, Rms = 1, Lufs = 2 };

NormalizationMethod normalization_method_from_byte(std::uint8_t value) noexcept;

// Settings of the whole-track analysis; the driver hands single fields to the stages.
struct AnalysisConfig {
    // preprocessing
    bool enable_normalization = true;
    NormalizationMethod normalization_method = NormalizationMethod::Peak;
    bool enable_silence_trimming = true;
    float silence_threshold_db = -40.0f;

    // framing
    std::uint64_t frame_size = 2048;
    std::uint64_t hop_size = 512;

    // onsets
    bool enable_onset_consensus = true;
    bool enable_hpss_onsets = false;
    float onset_threshold = 0.8f;
    std::uint64_t hpss_margin = 10;
    std::array<float, 4> onset_consensus_weights{0.25f, 0.25f, 0.25f, 0.25f};
    std::uint32_t onset_consensus_tolerance_ms = 50;

    // BPM search and selection
    float min_bpm = 40.0f;
    float max_bpm = 240.0f;
    float bpm_resolution = 1.0f;
    // The tempos the beats may be moved to when the drums and the harmony call for another
    // octave than the search found (the caller's own range).
    float meter_min_bpm = 40.0f;
    float meter_max_bpm = 240.0f;
    bool force_legacy_bpm = false;
    bool enable_bpm_fusion = false;
    bool enable_multi_resolution = true;
    bool enable_percussive_fallback = false;
    bool emit_tempogram_candidates = false;
    // Off for callers that never read the key: the key stage is skipped, and the result keeps
    // the key it reports when the stage does not run (C major, confidence and clarity 0).
    bool enable_key_detection = true;
    std::uint64_t tempogram_candidate_count = 10;

    // legacy estimate
    bool enable_legacy_guardrails = true;
    float legacy_preferred_min_bpm = 72.0f;
    float legacy_preferred_max_bpm = 168.0f;
    float legacy_soft_min_bpm = 60.0f;
    float legacy_soft_max_bpm = 210.0f;
    float legacy_preferred_multiplier = 1.3f;
    float legacy_soft_multiplier = 0.7f;
    float legacy_outside_multiplier = 0.01f;

    // tempogram options
    bool enable_tempogram_band_split = true;
    bool tempogram_score_full_band_only = true;
    bool enable_tempogram_mel_band = true;
    std::uint64_t novelty_local_mean_window = 16;
    std::uint64_t novelty_smoothing_window = 5;
    std::uint64_t novelty_max_filter_radius = 4;
    std::uint64_t mel_novelty_band_count = 40;
    std::uint64_t mel_novelty_max_filter_radius = 2;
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

    // multi-resolution
    std::uint64_t multi_res_top_k = 25;
    float multi_res_weight_512 = 0.45f;
    float multi_res_weight_256 = 0.35f;
    float multi_res_weight_1024 = 0.2f;
    float multi_res_anchor_share = 0.92f;
    float multi_res_switch_margin = 0.08f;
    bool multi_res_mid_tempo_prior = false;

    // key spectrogram, tuning and chroma
    bool enable_key_stft_override = true;
    std::uint64_t key_stft_frame_size = 8192;
    std::uint64_t key_stft_hop_size = 512;
    bool key_hpss_harmonic_mask = false;
    std::uint64_t key_hpss_frame_step = 4;
    std::uint64_t key_hpss_time_margin = 8;
    std::uint64_t key_hpss_freq_margin = 8;
    float key_hpss_mask_power = 2.0f;
    bool key_harmonic_mask = true;
    float key_harmonic_mask_power = 2.0f;
    bool key_time_smoothing = true;
    std::uint64_t key_time_smoothing_margin = 12;
    bool key_semitone_chroma = false;
    bool enable_key_tuning_estimation = false;
    std::uint64_t key_tuning_frame_step = 20;
    float key_tuning_peak_ratio = 0.35f;
    float key_max_tuning_offset = 0.08f;
    bool key_beat_sync_chroma = false;
    bool key_peak_chroma = true;
    bool key_chroma_bass_blend = false;
    std::uint64_t key_chroma_max_peaks = 24;
    std::uint64_t key_chroma_harmonics = 4;
    float key_chroma_harmonic_decay = 0.6f;
    float key_chroma_magnitude_exponent = 0.5f;
    bool key_chroma_whitening = false;
    std::uint64_t key_chroma_whitening_window = 31;
    float key_chroma_bass_min_hz = 55.0f;
    float key_chroma_bass_max_hz = 300.0f;
    float key_chroma_bass_weight = 0.35f;
    bool key_soft_mapping = true;
    float key_soft_mapping_sigma = 0.5f;

    // key stage
    float chroma_sharpening_power = 1.0f;
    bool key_edge_trim = false;
    float key_edge_trim_fraction = 0.15f;
    bool key_frame_weighting = true;
    float key_frame_min_tonality = 0.0f;
    float key_frame_tonality_power = 2.0f;
    float key_frame_energy_power = 0.5f;
    bool key_ensemble = false;
    float key_ensemble_kk_weight = 0.5f;
    float key_ensemble_alt_weight = 0.5f;
    bool key_second_profiles = false;
    bool enable_key_multi_scale = false;
    std::vector<std::uint64_t> key_multi_scale_lengths{120, 360, 720};
    std::vector<float> key_multi_scale_weights{};
    std::uint64_t key_multi_scale_hop = 60;
    float key_multi_scale_min_clarity = 0.2f;
    bool enable_key_window_vote = true;
    std::uint64_t key_window_length = 1024;
    std::uint64_t key_window_hop = 512;
    float key_window_min_clarity = 0.2f;
    bool key_mode_check = false;
    float key_mode_margin = 0.0f;
    float key_mode_switch_ratio = 0.6f;
    bool key_leading_tone_bonus = false;
    float key_leading_tone_weight = 0.2f;

    // diagnostics; no result depends on them
    std::optional<std::uint32_t> debug_track_id{};
    std::optional<float> debug_gt_bpm{};
};

AnalysisConfig velmora_default_config();

// Settings that would divide by zero or never finish a search; the analysis entry rejects them
// with an invalid-input error before any stage runs.
Expected<void> validate_analysis_config(const AnalysisConfig& config);

}  // namespace velmora_dsp
