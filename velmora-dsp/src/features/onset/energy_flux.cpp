/*
 * Finds onsets where the RMS energy rises from one frame to the next. Frame energies become a flux
 * of rises, peaks above a threshold relative to the largest rise are picked, and their frame
 * indices are turned into sample positions. These are sorted and thinned before they are returned.
 */
#include "velmora-dsp/features/onset/energy_flux.hpp"

#include <cmath>

#include "velmora-dsp/features/onset/peaks.hpp"
#include "velmora-dsp/stable_sort.hpp"
#include "velmora-dsp/frame_sums.hpp"

namespace velmora_dsp::features::onset::energy_flux {

Expected<std::vector<std::uint64_t>> detect_energy_flux_onsets(std::span<const float> samples,
                                                               std::uint64_t frame_size, std::uint64_t hop_size,
                                                               float threshold_db) {
    std::vector<std::uint64_t> positions;
    if (samples.empty()) return positions;
    if (frame_size == 0) return fail(AnalysisError::invalid_input("Frame size must be > 0"));
    if (hop_size == 0) return fail(AnalysisError::invalid_input("Hop size must be > 0"));
    const std::uint64_t count = samples.size();
    // The first test keeps the subtraction from wrapping; the second demands at least two full
    // frames, without which there is no rise.
    if (count < frame_size || count - frame_size < hop_size) return positions;

    // m counts the rises, so there are m + 1 frames: 1000 samples with frame 400 and hop 200 give
    // m = 3 and frames starting at 0, 200, 400 and 600.
    const std::uint64_t m = (count - frame_size) / hop_size;
    const float frame_len = static_cast<float>(frame_size);
    std::vector<float> flux(m);
    std::vector<float> sums(m + 1);
    frame_square_sums(samples.data(), m + 1, hop_size, frame_size, sums.data());
    float previous = 0.0f;
    for (std::uint64_t k = 0; k <= m; ++k) {
        const float energy = std::sqrt(sums[k] / frame_len);
        if (k > 0) flux[k - 1] = std::fmax(energy - previous, 0.0f);
        previous = energy;
    }

    float max_flux = 0.0f;
    for (float f : flux) {
        if (f > max_flux) max_flux = f;
    }
    if (max_flux <= 1e-10f) return positions;
    // The threshold is in decibels relative to the largest rise: -20 dB keeps rises above a tenth
    // of it.
    const float threshold = std::pow(10.0f, threshold_db / 20.0f) * max_flux;

    // Frame indices never exceed m, so every position lies inside the samples.
    for (std::uint64_t index : pick_flux_peaks(flux, threshold)) {
        // The index names the later frame of the rise, so flux[0] maps to hop_size, not 0.
        const std::uint64_t position = index * hop_size;
        if (position < count) positions.push_back(position);
    }
    stable_sort_by(positions, [](std::uint64_t a, std::uint64_t b) { return a < b; });

    std::vector<std::uint64_t> thinned;
    const std::uint64_t min_gap = hop_size / 2;
    for (std::uint64_t p : positions) {
        if (thinned.empty() || p - thinned.back() >= min_gap) thinned.push_back(p);
    }
    return thinned;
}

}  // namespace velmora_dsp::features::onset::energy_flux
