#include <algorithm>
#include <cmath>

#include "bpm-core/grid.hpp"
#include "bpm-core/tempo.hpp"
#include "murrel-quindle-engine/service/harmony/grid_origin.hpp"
#include "murrel-quindle-engine/service/harmony/harmony_job.hpp"
#include "murrel-quindle-engine/service/harmony/strike_tempo.hpp"
#include "pcm-core/layout_conversion.hpp"
#include "service/harmony/song_harmony.hpp"
#include "tonality-core/chord/spectral/analyze.hpp"

namespace murrel_quindle_engine::service::harmony {
namespace {

namespace slot = spectrum_core::extract::slot;
using Failure = std::unexpected<std::string>;

constexpr std::string_view failure_prefix = "chord analysis failed: ";
constexpr float tiny = 0.00000011920929f;
// Wide enough for slow songs (60 BPM and a little below) and fast ones (180 and a little above).
constexpr bpm_core::BpmRange tempo_range{55.0f, 190.0f};
constexpr float fallback_beat_seconds = 0.25f;
constexpr float lowest_bpm = 20.0f;
constexpr float highest_bpm = 300.0f;

Failure failed(const std::string& message) { return Failure(std::string(failure_prefix) + message); }

std::expected<std::vector<spectrum_core::FrameFeatures>, std::string> frames_of(const pcm_core::AudioBuffer& mono,
                                                                                std::uint64_t size, std::uint64_t hop) {
    auto extractor = spectrum_core::new_feature_extractor({size, hop, mono.sample_rate});
    if (!extractor) return failed(extractor.error().message());
    auto frames = spectrum_core::extract_frame_features(*extractor, mono.samples);
    if (!frames) return failed(frames.error().message());
    return std::move(*frames);
}

// Each frame's chroma becomes the 1-2-1 weighted mean with its neighbours, from the unsmoothed
// values, normalised to sum 1.
void smooth_chroma(std::vector<spectrum_core::FrameFeatures>& frames) {
    if (frames.size() < 3) return;
    std::vector<std::array<float, 12>> original(frames.size());
    for (std::size_t r = 0; r < frames.size(); ++r) {
        std::copy_n(frames[r].begin() + slot::chroma, 12, original[r].begin());
    }
    for (std::size_t r = 0; r < frames.size(); ++r) {
        std::array<float, 12> sum{};
        float weights = 0.0f;
        const auto add = [&](std::size_t from, float weight) {
            for (std::size_t i = 0; i < 12; ++i) sum[i] += weight * original[from][i];
            weights += weight;
        };
        if (r > 0) add(r - 1, 0.25f);
        add(r, 0.5f);
        if (r + 1 < frames.size()) add(r + 1, 0.25f);
        if (weights > tiny) {
            for (float& v : sum) v /= weights;
        }
        float total = 0.0f;
        for (const float v : sum) total += v;
        if (total > tiny) {
            for (float& v : sum) v /= total;
        }
        std::copy(sum.begin(), sum.end(), frames[r].begin() + slot::chroma);
    }
}

// The chords read the side channel of a stereo song from its two channels in place, so no
// song-long side list is made.
std::expected<tonality_core::chord::spectral::TonalInput, tonality_core::chord::spectral::TonalInputError> tonal_input(
    const pcm_core::AudioBuffer& mono, const pcm_core::AudioBuffer& source, float duration) {
    namespace spectral = tonality_core::chord::spectral;
    if (!std::holds_alternative<pcm_core::Stereo>(source.layout))
        return spectral::TonalInput::create(mono.samples, std::nullopt, mono.sample_rate, duration);
    const std::size_t frames = source.frame_count();
    const float* data = source.samples.data();
    const spectral::StereoChannels stereo = source.planar ? spectral::StereoChannels{data, data + frames, 1, frames}
                                                          : spectral::StereoChannels{data, data + 1, 2, frames};
    return spectral::TonalInput::create_with_stereo(mono.samples, stereo, mono.sample_rate, duration);
}

float session_bpm(float bpm) {
    if (std::isnan(bpm)) return lowest_bpm;
    return std::clamp(bpm, lowest_bpm, highest_bpm);
}

}  // namespace

std::expected<HarmonyAnalysis, std::string> run_harmony_analysis(const pcm_core::AudioBuffer& source,
                                                                 const AnalysisReadyFn* analysis_ready,
                                                                 HarmonyEvidence* evidence_out,
                                                                 const HarmonyStop& stopped) {
    namespace spectral = tonality_core::chord::spectral;
    const auto stop_asked = [&stopped] { return stopped && stopped(); };
    if (stop_asked()) return Failure(std::string(stopped_text));
    pcm_core::AudioBuffer mono = pcm_core::downmix_to_mono(source);
    if (stop_asked()) return Failure(std::string(stopped_text));
    const float duration =
        mono.sample_rate == 0 ? 0.0f : static_cast<float>(mono.frame_count()) / static_cast<float>(mono.sample_rate);

    auto fine = frames_of(mono, 4096, 512);
    if (!fine) return Failure(std::move(fine.error()));
    if (stop_asked()) return Failure(std::string(stopped_text));
    auto coarse = frames_of(mono, 8192, 2048);
    if (!coarse) return Failure(std::move(coarse.error()));
    smooth_chroma(*coarse);
    if (stop_asked()) return Failure(std::string(stopped_text));

    // The chords' spectral evidence needs no key, so it is taken now and the samples go to the
    // tempo analysis, which works on them in place, instead of a copy. Its failures are held
    // back: the tempo's come first.
    const spectral::ChordAnalysisConfig chord_config{};
    std::optional<std::string> chord_failure;
    HarmonyEvidence evidence;
    evidence.duration = duration;
    if (auto input = tonal_input(mono, source, duration); !input) {
        chord_failure = input.error().message();
    } else if (input->duration() > 0.0f && !input->mono().empty()) {
        auto built = spectral::build_frame_evidence(*input, chord_config);
        if (built) evidence.frames = std::move(*built);
        else chord_failure = built.error().message();
    }

    if (stop_asked()) return Failure(std::string(stopped_text));
    auto tempo = bpm_core::analyze_tempo(std::move(mono), tempo_range);
    if (!tempo) return failed(tempo.error());
    if (stop_asked()) return Failure(std::string(stopped_text));
    if (auto struck = bar_strike_tempo(*fine, *tempo, tempo_range, duration)) *tempo = std::move(*struck);
    const std::vector<std::pair<float, float>> beats =
        bpm_core::beat_intervals(*tempo, duration, fallback_beat_seconds);
    const std::vector<spectrum_core::SegmentFeatures> segments =
        spectrum_core::average_segment_features(beats, *fine, *coarse);
    evidence.tracked = track_key_segments(*coarse, segments, duration, tonality_core::key::KeyTrackConfig{},
                                          tonality_core::key::key_tracker_method);
    evidence.strikes = strike_count(*fine);
    if (chord_failure) return failed(*chord_failure);
    auto [regions, song_key] = song_harmony(evidence, {});

    HarmonyAnalysis analysis;
    analysis.chords = std::move(regions);
    analysis.key = std::move(song_key);
    // Songs of held chords strike once a bar or less often, on a beat found at a ratio such as
    // 5:4 of the true one: their onsets may repeat at one to eight beats.
    const auto pulse_clarity = [](std::span<const spectrum_core::FrameFeatures> frames, float bpm) {
        const BeatRepetition r = beat_repetition(frames, bpm);
        return static_cast<float>(*std::max_element(r.strength.begin(), r.strength.end()));
    };
    // A clip shorter than a bar at the tempo found gives a number, not a tempo (a fifth of a
    // second of one note read "80 BPM"); so does a song whose onsets repeat at no multiple of
    // the beat found (white noise read "114 BPM"; rendered songs: 0.58 and up, noise below 0.05).
    // A lone note, however long it rings, is struck once: no beat to count either.
    constexpr double beats_to_hear = 4.0;
    constexpr std::size_t strikes_to_count = 3;
    analysis.tempo_valid = std::isfinite(tempo->bpm) && tempo->bpm > 0.0f &&
                           static_cast<double>(duration) * tempo->bpm / 60.0 >= beats_to_hear &&
                           pulse_clarity(*fine, tempo->bpm) >= static_cast<float>(pulse_heard) &&
                           evidence.strikes >= strikes_to_count;
    analysis.bpm = session_bpm(tempo->bpm);
    if (analysis.tempo_valid) {
        const SessionGrid grid = session_grid(*tempo);
        // The line through the beats may lie up to 3 % off the analysis' tempo, and so just
        // outside the range asked for (53.3 BPM for a song read at 55): by octaves into it.
        analysis.bpm = session_bpm(bpm_core::velmora::grid::algorithm::fold_into_range(grid.bpm, {}, {}, tempo_range).bpm);
        analysis.bar_parity_from_drums = grid.bar_parity_from_drums;
        analysis.grid_origin_ms =
            bar_origin_from_chords(analysis.bpm, grid.origin_ms, analysis.chords, grid.bar_parity_from_drums);
        put_chord_changes_on_beats(analysis.chords, analysis.bpm, analysis.grid_origin_ms);
    }
    if (evidence_out) *evidence_out = std::move(evidence);
    if (analysis_ready && *analysis_ready) (*analysis_ready)(analysis);
    return analysis;
}

}  // namespace murrel_quindle_engine::service::harmony
