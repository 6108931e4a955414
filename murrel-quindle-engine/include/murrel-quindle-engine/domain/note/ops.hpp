#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/domain/note/quantize_grid.hpp"
#include "murrel-quindle-engine/domain/note/tuning_table.hpp"

namespace murrel_quindle_engine::domain::note {

// Selected note ids, ordered.
using NoteSelection = std::set<std::string, std::less<>>;

// Moves by delta, keeping at least 25 ms and ending by the limit unless the note is longer.
BassNote move_note(const BassNote& note, std::int64_t delta_ms, std::uint64_t end_limit_ms);
BassNote set_note_fret(const BassNote& note, std::uint8_t fret, BassTuning tuning);
// Clamps into the tuning's range and stays on the string while the pitch is playable there.
BassNote transpose_note(const BassNote& note, std::int32_t semitones, BassTuning tuning);
// Keeps the fret; the pitch follows the string.
BassNote shift_note_string(const BassNote& note, std::int32_t string_delta, BassTuning tuning);
// Same pitch elsewhere: 0 the next place (wrapping), below 0 the nearest higher string,
// above 0 the nearest lower string.
BassNote switch_note_string_same_pitch(const BassNote& note, std::int32_t direction, BassTuning tuning);

// Stable: by start, then string, pitch and id (byte order).
void sort_notes_by_start(std::vector<BassNote>& notes);

// Snaps the selected notes (all when the selection is empty) and cuts overlaps on every string.
std::vector<BassNote> quantize_notes(std::span<const BassNote> notes, const NoteSelection& selection, QuantizeGrid grid,
                                     std::optional<float> tempo_bpm, std::uint64_t end_limit_ms,
                                     std::uint64_t grid_origin_ms = 0);

// Re-places every note with the cost model, in start order.
std::vector<BassNote> optimize_fingering(std::span<const BassNote> notes, BassTuning tuning);

}  // namespace murrel_quindle_engine::domain::note
