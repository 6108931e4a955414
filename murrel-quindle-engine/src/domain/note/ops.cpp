/*
 * Edits bass notes: moving, refretting, transposing, changing string, snapping to a grid and
 * choosing new fingerings. Each edit returns changed copies and leaves its input alone, apart from
 * sort_notes_by_start, which reorders the caller's list. Results are clamped to the tuning and the
 * time limit instead of being refused. The list operations work on a sorted copy, since cutting
 * overlaps and placing fingers both go through the notes in time order.
 */
#include "murrel-quindle-engine/domain/note/ops.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "murrel-quindle-engine/domain/tuning/fingering.hpp"

namespace murrel_quindle_engine::domain::note {
namespace {

std::size_t last_string(BassTuning tuning) noexcept { return string_count(tuning) - 1; }

std::int32_t pitch_at(BassTuning tuning, std::size_t string, std::uint8_t fret) noexcept {
    return open_string_pitch(tuning, string) + std::min(fret, max_fret);
}

// An empty selection stands for the whole list, so quantizing with nothing selected touches every
// note.
bool is_selected(const NoteSelection& selection, const BassNote& note) {
    return selection.empty() || selection.contains(note.id);
}

// Cuts each note where the next later-starting note on its string begins. Only starts of other
// notes are read, so walking backwards with the nearest later start per string is exact.
void cut_overlaps(std::vector<BassNote>& sorted) {
    // Two starts are kept per string because notes that begin together must not cut each other.
    // They look past their shared start to next_start.
    struct Following {
        std::uint64_t nearest_start;              // start of the nearest later note on the string
        std::optional<std::uint64_t> next_start;  // the nearest start after that one
    };
    std::unordered_map<std::size_t, Following> by_string;
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        BassNote& n = *it;
        const auto found = by_string.find(n.string);
        if (found == by_string.end()) {
            by_string.emplace(n.string, Following{n.start_ms, std::nullopt});
            continue;
        }
        Following& f = found->second;
        const std::optional<std::uint64_t> later = f.nearest_start > n.start_ms ? f.nearest_start : f.next_start;
        // A note keeps at least min_note_ms, so it may still overlap a follower that starts sooner
        // than that.
        if (later && *later < n.end_ms) n.end_ms = std::max(*later, saturating_add(n.start_ms, min_note_ms));
        // An equal start leaves the record as it is, which keeps nearest_start and next_start
        // distinct. With starts 0, 500 and 500 on one string, both notes at 500 find no later
        // start, and the note at 0 is cut at 500.
        if (n.start_ms < f.nearest_start) f = Following{n.start_ms, f.nearest_start};
    }
}

}  // namespace

// Keeps the length and gives way on the start. With a limit of 10000, a 500 ms note can start at
// 9500 at the latest, provided min_note_ms is no larger than 500. A note longer than the limit
// starts at 0 and ends past it.
BassNote move_note(const BassNote& note, std::int64_t delta_ms, std::uint64_t end_limit_ms) {
    const std::uint64_t duration =
        note.end_ms > note.start_ms ? std::max(note.end_ms - note.start_ms, min_note_ms) : min_note_ms;
    const std::uint64_t latest_start = saturating_sub(end_limit_ms, duration);
    BassNote moved = note;
    moved.start_ms = std::min(saturating_offset(note.start_ms, delta_ms), latest_start);
    moved.end_ms = saturating_add(moved.start_ms, duration);
    return moved;
}

// String and fret decide here, and the pitch is worked out from them, so the three agree even
// after clamping.
BassNote set_note_fret(const BassNote& note, std::uint8_t fret, BassTuning tuning) {
    BassNote out = note;
    out.string = std::min(note.string, last_string(tuning));
    out.fret = std::min(fret, max_fret);
    out.pitch = pitch_at(tuning, out.string, out.fret);
    return out;
}

BassNote transpose_note(const BassNote& note, std::int32_t semitones, BassTuning tuning) {
    const PitchRange range = tuning_pitch_range(tuning);
    // Added in 64 bits, because the sum of two 32-bit values could overflow before the clamp.
    const auto target = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{note.pitch} + semitones, range.lowest, range.highest));
    // Also taken when the clamp cancels the shift, for example at the top of the range, so the
    // note keeps the place it has.
    if (target == note.pitch) return note;
    const tuning::FretPosition position = tuning::choose_string_fret(tuning, target, note.string);
    BassNote out = note;
    out.string = position.string;
    out.fret = position.fret;
    out.pitch = target;
    return out;
}

// Keeps the fret and lets the pitch follow the string. In standard tuning, string 3 at fret 5 is
// 33, and a delta of -1 gives string 2 at fret 5, which is 38.
BassNote shift_note_string(const BassNote& note, std::int32_t string_delta, BassTuning tuning) {
    const auto last = static_cast<std::int64_t>(last_string(tuning));
    const std::int64_t current = static_cast<std::int64_t>(std::min<std::size_t>(note.string, INT64_MAX));
    const auto target = static_cast<std::size_t>(std::clamp<std::int64_t>(current + string_delta, 0, last));
    if (target == note.string) return note;
    BassNote out = note;
    out.string = target;
    out.pitch = pitch_at(tuning, target, note.fret);
    return out;
}

// Keeps the pitch and changes string and fret together. Direction 0 steps through the playable
// places in turn, a negative one goes to a lower string number and a positive one to a higher.
// Without a place that way the note comes back unchanged.
BassNote switch_note_string_same_pitch(const BassNote& note, std::int32_t direction, BassTuning tuning) {
    const std::vector<tuning::FretPosition> positions = tuning::playable_positions(tuning, note.pitch);
    if (positions.size() < 2) return note;
    std::optional<tuning::FretPosition> target;
    if (direction == 0) {
        const auto current = std::ranges::find(positions, note.string, &tuning::FretPosition::string);
        if (current == positions.end()) {
            target = positions[1];
        } else {
            target = std::next(current) == positions.end() ? positions.front() : *std::next(current);
        }
    } else if (direction < 0) {
        for (const auto& p : positions) {
            // No break, so the last listed place below the current string wins, while the positive
            // direction stops at the first one above.
            if (p.string < note.string) target = p;
        }
    } else {
        const auto above = std::ranges::find_if(positions, [&](const auto& p) { return p.string > note.string; });
        if (above != positions.end()) target = *above;
    }
    if (!target) return note;
    BassNote out = note;
    out.string = target->string;
    out.fret = target->fret;
    return out;
}

// The id comes last in the comparison so that notes equal in time, string and pitch still have a
// fixed order, whatever order they arrived in.
void sort_notes_by_start(std::vector<BassNote>& notes) {
    std::ranges::stable_sort(notes, [](const BassNote& a, const BassNote& b) {
        if (a.start_ms != b.start_ms) return a.start_ms < b.start_ms;
        if (a.string != b.string) return a.string < b.string;
        if (a.pitch != b.pitch) return a.pitch < b.pitch;
        return a.id < b.id;
    });
}

// Snaps starts to grid lines and lengths to whole steps. At 120 bpm a sixteenth is 125 ms, so a
// start of 190 goes to 250 (1.52 steps round to 2). With an origin of 50 it goes to 175, as 140 ms
// past the origin round to one step.
std::vector<BassNote> quantize_notes(std::span<const BassNote> notes, const NoteSelection& selection, QuantizeGrid grid,
                                     std::optional<float> tempo_bpm, std::uint64_t end_limit_ms,
                                     std::uint64_t grid_origin_ms) {
    const double step = grid_step_ms(grid, tempo_bpm).step_ms;
    // A short note would round to length 0, so one step is the least a snapped length may be.
    const std::uint64_t minimum = std::max(round_to_u64(step), min_note_ms);
    const auto snap = [step](std::uint64_t x) {
        return round_to_u64(std::round(static_cast<double>(x) / step) * step);
    };
    // Starts go to the grid lines counted from the origin (a lead-in keeps its own lines).
    const double origin = static_cast<double>(grid_origin_ms);
    const auto snap_start = [&](std::uint64_t x) {
        if (grid_origin_ms == 0) return snap(x);
        return round_to_u64(origin + std::round((static_cast<double>(x) - origin) / step) * step);
    };
    const std::uint64_t latest_start = saturating_sub(end_limit_ms, min_note_ms);

    std::vector<BassNote> out(notes.begin(), notes.end());
    for (BassNote& n : out) {
        if (!is_selected(selection, n)) continue;
        const std::uint64_t start = std::min(snap_start(n.start_ms), latest_start);
        // Taken from the old start and end, so it has to come before either is overwritten below.
        const std::uint64_t duration = n.end_ms > n.start_ms ? n.end_ms - n.start_ms : 1;
        const std::uint64_t snapped = std::max(snap(duration), minimum);
        n.end_ms = std::max(std::min(end_limit_ms, saturating_add(start, std::max(snapped, min_note_ms))),
                            saturating_add(start, min_note_ms));
        n.start_ms = start;
    }
    // Snapping can change the order of notes, and cut_overlaps relies on sorted starts. It covers
    // the whole list, so a note outside the selection can be shortened too.
    sort_notes_by_start(out);
    cut_overlaps(out);
    return out;
}

std::vector<BassNote> optimize_fingering(std::span<const BassNote> notes, BassTuning tuning) {
    std::vector<BassNote> out(notes.begin(), notes.end());
    sort_notes_by_start(out);
    // One pass object serves the whole list, so it is given the notes in the order they are
    // played.
    tuning::PlacementPass pass(open_string_pitches(tuning));
    for (BassNote& n : out) {
        const tuning::FretPosition position = pass.place(timed_note_of(n), n.start_ms, n.end_ms);
        n.string = position.string;
        n.fret = position.fret;
        // Read back from the chosen place so that pitch, string and fret agree.
        n.pitch = pitch_at(tuning, position.string, position.fret);
    }
    return out;
}

}  // namespace murrel_quindle_engine::domain::note
