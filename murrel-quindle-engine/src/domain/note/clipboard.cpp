/*
 * Copies selected notes into a clip whose times count from the earliest note, and pastes such a
 * clip at a given time, possibly into another tuning. Copying sorts by start, string and pitch,
 * and pasting keeps the clip's order. Each pasted note takes a new id from the caller's counter,
 * and the room for ids is checked before the first one is taken, so a refused paste leaves the
 * counter as it was.
 */
#include "murrel-quindle-engine/domain/note/clipboard.hpp"

#include <algorithm>
#include <limits>

#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "murrel-quindle-engine/domain/note/note_id.hpp"
#include "murrel-quindle-engine/domain/tuning/fingering.hpp"

namespace murrel_quindle_engine::domain::note {
namespace {

struct Position {
    std::size_t string;
    std::uint8_t fret;
    std::int32_t pitch;
};

// Keeps the copied place when it is valid in this tuning, else re-places the clamped pitch.
Position paste_position(const ClipNote& entry, BassTuning tuning) {
    // The string is checked first because open_string_pitch clamps an index past the end instead
    // of rejecting it. String 3, fret 2, pitch 30 fits standard tuning (28 + 2) but not drop D (26
    // + 2 = 28), so there the note is placed anew.
    if (entry.string < string_count(tuning) && entry.fret <= max_fret &&
        open_string_pitch(tuning, entry.string) + entry.fret == entry.pitch) {
        return {entry.string, entry.fret, entry.pitch};
    }
    const PitchRange range = tuning_pitch_range(tuning);
    const std::int32_t pitch = std::clamp(entry.pitch, range.lowest, range.highest);
    const tuning::FretPosition p = tuning::choose_string_fret(tuning, pitch, entry.string);
    return {p.string, p.fret, open_string_pitch(tuning, p.string) + p.fret};
}

}  // namespace

std::vector<ClipNote> clip_selected_notes(std::span<const BassNote> notes, const NoteSelection& selection) {
    std::vector<const BassNote*> picked;
    for (const BassNote& n : notes) {
        if (selection.contains(n.id)) picked.push_back(&n);
    }
    std::ranges::stable_sort(picked, [](const BassNote* a, const BassNote* b) {
        if (a->start_ms != b->start_ms) return a->start_ms < b->start_ms;
        if (a->string != b->string) return a->string < b->string;
        return a->pitch < b->pitch;
    });
    std::vector<ClipNote> clip;
    if (picked.empty()) return clip;
    // Sorting put the smallest start in front, so no offset can wrap below zero. Starts of 500 and
    // 800 become offsets 0 and 300.
    const std::uint64_t base = picked.front()->start_ms;
    clip.reserve(picked.size());
    for (const BassNote* n : picked) {
        clip.push_back(ClipNote{n->start_ms - base, n->end_ms > n->start_ms ? n->end_ms - n->start_ms : 1, n->pitch,
                                n->velocity, n->confidence, n->string, n->fret, n->bend_cents, n->technique,
                                n->source_stem});
    }
    return clip;
}

std::string NoteIdsExhausted::message() const { return "No note ids are left in this session"; }

std::expected<std::vector<BassNote>, NoteIdsExhausted> paste_clip_notes(std::span<const ClipNote> clip,
                                                                        std::uint64_t paste_ms,
                                                                        std::uint64_t end_limit_ms, BassTuning tuning,
                                                                        std::uint64_t& note_id_counter) {
    // Compares with the numbers still left instead of adding, since the sum itself could wrap.
    if (clip.size() > std::numeric_limits<std::uint64_t>::max() - note_id_counter) {
        return std::unexpected(NoteIdsExhausted{clip.size()});
    }
    const std::uint64_t latest_start = saturating_sub(end_limit_ms, min_note_ms);
    std::vector<BassNote> pasted;
    pasted.reserve(clip.size());
    for (const ClipNote& entry : clip) {
        const Position position = paste_position(entry, tuning);
        BassNote n;
        n.id = *next_note_id(note_id_counter);  // room was checked above
        n.start_ms = std::min(saturating_add(paste_ms, entry.offset_ms), latest_start);
        // The end is cut to the limit first and raised to the minimum length second, so the
        // minimum wins where both cannot hold, as with a limit shorter than min_note_ms.
        n.end_ms = std::max(std::min(end_limit_ms, saturating_add(n.start_ms, std::max(entry.duration_ms, min_note_ms))),
                            saturating_add(n.start_ms, min_note_ms));
        n.pitch = position.pitch;
        n.velocity = entry.velocity;
        n.confidence = entry.confidence;
        n.string = position.string;
        n.fret = position.fret;
        n.bend_cents = entry.bend_cents;
        n.technique = entry.technique;
        n.source_stem = entry.source_stem;
        pasted.push_back(std::move(n));
    }
    return pasted;
}

}  // namespace murrel_quindle_engine::domain::note
