/*
 * Decides which 10 ms slots of a song CREPE looks at. A slot is marked when it lies near a decoded
 * note, or near a frame whose fused note activation is strong within the wanted pitch range. Both
 * sources only add marks to one shared mask, so overlapping spans do no harm.
 */
#include "murrel-quindle-engine/service/transcribe/crepe/frame_mask.hpp"

#include <algorithm>

#include "murrel-quindle-engine/domain/note/millis.hpp"

namespace murrel_quindle_engine::service::transcribe::crepe {

namespace {

namespace bp = pitch_core::transcription::basic_pitch;
using domain::note::saturating_add;
using domain::note::saturating_sub;

// Marks the slots from from_ms / 10 up to, not including, min(slots, to_ms / 10 + 1).
void mark(std::vector<std::uint8_t>& mask, std::uint64_t from_ms, std::uint64_t to_ms) {
    const std::uint64_t end = std::min<std::uint64_t>(mask.size(), to_ms / 10 + 1);
    for (std::uint64_t s = from_ms / 10; s < end; ++s) mask[s] = 1;
}

bool strong_note_in_range(std::span<const float> row, std::uint8_t lo, std::uint8_t hi) {
    // A row begins at MIDI 21, so the range is cut to 21..108 before pitch - 21 indexes it; a
    // range wholly outside leaves the loop empty.
    const int first = std::max<int>(lo, 21), last = std::min<int>(hi, 108);
    for (int pitch = first; pitch <= last; ++pitch)
        if (row[static_cast<std::size_t>(pitch - 21)] >= 0.16f) return true;
    return false;
}

std::vector<std::uint8_t> build_mask(std::uint64_t duration_ms, const bp::BasicPitchActivations& fused,
                                     std::span<const bp::NoteEvent> notes, std::uint8_t lo, std::uint8_t hi) {
    // The spare slots hold the 30 ms margin: for 1000 ms there are 104 slots, and a note ending at
    // 1000 marks up to slot 103.
    std::vector<std::uint8_t> mask(duration_ms / 10 + 4, 0);
    for (const bp::NoteEvent& note : notes)
        mark(mask, saturating_sub(note.start_ms, 30), saturating_add(note.end_ms, 30));
    // An empty pitch range keeps the marks of the notes alone.
    if (lo > hi) return mask;
    const std::span<const float> activations = fused.notes;
    const std::uint64_t frames = activations.size() / bp::pitch_bins;
    for (std::uint64_t i = 0; i < frames; ++i) {
        if (!strong_note_in_range(activations.subspan(i * bp::pitch_bins, bp::pitch_bins), lo, hi)) continue;
        const std::uint64_t t = bp::basic_pitch_frame_ms(i);
        // A strong frame at 500 ms marks slots 48 to 52.
        mark(mask, saturating_sub(t, 20), saturating_add(t, 20));
    }
    return mask;
}

}  // namespace

std::vector<std::uint8_t> crepe_frame_mask(std::uint64_t duration_ms, const bp::BasicPitchActivations& fused,
                                           std::span<const bp::NoteEvent> notes, std::uint8_t lo, std::uint8_t hi) {
    try {
        return build_mask(duration_ms, fused, notes, lo, hi);
    } catch (...) {
        return {};  // out of memory: no slot is marked, and CREPE runs nowhere
    }
}

}  // namespace murrel_quindle_engine::service::transcribe::crepe
