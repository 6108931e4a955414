/*
 * Offers tempo guesses beside a main estimate and decides whether that estimate is an octave off.
 * Frame energies become loudness peaks, and the median gap between peaks becomes one candidate;
 * half and double the main tempo join it in the same list. The correction finds the peak candidate
 * by its reason text, so that candidate must be in the list beforehand.
 */
#include "bpm-core/candidates.hpp"

#include <algorithm>
#include <cmath>

#include "velmora-dsp/frame_sums.hpp"

namespace bpm_core::velmora::candidates::algorithm {

std::optional<TempoCandidate> onset_interval_candidate(std::span<const float> samples, std::uint32_t sample_rate) {
    if (sample_rate == 0 || samples.size() < onset_frame) return std::nullopt;
    // The length check above keeps this unsigned subtraction from wrapping; exactly onset_frame
    // samples give one sum.
    std::vector<float> sums((samples.size() - onset_frame) / onset_hop + 1);
    velmora_dsp::frame_square_sums(samples.data(), sums.size(), onset_hop, onset_frame, sums.data());
    return onset_interval_candidate_from_sums(std::move(sums), sample_rate);
}

std::optional<TempoCandidate> onset_interval_candidate_from_sums(std::vector<float> rms, std::uint32_t sample_rate) {
    constexpr std::size_t hop = onset_hop;
    if (sample_rate == 0) return std::nullopt;
    // The factor is 1/1024, so the root is an RMS only for sums taken over 1024 samples.
    for (float& v : rms) v = std::sqrt(v * 0.0009765625f);
    float largest = 0.0f;
    for (float v : rms) {
        if (v > largest) largest = v;
    }
    if (largest <= 1.1920929e-7f || rms.size() < 3) return std::nullopt;

    const float rate = static_cast<float>(sample_rate);
    const auto spacing = static_cast<std::uint64_t>(rate * 0.15f);
    std::vector<std::uint64_t> peaks;
    std::uint64_t previous = 0;
    for (std::size_t k = 1; k + 1 < rms.size(); ++k) {
        const float ratio = rms[k] / largest;
        const std::uint64_t offset = k * hop;
        const std::uint64_t since = offset > previous ? offset - previous : 0;
        // Flat tops pass both comparisons, and the spacing then keeps the earliest peak, not the
        // loudest. As `previous` starts at 0, nothing in the first 0.15 s counts.
        if ((ratio >= 0.35f || std::isnan(ratio)) && rms[k] >= rms[k - 1] && rms[k] >= rms[k + 1] && since >= spacing) {
            peaks.push_back(offset);
            previous = offset;
        }
    }
    if (peaks.size() < 4) return std::nullopt;
    std::vector<float> gaps;
    for (std::size_t i = 1; i < peaks.size(); ++i) {
        const float gap = static_cast<float>(peaks[i] - peaks[i - 1]) / rate;
        if (gap > 0.05f) gaps.push_back(gap);
    }
    if (gaps.empty()) return std::nullopt;
    std::sort(gaps.begin(), gaps.end());
    // The upper middle gap, so a missed peak hardly matters: 0.5, 0.5, 0.5 and 1.0 s give 120 BPM.
    const float bpm = 60.0f / gaps[gaps.size() / 2];
    if (!(40.0f <= bpm && bpm <= 240.0f)) return std::nullopt;
    return TempoCandidate{"music-core-onset-interval", "onset_peak_interval", bpm, 0.7f, false};
}

void metrical_alternatives(float bpm, float confidence, BpmRange range, std::vector<TempoCandidate>& candidates) {
    const float weight = std::clamp(0.75f * confidence, 0.0f, 1.0f);
    const std::pair<float, const char*> options[] = {{0.5f * bpm, "half_time"}, {2.0f * bpm, "double_time"}};
    for (const auto& [value, reason] : options) {
        if (range.min <= value && value <= range.max) {
            candidates.push_back({"music-core-metrical-check", reason, value, weight, false});
        }
    }
}

Correction half_double_correction(float bpm, float confidence, const std::vector<TempoCandidate>& candidates,
                                  BpmRange range) {
    const auto onset = std::find_if(candidates.begin(), candidates.end(),
                                    [](const TempoCandidate& c) { return c.reason == "onset_peak_interval"; });
    if (onset != candidates.end()) {
        const float c = onset->bpm;
        // The onset tempo itself is returned, not the exact octave: 70 BPM with an onset at 141 is
        // within 2.5 of 140 and becomes 141.
        if (range.min <= c && c <= range.max && (std::fabs(c - 2.0f * bpm) <= 2.5f || std::fabs(c - 0.5f * bpm) <= 2.5f)) {
            return {c, std::fmax(confidence, 0.9f * onset->weight), true};
        }
    }
    return {bpm, confidence, false};
}

void record_correction(std::vector<TempoCandidate>& candidates, float bpm, float confidence) {
    // Clearing the old marks first leaves the correction as the one selected entry.
    for (auto& c : candidates) c.selected = false;
    candidates.push_back({"music-core-half-double-correction", "selected_correction", bpm, confidence, true});
}

}  // namespace bpm_core::velmora::candidates::algorithm
