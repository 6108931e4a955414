/*
 * Supplies what both tracking passes share: the grid of unused energy, the amplitude of a frame
 * range and the final note event. Frame ranges are half open, so `end` is the first frame after
 * the note.
 */
#include <algorithm>
#include <cmath>

#include "decoding.hpp"

namespace pitch_core::transcription::basic_pitch::decoding {

ActivationGrid::ActivationGrid(std::span<const float> values, std::size_t frames)
    : values_(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(frames * pitch_bins)), frames_(frames) {
    // Undefined energy counts as none, so it can neither start nor hold a note.
    for (float& v : values_)
        if (std::isnan(v)) v = 0.0f;
}

void ActivationGrid::clear_neighbourhood(std::size_t frame, std::size_t bin) noexcept {
    if (bin > 0) clear(frame, bin - 1);
    clear(frame, bin);
    clear(frame, bin + 1);
}

// Reads the input activations, not the remaining energy, so frames cleared for a neighbouring note
// still count. A cancelled poll also gives 0, so callers check it before pushing the note.
float mean_note_activation(Decoding& d, std::size_t start, std::size_t end, std::size_t bin) {
    if (end <= start) return 0.0f;
    float sum = 0.0f;
    for (std::size_t i = start; i < end; ++i) {
        if (d.poll.at(i)) return 0.0f;
        sum += i < d.n ? d.notes[i * pitch_bins + bin] : 0.0f;
    }
    const float mean = sum / static_cast<float>(end - start);
    return std::isnan(mean) ? 0.0f : std::clamp(mean, 0.0f, 1.0f);
}

void push_note_event(Decoding& d, std::size_t start, std::size_t end, std::size_t bin, float amplitude) {
    NoteEvent e;
    e.source = "basic-pitch";
    e.start_ms = basic_pitch_frame_ms(start);
    // A note lasts at least 30 ms: one from 1000 to 1012 ends at 1030.
    e.end_ms = std::max(basic_pitch_frame_ms(end), e.start_ms + 30);
    e.amplitude = amplitude;
    e.pitch = static_cast<std::uint8_t>(bin + lowest_bin_midi);
    // Amplitude 0.5 gives 63.5, which rounds to velocity 64.
    e.velocity = static_cast<std::uint8_t>(std::clamp(std::round(amplitude * 127.0f), 0.0f, 127.0f));
    d.events.push_back(std::move(e));
}

}  // namespace pitch_core::transcription::basic_pitch::decoding
