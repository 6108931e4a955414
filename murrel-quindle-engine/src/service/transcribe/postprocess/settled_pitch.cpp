#include "murrel-quindle-engine/service/transcribe/postprocess/settled_pitch.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pitch-core/transcription/basic_pitch/decoder.hpp"
#include "service/transcribe/activation_window.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

namespace bp = pitch_core::transcription::basic_pitch;
using domain::note::TimedNote;

constexpr double glide_s = 0.040;       // the attack's glide, left out of the reading
constexpr double tail_s = 0.020;        // the release and the next attack's smear
constexpr double least_body_s = 0.030;
constexpr double most_body_s = 0.250;
constexpr float least_settled = 0.3f;
constexpr float clearly_over = 0.1f;
constexpr float least_onset = 0.3f;
constexpr std::uint64_t onset_radius_ms = 40;

std::uint64_t ms_of(double seconds) {
    return static_cast<std::uint64_t>(std::llround(std::max(seconds, 0.0) * 1000.0));
}

// The mean note output at `pitch` over the frames lying in [from, to] seconds; 0 when none does.
float mean_note(const bp::BasicPitchActivations& a, double from, double to, int pitch) {
    if (pitch < int{bp::lowest_bin_midi} || pitch >= int{bp::lowest_bin_midi} + static_cast<int>(bp::pitch_bins))
        return 0.0f;
    const auto bin = static_cast<std::size_t>(pitch - int{bp::lowest_bin_midi});
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t f = 0; f < a.frame_count(); ++f) {
        const double t = bp::basic_pitch_frame_seconds(f);
        if (t > to) break;
        if (t < from) continue;
        sum += a.notes[f * bp::pitch_bins + bin];
        ++count;
    }
    return count == 0 ? 0.0f : static_cast<float>(sum / static_cast<double>(count));
}

}  // namespace

int settled_pitch(const bp::BasicPitchActivations& activations, double start, double end, int pitch) {
    const double from = start + glide_s;
    const double to = std::min(end - tail_s, start + most_body_s);
    if (to - from < least_body_s) return pitch;
    const float own = mean_note(activations, from, to, pitch);
    int best = pitch;
    float best_level = own;
    for (const int q : {pitch - 1, pitch + 1}) {
        const float v = mean_note(activations, from, to, q);
        if (v > best_level) best = q, best_level = v;
    }
    if (best == pitch || best_level < least_settled || best_level < own + clearly_over) return pitch;
    if (peak_activation_around(activations.onsets, ms_of(start), onset_radius_ms, best, best) < least_onset)
        return pitch;
    return best;
}

std::vector<TimedNote> settle_attack_pitches(std::vector<TimedNote> notes,
                                             const bp::BasicPitchActivations& activations) {
    for (TimedNote& n : notes)
        n.pitch = static_cast<std::uint8_t>(settled_pitch(activations, n.start, n.start + n.duration, n.pitch));
    return notes;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
