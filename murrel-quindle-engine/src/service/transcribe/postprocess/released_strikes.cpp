#include "murrel-quindle-engine/service/transcribe/postprocess/released_strikes.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
#include "service/transcribe/activation_window.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

using domain::note::TimedNote;

constexpr double step_s = 0.010;
constexpr int level_harmonics = 3;
constexpr int rise_harmonics = 8;
constexpr int own_steps = 8;           // the note's own level: its loudest in its first 80 ms
constexpr double least_part_s = 0.060;
// Natural logs of energy ratios (10 dB = 2.30).
constexpr float least_release = 2.30f;  // 10 dB under the note's own
constexpr float least_return = 2.07f;   // 9 dB back within 20 ms
constexpr float most_under_own = 2.76f; // back to within 12 dB of the note's own
constexpr int hold_steps = 4;           // and 40 ms on
constexpr float most_fall_after = 1.38f; // not 6 dB under where it came back to
// Where the network hears an onset of the pitch there (0.3 within 30 ms), a ghost struck after
// the release counts down to 24 dB under the note's own.
constexpr float heard_onset = 0.3f;
constexpr std::uint64_t heard_radius_ms = 30;
constexpr float most_heard_under_own = 5.5f;
// A soft note struck after the string fell quiet (20 dB under the note's own) may build up
// slowly (a synth's attack, a ghost's soft finger): back 8 dB within 40 ms of its lowest, to
// within 24 dB of the note's own, where the network heard an onset of the pitch there, still
// rising or holding (within 1.5 dB) 10 ms on and not 6 dB under that 40 ms on. An acoustic
// bass's held note swings 15-17 dB and back as fast.
constexpr float least_deep_release = 4.6f;
constexpr float least_slow_return = 1.84f;
constexpr int slow_return_steps = 4;
constexpr float most_settling_fall = 0.35f;

}  // namespace

std::vector<TimedNote> split_released_strikes(std::vector<TimedNote> notes, const pcm_core::AudioBuffer& audio,
                                              const pitch_core::transcription::basic_pitch::BasicPitchActivations* activations) {
    if (notes.empty()) return notes;
    HarmonicEnergy energy(audio);
    if (!energy.ready()) return notes;
    std::vector<TimedNote> out;
    out.reserve(notes.size());
    std::vector<float> level;
    for (const TimedNote& note : notes) {
        const double end = note.start + note.duration;
        const auto steps = static_cast<int>((note.duration + step_s * hold_steps) / step_s) + 1;
        level.resize(static_cast<std::size_t>(std::max(steps, 0)));
        for (int k = 0; k < steps; ++k)
            level[static_cast<std::size_t>(k)] = energy.log_energy(note.start + k * step_s, note.pitch, level_harmonics);
        auto at = [&](int k) { return level[static_cast<std::size_t>(k)]; };
        TimedNote part = note;
        auto own_of = [&](int first) {
            float own = at(first);
            for (int k = first; k <= first + own_steps && k < steps; ++k) own = std::max(own, at(k));
            return own;
        };
        float own = own_of(0);
        for (int k = own_steps; k + hold_steps < steps; ++k) {
            const double t = note.start + k * step_s;
            if (t < part.start + least_part_s + step_s) continue;
            if (t > end - least_part_s) break;
            const float low = std::min(at(k - 1), at(k - 2));
            auto heard_at = [&](double when) {
                const auto ms = static_cast<std::uint64_t>(std::llround(when * 1000.0));
                return activations != nullptr &&
                       peak_activation_around(activations->onsets, ms, heard_radius_ms, note.pitch, note.pitch) >=
                           heard_onset;
            };
            double rise_from = t - 2 * step_s;
            if (own - low >= least_release && at(k) - low >= least_return) {
                if (own - at(k) > most_under_own && (own - at(k) > most_heard_under_own || !heard_at(t))) continue;
            } else {
                int lowest = k - 1;
                for (int j = k - 2; j >= std::max(k - slow_return_steps, 0); --j)
                    if (at(j) < at(lowest)) lowest = j;
                if (own - at(lowest) < least_deep_release || at(k) - at(lowest) < least_slow_return) continue;
                if (own - at(k) > most_heard_under_own || at(k) - at(k + 1) > most_settling_fall) continue;
                rise_from = note.start + lowest * step_s;
                if (!heard_at(rise_from + step_s)) continue;
            }
            if (at(k) - at(k + hold_steps) > most_fall_after) continue;
            const auto rise = steepest_rise(energy, rise_from, t, note.pitch, rise_harmonics);
            const double strike = rise ? rise->seconds : t - step_s;
            if (strike - part.start < least_part_s || end - strike < least_part_s) continue;
            TimedNote first = part;
            first.duration = strike - part.start;
            out.push_back(first);
            part.start = strike;
            part.duration = end - strike;
            own = own_of(k);
            k += 2;
        }
        out.push_back(part);
    }
    std::ranges::stable_sort(out, {}, &TimedNote::start);
    return out;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
