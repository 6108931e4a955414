#include "murrel-quindle-engine/service/transcribe/postprocess/settled_pitch.hpp"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdint>
#include <optional>
#include <ranges>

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
constexpr double audio_reading_s = 0.080;
constexpr float clearly_louder = 1.38f;  // natural log: about 6 dB
constexpr int first_apart_harmonic = 5, last_apart_harmonic = 10;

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
    // Frame times rise with the index: the first frame in reach is found, not walked to.
    const auto frames = std::views::iota(std::size_t{0}, a.frame_count());
    const auto reached =
        std::ranges::partition_point(frames, [&](std::size_t f) { return bp::basic_pitch_frame_seconds(f) < from; });
    const auto first = static_cast<std::size_t>(reached - frames.begin());
    for (std::size_t f = first; f < a.frame_count(); ++f) {
        if (bp::basic_pitch_frame_seconds(f) > to) break;
        sum += a.notes[f * bp::pitch_bins + bin];
        ++count;
    }
    return count == 0 ? 0.0f : static_cast<float>(sum / static_cast<double>(count));
}

}  // namespace

// Where the network's note output does not tell: the audio 80 ms after the attack, at the
// harmonics 5 to 10 where a semitone stands apart in 92 ms windows, 6 dB louder at the neighbour
// whose onset the network heard too.
int settled_in_audio(const bp::BasicPitchActivations& activations, HarmonicEnergy& fine, double start, int pitch) {
    auto apart = [&](int q) {
        std::array<double, last_apart_harmonic - first_apart_harmonic + 1> hz{};
        for (std::size_t k = 0; k < hz.size(); ++k)
            hz[k] = static_cast<double>(first_apart_harmonic + static_cast<int>(k)) * pitch_frequency(q);
        return fine.log_energy_at(start + audio_reading_s, hz);
    };
    const float own = apart(pitch);
    for (const int q : {pitch - 1, pitch + 1}) {
        if (peak_activation_around(activations.onsets, ms_of(start), onset_radius_ms, q, q) < least_onset) continue;
        if (apart(q) >= own + clearly_louder) return q;
    }
    return pitch;
}

int settled_pitch(const bp::BasicPitchActivations& activations, double start, double end, int pitch,
                  HarmonicEnergy* fine) {
    const double from = start + glide_s;
    const double to = std::min(end - tail_s, start + most_body_s);
    if (to - from < least_body_s) return fine != nullptr ? settled_in_audio(activations, *fine, start, pitch) : pitch;
    const float own = mean_note(activations, from, to, pitch);
    int best = pitch;
    float best_level = own;
    for (const int q : {pitch - 1, pitch + 1}) {
        const float v = mean_note(activations, from, to, q);
        if (v > best_level) best = q, best_level = v;
    }
    if (best == pitch || best_level < least_settled || best_level < own + clearly_over)
        return fine != nullptr ? settled_in_audio(activations, *fine, start, pitch) : pitch;
    if (peak_activation_around(activations.onsets, ms_of(start), onset_radius_ms, best, best) < least_onset)
        return pitch;
    return best;
}

std::vector<TimedNote> settle_attack_pitches(std::vector<TimedNote> notes,
                                             const bp::BasicPitchActivations& activations,
                                             const pcm_core::AudioBuffer* audio) {
    std::optional<HarmonicEnergy> fine;
    if (audio != nullptr) fine.emplace(*audio, 0.092);
    HarmonicEnergy* reading = fine && fine->ready() ? &*fine : nullptr;
    for (TimedNote& n : notes) {
        const double end = n.start + n.duration;
        n.pitch = static_cast<std::uint8_t>(settled_pitch(activations, n.start, end, n.pitch, reading));
    }
    return notes;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
