/*
 * Turns recorded notes and chords, timed in milliseconds, into measures of a bass tab with
 * positions in beats. Times are first converted relative to the grid origin and, if asked, snapped
 * to a grid. The measure range is then settled from all notes and chord changes before anything is
 * placed, because the measures are allocated once and items are sorted into them afterwards. A
 * separate function snaps the positions of a finished tab again without moving anything to another
 * measure.
 */
#include "engrave-core/tab/bass/convert.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "base-core/unicode_text.hpp"

namespace engrave_core::tab::bass {

const char* tab_mark_text(std::uint8_t mark) {
    static constexpr const char* kMarks[] = {"h", "p", "/", "\\", "x", "PM", "S", "P"};
    // The array has eight entries, and any higher mark gives an empty string.
    return mark < 8 ? kMarks[mark] : "";
}

namespace {

// An unsigned 8-bit decimal with one optional leading "+".
std::optional<unsigned> parse_u8(std::string_view part) {
    part = base_core::text::trim_white_space(part);
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checking after every digit also keeps long input from overflowing value.
        if (value > 255) return std::nullopt;
    }
    return value;
}

// Needs exactly one slash; otherwise the result is 4/4. A part that cannot be read becomes 4 on
// its own, and both are limited to 1 to 16: "x/8" gives 4/8 and "20/8" gives 16/8.
std::pair<std::uint8_t, std::uint8_t> parse_time_signature(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t slash = text.find('/', from);
        parts.push_back(text.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from));
        if (slash == std::string_view::npos) break;
        from = slash + 1;
    }
    unsigned top = 4;
    unsigned unit = 4;
    if (parts.size() == 2) {
        top = parse_u8(parts[0]).value_or(4);
        unit = parse_u8(parts[1]).value_or(4);
    }
    return {static_cast<std::uint8_t>(std::clamp(top, 1u, 16u)), static_cast<std::uint8_t>(std::clamp(unit, 1u, 16u))};
}

// Saturating double to u64: negatives (and NaN) give 0.
std::uint64_t saturating_u64(double v) {
    // Written as a negated comparison so that NaN, which fails every comparison, ends up here too.
    if (!(v > 0.0)) return 0;
    // The literal rounds to 2^64 as a double, the first value whose cast would be undefined.
    if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

struct FlatNote {
    std::uint64_t start_ms;
    std::uint64_t duration_ms;
    std::uint8_t string_number;
    std::uint8_t fret;
    std::uint8_t mark;
};

}  // namespace

std::expected<BassTabDocument, TabBuildError> build_bass_tab(std::span<const std::vector<TabSourceNote>> notes,
                                                             const TabExportRequest& request) {
    float bpm = 120.0f;
    // A tempo that is missing, not finite or not positive falls back to 120, which makes a beat
    // 500 ms. Others are limited to 20 to 300.
    if (request.tempo && std::isfinite(*request.tempo) && *request.tempo > 0.0f) bpm = *request.tempo;
    bpm = std::clamp(bpm, 20.0f, 300.0f);
    const double ms_per_beat = 60000.0 / static_cast<double>(bpm);

    const auto [beats, unit] = parse_time_signature(request.time_signature);
    const double n_beats = beats;

    std::optional<float> grid;
    if (request.quantize_grid && std::isfinite(*request.quantize_grid) && *request.quantize_grid > 0.0f) {
        grid = std::clamp(*request.quantize_grid, 0.0625f, 1.0f);
    }

    std::vector<FlatNote> flat;
    const std::size_t lists = notes.size();
    for (std::size_t i = 0; i < lists; ++i) {
        // The last list is string 1 and the first has the highest number: with four lists, index 0
        // is string 4.
        const auto string_number = static_cast<std::uint8_t>(std::min<std::size_t>(lists - i, 255));
        for (const TabSourceNote& n : notes[i]) {
            flat.push_back({n.start, n.duration, string_number, n.fret, n.mark});
        }
    }
    // Stable, so notes that start together keep the order of their lists.
    std::stable_sort(flat.begin(), flat.end(),
                     [](const FlatNote& a, const FlatNote& b) { return a.start_ms < b.start_ms; });

    struct BeatNote {
        double start;
        double duration;
        // Points into flat, which must not grow or be reordered once timed is being filled.
        const FlatNote* source;
    };
    std::vector<BeatNote> timed;
    timed.reserve(flat.size());
    // Beats count from the grid origin, so a note before it has a negative start.
    const double origin = static_cast<double>(request.grid_origin_ms) / ms_per_beat;
    const double max_measures = static_cast<double>(kMaxTabMeasures);
    // Measures come from note onsets; a trailing measure that only a note's tail reaches is
    // left out (it would print as an empty system), unless a chord changes in it.
    std::uint64_t measure_count = 1;
    std::uint64_t sounding = 1;  // measures up to the end of the last note
    double lowest = 0.0;  // the first measure's index: below 0 when notes come before the origin
    for (const FlatNote& n : flat) {
        double start = static_cast<double>(n.start_ms) / ms_per_beat - origin;
        double duration = std::max(static_cast<double>(n.duration_ms) / ms_per_beat, 0.0625);
        if (grid) {
            const double g = *grid;
            // With a grid of 0.5, a start of 1.3 beats moves to 1.5, and a duration of 0.1 is
            // raised to one full step.
            start = std::round(start / g) * g;
            duration = std::max(std::round(duration / g), 1.0) * g;
        }
        // Rounds to the float that TabNote will store, so the measure end is worked out from the
        // same duration.
        duration = static_cast<float>(duration);
        const std::uint64_t starts_in = saturating_u64(std::floor(start / n_beats));
        // Adding 1 to a saturated value would wrap to 0 and slip past the measure limit.
        const std::uint64_t by_start =
            starts_in == std::numeric_limits<std::uint64_t>::max() ? starts_in : starts_in + 1;
        const std::uint64_t by_end = saturating_u64(std::ceil((start + duration) / n_beats));
        measure_count = std::max(measure_count, by_start);
        // In 4/4, a two-beat note starting at beat 3 gives measure_count 1 but sounding 2; only a
        // chord change in the second measure makes it count.
        sounding = std::max({sounding, by_start, by_end});
        // The lower limit keeps the later conversion to an integer in range, yet still lies one
        // past the maximum, so the size check rejects it.
        lowest = std::min(lowest, std::max(std::floor(start / n_beats), -max_measures - 1.0));
        timed.push_back({start, duration, &n});
    }
    // Chord changes in time order: a chord that repeats the one sounding is no change. "N" (no
    // chord) after a chord stays as the mark where it stops; it is never printed.
    struct BeatChord {
        double start;
        std::string_view name;
    };
    std::vector<BeatChord> changes;
    {
        std::vector<BeatChord> chords;
        chords.reserve(request.chords.size());
        for (const TabChordRequest& chord : request.chords) {
            double start = static_cast<double>(chord.start) / ms_per_beat - origin;
            // Chords snap to the same grid as notes, so the two stay aligned.
            if (grid) start = std::round(start / *grid) * *grid;
            chords.push_back({start, base_core::text::trim_white_space(chord.name)});
        }
        std::stable_sort(chords.begin(), chords.end(),
                         [](const BeatChord& a, const BeatChord& b) { return a.start < b.start; });
        std::string_view sounding_chord;
        for (const BeatChord& chord : chords) {
            if (chord.name.empty()) continue;
            const bool none = chord.name == kNoChord;
            // The sequence C, C, N, N, C leaves C, N, C: repeats are dropped, but a chord that
            // returns after "N" counts as a change.
            if (none ? !sounding_chord.empty() : chord.name != sounding_chord) changes.push_back(chord);
            sounding_chord = none ? std::string_view{} : chord.name;
        }
    }
    for (const BeatChord& chord : changes) {
        const std::uint64_t m = saturating_u64(std::floor(chord.start / n_beats));
        // Chords beyond the last sounding measure do not lengthen the tab, and neither does "N".
        if (m < sounding && chord.name != kNoChord) measure_count = std::max(measure_count, m + 1);
    }

    const auto pickups = static_cast<std::uint64_t>(-lowest);
    // The first test guards the second, whose unsigned subtraction would otherwise wrap.
    if (measure_count > kMaxTabMeasures || pickups > kMaxTabMeasures - measure_count) {
        return std::unexpected(TabBuildError{"the notes run past measure " + std::to_string(kMaxTabMeasures) +
                                             ", the most a tab can hold."});
    }

    BassTabDocument doc;
    doc.measures.resize(pickups + measure_count);
    for (std::uint64_t m = 0; m < doc.measures.size(); ++m) {
        // The measure at the grid origin is number 1. With one measure before it, the numbers run
        // 0, 1, 2.
        doc.measures[m].number = static_cast<std::int32_t>(static_cast<std::int64_t>(m) - static_cast<std::int64_t>(pickups) + 1);
    }
    const double last = static_cast<double>(measure_count - 1);
    // The measure a start falls in, counted from measure 1 (index 0); earlier than the first
    // measure counts as the first.
    const auto measure_of = [&](double start) { return std::max(std::floor(start / n_beats), lowest); };

    for (const BeatNote& n : timed) {
        const double m = std::min(measure_of(n.start), last);
        // Positions count from the start of the measure; the lower limit absorbs starts before the
        // first measure and small rounding errors.
        const double position = std::max(0.0, n.start - m * n_beats);
        doc.measures[static_cast<std::size_t>(m + static_cast<double>(pickups))].notes.push_back(
            TabNote{static_cast<float>(position), static_cast<float>(n.duration), n.source->string_number,
                    n.source->fret, n.source->mark});
    }

    for (const BeatChord& chord : changes) {
        const double m = measure_of(chord.start);
        // A change after the last printed measure is dropped, while one before the first measure
        // moves to its start.
        if (m > last) continue;
        const double position = std::min(n_beats, std::max(0.0, chord.start - m * n_beats));
        doc.measures[static_cast<std::size_t>(m + static_cast<double>(pickups))].chords.push_back(
            TabChord{std::string(chord.name), static_cast<float>(position)});
    }

    doc.tuning = request.tuning;
    doc.title = request.title;
    doc.key = request.key;
    doc.footer = request.footer;
    doc.tempo = bpm;
    // Stores the limited grid value that was really used, or nothing when no snapping took place.
    doc.quantize_grid = grid;
    doc.beats_per_measure = beats;
    doc.beat_unit = unit;
    return doc;
}

// Snaps positions and durations to multiples of g, which must be above zero because both are
// divided by it. Notes and chords stay in their measure.
void snap_measures_to_grid(std::span<TabMeasure> measures, float g, std::uint8_t beats_per_measure) {
    // The last allowed position is one step before the bar line: with four beats and g of 0.5, a
    // note at 3.9 rounds to 4.0 and is held at 3.5.
    const float top = std::max(0.0f, static_cast<float>(beats_per_measure) - g);
    for (TabMeasure& measure : measures) {
        for (TabNote& note : measure.notes) {
            note.position = std::min(top, std::max(0.0f, std::round(note.position / g) * g));
            // A note never shrinks below one grid step, so it cannot vanish.
            note.duration = std::max(std::round(note.duration / g), 1.0f) * g;
        }
        for (TabChord& chord : measure.chords) {
            chord.position = std::min(top, std::max(0.0f, std::round(chord.position / g) * g));
        }
    }
}

}  // namespace engrave_core::tab::bass
