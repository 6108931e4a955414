/*
 * Splits a held note where its string was struck again. Each note's frames are scanned for an
 * onset at its pitch or an octave up; the harmonics' steepest rise nearby then gives the exact
 * time, and the string's phase on both sides decides. A cut is made only where the phase fails to
 * carry through. The later piece is then scanned in turn, so one note can yield several.
 */
#include "murrel-quindle-engine/service/transcribe/postprocess/rephased_repeats.hpp"

#include <algorithm>
#include <cstddef>

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/held_phase.hpp"
#include "service/transcribe/activation_window.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

namespace bp = pitch_core::transcription::basic_pitch;
using domain::note::TimedNote;

constexpr float least_onset = 0.15f;
constexpr double after_start_s = 0.080, before_end_s = 0.050;
// The rise is looked for from 40 ms before the onset's frame to 20 ms after it.
constexpr double rise_before_s = 0.040, rise_after_s = 0.020;
constexpr int rise_harmonics = 3;
constexpr float least_rise = 0.8f;  // natural log over 10 ms
constexpr float most_alignment = 0.5f;
constexpr double frame_hop_s = 256.0 / 22050.0;

}  // namespace

std::vector<TimedNote> split_rephased_repeats(std::vector<TimedNote> notes, const bp::BasicPitchActivations& activations,
                                              const pcm_core::AudioBuffer& audio) {
    if (notes.empty()) return notes;
    HarmonicEnergy energy(audio);
    if (!energy.ready()) return notes;
    StringPhase phase(audio, sixteenth_reach);
    const std::size_t frames = activations.frame_count();
    std::vector<TimedNote> out;
    out.reserve(notes.size());
    for (const TimedNote& note : notes) {
        const int bin = int{note.pitch} - int{bp::lowest_bin_midi};
        // The scan needs two frames on either side of its candidate, so under five frames there is
        // none to test.
        if (bin < 0 || bin >= static_cast<int>(bp::pitch_bins) || frames < 5) {
            out.push_back(note);
            continue;
        }
        const double end = note.start + note.duration;
        TimedNote part = note;
        // No frame lies later than its plain multiple of the hop.
        for (auto f = std::max<std::size_t>(2, static_cast<std::size_t>(note.start / frame_hop_s)); f + 2 < frames; ++f) {
            const double t = bp::basic_pitch_frame_seconds(f);
            // Measured from the current piece, not the original note: after a cut at 1.200 s the
            // next candidate frame is at 1.280 s or later.
            if (t < part.start + after_start_s) continue;
            if (t > end - before_end_s) break;
            // A slapped string's repeat is often heard as its octave struck.
            const bool octave_heard = bin + 12 < static_cast<int>(bp::pitch_bins) &&
                                      onset_peak(activations, f, static_cast<std::size_t>(bin + 12), least_onset);
            if (!onset_peak(activations, f, static_cast<std::size_t>(bin), least_onset) && !octave_heard) continue;
            const auto rise = steepest_rise(energy, t - rise_before_s, t + rise_after_s, note.pitch, rise_harmonics);
            if (!rise || rise->size < least_rise) continue;
            const double hit = rise->seconds;
            if (hit <= part.start || hit >= end) continue;
            const auto through = phase.through(part.start, hit, end, note.pitch);
            // Alignment of 0.5 or more means the same vibration went on, so the rise is not taken
            // for a new strike; an absent reading also leaves the note whole.
            if (!through || through->alignment >= most_alignment) continue;
            TimedNote first = part;
            first.duration = hit - part.start;
            out.push_back(first);
            part.start = hit;
            // The pieces abut and keep the original end: 1.0 to 1.5 s cut at 1.2 gives 0.2 s and
            // 0.3 s.
            part.duration = end - hit;
        }
        out.push_back(part);
    }
    // A later piece can start after the next input note does, so start order has to be restored.
    std::ranges::stable_sort(out, {}, &TimedNote::start);
    return out;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
