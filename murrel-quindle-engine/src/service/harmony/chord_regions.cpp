/*
 * Converts the recogniser's chord segments and key estimate into the session's own types. Each
 * segment's quality indexes a fixed table that supplies the stored quality and chord tones, while
 * its times become whole milliseconds and its confidence is forced into 0 to 1. The key estimate
 * both names the key signature and, when a key was found, decides how a chord's degree is spelled.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "harmony-core/note/chord_symbol.hpp"
#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "murrel-quindle-engine/service/harmony/harmony_job.hpp"

namespace murrel_quindle_engine::service::harmony {
namespace {

using harmony_core::note::pitch::ChordQuality;
using harmony_core::note::pitch::TemplateQuality;

struct QualityRow {
    ChordQuality stored;
    // Semitones above the root, with extensions kept above the octave: a ninth is 14, not 2.
    std::vector<std::uint8_t> tones;
};

// The recogniser's template order, each with the quality the session stores and its tones.
const std::array<QualityRow, 21>& quality_rows() {
    // Rows are found by position, so a row inserted, removed or moved without the same change in
    // TemplateQuality would give chords the wrong tones and quality.
    static const std::array<QualityRow, 21> rows{{
        {ChordQuality::Major, {0, 4, 7}},
        {ChordQuality::Minor, {0, 3, 7}},
        {ChordQuality::Diminished, {0, 3, 6}},
        {ChordQuality::Diminished7, {0, 3, 6, 9}},
        {ChordQuality::HalfDiminished7, {0, 3, 6, 10}},
        {ChordQuality::Augmented, {0, 4, 8}},
        {ChordQuality::Sus2, {0, 2, 7}},
        {ChordQuality::Sus4, {0, 5, 7}},
        {ChordQuality::SevenSus4, {0, 5, 7, 10}},
        {ChordQuality::Dominant7, {0, 4, 7, 10}},
        {ChordQuality::Major7, {0, 4, 7, 11}},
        {ChordQuality::Minor7, {0, 3, 7, 10}},
        {ChordQuality::MinorMajor7, {0, 3, 7, 11}},
        {ChordQuality::Add9, {0, 4, 7, 14}},
        {ChordQuality::Major6, {0, 4, 7, 9}},
        {ChordQuality::Minor6, {0, 3, 7, 9}},
        {ChordQuality::Dominant9, {0, 4, 7, 10, 14}},
        {ChordQuality::Major9, {0, 4, 7, 11, 14}},
        {ChordQuality::Minor9, {0, 3, 7, 10, 14}},
        {ChordQuality::Dominant11, {0, 4, 7, 10, 14, 17}},
        {ChordQuality::Dominant13, {0, 4, 7, 10, 14, 17, 21}},
    }};
    return rows;
}

// NaN, infinity and times at or before zero all become 0.
std::uint64_t seconds_to_ms(float seconds) {
    return std::isfinite(seconds) && seconds > 0.0f ? domain::note::round_to_u64(seconds * 1000.0f) : 0;
}

}  // namespace

std::optional<domain::harmony::ChordRegion> chord_segment_to_region(
    const tonality_core::chord::spectral::ChordSegment& segment, const tonality_core::key::KeyEstimate& key) {
    const auto index = static_cast<std::size_t>(segment.quality);
    // Rejects a quality the table has no row for, before it is used as an index.
    if (index >= quality_rows().size()) return std::nullopt;
    std::optional<std::string> name = harmony_core::note::pitch::chord_with_bass(segment.root, segment.quality, segment.bass);
    if (!name) return std::nullopt;
    const QualityRow& row = quality_rows()[index];

    const std::uint64_t start_ms = seconds_to_ms(segment.start);
    // Keeps a region at least 1 ms long: a segment that starts and ends at 2.0 s becomes 2000 to
    // 2001.
    const std::uint64_t end_ms = std::max(seconds_to_ms(segment.end), domain::note::saturating_add(start_ms, 1));
    // The segment's own degree stands only when no key was found; otherwise it is worked out again
    // against the key's tonic and mode.
    std::optional<std::string> degree = segment.degree;
    if (tonality_core::key::has_key(key.mode)) {
        degree = harmony_core::note::pitch::chord_symbol(segment.root, segment.bass, row.stored, key.tonic,
                                                         key.mode == tonality_core::key::KeyMode::Minor, 0);
    }
    // NaN needs its own test, because clamp's comparisons are all false for it and would let it
    // through.
    const float confidence = std::isnan(segment.confidence) ? 0.0f : std::clamp(segment.confidence, 0.0f, 1.0f);

    domain::harmony::ChordRegion region;
    region.chord = harmony_core::note::pitch::ParsedChord{std::move(*name), row.tones, segment.root, segment.bass,
                                                          row.stored};
    region.degree = std::move(degree);
    region.start_ms = start_ms;
    region.end_ms = end_ms;
    region.confidence = confidence;
    return region;
}

domain::harmony::KeySignature key_signature_from_estimate(const tonality_core::key::KeyEstimate& estimate) {
    static constexpr const char* tonics[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    using tonality_core::key::KeyMode;
    // midi_key_signature and key_text accept just major and minor, so "unknown" yields no key in
    // either.
    const char* mode = estimate.mode == KeyMode::Major ? "major" : estimate.mode == KeyMode::Minor ? "minor" : "unknown";
    // The remainder keeps the index inside the table: a tonic of 13 gives "C#". Black keys are
    // spelled as sharps whatever the mode.
    return {tonics[estimate.tonic % 12], mode, estimate.confidence};
}

}  // namespace murrel_quindle_engine::service::harmony
