#include "murrel-quindle-engine/service/transcribe/postprocess/early_starts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

namespace bp = pitch_core::transcription::basic_pitch;

constexpr int harmonics = 3;
constexpr double from_s = 0.040, to_s = 0.150;  // after the start, where the attack is looked for
constexpr float least_rise = 1.4f;              // natural log over 10 ms: about 6 dB (a slow synth builds up softer)
constexpr float quieter_before = 1.6f;          // about 7 dB
constexpr double step_s = 0.010;
constexpr double before_rise_s = 0.020;              // the last reading of the level before the rise
constexpr double after_from_s = 0.020, after_to_s = 0.060;  // the level the rise reaches
constexpr double least_after_s = 0.060;              // of the note left past the rise
constexpr double hold_s = 0.100;                     // after the rise, where the level still stands

}  // namespace

void start_early_heard_notes_at_attack(std::vector<bp::NoteEvent>& notes, HarmonicEnergy& energy) {
    if (!energy.ready()) return;
    bool moved = false;
    for (bp::NoteEvent& n : notes) {
        const double start = static_cast<double>(n.start_ms) / 1000.0, end = static_cast<double>(n.end_ms) / 1000.0;
        if (end - start < from_s + least_after_s) continue;
        const auto rise = steepest_rise(energy, start + from_s, start + to_s, n.pitch, harmonics);
        if (!rise || rise->size < least_rise || end - rise->seconds < least_after_s) continue;
        float before = -1e30f;
        for (double t = start; t <= rise->seconds - before_rise_s; t += step_s)
            before = std::max(before, energy.log_energy(t, n.pitch, harmonics));
        float after = 1e30f;
        for (double t = rise->seconds + after_from_s; t <= rise->seconds + after_to_s; t += step_s)
            after = std::min(after, energy.log_energy(t, n.pitch, harmonics));
        // A kick's lift dies within 100 ms; the string struck holds.
        const float held = energy.log_energy(std::min(rise->seconds + hold_s, end - step_s), n.pitch, harmonics);
        if (after - before < quieter_before || held - before < quieter_before || kick_thump(energy, rise->seconds, n.pitch))
            continue;
        n.start_ms = static_cast<std::uint64_t>(std::llround(rise->seconds * 1000.0));
        moved = true;
    }
    if (moved) std::ranges::stable_sort(notes, {}, &bp::NoteEvent::start_ms);
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
