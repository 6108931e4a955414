#include "bpm-core/tempo.hpp"

#include <algorithm>
#include <cmath>

#include "bpm-core/candidates.hpp"
#include "bpm-core/grid.hpp"
#include "pcm-core/layout_conversion.hpp"
#include "tempo_mono.hpp"
#include "velmora-dsp/analyze.hpp"

namespace bpm_core {

using namespace velmora::candidates::algorithm;
using namespace velmora::grid::algorithm;

namespace {

// The mono downmix written over the front of the buffer's own samples (frame i reads nothing
// before sample i in either arrangement), with the same sums and divisions as
// downmix_to_mono, so that a song handed over is never held twice.
std::vector<float> downmix_in_place(pcm_core::AudioBuffer&& audio) {
    std::vector<float> samples = std::move(audio.samples);
    if (std::holds_alternative<pcm_core::Mono>(audio.layout)) return samples;
    const auto channels = static_cast<std::size_t>(audio.channel_count());
    if (channels == 0 || samples.size() < channels) return {};
    const std::size_t frames = samples.size() / channels;
    if (!audio.planar) {
        pcm_core::downmix_frames(samples.data(), frames, channels, samples.data());
    } else {
        const float divisor = static_cast<float>(channels);
        for (std::size_t i = 0; i < frames; ++i) {
            float sum = 0.0f;
            for (std::size_t c = 0; c < channels; ++c) sum += samples[c * frames + i];
            samples[i] = sum / divisor;
        }
    }
    samples.resize(frames);
    return samples;
}

}  // namespace

std::expected<TempoAnalysis, std::string> analyze_mono(std::vector<float>&& mono, std::uint32_t rate, BpmRange range,
                                                       std::optional<std::vector<float>> onset_sums) {
    if (mono.empty()) return std::unexpected(std::string("cannot analyze tempo for empty audio"));
    const std::uint64_t frames = mono.size();
    // Taken before the analysis, which then works on the mono samples themselves.
    std::optional<TempoCandidate> onset = onset_sums ? onset_interval_candidate_from_sums(std::move(*onset_sums), rate)
                                                     : onset_interval_candidate(mono, rate);

    velmora_dsp::AnalysisConfig config = velmora_dsp::velmora_default_config();
    config.emit_tempogram_candidates = true;
    config.enable_key_detection = false;  // the key is never read here
    config.meter_min_bpm = range.min;
    config.meter_max_bpm = range.max;
    auto result = velmora_dsp::velmora_analyze_owned(std::move(mono), rate, std::move(config));
    if (!result) return std::unexpected("velmora tempo failed: " + result.error().describe());
    const float bpm = result->bpm;
    const float confidence = result->bpm_confidence;

    std::vector<TempoCandidate> candidates;
    if (result->tempogram_candidates) {
        for (const auto& c : *result->tempogram_candidates) {
            candidates.push_back({"velmora-dsp-tempogram", c.selected ? "selected" : "candidate", c.bpm,
                                  std::clamp(c.score, 0.0f, 1.0f), c.selected});
        }
    }
    if (onset) candidates.push_back(std::move(*onset));
    if (candidates.empty()) candidates.push_back({"velmora-dsp", "selected", bpm, std::clamp(confidence, 0.0f, 1.0f), true});
    metrical_alternatives(bpm, confidence, range, candidates);

    // The onset-interval estimate counts hi-hats as beats as readily as kicks and snares: it
    // settles the octave only when the analysis had too few beats to read the meter from.
    constexpr std::size_t meter_beats = 8;
    Correction correction = result->beat_grid.beats.size() >= meter_beats
                                ? Correction{bpm, confidence, false}
                                : half_double_correction(bpm, confidence, candidates, range);
    // The bar positions the analysis found, on the song's clock; the grid origin is taken from them.
    const float trimmed = static_cast<float>(static_cast<double>(result->metadata.trimmed_start_sample) / rate);
    std::vector<float> downbeats;
    for (float t : result->beat_grid.downbeats)
        if (std::isfinite(t)) downbeats.push_back(t + trimmed);
    std::vector<BeatGridEntry> grid;
    // At another octave the drums' beats of two are not those of the bars.
    bool bar_parity_from_drums = false;
    if (correction.corrected) {
        correction.bpm = fold_into_range(correction.bpm, {}, {}, range).bpm;
        grid = uniform_beat_grid(frames, rate, correction.bpm, correction.confidence);
        record_correction(candidates, correction.bpm, correction.confidence);
    } else {
        // The analysis counts from the first sample its silence trimming kept; the grid counts
        // from the start of the song.
        const float stability = std::clamp(result->grid_stability, 0.0f, 1.0f);
        std::uint64_t index = 0;
        for (float t : result->beat_grid.beats) grid.push_back({index++, t + trimmed, stability});
        // Whatever the analysis' own octave, the tempo reported lies in the range asked for.
        FoldedTempo folded = fold_into_range(correction.bpm, std::move(grid), downbeats, range);
        bar_parity_from_drums = result->beat_grid.bar_parity_from_drums && folded.bpm == correction.bpm;
        correction.bpm = folded.bpm;
        grid = std::move(folded.beats);
    }
    SanitizedGrid clean = sanitize_beat_grid(grid, frames, rate, correction.bpm, correction.confidence, correction.corrected);
    TempoAnalysis out;
    out.beats = std::move(clean.beats);
    out.downbeats = std::move(downbeats);
    out.bar_parity_from_drums = bar_parity_from_drums;
    out.candidates = std::move(candidates);
    out.grid_label = std::move(clean.grid_label);
    out.grid_correction = std::move(clean.grid_correction);
    out.beat_interval = clean.beat_interval;
    out.first_beat = clean.first_beat;
    out.regularity = clean.regularity;
    out.grid_modified = clean.grid_modified;
    out.strictly_increasing = clean.strictly_increasing;
    out.bpm = correction.bpm;
    out.confidence = std::clamp(correction.confidence, 0.0f, 1.0f);
    return out;
}

std::expected<TempoAnalysis, std::string> analyze_tempo(const pcm_core::AudioBuffer& audio, BpmRange range) {
    pcm_core::AudioBuffer mono = pcm_core::downmix_to_mono(audio);
    return analyze_mono(std::move(mono.samples), mono.sample_rate, range);
}

std::expected<TempoAnalysis, std::string> analyze_tempo(pcm_core::AudioBuffer&& audio, BpmRange range) {
    const std::uint32_t rate = audio.sample_rate;
    return analyze_mono(downmix_in_place(std::move(audio)), rate, range);
}

std::vector<std::pair<float, float>> beat_intervals(const std::optional<TempoAnalysis>& tempo, float duration,
                                                    float window) {
    std::vector<std::pair<float, float>> out;
    if (tempo && tempo->beats.size() >= 2) {
        const auto& beats = tempo->beats;
        for (std::size_t i = 0; i + 1 < beats.size(); ++i) out.emplace_back(beats[i].time, beats[i + 1].time);
        const float last = beats.back().time;
        if (std::isfinite(duration) && duration - last > 0.05f) out.emplace_back(last, duration);
        return out;
    }
    if (!(duration > 0.0f) || !std::isfinite(duration)) return out;
    const float length = std::fmax(window, 0.5f);
    if (std::isinf(length)) return {{0.0f, duration}};
    float previous = -1.0f;
    for (std::uint64_t k = 0;; ++k) {
        const float s = static_cast<float>(k) * length;
        if (!(s < duration) || !(s > previous)) break;
        out.emplace_back(s, std::min(duration, s + length));
        previous = s;
    }
    return out;
}

}  // namespace bpm_core
