/*
 * Turns raw chord readings into a time-ordered list without overlaps, and derives a song's key
 * from such a list. Normalising drops unusable regions, sorts the rest, then makes one pass in
 * which each region is compared only with the last one kept, so the sort must come first. The key
 * search lets each readable chord vote for all 24 major and minor keys, weighted by length and
 * confidence. It does not remove overlaps itself, so overlapping regions would each vote in full.
 */
#include "murrel-quindle-engine/domain/harmony/analysis.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base-core/unicode_text.hpp"
#include "harmony-core/note/note_name.hpp"
#include "murrel-quindle-engine/domain/harmony/labels.hpp"
#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "total_order.hpp"

namespace murrel_quindle_engine::domain::harmony {
namespace {

// Filters placeholders only: a blank name, "n", "N", or anything containing "unknown" in any case.
// Other names that do not parse as chords pass here and are skipped later by resolve_song_key.
bool names_a_chord(const ChordRegion& r) {
    const std::string_view name = base_core::text::trim_white_space(r.name());
    return !name.empty() && name != "n" && name != "N" &&
           base_core::text::ascii_lower(name).find("unknown") == std::string::npos;
}

// The larger confidence; a NaN on either side gives the other.
float larger_confidence(float kept, float other) noexcept {
    // The checks come first because std::max with a NaN returns whichever argument stands first.
    // Two NaNs still give NaN.
    if (std::isnan(kept)) return other;
    if (std::isnan(other)) return kept;
    return std::max(kept, other);
}

// The order is that of the columns in the vote table; changing one means changing the other.
enum Column { MajorKeyMajorChord, MajorKeyMinorChord, MinorKeyMajorChord, MinorKeyMinorChord };

// Votes of a chord whose root lies d semitones above the key's tonic; unlisted intervals vote 0.2.
float vote(int d, Column column, bool diminished) noexcept {
    // Rows are indexed by d, which must lie within 0 to 11. For C major, a G major chord has d = 7
    // and votes 4, an A minor chord has d = 9 and votes 3.5.
    static constexpr std::array<std::array<float, 4>, 12> votes{{
        {4.0f, 2.0f, 2.0f, 4.0f},  // 0
        {0.2f, 0.2f, 0.2f, 0.2f},  // 1
        {2.0f, 3.5f, 2.0f, 2.0f},  // 2
        {0.2f, 0.2f, 3.5f, 2.0f},  // 3
        {2.0f, 3.5f, 0.2f, 0.2f},  // 4
        {4.0f, 2.0f, 2.0f, 4.0f},  // 5
        {0.2f, 0.2f, 0.2f, 0.2f},  // 6
        {4.0f, 2.0f, 3.0f, 2.0f},  // 7
        {0.2f, 0.2f, 3.5f, 2.0f},  // 8
        {2.0f, 3.5f, 0.2f, 0.2f},  // 9
        {0.2f, 0.2f, 3.5f, 2.0f},  // 10
        {2.0f, 2.0f, 0.2f, 0.2f},  // 11; 3.5 for a diminished chord in a major key
    }};
    if (d == 11 && diminished && (column == MajorKeyMajorChord || column == MajorKeyMinorChord)) return 3.5f;
    return votes[static_cast<std::size_t>(d)][column];
}

// Case matters: "m7" and "min7" are minor, "maj7" and "M7" are not. "dim" is not either, so it
// reads the major-chord columns.
bool is_minor_quality(std::string_view q) noexcept { return q.starts_with('m') && !(q.size() >= 3 && q.starts_with("maj")); }

}  // namespace

std::vector<ChordRegion> normalize_chord_regions(std::vector<ChordRegion> regions) {
    std::erase_if(regions, [](const ChordRegion& r) { return !(r.start_ms < r.end_ms) || !names_a_chord(r); });
    // At equal starts the more confident region comes first, so the pass below meets it before its
    // rivals.
    std::ranges::stable_sort(regions, [](const ChordRegion& a, const ChordRegion& b) {
        if (a.start_ms != b.start_ms) return a.start_ms < b.start_ms;
        return total_order(a.confidence, b.confidence) > 0;
    });

    std::vector<ChordRegion> out;
    out.reserve(regions.size());
    for (ChordRegion& r : regions) {
        r.end_ms = std::max(r.end_ms, note::saturating_add(r.start_ms, 1));
        if (!out.empty() && r.start_ms < out.back().end_ms) {
            ChordRegion& p = out.back();
            // The unsigned difference cannot wrap, because the list is sorted by start and a
            // replaced region keeps the earlier start.
            if (r.start_ms - p.start_ms <= 60) {
                // Two readings of one chord: the more confident stays, over both spans.
                if (total_order(r.confidence, p.confidence) > 0) {
                    r.start_ms = p.start_ms;
                    r.end_ms = std::max(r.end_ms, p.end_ms);
                    p = std::move(r);
                }
                continue;
            }
            // Starts more than 60 ms apart mean a chord change: the later chord takes over from
            // its start. Spans 0–4000 and 2000–2500 become 0–2000 and 2000–2500.
            p.end_ms = r.start_ms;
        }
        // Equal names with a gap of at most 80 ms are joined, which also rejoins a chord just cut
        // above by its own repetition.
        if (!out.empty() && out.back().name() == r.name() &&
            r.start_ms <= note::saturating_add(out.back().end_ms, 80)) {
            ChordRegion& p = out.back();
            p.end_ms = std::max(p.end_ms, r.end_ms);
            p.confidence = larger_confidence(p.confidence, r.confidence);
            continue;
        }
        out.push_back(std::move(r));
    }
    std::erase_if(out, [](const ChordRegion& r) { return !(r.start_ms < r.end_ms); });
    return out;
}

std::optional<KeySignature> resolve_song_key(std::span<const ChordRegion> regions,
                                             const std::optional<KeySignature>& stored) {
    // A stored key is returned untouched if its tonic parses; any mode other than "unknown" is
    // accepted.
    if (stored && !base_core::text::equal_ignoring_ascii_case(stored->mode, "unknown") &&
        parse_pitch_class(stored->tonic)) {
        return stored;
    }
    std::array<float, 24> scores{};  // major keys by tonic, then minor keys
    for (const ChordRegion& region : regions) {
        const auto parts = parse_chord_label(region.name());
        if (!parts) continue;
        // The floor of 0.2 lets a region with zero, negative or NaN confidence still vote a
        // little.
        const float confidence = std::isnan(region.confidence) ? 0.2f : std::max(region.confidence, 0.2f);
        const std::uint64_t span = note::saturating_sub(region.end_ms, region.start_ms);
        // Spans count as at least 250 ms. A C major chord of confidence 0.8 over 2000 ms weighs
        // 1.6 and adds 1.6 × 4 = 6.4 to C major.
        const float weight = confidence * static_cast<float>(std::max<std::uint64_t>(span, 250)) / 1000.0f;
        const bool minor = is_minor_quality(parts->quality);
        const bool diminished = parts->quality.find("dim") != std::string::npos;
        for (int k = 0; k < 12; ++k) {
            // The second remainder handles roots below the tonic: root 0 against k = 7 gives -7,
            // then 5.
            const int d = ((parts->root - k) % 12 + 12) % 12;
            scores[k] += weight * vote(d, minor ? MajorKeyMinorChord : MajorKeyMajorChord, diminished);
            scores[12 + k] += weight * vote(d, minor ? MinorKeyMinorChord : MinorKeyMajorChord, diminished);
        }
    }
    std::size_t winner = 0;
    for (std::size_t i = 1; i < scores.size(); ++i) {
        if (total_order(scores[i], scores[winner]) >= 0) winner = i;  // a later key wins a tie
    }
    // When no region parses, all scores stay 0 and there is no key to report.
    if (!(scores[winner] > 0.0f)) return std::nullopt;
    return KeySignature{std::string(harmony_core::note::pitch::sharp_note_name(static_cast<std::uint8_t>(winner % 12))),
                        winner < 12 ? "major" : "minor", 0.0f};
}

}  // namespace murrel_quindle_engine::domain::harmony
