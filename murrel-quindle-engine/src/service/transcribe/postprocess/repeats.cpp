#include "murrel-quindle-engine/service/transcribe/postprocess/repeats.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <limits>

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
#include "service/transcribe/activation_window.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

namespace bp = pitch_core::transcription::basic_pitch;
using domain::note::TimedNote;

constexpr float least_onset = 0.35f;
constexpr float least_note = 0.2f;
constexpr int note_reach_frames = 4;
constexpr double search_before_s = 0.120;
constexpr double search_after_s = 0.020;
constexpr int harmonics = 8;
constexpr float least_rise = 0.9f;  // natural log over 10 ms: about 4 dB
constexpr double fundamental_reach_s = 0.015;
constexpr double after_start_s = 0.090;  // of the note before
constexpr double clear_after_s = 0.030;  // of a found note's end
constexpr double clear_before_s = 0.050;  // of the next note's start
constexpr double least_length_s = 0.060;
// A repeat follows the note before within 300 ms (eighths at 100 BPM and faster), after the
// string fell 3 dB below its usual level (released or muted: a kick on a ringing note shows no
// dip), and with no lower note heard under it (the octave, twelfth or two octaves down under
// 0.15): a harmonic of a lower note repeats with that note.
constexpr double most_gap_s = 0.300;
constexpr float least_release = 0.7f;
constexpr float most_lower_note = 0.15f;

// The note activation an octave, a twelfth or two octaves below `bin` around `frame`.
float lower_heard(const bp::BasicPitchActivations& a, std::size_t frame, int bin) noexcept {
    float lower = 0.0f;
    for (const int down : {12, 19, 24}) {
        if (bin - down < 0) continue;
        const auto low = static_cast<std::size_t>(bin - down);
        for (std::size_t g = frame >= note_reach_frames ? frame - note_reach_frames : 0;
             g <= frame + note_reach_frames && g < a.frame_count(); ++g)
            lower = std::max(lower, a.notes[g * bp::pitch_bins + low]);
    }
    return lower;
}

}  // namespace

std::vector<TimedNote> rescue_unheard_repeats(std::vector<TimedNote> notes, const bp::BasicPitchActivations& activations,
                                              const pcm_core::AudioBuffer& audio) {
    const std::size_t frames = activations.frame_count();
    if (notes.empty() || frames < 5) return notes;
    HarmonicEnergy energy(audio);
    if (!energy.ready()) return notes;
    // Ends of the notes found, latest so far, so a repeat lies outside every one of them.
    std::vector<TimedNote> out;
    out.reserve(notes.size());
    double reach = -1.0;  // the latest end of a note found so far
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const TimedNote& note = notes[i];
        out.push_back(note);
        reach = std::max(reach, note.start + note.duration);
        const double next = i + 1 < notes.size() ? notes[i + 1].start : std::numeric_limits<double>::infinity();
        const int bin = int{note.pitch} - int{bp::lowest_bin_midi};
        if (bin < 0 || bin >= static_cast<int>(bp::pitch_bins)) continue;
        const auto b = static_cast<std::size_t>(bin);
        double previous_start = note.start;
        for (std::size_t f = std::max<std::size_t>(bp::basic_pitch_first_frame_at(reach, frames), 2); f + 2 < frames; ++f) {
            const double t = bp::basic_pitch_frame_seconds(f);
            if (t - search_before_s >= next) break;
            if (!onset_peak(activations, f, b, least_onset)) continue;
            float heard = 0.0f;
            for (std::size_t g = f >= note_reach_frames ? f - note_reach_frames : 0; g <= f + note_reach_frames && g < frames; ++g)
                heard = std::max(heard, activations.notes[g * bp::pitch_bins + b]);
            if (heard < least_note) continue;
            const double from = std::max({t - search_before_s, reach - clear_after_s, previous_start + after_start_s});
            const double to = std::min(t + search_after_s, next - clear_before_s);
            if (!(to > from)) continue;
            const auto rise = steepest_rise(energy, from, to, note.pitch, harmonics);
            if (!rise || rise->size < least_rise) continue;
            const auto own = steepest_rise(energy, rise->seconds - fundamental_reach_s, rise->seconds + fundamental_reach_s,
                                           note.pitch, 1);
            if (!own || own->size < least_rise || !fundamental_struck_again(energy, rise->seconds, note.pitch)) continue;
            const double end = std::min(std::max(fading_note_end(activations, f, b), rise->seconds + least_length_s), next);
            if (end - rise->seconds < least_length_s) continue;
            if (rise->seconds - previous_start > most_gap_s || release_depth(energy, rise->seconds, note.pitch) < least_release ||
                lower_heard(activations, f, bin) >= most_lower_note || kick_thump(energy, rise->seconds, note.pitch))
                continue;
            out.push_back({rise->seconds, end - rise->seconds, note.pitch, note.velocity});
            previous_start = rise->seconds;
            reach = end;
        }
    }
    std::ranges::stable_sort(out, {}, &TimedNote::start);
    return out;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
