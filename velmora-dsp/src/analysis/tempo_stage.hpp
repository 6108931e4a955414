#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "velmora-dsp/config.hpp"
#include "velmora-dsp/error.hpp"
#include "velmora-dsp/features/beat_tracking/meter.hpp"
#include "velmora-dsp/features/period/estimate.hpp"

namespace velmora_dsp::analysis {

// The normalised input and the part of it that silence trimming kept: the kept samples stay
// where they are, so a long track is not moved to the front.
struct PreparedTrack {
    std::vector<float> samples;  // the whole normalised input
    std::uint64_t start_sample = 0;
    std::uint64_t kept_length = 0;

    std::span<const float> kept() const noexcept {
        return std::span<const float>(samples).subspan(static_cast<std::size_t>(start_sample),
                                                       static_cast<std::size_t>(kept_length));
    }
};

// Validation, finite copy, normalisation and trimming; "entirely silent" when nothing is kept.
Expected<PreparedTrack> prepare_track(std::span<const float> input, std::uint32_t rate, const AnalysisConfig& c);

// The same on samples handed over to the analysis, worked on in place.
Expected<PreparedTrack> prepare_track(std::vector<float>&& input, std::uint32_t rate, const AnalysisConfig& c);

struct TempoOutcome {
    float bpm = 0.0f;
    float confidence = 0.0f;
    bool bpm_failed = false;
    bool energy_onsets_found = false;
    std::optional<features::period::BpmEstimate> legacy;
    std::optional<features::period::TempogramEstimate> tempogram;
    std::vector<std::uint64_t> onsets;
    std::vector<float> beat_strength;  // per frame of the shared spectrogram, see spectrum_pass
    std::vector<features::beat_tracking::meter::FrameAccents> accents;  // the same frames
    std::optional<bool> ambiguous;
    std::optional<bool> low_trap_ambiguous;
    std::optional<bool> multi_resolution_used;
    std::optional<bool> percussive_used;
};

// Onsets, the legacy and tempogram estimates with the trap-zone escalation, and the selection,
// on the trimmed samples and their shared spectrogram (walked, see spectrum_pass).
Expected<TempoOutcome> estimate_tempo(std::span<const float> trimmed, std::uint32_t rate, const AnalysisConfig& c);

}  // namespace velmora_dsp::analysis
