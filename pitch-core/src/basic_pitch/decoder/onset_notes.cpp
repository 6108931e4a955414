/*
 * Follows one onset peak forward in its bin until the energy stays low, then claims those frames
 * and records the note.
 */
#include "decoding.hpp"

namespace pitch_core::transcription::basic_pitch::decoding {

void track_onset_note(Decoding& d, std::size_t start, std::size_t bin) {
    if (start + 1 >= d.n) return;
    std::size_t i = start + 1, quiet = 0;
    while (i + 1 < d.n && quiet < energy_tolerance) {
        if (d.poll.at(i)) return;
        quiet = d.remaining.at(i, bin) < d.frame_threshold ? quiet + 1 : 0;
        ++i;
    }
    // Trailing quiet frames are not part of the note: with frames 30 to 40 quiet, i stops at 41
    // and end is 30.
    const std::size_t end = i - quiet;
    if (end - start <= d.config.min_note_frames) return;
    const float amplitude = mean_note_activation(d, start, end, bin);
    for (std::size_t f = start; f < end; ++f) {
        if (d.poll.at(f)) return;
        d.remaining.clear_neighbourhood(f, bin);
    }
    if (d.poll.fired()) return;
    push_note_event(d, start, end, bin, amplitude);
}

}  // namespace pitch_core::transcription::basic_pitch::decoding
