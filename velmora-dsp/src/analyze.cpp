#include "velmora-dsp/analyze.hpp"

#include <chrono>
#include <cmath>

#include "analysis/key_chroma.hpp"
#include "analysis/tempo_stage.hpp"
#include "velmora-dsp/analysis/confidence.hpp"
#include "velmora-dsp/features/beat_tracking/strength.hpp"
#include "velmora-dsp/features/key/stage.hpp"
#include "velmora-dsp/text.hpp"

namespace velmora_dsp {

namespace {

Expected<AnalysisResult> analyze_prepared(Expected<analysis::PreparedTrack> track, std::uint32_t sample_rate,
                                          const AnalysisConfig& c, std::chrono::steady_clock::time_point started) {
    if (!track) return fail(track.error());
    const std::span<const float> trimmed = track->kept();

    auto tempo = analysis::estimate_tempo(trimmed, sample_rate, c);
    if (!tempo) return fail(tempo.error());

    AnalysisResult result;
    result.bpm = tempo->bpm;
    result.bpm_confidence = tempo->confidence;
    if (c.emit_tempogram_candidates && tempo->tempogram) result.tempogram_candidates = tempo->tempogram->candidates;
    auto& meta = result.metadata;
    meta.sample_rate = sample_rate;
    meta.duration_seconds = static_cast<float>(trimmed.size()) / static_cast<float>(sample_rate);
    meta.onset_presence = tempo->energy_onsets_found ? 1.0f : 0.0f;
    meta.ambiguous = tempo->ambiguous;
    meta.multi_resolution_used = tempo->multi_resolution_used;
    meta.low_trap_ambiguous = tempo->low_trap_ambiguous;
    meta.percussive_used = tempo->percussive_used;
    meta.trimmed_start_sample = track->start_sample;

    if (result.bpm > 0.0f && tempo->onsets.size() >= 2) {
        namespace strength = features::beat_tracking::strength;
        // The beats follow the frames that strike (peaks of the strength curve): where two
        // detectors seldom agree (a low bass swelling under the drums) the voted onsets are too
        // few and fall anywhere, while every kick and snare is a peak of the curve.
        std::vector<std::uint64_t> positions;
        for (std::uint64_t k : strength::strength_peaks(tempo->beat_strength)) positions.push_back(k * c.hop_size);
        if (positions.size() < 2) positions = tempo->onsets;
        std::vector<float> times;
        times.reserve(positions.size());
        // An onset position is the start of the frame whose rise marked it. The rise of a Hann
        // window's sum over one hop is steepest half a hop after the window's centre, so that is
        // where the sound lies (timed at the frame start, beats sat 20-25 ms early).
        const std::uint64_t centre = c.frame_size / 2 + c.hop_size / 2;
        for (std::uint64_t p : positions) {
            times.push_back(static_cast<float>(p + centre) / static_cast<float>(sample_rate));
        }
        const auto strengths = strength::onset_strengths(positions, tempo->beat_strength, c.hop_size);
        auto grid = features::beat_tracking::generate_beat_grid(result.bpm, times, strengths);
        if (grid) {
            result.beat_grid = std::move(grid->grid);
            result.grid_stability = grid->stability;
            // The followed beats measure the tempo finer than the tempogram's BPM steps, and
            // settle a double-time reading when onsets fall on every other beat only.
            for (float factor : {1.0f, 0.5f}) {
                if (std::fabs(grid->bpm - factor * result.bpm) <= 0.03f * factor * result.bpm) result.bpm = grid->bpm;
            }
            // The drums and the harmony settle the tempo octave, the beats' phase and the bars.
            namespace meter = features::beat_tracking::meter;
            const meter::MeterReading reading =
                meter::read_meter(result.beat_grid.beats, result.bpm, tempo->accents,
                                  {sample_rate, c.hop_size, centre}, c.meter_min_bpm, c.meter_max_bpm);
            if (reading.beats.size() >= 2) {
                result.bpm *= reading.factor;
                result.beat_grid.beats = reading.beats;
                result.beat_grid.downbeats = reading.downbeats;
                result.beat_grid.bars = reading.downbeats;
                result.beat_grid.bar_parity_from_drums = reading.bar_parity_from_drums;
            }
        }
    }
    // The tempo stages' working lists are not needed by the key stage.
    tempo->onsets = {};
    tempo->beat_strength = {};
    tempo->accents = {};

    if (c.enable_key_detection && trimmed.size() >= c.frame_size) {
        auto chroma = analysis::key_chroma(trimmed, sample_rate, c, result.beat_grid.beats);
        std::vector<std::vector<float>> frames;
        frames.reserve(chroma.vectors.size());
        for (const auto& v : chroma.vectors) frames.emplace_back(v.begin(), v.end());
        auto outcome = features::key::stage::run_key_stage(std::move(frames), std::move(chroma.energies), c);
        if (!outcome) return fail(outcome.error());
        result.key = outcome->key;
        result.key_confidence = outcome->confidence;
        result.key_clarity = outcome->clarity;
    }

    if (tempo->bpm_failed) meta.warnings.push_back("BPM detection failed: insufficient onsets or estimation error");
    if (result.grid_stability < 0.5f) {
        meta.warnings.push_back("Low beat grid stability: " + text::fixed(result.grid_stability, 2) +
                                " (may indicate tempo variation)");
    }
    if (result.key_confidence < 0.3f) {
        meta.warnings.push_back("Low key detection confidence: " + text::fixed(result.key_confidence, 2) +
                                " (may indicate ambiguous or atonal music)");
    }
    if (result.key_clarity < 0.2f) {
        meta.warnings.push_back("Low key clarity: " + text::fixed(result.key_clarity, 2) +
                                " (track may be atonal or have weak tonality)");
        meta.flags.push_back(AnalysisFlag::WeakTonality);
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
    meta.processing_time_ms =
        static_cast<float>((static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9) * 1000.0);
    // Only diagnostics read the summary, and nothing of this component prints them.
    (void)analysis::confidence::compute_confidence_scores(result);
    return result;
}

}  // namespace

Expected<AnalysisResult> velmora_analyze(std::span<const float> samples, std::uint32_t sample_rate,
                                         AnalysisConfig config) {
    const auto started = std::chrono::steady_clock::now();
    return analyze_prepared(analysis::prepare_track(samples, sample_rate, config), sample_rate, config, started);
}

Expected<AnalysisResult> velmora_analyze_owned(std::vector<float>&& samples, std::uint32_t sample_rate,
                                         AnalysisConfig config) {
    const auto started = std::chrono::steady_clock::now();
    return analyze_prepared(analysis::prepare_track(std::move(samples), sample_rate, config), sample_rate, config,
                            started);
}

}  // namespace velmora_dsp
