/*
 * Applies the note-editing actions to the session: apply_edit_action picks a case by tag, and the
 * helpers above it do the longer edits. An edit that changes notes first works out its limits,
 * then calls push_undo while the old notes are still in place, then changes the notes in the
 * session, and last marks it dirty. Edits that change start times also sort the list, and several
 * finish by playing the first selected note. Selection is a set of note ids held beside the notes,
 * so removing or replacing notes has to keep both in step. Quantizing alone records its snapshot
 * directly, because push_undo forgets the positions it works from.
 */
#include "murrel-quindle/state/actions/edit.hpp"
#include "murrel-quindle/state/i18n/app_catalog.hpp"

#include <algorithm>
#include <limits>
#include <map>

#include "murrel-quindle-engine/domain/note/ops.hpp"
#include "murrel-quindle-engine/domain/note/tuning_table.hpp"
#include "murrel-quindle-engine/domain/tuning/fingering.hpp"
#include "state/jobs/failure_words.hpp"
#include "murrel-quindle/state/model/toasts.hpp"

namespace murrel_quindle::state::edit {
namespace {

namespace note = murrel_quindle_engine::domain::note;
namespace tuning = murrel_quindle_engine::domain::tuning;
using murrel_quindle_engine::domain::session::session_end_ms;
using note::BassTuning;
using note::NoteTechnique;

// Shortest length that adding, resizing or changing a duration leaves on a note. Every end time
// computed here is held at least this far past its start.
constexpr std::uint64_t min_note_ms = 25;
constexpr std::uint64_t open_end_cap_ms = 1'800'000;  // 30 minutes
constexpr std::uint64_t audition_ms = 520;

// The test subtracts from the maximum instead of adding first, so the check itself cannot wrap. A
// huge time coming from an action sticks at the maximum and is then cut down by the session limit,
// where a wrapped sum would land near zero.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}
// Stops at 0, since an unsigned difference below zero would wrap to a huge time.
std::uint64_t sub_sat(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// Strings count from 0, so four strings give 3. The subtraction is unsigned and needs a tuning
// with at least one string.
std::size_t highest_string(BassTuning t) { return note::string_count(t) - 1; }
// The string index is capped first, so a note still carrying index 4 from a five-string tuning
// reads string 3 on a four-string one.
std::int32_t open_pitch(BassTuning t, std::size_t s) { return note::open_string_pitch(t, std::min(s, highest_string(t))); }

// Without audio the timeline grows to hold what the user reaches for, up to 30 minutes.
std::uint64_t open_end(const Session& session, std::uint64_t limit, std::uint64_t wanted_end) {
    // With audio the limit stands as given. Without it, a limit of 10000 and a wanted end of 12000
    // give 12000, while a wanted end of 2000000 gives 1800000. The cap is applied last, so it also
    // wins over a larger limit.
    if (session.audio_metadata) return limit;
    return std::min(std::max(limit, wanted_end), open_end_cap_ms);
}

// Keeps velocity in 1 to 127: 0 becomes 1 and 200 becomes 127.
std::uint8_t velocity_of(std::uint8_t byte) { return byte == 0 ? 1 : std::min<std::uint8_t>(byte, 127); }

// Both ends of the range are playable pitches, so a caller can go on to look up a string and fret
// for the result.
std::int32_t clamp_to_tuning(std::int32_t pitch, BassTuning t) {
    const note::PitchRange range = note::tuning_pitch_range(t);
    return std::clamp(pitch, range.lowest, range.highest);
}

bool selected(const AppState& state, const BassNote& n) { return state.selection.contains(n.id); }

// Applies fn to every selected note, in note order.
template <class F>
void for_selected(AppState& state, F&& fn) {
    // fn gets a reference into the list while the loop runs over it, so it may change a note but
    // must not add, remove or reorder notes. Callers that move start times sort after this
    // returns.
    for (BassNote& n : state.session.notes)
        if (selected(state, n)) fn(n);
}

void mark_dirty(AppState& state) { state.session.dirty = true; }
void sort_notes(AppState& state) { note::sort_notes_by_start(state.session.notes); }

// Lets the user hear the first selected note as it is now.
void audition_selection(AppState& state) {
    // First means first in list order, so callers that move notes sort before calling this. With
    // nothing selected the loop ends without a sound.
    for (const BassNote& n : state.session.notes) {
        if (!selected(state, n)) continue;
        audition_edit(state, n);
        return;
    }
}

// The selection is emptied as well, because its ids would otherwise name notes that no longer
// exist. Callers record the undo snapshot first, while the notes and the selection are still
// there.
void remove_selected(AppState& state) {
    std::erase_if(state.session.notes, [&](const BassNote& n) { return selected(state, n); });
    state.selection.clear();
}

// Shared by paste and duplicate. The new notes are built completely before the session is touched,
// so a failure leaves the notes, the selection and the undo steps as they were and only shows a
// toast.
void paste_at(AppState& state, std::span<const ClipNote> clip, std::uint64_t position, std::string_view label) {
    std::uint64_t wanted_end = 0;
    // Finds how far the timeline would have to reach. At position 1000, a clip note with offset
    // 500 and duration 10 counts as 25 long and asks for 1525.
    for (const ClipNote& c : clip)
        wanted_end = std::max(wanted_end, add_sat(add_sat(position, c.offset_ms), std::max(c.duration_ms, min_note_ms)));
    const std::uint64_t limit = open_end(state.session, session_end_ms(state.session), wanted_end);
    // Ids come first: a counter without room pastes nothing and records nothing.
    std::uint64_t counter = state.session.note_id_counter;
    // Works on a copy of the id counter, which goes back into the session only once the paste has
    // succeeded.
    auto pasted = note::paste_clip_notes(clip, position, limit, state.session.tuning, counter);
    if (!pasted) {
        push_toast(state, std::string(failure_words(pasted.error().message(), state.settings.locale)), ToastLevel::Error);
        return;
    }
    // The snapshot holds notes, selection and tuning but not the id counter. Undoing a paste
    // therefore does not wind the counter back, and later notes do not take ids that a redo could
    // bring back.
    push_undo(state, label);
    state.session.note_id_counter = counter;
    state.selection.clear();
    // The id is copied into the selection before the note is moved from, since a moved-from string
    // has no dependable content.
    for (BassNote& n : *pasted) {
        state.selection.insert(n.id);
        state.session.notes.push_back(std::move(n));
    }
    sort_notes(state);
    mark_dirty(state);
}

// The pointer aims into the notes vector, so it is good only until notes are added, removed,
// sorted or replaced. Returns null when no note has the id.
BassNote* note_with_id(AppState& state, std::string_view id) {
    for (BassNote& n : state.session.notes)
        if (n.id == id) return &n;
    return nullptr;
}

void undo_or_redo(AppState& state, bool redo) {
    Session& s = state.session;
    auto entry = redo ? note::redo_note_edit(state.undo, s.notes, state.selection, s.tuning)
                      : note::undo_note_edit(state.undo, s.notes, state.selection, s.tuning);
    // With no step to take in that direction, nothing changes and the session is not marked dirty.
    if (!entry) return;
    // The remembered positions belong to the notes being replaced. Dropping them makes the next
    // quantize start from the restored notes.
    state.quantize_source.reset();
    // Tuning, notes and selection are restored together, because string and fret numbers only make
    // sense under the tuning they were made for.
    s.tuning = entry->tuning;
    s.notes = std::move(entry->notes);
    state.selection = std::move(entry->selection);
    mark_dirty(state);
    state.synth_stale = true;
}

void change_tuning(AppState& state, std::uint8_t value) {
    // The range is checked before the cast, so a byte beyond the last tuning is ignored instead of
    // becoming an enum value with no name.
    if (value > std::uint8_t(BassTuning::FiveString)) return;
    const BassTuning t = BassTuning(value);
    // Choosing the current tuning again returns before the snapshot, so it adds no empty undo
    // step.
    if (t == state.session.tuning) return;
    push_undo(state, "Change tuning");
    state.session.tuning = t;
    // Each note gets a position on the new tuning, chosen from its old pitch and string. The pitch
    // is then computed back from that position, so string, fret and pitch agree even if the old
    // pitch cannot be played there.
    for (BassNote& n : state.session.notes) {
        const tuning::FretPosition pos = tuning::choose_string_fret(t, n.pitch, n.string);
        n.string = pos.string;
        n.fret = pos.fret;
        n.pitch = open_pitch(t, pos.string) + std::min<std::int32_t>(pos.fret, note::max_fret);
    }
    mark_dirty(state);
}

// Relies on the list being sorted by start time, which makes the front note the earliest. It
// selects that note, moves playback to its start and plays it, without an undo step because no
// note changes.
void focus_first_note(AppState& state) {
    if (state.session.notes.empty()) return;
    const BassNote first = state.session.notes.front();
    state.selection = {first.id};
    state.session.playback =
        murrel_quindle_engine::infra::playback::mix::seek_playback(state.playback, first.start_ms, state.session);
    audition_edit(state, first);
}

void resize_note(AppState& state, const Action& action) {
    BassNote* target = note_with_id(state, action.text);
    // Nothing to resize: recording a snapshot would only throw the redo steps away.
    if (!target) return;
    // Without audio the requested end may stretch the timeline, so the limit is worked out from
    // action.v1 before clamping.
    const std::uint64_t limit = open_end(state.session, session_end_ms(state.session), action.v1);
    push_undo(state, "Resize note");
    target = note_with_id(state, action.text);
    // A note starting at 1000 can end no earlier than 1025, so a request for 1010 gives 1025.
    // Raising the upper bound to at least this value also matters to std::clamp, whose behavior is
    // undefined when the bounds are reversed.
    const std::uint64_t lowest = add_sat(target->start_ms, min_note_ms);
    // A note already reaching past the limit keeps its shortest length rather than an empty range.
    target->end_ms = std::clamp(action.v1, lowest, std::max(limit, lowest));
    mark_dirty(state);
}

void set_velocity(AppState& state, const Action& action) {
    const std::uint8_t v = velocity_of(action.a);
    BassNote* target = note_with_id(state, action.text);
    // An unchanged value is skipped only when b is 0. A nonzero b opens a drag and must record its
    // snapshot even if the velocity has not moved yet. Dragging from 80 to 90 opens with 80, and
    // one undo then returns to 80.
    if (!target || (target->velocity == v && action.b == 0)) return;
    // A drag records one snapshot, at its first event.
    if (action.b != 0) push_undo(state, "Drag velocity");
    else state.synth_stale = true;
    target = note_with_id(state, action.text);
    target->velocity = v;
    mark_dirty(state);
}

// Gives every selected note the same length, measured from its own start.
void adjust_duration(AppState& state, std::uint64_t wanted) {
    const std::uint64_t d = std::max(wanted, min_note_ms);
    // Read once before the loop, so notes lengthened early do not shift the limit for later ones.
    const std::uint64_t limit = session_end_ms(state.session);
    push_undo(state, "Adjust duration");
    for_selected(state, [&](BassNote& n) {
        // With audio ending at 5000 and a length of 2000, a note at 4000 is cut to end at 5000. A
        // note at 4990 ends at 5015, because the minimum length wins over the limit.
        const std::uint64_t end = add_sat(n.start_ms, d);
        n.end_ms = std::max(std::min(end, open_end(state.session, limit, end)), add_sat(n.start_ms, min_note_ms));
    });
    mark_dirty(state);
}

}  // namespace

void audition_edit(AppState& state, const BassNote& n) {
    if (!state.settings.audition_on_edit) return;
    // A negative pitch is raised to 0 first, since the unsigned cast would turn it into a huge
    // number.
    request_note_audition(state, static_cast<std::uint32_t>(std::max(n.pitch, 0)), n.velocity,
                          static_cast<std::uint8_t>(n.technique));
}

void request_note_audition(AppState& state, std::uint32_t pitch, std::uint8_t velocity, std::uint8_t technique) {
    // A hook, when set, takes the place of the engine request and is not given the 520 ms length.
    if (state.audition_hook) {
        state.audition_hook(pitch, velocity, technique);
        return;
    }
    murrel_quindle_engine::infra::playback::audition::request_audition(state.audition, pitch, velocity, technique,
                                                                       audition_ms);
}

// Must run before the edit it covers, because it stores the notes, selection and tuning as they
// stand at the call. It also drops the remembered quantize positions, so the next quantize starts
// from the edited notes, and marks the synth stale for the change that follows.
void push_undo(AppState& state, std::string_view label) {
    state.quantize_source.reset();
    note::push_undo_entry(state.undo, label, state.session.notes, state.selection, state.session.tuning);
    state.synth_stale = true;
}

// Out-of-range input is pulled into range instead of refused, so each call adds one note and one
// undo step. The new note becomes the whole selection.
void add_note(AppState& state, std::uint64_t string, std::uint8_t fret, std::uint64_t start, std::uint64_t duration) {
    Session& s = state.session;
    push_undo(state, "Add note");
    const std::uint64_t d = std::max(duration, min_note_ms);
    std::uint64_t limit = session_end_ms(s);
    if (!s.audio_metadata) limit = std::min(std::max(limit, add_sat(start, d)), open_end_cap_ms);
    BassNote n;
    // The start is pulled back to leave room for the shortest note. With audio ending at 10000, a
    // start of 12000 becomes 9975 and the note ends at 10000. If the limit is under 25, the start
    // is 0 and the end is 25.
    n.start_ms = std::min(start, sub_sat(limit, min_note_ms));
    n.end_ms = std::max(std::min(add_sat(n.start_ms, d), limit), add_sat(n.start_ms, min_note_ms));
    n.string = std::min<std::uint64_t>(string, highest_string(s.tuning));
    n.fret = std::min<std::uint8_t>(fret, note::max_fret);
    n.pitch = open_pitch(s.tuning, n.string) + n.fret;
    s.note_id_counter = add_sat(s.note_id_counter, 1);
    n.id = "note-" + std::to_string(s.note_id_counter);
    n.source_stem = "bass";
    n.confidence = 1.0f;
    n.technique = NoteTechnique::Normal;
    n.velocity = 104;
    state.selection = {n.id};
    // A copy is kept for the audition, because the original is moved into the list and sorting may
    // then put it anywhere.
    const BassNote added = n;
    s.notes.push_back(std::move(n));
    sort_notes(state);
    mark_dirty(state);
    audition_edit(state, added);
}

// Quantizes the selected notes, or the whole list when nothing is selected. Repeated runs start
// from the positions held before the first one, so trying several grids in a row does not pile up
// rounding.
void apply_quantize_action(AppState& state) {
    Session& s = state.session;
    if (s.notes.empty()) return;
    // Unlike every other snapshot, this one keeps where the notes stood before quantizing.
    note::push_undo_entry(state.undo, "Quantize notes", s.notes, state.selection, s.tuning);
    state.synth_stale = true;
    // Filled on the first run only and kept until push_undo or an undo or redo step clears it. If
    // a note at 130 was moved to 250, the next run starts from 130 again.
    if (!state.quantize_source) {
        std::vector<QuantizeSourceEntry> source;
        for (const BassNote& n : s.notes) source.push_back({n.id, n.start_ms, n.end_ms});
        state.quantize_source = std::move(source);
    }
    // Holds the positions just before this run, which may already be quantized. They are used only
    // to count what this run changes.
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>, std::less<>> before;
    for (const BassNote& n : s.notes) before[n.id] = {n.start_ms, n.end_ms};
    // The keys are views of the ids inside quantize_source, so that vector must stay unchanged
    // while this map is in use.
    std::map<std::string_view, const QuantizeSourceEntry*, std::less<>> source;
    for (const QuantizeSourceEntry& e : *state.quantize_source) source[e.id] = &e;

    // The old positions are put back in a copy. Notes outside the selection keep their present
    // times, as do notes with no remembered entry.
    std::vector<BassNote> input = s.notes;
    for (BassNote& n : input) {
        const bool targeted = state.selection.empty() || state.selection.contains(n.id);
        const auto it = source.find(n.id);
        if (!targeted || it == source.end()) continue;
        n.start_ms = it->second->start_ms;
        n.end_ms = it->second->end_ms;
    }
    std::vector<BassNote> result =
        note::quantize_notes(input, state.selection, s.grid, s.tempo_bpm, session_end_ms(s), s.grid_origin_ms);
    std::size_t moved = 0;
    for (const BassNote& n : result) {
        const auto it = before.find(n.id);
        // Compares with the times before this run, not the remembered ones. A run that ends where
        // the notes already stood counts 0 and shows the aligned toast.
        if (it != before.end() && (it->second.first != n.start_ms || it->second.second != n.end_ms)) ++moved;
    }
    s.notes = std::move(result);
    mark_dirty(state);
    const std::string grid(note::quantize_grid_text(s.grid));
    const std::string count = std::to_string(moved);
    push_toast(state,
               moved > 0 ? app_text_filled(state.settings.locale, "toast.quantized", {{"count", count}, {"grid", grid}})
                         : app_text_filled(state.settings.locale, "toast.aligned", {{"grid", grid}}),
               ToastLevel::Success);
}

// Edits that need a selection return before push_undo when there is none, so they leave the undo
// steps alone.
void apply_edit_action(AppState& state, const Action& action) {
    Session& s = state.session;
    const bool has_selection = !state.selection.empty();
    using T = ActionTag;
    switch (action.tag) {
        case T::ChangeTuning: change_tuning(state, action.a); return;
        case T::SetGrid:
            if (action.a <= std::uint8_t(note::QuantizeGrid::ThirtySecond)) s.grid = note::QuantizeGrid(action.a);
            return;
        case T::ToggleSnap: s.snap_to_grid = !s.snap_to_grid; return;
        case T::Quantize: apply_quantize_action(state); return;
        // Works on the whole list, whatever is selected.
        case T::OptimizeFingering:
            push_undo(state, "Optimize fingering");
            s.notes = note::optimize_fingering(s.notes, s.tuning);
            mark_dirty(state);
            push_toast(state, std::string(app_text(state.settings.locale, "toast.fingering")), ToastLevel::Info);
            return;
        case T::SelectNote:
            // The ids are taken as given, without checking that such notes exist. A selection that
            // is not empty may therefore still match no note, which is why duplicate and cut also
            // test for an empty clip.
            state.selection = action.ids;
            state.committed_ui.fret_digit_text.clear();
            return;
        case T::ClearSelection:
            state.selection.clear();
            state.committed_ui.fret_digit_text.clear();
            return;
        case T::SelectAll:
            state.selection.clear();
            for (const BassNote& n : s.notes) state.selection.insert(n.id);
            return;
        case T::FocusFirstNote: focus_first_note(state); return;
        // Here v1 is the string, a the fret, v2 the start and v3 the duration. The pitch variant
        // below carries start and duration in v1 and v2 instead.
        case T::AddNote: add_note(state, action.v1, action.a, action.v2, action.v3); return;
        case T::AddNoteAtPitch: {
            const std::int32_t p = clamp_to_tuning(action.word_i32(), s.tuning);
            const tuning::FretPosition pos = tuning::best_string_fret(p, note::open_string_pitches(s.tuning));
            add_note(state, pos.string, pos.fret, action.v1, action.v2);
            return;
        }
        case T::MoveNotes: {
            if (!has_selection) {
                sort_notes(state);
                return;
            }
            const std::uint64_t limit = session_end_ms(s);
            push_undo(state, "Move notes");
            // The move in time comes first and the transposition is applied to its result, so both
            // land in a single undo step.
            for_selected(state, [&](BassNote& n) {
                n = note::transpose_note(note::move_note(n, action.v1_i64(), limit), action.word_i32(), s.tuning);
            });
            mark_dirty(state);
            sort_notes(state);
            audition_selection(state);
            return;
        }
        case T::MoveNotesBy: {
            if (!has_selection) return;
            const std::uint64_t limit = session_end_ms(s);
            push_undo(state, "Move notes");
            // A zero part is skipped, so a purely sideways step leaves string and fret alone, and
            // a pure string step leaves the times alone.
            for_selected(state, [&](BassNote& n) {
                if (action.v1_i64() != 0) n = note::move_note(n, action.v1_i64(), limit);
                if (action.word_i32() != 0) n = note::shift_note_string(n, action.word_i32(), s.tuning);
            });
            sort_notes(state);
            mark_dirty(state);
            audition_selection(state);
            return;
        }
        case T::ResizeNote: resize_note(state, action); return;
        case T::SetFret:
            if (!has_selection) return;
            push_undo(state, "Set fret");
            for_selected(state, [&](BassNote& n) { n = note::set_note_fret(n, action.a, s.tuning); });
            mark_dirty(state);
            audition_selection(state);
            return;
        // Keeps the fret and lets the pitch follow the string. With open strings at 28 and 33,
        // fret 5 goes from 33 to 38.
        case T::ChangeString: {
            if (!has_selection) return;
            const std::size_t str = std::min<std::uint64_t>(action.v1, highest_string(s.tuning));
            push_undo(state, "Change string");
            for_selected(state, [&](BassNote& n) {
                n.string = str;
                n.pitch = open_pitch(s.tuning, str) + std::min<std::int32_t>(n.fret, note::max_fret);
            });
            mark_dirty(state);
            audition_selection(state);
            return;
        }
        case T::SetFretPosition: {
            if (!has_selection) return;
            const std::uint8_t f = std::min<std::uint8_t>(action.a, note::max_fret);
            const std::size_t str = std::min<std::uint64_t>(action.v1, highest_string(s.tuning));
            push_undo(state, "Set fret position");
            for_selected(state, [&](BassNote& n) {
                n.string = str;
                n.fret = f;
                n.pitch = open_pitch(s.tuning, str) + f;
            });
            mark_dirty(state);
            audition_selection(state);
            return;
        }
        case T::SetPitchOfNote: {
            if (!has_selection) return;
            const std::int32_t p = clamp_to_tuning(action.word_i32(), s.tuning);
            push_undo(state, "Set pitch");
            // The notes share one target pitch, but each position is chosen with that note's own
            // string as input, so they may end up on different strings.
            for_selected(state, [&](BassNote& n) {
                const tuning::FretPosition pos = tuning::choose_string_fret(s.tuning, p, n.string);
                n.string = pos.string;
                n.fret = pos.fret;
                n.pitch = open_pitch(s.tuning, pos.string) + std::min<std::int32_t>(pos.fret, note::max_fret);
            });
            mark_dirty(state);
            audition_selection(state);
            return;
        }
        case T::SetVelocity: set_velocity(state, action); return;
        case T::SwitchStringSamePitch:
            if (!has_selection) return;
            push_undo(state, "Switch string (same pitch)");
            for_selected(state, [&](BassNote& n) {
                n = note::switch_note_string_same_pitch(n, action.word_i32(), s.tuning);
            });
            mark_dirty(state);
            return;
        case T::TransposeNotes:
            if (!has_selection) return;
            push_undo(state, "Transpose notes");
            for_selected(state, [&](BassNote& n) { n = note::transpose_note(n, action.word_i32(), s.tuning); });
            mark_dirty(state);
            audition_selection(state);
            return;
        case T::AdjustVelocity: {
            if (!has_selection) return;
            // Sets one absolute value on every selected note; it is not an offset, so differences
            // between the notes are lost.
            const std::uint8_t v = velocity_of(action.a);
            push_undo(state, "Adjust velocity");
            for_selected(state, [&](BassNote& n) { n.velocity = v; });
            mark_dirty(state);
            return;
        }
        case T::AdjustDuration:
            if (has_selection) adjust_duration(state, action.v1);
            return;
        case T::SetTechnique:
            // The technique byte is checked before the cast, with Slap as the highest value
            // accepted.
            if (!has_selection || action.a > std::uint8_t(NoteTechnique::Slap)) return;
            push_undo(state, "Set technique");
            for_selected(state, [&](BassNote& n) { n.technique = NoteTechnique(action.a); });
            mark_dirty(state);
            audition_selection(state);
            return;
        case T::DeleteNotes:
            if (!has_selection) return;
            push_undo(state, "Delete notes");
            remove_selected(state);
            mark_dirty(state);
            return;
        case T::DuplicateNotes: {
            if (!has_selection) return;
            const std::vector<ClipNote> clip = note::clip_selected_notes(s.notes, state.selection);
            if (clip.empty()) return;
            // The copies start 20 ms after the latest selected end. Notes ending at 1500 and 2500
            // give a paste position of 2520.
            std::uint64_t latest_end = 0;
            for_selected(state, [&](BassNote& n) { latest_end = std::max(latest_end, n.end_ms); });
            paste_at(state, clip, add_sat(latest_end, 20), "Duplicate notes");
            return;
        }
        case T::CopyNotes: {
            std::vector<ClipNote> clip = note::clip_selected_notes(s.notes, state.selection);
            // Copying with nothing to copy keeps the earlier clipboard contents.
            if (!clip.empty()) state.clipboard = std::move(clip);
            return;
        }
        case T::CutNotes: {
            if (!has_selection) return;
            std::vector<ClipNote> clip = note::clip_selected_notes(s.notes, state.selection);
            if (clip.empty()) return;
            // The clip must be taken before remove_selected, which deletes its source notes and
            // empties the selection.
            state.clipboard = std::move(clip);
            push_undo(state, "Cut notes");
            remove_selected(state);
            mark_dirty(state);
            return;
        }
        case T::PasteNotes:
            if (state.clipboard.empty()) return;
            paste_at(state, std::vector<ClipNote>(state.clipboard), s.playback.position_ms, "Paste notes");
            return;
        case T::Undo: undo_or_redo(state, false); return;
        case T::Redo: undo_or_redo(state, true); return;
        default: return;
    }
}

}  // namespace murrel_quindle::state::edit
