/*
 * Turns timed notes in seconds into session notes in milliseconds, each with a string and fret for
 * the given tuning. A single placement pass takes the notes in input order, and sorting by start
 * comes only after numbering and placement.
 */
#include "murrel-quindle-engine/service/transcribe/postprocess/session_notes.hpp"

#include <algorithm>
#include <string>

#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "murrel-quindle-engine/domain/note/ops.hpp"
#include "murrel-quindle-engine/domain/tuning/fingering.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

using namespace domain::note;

constexpr std::uint64_t first_note_number = 2;
constexpr float transcribed_confidence = 0.9f;

}  // namespace

std::vector<BassNote> build_session_notes(std::span<const TimedNote> notes, BassTuning tuning) {
    domain::tuning::PlacementPass pass(open_string_pitches(tuning));
    std::vector<BassNote> placed;
    placed.reserve(notes.size());
    std::uint64_t number = first_note_number;
    for (const TimedNote& note : notes) {
        const std::uint64_t start = seconds_to_ms(note.start);
        // The floor keeps very short notes from vanishing when rounded to milliseconds.
        const std::uint64_t duration = std::max(seconds_to_ms(note.duration), min_note_ms);
        const std::uint64_t end = saturating_add(start, duration);
        const domain::tuning::FretPosition at = pass.place(note, start, end);
        BassNote n;
        // Numbers follow input order from note-2, so after the sort they need not rise with time.
        n.id = "note-" + std::to_string(number++);
        n.source_stem = "bass";
        n.start_ms = start;
        n.end_ms = end;
        n.string = at.string;
        n.fret = at.fret;
        // Derived from the placement, not copied from the input: fret 5 on an open string of pitch
        // 28 gives 33.
        n.pitch = open_string_pitch(tuning, at.string) + std::min(at.fret, max_fret);
        n.confidence = transcribed_confidence;
        n.technique = NoteTechnique::Normal;
        // Velocity 0 becomes 1.
        n.velocity = std::clamp<std::uint8_t>(note.velocity, 1, 127);
        placed.push_back(std::move(n));
    }
    sort_notes_by_start(placed);
    return placed;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
