#pragma once

#include <array>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "murrel-quindle-engine/domain/harmony/analysis.hpp"
#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/service/harmony/analysis.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "spectrum-core/frame_features.hpp"
#include "tonality-core/chord/spectral/frame_evidence.hpp"
#include "tonality-core/chord/spectral/records.hpp"
#include "tonality-core/key/key_segments.hpp"

// Tempo, key and chords of a decoded song, for the transcription's harmony thread.
namespace murrel_quindle_engine::service::harmony {

using AnalysisReadyFn = std::function<void(HarmonyAnalysis)>;

// What the analysis keeps for a second look at the chords and key once the bass notes are known.
struct HarmonyEvidence {
    std::vector<tonality_core::chord::spectral::FrameEvidence> frames;
    tonality_core::key::KeyTrackResult tracked;
    float duration = 0.0f;
    std::size_t strikes = 0;  // onsets of the song (strike_count); one is a lone note or chord
};

// Asked between the analysis' stages, each a second or so of a long song: once it says true
// the analysis ends, failed with stopped_text.
using HarmonyStop = std::function<bool()>;
inline constexpr std::string_view stopped_text = "chord analysis failed: stopped";

// Called once, with its own copy, as soon as the result is complete; never on failure. Every
// failure text begins "chord analysis failed: ". With `evidence` it is filled for
// `settle_with_bass_notes`.
std::expected<HarmonyAnalysis, std::string> run_harmony_analysis(const pcm_core::AudioBuffer& source,
                                                                 const AnalysisReadyFn* analysis_ready = nullptr,
                                                                 HarmonyEvidence* evidence = nullptr,
                                                                 const HarmonyStop& stopped = {});

// The chords and key read again with the transcribed bass notes naming the roots, which the
// mix's own bass register says far less clearly. Without notes the analysis stays as it is.
void settle_with_bass_notes(HarmonyAnalysis& analysis, const HarmonyEvidence& evidence,
                            std::span<const domain::note::BassNote> notes);

struct KeyWindowSummary {
    std::array<float, 12> chroma{};  // sums to 1, or all 0
    float tonalness = 0.0f;
    float rms = 0.0f;
};

// Keys over windows of the song, weak segments marked keyless; the song's key from them, or
// from the mean chroma when none is left.
tonality_core::key::KeyTrackResult track_key_segments(std::span<const spectrum_core::FrameFeatures> coarse,
                                                      std::span<const spectrum_core::SegmentFeatures> beats,
                                                      float duration, const tonality_core::key::KeyTrackConfig& config,
                                                      const std::string& method);

// From the beat segments that overlap the window, else from the frames inside it.
KeyWindowSummary summarize_key_window(std::span<const spectrum_core::FrameFeatures> coarse,
                                      std::span<const spectrum_core::SegmentFeatures> beats, float start, float end);

// Mean chroma of the frames loud enough to count; all 0 when none is.
std::array<float, 12> average_qualifying_chroma(std::span<const spectrum_core::FrameFeatures> coarse,
                                                const tonality_core::key::KeyTrackConfig& config);

domain::harmony::KeySignature key_signature_from_estimate(const tonality_core::key::KeyEstimate& estimate);

// None for a stretch without chord. Degrees are read against the song's key when it has a mode.
std::optional<domain::harmony::ChordRegion> chord_segment_to_region(const tonality_core::chord::spectral::ChordSegment& segment,
                                                                    const tonality_core::key::KeyEstimate& key);

}  // namespace murrel_quindle_engine::service::harmony
