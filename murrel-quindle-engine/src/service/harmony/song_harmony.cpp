#include "service/harmony/song_harmony.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "murrel-quindle-engine/service/harmony/grid_origin.hpp"
#include "tonality-core/chord/spectral/candidates.hpp"
#include "tonality-core/chord/spectral/song_chords.hpp"
#include "tonality-core/key/chord_key.hpp"
#include "velmora-dsp/features/key/stage.hpp"

namespace murrel_quindle_engine::service::harmony {
namespace {

namespace spectral = tonality_core::chord::spectral;
using tonality_core::key::KeyMode;

// Tonal songs' confidences start near 0.2; noise and drums give 0.
constexpr float no_key_heard = 0.02f;
// The share of the chords' clarity a key keeps when its chords' tones fit its dominant best.
constexpr float dominant_clarity_share = 0.25f;
// A dominant resolving onto the tonic chord this often holds the key (one could be a misreading).
constexpr std::size_t least_resolutions = 2;

// The key's confidence on the key tracker's fit scale: how well the song's chroma fits the
// profile of the key or of its relative key, whose scale it shares (the chords, not the
// profiles, tell those two apart); 0 for noise and drums.
float fit_confidence(std::span<const std::array<float, 12>> chromas, const tonality_core::key::KeyEstimate& key) {
    namespace vk = velmora_dsp::features::key;
    if (!tonality_core::key::has_key(key.mode)) return 0.0f;
    const auto templates = vk::templates::build_key_templates(false);
    const bool major = key.mode == KeyMode::Major;
    const auto relative = static_cast<std::uint32_t>((key.tonic + (major ? 9 : 3)) % 12);
    const vk::DetectedKey own = major ? vk::DetectedKey::major(key.tonic) : vk::DetectedKey::minor(key.tonic);
    const vk::DetectedKey other = major ? vk::DetectedKey::minor(relative) : vk::DetectedKey::major(relative);
    float best = 0.0f;
    for (const auto& chroma : chromas) {
        const std::vector<std::vector<float>> frames{std::vector<float>(chroma.begin(), chroma.end())};
        const vk::stage::KeyFit fit = vk::stage::key_fit(frames, std::nullopt, templates);
        best = std::max({best, vk::stage::fit_confidence(fit, own), vk::stage::fit_confidence(fit, other)});
    }
    return best;
}

// How clearly the chords' own tones fit the major key of the key's dominant, when that is the
// key they fit best; 0 otherwise. A loop's chords can centre on its dominant (ii and V take as
// long as i: A and E sound in three chords of D minor's ii-V-i-i, whose tones fit A major best)
// and fit the key they name poorly, yet plainly hold it. A drum kit's or noise's few misread
// chords fit no key; chords centred elsewhere hold the key they settled on no better than the
// chroma does (a major ii-V-I-I settled on its ii's minor key).
float dominant_centred_clarity(const std::array<float, 12>& chord_tones, const tonality_core::key::KeyEstimate& key) {
    namespace vk = velmora_dsp::features::key;
    const std::vector<std::vector<float>> frames{std::vector<float>(chord_tones.begin(), chord_tones.end())};
    const vk::stage::KeyFit fit = vk::stage::key_fit(frames, std::nullopt, vk::templates::build_key_templates(false));
    const auto best = static_cast<std::size_t>(std::max_element(fit.correlation.begin(), fit.correlation.end()) -
                                               fit.correlation.begin());
    const std::size_t dominant = vk::key_index(vk::DetectedKey::major((key.tonic + 7u) % 12u));
    return best == dominant ? vk::stage::fit_clarity(fit) : 0.0f;
}

// The mean chroma over the frames with sound, the whole range's or only what lies above the
// bass register.
std::array<float, 12> song_chroma(std::span<const spectral::FrameEvidence> frames, float min_rms, bool treble) {
    std::array<float, 12> mean{};
    float sum = 0.0f;
    for (const auto& f : frames) {
        if (f.rms < min_rms) continue;
        for (std::size_t p = 0; p < 12; ++p) mean[p] += treble ? f.treble[p] : f.chroma[p];
    }
    for (const float v : mean) sum += v;
    if (sum > 0.0f)
        for (float& v : mean) v /= sum;
    return mean;
}

// The chroma the chords' own tones make, each weighted by its time: what the song's chords say
// about the key without the drums' and the bass's partials.
std::array<float, 12> chord_chroma(std::span<const spectral::ChordSegment> chords) {
    std::array<float, 12> chroma{};
    float sum = 0.0f;
    for (const auto& c : chords) {
        if (c.quality == spectral::TemplateQuality::NoChord) continue;
        const float seconds = std::max(c.end - c.start, 0.0f);
        for (const auto& tone : spectral::template_tones(c.quality)) {
            chroma[(c.root + tone.semitone) % 12] += seconds * tone.weight;
            sum += seconds * tone.weight;
        }
    }
    if (sum > 0.0f)
        for (float& v : chroma) v /= sum;
    return chroma;
}

// How much a transcribed note counts as the bass line: fully up to C3; above, it is more and
// more likely a chord instrument's lowest note, the chord's third or fifth as often as its root.
float bass_line_weight(std::int32_t pitch) {
    constexpr float full = 48.0f, least = 60.0f, least_weight = 0.25f;
    const float above = std::clamp((static_cast<float>(pitch) - full) / (least - full), 0.0f, 1.0f);
    return 1.0f - (1.0f - least_weight) * above;
}

// Whether the song sounds enough music to hold a key: a couple of seconds of sound, and more
// than one note. One note, however long, is no key: its overtones fit a major triad's profile
// well enough to read "A maj" from a lone A. It reads as one chord at most, and in the chroma
// (bass and all) its fundamental outweighs its overtones (a low A: A 1, E 0.15, C# 0.08), where
// a melody or a chord instrument brings three classes and more above 0.3 of the strongest. A
// song of two chords or more (a sparse piano over a loud held bass) holds its key either way.
bool enough_for_a_key(std::span<const spectral::FrameEvidence> frames, std::span<const spectral::ChordSegment> chords,
                      float min_rms, std::size_t strikes) {
    constexpr float frame_seconds = 0.1f, least_sound = 2.0f, standing_out = 0.3f, least_chord = 0.5f;
    constexpr long least_classes = 3;
    float sounding = 0.0f;
    std::array<float, 12> chroma{};
    for (const auto& f : frames) {
        if (f.rms < min_rms) continue;
        sounding += frame_seconds;
        for (std::size_t p = 0; p < 12; ++p) chroma[p] += f.chroma[p];
    }
    const float strongest = *std::max_element(chroma.begin(), chroma.end());
    if (sounding < least_sound || !(strongest > 0.0f)) return false;
    std::vector<std::pair<std::uint8_t, spectral::TemplateQuality>> distinct;
    for (const auto& c : chords) {
        if (c.quality == spectral::TemplateQuality::NoChord || c.end - c.start < least_chord) continue;
        const std::pair chord{c.root, c.quality};
        if (std::find(distinct.begin(), distinct.end(), chord) == distinct.end()) distinct.push_back(chord);
    }
    if (distinct.size() >= 2) return true;
    // A strike or two, however bright (a plucked A3's partials stand out as A, E and C#), is one
    // sound (its decay can rise once more): no key.
    if (strikes < 3) return false;
    return std::count_if(chroma.begin(), chroma.end(), [&](float v) { return v >= standing_out * strongest; }) >=
           least_classes;
}

// Whether nearly every frame with sound hears one note: a lone note, whose overtones the chord
// decoder still names as its major triad.
bool single_notes_only(std::span<const spectral::FrameEvidence> frames, float min_rms) {
    constexpr float share = 0.8f;
    std::size_t sounding = 0, single = 0;
    for (const auto& f : frames) {
        if (f.rms < min_rms) continue;
        ++sounding;
        single += f.single_note ? 1 : 0;
    }
    return sounding > 0 && static_cast<float>(single) >= share * static_cast<float>(sounding);
}

}  // namespace

std::pair<std::vector<domain::harmony::ChordRegion>, domain::harmony::KeySignature> song_harmony(
    const HarmonyEvidence& evidence, std::span<const domain::note::BassNote> notes) {
    std::vector<spectral::BassNoteEvidence> bass;
    bass.reserve(notes.size());
    for (const auto& n : notes) {
        bass.push_back({static_cast<float>(n.start_ms) / 1000.0f, static_cast<float>(n.end_ms) / 1000.0f,
                        static_cast<std::uint8_t>((n.pitch % 12 + 12) % 12), bass_line_weight(n.pitch)});
    }
    std::sort(bass.begin(), bass.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    std::vector<spectral::ChordSegment> chords = spectral::decode_song_chords(evidence.frames, evidence.duration, bass);

    // The chords settle what the chroma windows leave open between relative and parallel keys.
    const spectral::ChordAnalysisConfig config{};
    // The chords choose among the keys the chord instruments' chroma allows; the confidence is
    // the best fit of that chroma, of the whole range's (bass and all) and of the chords' tones.
    std::array<std::array<float, 12>, 3> chromas{song_chroma(evidence.frames, config.min_rms, true),
                                                       song_chroma(evidence.frames, config.min_rms, false),
                                                       chord_chroma(chords)};
    std::array<float, 12> line{};
    for (const auto& n : bass) line[n.pitch_class % 12] += std::max(n.end - n.start, 0.0f) * n.weight;
    tonality_core::key::KeyEstimate key = tonality_core::key::settle_song_key(
        evidence.tracked.key, evidence.tracked.segments, chords, chromas[0], line);
    // The chords are read again in the key they chose.
    if (tonality_core::key::has_key(key.mode)) {
        const spectral::KeyScale scale = tonality_core::key::key_scale(key, chords);
        chords = spectral::decode_song_chords(evidence.frames, evidence.duration, bass, &scale);
        chromas[2] = chord_chroma(chords);
    }
    key.confidence = fit_confidence(chromas, key);
    // A key the chords name, their tones centred on its dominant, is shown with little confidence.
    if (!(key.confidence > no_key_heard) && tonality_core::key::has_key(key.mode))
        key.confidence = dominant_clarity_share * dominant_centred_clarity(chromas[2], key);
    // So is a key its chords resolve onto: a loop whose tones spread over more than one scale (a
    // minor i-iv-ii-V brings the dorian sixth beside the leading tone) fits no key profile well,
    // yet its dominant resolves onto its tonic chord time and again.
    if (!(key.confidence > no_key_heard) && tonality_core::key::has_key(key.mode)) {
        const auto resolutions = tonality_core::key::dominant_resolutions(key, chords);
        if (resolutions.count >= least_resolutions) key.confidence = dominant_clarity_share * resolutions.confidence;
    }
    // So is a key whose tonic, subdominant and dominant chords all sound and whose scale holds
    // the chords: the minor ii-iv-i-v's dorian ii spreads its tones over two scales.
    if (!(key.confidence > no_key_heard) && tonality_core::key::has_key(key.mode))
        key.confidence = dominant_clarity_share * tonality_core::key::primary_chords_confidence(key, chords);
    // Noise or a drum kit alone fits no key profile at all: the song has no key to show, not the
    // tracker's best guess among equals. Nor has a lone note or a clip of a moment; their chords
    // then carry no degrees of a key that is not shown.
    bool no_chords = false;
    if (!(key.confidence > no_key_heard) || !enough_for_a_key(evidence.frames, chords, config.min_rms, evidence.strikes)) {
        key.mode = KeyMode::Unknown;
        key.confidence = 0.0f;
        // Nor is a lone note a chord: the window would show one, and read its key from it.
        no_chords = single_notes_only(evidence.frames, config.min_rms);
    }
    std::vector<domain::harmony::ChordRegion> regions;
    if (no_chords) return {std::move(regions), key_signature_from_estimate(key)};
    regions.reserve(chords.size());
    for (const auto& segment : chords) {
        if (auto region = chord_segment_to_region(segment, key)) regions.push_back(std::move(*region));
    }
    return {domain::harmony::normalize_chord_regions(std::move(regions)), key_signature_from_estimate(key)};
}

void settle_with_bass_notes(HarmonyAnalysis& analysis, const HarmonyEvidence& evidence,
                            std::span<const domain::note::BassNote> notes) {
    if (notes.empty() || evidence.frames.empty()) return;
    auto [chords, key] = song_harmony(evidence, notes);
    analysis.chords = std::move(chords);
    analysis.key = std::move(key);
    if (analysis.tempo_valid) {
        analysis.grid_origin_ms = bar_origin_from_chords(analysis.bpm, analysis.grid_origin_ms, analysis.chords,
                                                         analysis.bar_parity_from_drums);
        put_chord_changes_on_beats(analysis.chords, analysis.bpm, analysis.grid_origin_ms);
    }
}

}  // namespace murrel_quindle_engine::service::harmony
