/*
 * Pins down the library's default settings, the text form of its errors and the checks that turn
 * unusable settings away. The validation tests start from the defaults and edit them, so they rely
 * on the defaults passing validation themselves. Errors are compared as complete strings, which
 * makes the prefix and the wording part of what callers can count on.
 */
#include <gtest/gtest.h>

#include <limits>

#include "velmora-dsp/config.hpp"
#include "velmora-dsp/error.hpp"

namespace {

using namespace velmora_dsp;

TEST(AnalysisError, RendersKindPrefix) {
    const std::pair<AnalysisErrorKind, const char*> cases[] = {
        {AnalysisErrorKind::InvalidInput, "Invalid input: x"},
        {AnalysisErrorKind::Decoding, "Decoding error: x"},
        {AnalysisErrorKind::Processing, "Processing error: x"},
        {AnalysisErrorKind::NotImplemented, "Not implemented: x"},
        {AnalysisErrorKind::Numerical, "Numerical error: x"},
    };
    // The parentheses around the braced error keep its comma from splitting the macro's arguments.
    for (const auto& [kind, text] : cases) EXPECT_EQ((AnalysisError{kind, "x"}.describe()), text);
}

TEST(AnalysisConfig, DefaultFlags) {
    const AnalysisConfig c = velmora_default_config();
    // Flags are checked as a group, so a failure tells that some default changed but not which
    // one. A flag whose default is switched has to move to the other array.
    const bool expected_true[] = {c.enable_normalization,    c.enable_silence_trimming,   c.enable_onset_consensus,
                                  c.enable_legacy_guardrails, c.enable_multi_resolution, c.enable_tempogram_band_split,
                                  c.tempogram_score_full_band_only, c.enable_tempogram_mel_band,
                                  c.enable_key_stft_override, c.key_harmonic_mask,        c.key_time_smoothing,
                                  c.key_soft_mapping,         c.key_peak_chroma,          c.key_frame_weighting,
                                  c.enable_key_window_vote};
    for (bool b : expected_true) EXPECT_TRUE(b);
    const bool expected_false[] = {c.enable_hpss_onsets,       c.force_legacy_bpm,       c.enable_bpm_fusion,
                                   c.enable_percussive_fallback, c.emit_tempogram_candidates, c.multi_res_mid_tempo_prior,
                                   c.key_hpss_harmonic_mask,   c.key_semitone_chroma,    c.enable_key_tuning_estimation,
                                   c.key_beat_sync_chroma,     c.key_chroma_bass_blend,  c.key_chroma_whitening,
                                   c.key_edge_trim,            c.key_ensemble,           c.key_second_profiles,
                                   c.enable_key_multi_scale,   c.key_mode_check,         c.key_leading_tone_bonus};
    for (bool b : expected_false) EXPECT_FALSE(b);
    EXPECT_EQ(c.normalization_method, NormalizationMethod::Peak);
    EXPECT_EQ(c.frame_size, 2048u);
    EXPECT_EQ(c.hop_size, 512u);
    EXPECT_EQ(c.key_multi_scale_lengths, (std::vector<std::uint64_t>{120, 360, 720}));
    EXPECT_TRUE(c.key_multi_scale_weights.empty());
    EXPECT_FALSE(c.debug_track_id);
    // This holds when neither count exceeds 25 and at least one equals it; the literal 10 can
    // never be the maximum that passes.
    EXPECT_EQ(std::max({c.tempogram_candidate_count, c.multi_res_top_k, std::uint64_t{10}}), 25u);
    EXPECT_TRUE(validate_analysis_config(c));
}

TEST(AnalysisConfig, MethodByte) {
    EXPECT_EQ(normalization_method_from_byte(0), NormalizationMethod::Peak);
    EXPECT_EQ(normalization_method_from_byte(1), NormalizationMethod::Rms);
    EXPECT_EQ(normalization_method_from_byte(2), NormalizationMethod::Lufs);
    // A byte with no method of its own, such as 200, maps to Lufs instead of failing.
    EXPECT_EQ(normalization_method_from_byte(200), NormalizationMethod::Lufs);
}

TEST(AnalysisConfig, RejectsSettingsThatCannotFinish) {
    struct Case {
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*edit)(AnalysisConfig&);
        const char* text;
    };
    // Near 240 adjacent floats are about 0.000015 apart, so adding 0.000001 rounds back to the
    // same tempo and a sweep would never end. The hop of 2^32 is the first value that no longer
    // fits 32 bits.
    const Case cases[] = {
        {[](AnalysisConfig& c) { c.frame_size = 0; }, "Invalid input: Frame size must be at least 2"},
        {[](AnalysisConfig& c) { c.frame_size = 1; }, "Invalid input: Frame size must be at least 2"},
        {[](AnalysisConfig& c) { c.hop_size = 0; }, "Invalid input: Hop size must be > 0"},
        {[](AnalysisConfig& c) { c.hop_size = std::uint64_t{1} << 32; }, "Invalid input: Hop size too large: 4294967296"},
        {[](AnalysisConfig& c) { c.max_bpm = std::numeric_limits<float>::infinity(); },
         "Invalid input: BPM range must be finite"},
        {[](AnalysisConfig& c) { c.bpm_resolution = 1e-6f; }, "Invalid input: BPM resolution too small to advance: 0.000001"},
    };
    for (const Case& k : cases) {
        // Each case starts from fresh defaults, so the edited field is the only possible cause of
        // the error.
        AnalysisConfig c = velmora_default_config();
        k.edit(c);
        auto r = validate_analysis_config(c);
        ASSERT_FALSE(r) << k.text;
        EXPECT_EQ(r.error().describe(), k.text);
    }
    AnalysisConfig fine = velmora_default_config();
    // 0.001 is about 65 float steps at that tempo. The hop of 1 and frame of 2 below are the
    // smallest values accepted.
    fine.bpm_resolution = 0.001f;  // small but still advances near 240
    fine.hop_size = 1;
    fine.frame_size = 2;
    EXPECT_TRUE(validate_analysis_config(fine));
}

}  // namespace
