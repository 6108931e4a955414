#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "velmora-dsp/config.hpp"
#include "velmora-dsp/error.hpp"
#include "velmora-dsp/features/beat_tracking/meter.hpp"
#include "velmora-dsp/features/chroma/extractor.hpp"
#include "velmora-dsp/features/period/estimate.hpp"
#include "velmora-dsp/features/period/multi_resolution.hpp"
#include "velmora-dsp/features/period/novelty.hpp"

namespace velmora_dsp::analysis {

// What the tempo stages take from the shared spectrogram of the trimmed track (frame_size,
// hop_size), gathered in one walk over its frames: on a long track the spectrogram is the
// largest thing the analysis could hold, so each frame is dropped as soon as it was read. Only
// harmonic-percussive separation needs every frame at once; the frames are kept for it alone.
struct SpectrumFeatures {
    std::uint64_t frame_count = 0;
    std::vector<float> spectral_flux;  // the spectral-flux detector's curve (onset consensus)
    std::vector<float> hfc;            // the HFC detector's value per frame (onset consensus)
    std::vector<float> beat_strength;  // how hard each frame strikes (beat tracking's weights)
    std::vector<features::beat_tracking::meter::FrameAccents> accents;  // band rises and pitch classes per frame
    // The tempogram estimate at the driver's hop; set unless the legacy estimate is forced.
    Expected<features::period::TempogramEstimate> tempogram = fail(AnalysisError::processing("No tempogram"));
    NoveltyCurve family_novelty;       // the multi-resolution step's novelty at a 512-sample hop
    // The stream of the tempogram estimate, kept for the multi-resolution step's other hops
    // (set with the family novelty).
    std::unique_ptr<features::period::multi_resolution::HopStream> tempo_stream;
    MagnitudeSpectrogram frames;       // empty unless a separation stage is switched on
};

// Stages switched off in `c` gather nothing.
SpectrumFeatures spectrum_pass(std::span<const float> trimmed, std::uint32_t rate, const AnalysisConfig& c);

// How many tempogram candidates the driver keeps: enough for the multi-resolution step too.
std::uint64_t tempogram_top_n(const AnalysisConfig& c);

}  // namespace velmora_dsp::analysis
