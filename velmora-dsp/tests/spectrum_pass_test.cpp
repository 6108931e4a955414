/*
 * Compares the single pass over the audio with the stages run one by one on a complete magnitude
 * spectrogram. The pass returns per-frame onset values, a tempogram estimate, a novelty curve and,
 * for some configurations, the frames themselves; thresholding its onset values must give the
 * onsets that the separate detectors find. The second half checks that switched-off stages and
 * audio shorter than a frame leave the results empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/spectrum_pass.hpp"
#include "test_signals.hpp"
#include "velmora-dsp/features/chroma/extractor.hpp"
#include "velmora-dsp/features/onset/hfc.hpp"
#include "velmora-dsp/features/onset/peaks.hpp"
#include "velmora-dsp/features/onset/spectral_flux.hpp"
#include "velmora-dsp/features/period/multi_resolution.hpp"
#include "velmora-dsp/features/period/tempogram.hpp"

namespace {

using namespace velmora_dsp;
using namespace velmora_dsp::features;

// The one walk over the shared spectrogram gives what each stage computed from the whole
// spectrogram, and keeps the frames only for the separation stages.
TEST(SpectrumPass, GivesWhatTheWholeSpectrogramGives) {
    const std::vector<float> audio = velmora_test::drum_loop(72.0f, 12.0f);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; each one
        // edits a fresh default configuration.
        void (*set)(AnalysisConfig&);
        bool keeps_frames;
    };
    const Case cases[] = {
        {"defaults", [](AnalysisConfig&) {}, false},
        {"hpss onsets", [](AnalysisConfig& c) { c.enable_hpss_onsets = true; }, true},
        {"percussive fallback", [](AnalysisConfig& c) { c.enable_percussive_fallback = true; }, true},
        {"options asking for nothing",
         [](AnalysisConfig& c) {
             c.enable_tempogram_band_split = false;
             c.enable_tempogram_mel_band = false;
             c.tempogram_band_agreement_bonus = 0.0f;
             c.novelty_max_filter_radius = 2;
         },
         false},
        {"hop 1024", [](AnalysisConfig& c) { c.hop_size = 1024; }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AnalysisConfig c = velmora_default_config();
        k.set(c);
        // The reference must use the same frame size and hop as the pass, or the frame counts and
        // all later comparisons would differ.
        const MagnitudeSpectrogram frames = chroma::extractor::compute_magnitude_spectrogram(audio, c.frame_size, c.hop_size);
        const analysis::SpectrumFeatures pass = analysis::spectrum_pass(audio, 44100, c);
        EXPECT_EQ(pass.frame_count, frames.size());
        // The frame count is reported either way, so it cannot be used to tell whether the frames
        // were kept.
        EXPECT_EQ(pass.frames.size(), k.keeps_frames ? frames.size() : 0u);
        if (k.keeps_frames) {
            EXPECT_EQ(pass.frames, frames);
        }

        // The pass stores the raw curve and the threshold is applied afterwards, while the
        // detector does both at once. Equal onset lists show that the split loses nothing.
        EXPECT_EQ(onset::spectral_flux::flux_onsets(pass.spectral_flux, c.onset_threshold),
                  *onset::spectral_flux::detect_spectral_flux_onsets(frames, c.onset_threshold));
        EXPECT_EQ(onset::rising_value_onsets(pass.hfc, c.onset_threshold),
                  *onset::hfc::detect_hfc_onsets(frames, 44100, c.onset_threshold));

        // The options are a named local because the call below takes their address.
        const auto options = period::tempogram::tempogram_options_from_config(c);
        auto whole = period::multi_resolution::tempogram_at_hop(frames, static_cast<std::uint32_t>(c.hop_size),
                                                                analysis::tempogram_top_n(c), 44100, c.min_bpm,
                                                                c.max_bpm, c.bpm_resolution, &options);
        // Both results are dereferenced below, so a missing one has to end the test here.
        ASSERT_TRUE(whole && pass.tempogram);
        // The floats are compared exactly, without a tolerance, so a change to the order of the
        // arithmetic in only one of the two paths can fail here.
        EXPECT_EQ(pass.tempogram->bpm, whole->bpm);
        EXPECT_EQ(pass.tempogram->confidence, whole->confidence);
        EXPECT_EQ(pass.tempogram->method_agreement, whole->method_agreement);
        EXPECT_EQ(pass.tempogram->candidates, whole->candidates);
        // The multi-resolution step's novelty is gathered for the 512-sample hop only.
        const NoveltyCurve family = c.hop_size == 512
                                        ? period::multi_resolution::conditioned_novelty(frames, 44100, options)
                                        : NoveltyCurve{};
        EXPECT_EQ(pass.family_novelty, family);
    }
}

TEST(SpectrumPass, StagesSwitchedOffGatherNothing) {
    const std::vector<float> audio = velmora_test::click_track(120.0f, 5.0f);
    AnalysisConfig c = velmora_default_config();
    c.enable_onset_consensus = false;
    c.force_legacy_bpm = true;
    // Both separation switches are on, and either one alone makes the pass keep its frames in the
    // test above. With the consensus off and the legacy tempo forced, the frames are still
    // expected to be dropped.
    c.enable_hpss_onsets = true;
    c.enable_percussive_fallback = true;
    const analysis::SpectrumFeatures pass = analysis::spectrum_pass(audio, 44100, c);
    EXPECT_GT(pass.frame_count, 0u);
    EXPECT_TRUE(pass.spectral_flux.empty());
    EXPECT_TRUE(pass.hfc.empty());
    EXPECT_FALSE(pass.tempogram);
    EXPECT_TRUE(pass.family_novelty.empty());
    EXPECT_TRUE(pass.frames.empty());

    // Shorter than a frame: nothing at all.
    const analysis::SpectrumFeatures none = analysis::spectrum_pass(std::vector<float>(1000, 0.5f), 44100,
                                                                    velmora_default_config());
    // A frame count of 0 sets this case apart from the one above, where frames were walked but
    // nothing was gathered.
    EXPECT_EQ(none.frame_count, 0u);
    EXPECT_FALSE(none.tempogram);
}

}  // namespace
