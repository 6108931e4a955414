#include "velmora-dsp/config.hpp"

#include <cmath>
#include <limits>

#include "velmora-dsp/text.hpp"

namespace velmora_dsp {

NormalizationMethod normalization_method_from_byte(std::uint8_t value) noexcept {
    if (value == 0) return NormalizationMethod::Peak;
    if (value == 1) return NormalizationMethod::Rms;
    return NormalizationMethod::Lufs;
}

AnalysisConfig velmora_default_config() { return AnalysisConfig{}; }

Expected<void> validate_analysis_config(const AnalysisConfig& config) {
    // Silence trimming hops by half a frame, so one-sample frames would never advance.
    if (config.frame_size < 2) return fail(AnalysisError::invalid_input("Frame size must be at least 2"));
    if (config.hop_size == 0) return fail(AnalysisError::invalid_input("Hop size must be > 0"));
    // The tempogram stages count hops in 32 bits.
    if (config.hop_size > std::numeric_limits<std::uint32_t>::max()) {
        return fail(AnalysisError::invalid_input("Hop size too large: " + std::to_string(config.hop_size)));
    }
    if (!std::isfinite(config.min_bpm) || !std::isfinite(config.max_bpm)) {
        return fail(AnalysisError::invalid_input("BPM range must be finite"));
    }
    // The BPM grids step by repeated addition; a step below the float spacing at the top of the
    // range would leave the running value stuck.
    const float top = std::fabs(config.max_bpm);
    const float spacing = std::nextafter(top, std::numeric_limits<float>::infinity()) - top;
    if (config.bpm_resolution > 0.0f && config.bpm_resolution < spacing) {
        return fail(AnalysisError::invalid_input("BPM resolution too small to advance: " +
                                                 text::plain(config.bpm_resolution)));
    }
    return {};
}

}  // namespace velmora_dsp
