/*
 * Gives each note the pitch and strength that CREPE hears during it. The frames inside a note vote
 * for a pitch, and the winner replaces the decoded one; amplitude and velocity follow from the
 * note's old amplitude and CREPE's confidence. Notes that CREPE does not confirm are dropped, so
 * the result can be shorter than the input.
 */
#include "murrel-quindle-engine/service/transcribe/crepe/repitch.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "service/transcribe/activation_window.hpp"
#include "service/transcribe/note_numbers.hpp"

namespace murrel_quindle_engine::service::transcribe::crepe {

namespace {

using pitch_core::transcription::basic_pitch::NoteEvent;

// Frames below this confidence do not vote; the test is negated so that a NaN fails it too.
constexpr float qualifying_confidence = 0.35f;

struct Heard {
    std::uint8_t pitch;
    float amplitude;
};

// What CREPE hears inside the note; none with fewer than two confident, voiced frames.
std::optional<Heard> heard_in(const NoteEvent& note, std::span<const PitchFrame> frames) {
    std::array<float, 128> votes{};
    float sum = 0.0f;
    std::size_t count = 0;
    for (const PitchFrame& f : frames_from_through(frames, note.start_ms, note.end_ms)) {
        if (!f.voiced || !(f.confidence >= qualifying_confidence)) continue;
        // Squared confidence lets one sure frame outvote two weak ones: 0.8 counts 0.64, while two
        // at 0.5 count 0.5 together.
        votes[midi_byte(f.midi)] += f.confidence * f.confidence;
        sum += f.confidence;
        ++count;
    }
    if (count < 2) return std::nullopt;
    std::size_t best = 0;
    // Ties go to the higher pitch.
    for (std::size_t p = 1; p < votes.size(); ++p)
        if (votes[p] >= votes[best]) best = p;
    return Heard{static_cast<std::uint8_t>(best),
                 std::sqrt(unit_clamped(note.amplitude) * sum / static_cast<float>(count))};
}

}  // namespace

std::vector<NoteEvent> repitch_notes_with_crepe(std::vector<NoteEvent> notes, std::span<const PitchFrame> frames) {
    std::vector<NoteEvent> kept;
    try {
        // Room for every note is taken before the first one is changed, so the fallback can hand
        // back the list untouched and push_back never has to reallocate.
        kept.reserve(notes.size());
    } catch (...) {
        return notes;  // out of memory: the notes stay as Basic Pitch heard them
    }
    for (NoteEvent& note : notes) {
        const std::optional<Heard> heard = heard_in(note, frames);
        if (!heard) continue;
        note.pitch = heard->pitch;
        // For example, an amplitude of 0.5 and a mean confidence of 0.72 give 0.6, hence velocity
        // 76.
        note.amplitude = heard->amplitude;
        note.velocity = velocity_of_amplitude(heard->amplitude);
        try {
            note.source = "basic-pitch+crepe";
        } catch (...) {  // the note keeps its old tag
        }
        kept.push_back(std::move(note));
    }
    return kept;
}

}  // namespace murrel_quindle_engine::service::transcribe::crepe
