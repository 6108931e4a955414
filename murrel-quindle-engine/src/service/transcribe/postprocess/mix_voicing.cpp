#include "mix_voicing.hpp"

#include <algorithm>
#include <cmath>

#include "lowest_voice.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess::mix_voicing {

namespace {

constexpr std::uint64_t overtone_lead_ms = 120;
constexpr float overtone_dominance = 2.0f;
constexpr std::uint64_t earlier_start_ms = 70;
constexpr std::uint64_t held_past_start_ms = 100;
constexpr std::uint64_t ends_together_ms = 50;
constexpr int moving_on_within = 11;  // semitones: short of the octave, the lowest overtone
constexpr double octave_read_s = 0.07;
constexpr float shadow_below = -2.0f;  // natural log of the energy ratio: ~8.7 dB
constexpr double popped_read_s = 0.1;
constexpr double popped_before_s = 0.08;
constexpr float popped_over = 2.0f;       // ~8.7 dB
constexpr float stopped_below = -2.5f;   // ~10.9 dB

// The octave's attack over a lower string that stopped (see without_notes_above_held_notes).
bool popped_up_from(HarmonicEnergy& energy, const NoteCandidate& octave, const NoteCandidate& low) {
    if (int{octave.pitch} - int{low.pitch} != 12 || octave.amplitude < low.amplitude) return false;
    const double t = static_cast<double>(octave.start_ms) / 1000.0;
    const double f = 440.0 * std::exp2((int{low.pitch} - 69) / 12.0);
    const double first[] = {f}, second[] = {2.0 * f}, third[] = {3.0 * f};
    const double in = t + popped_read_s;
    return energy.log_energy_at(in, second) - energy.log_energy_at(in, first) > popped_over &&
           energy.log_energy_at(in, third) - energy.log_energy_at(t - popped_before_s, third) < stopped_below;
}

}  // namespace

bool is_overtone_of(std::uint8_t high, std::uint8_t low) noexcept {
    const int interval = int{high} - int{low};
    return interval == 12 || interval == 19 || interval == 24 || interval == 28;
}

void borrow_overtone_onsets(std::vector<NoteCandidate>& candidates) {
    std::vector<std::uint64_t> starts;
    starts.reserve(candidates.size());
    for (const NoteCandidate& note : candidates) {
        std::uint64_t start = note.start_ms;
        for (const NoteCandidate& overtone : candidates) {
            if (!is_overtone_of(overtone.pitch, note.pitch)) continue;
            if (overtone.start_ms >= note.start_ms || note.start_ms - overtone.start_ms > overtone_lead_ms) continue;
            if (overtone.end_ms <= note.start_ms) continue;
            // The latest such start: an earlier one may belong to the note before.
            if (start == note.start_ms || overtone.start_ms > start) start = overtone.start_ms;
        }
        starts.push_back(start);
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) candidates[i].start_ms = starts[i];
}

bool fundamental_wins(const NoteCandidate& low, const NoteCandidate& overtone) noexcept {
    return is_overtone_of(overtone.pitch, low.pitch) && low.amplitude * overtone_dominance >= overtone.amplitude;
}

bool lower_octave_heard(HarmonicEnergy& energy, const NoteCandidate& low, const NoteCandidate& high) {
    if (int{high.pitch} - int{low.pitch} != 12 || low.amplitude >= high.amplitude) return true;
    const double t = static_cast<double>(std::max(low.start_ms, high.start_ms)) / 1000.0 + octave_read_s;
    const double f = 440.0 * std::exp2((int{low.pitch} - 69) / 12.0);
    const double first[] = {f}, second[] = {2.0 * f}, odd[] = {f, 3.0 * f}, even[] = {2.0 * f, 4.0 * f};
    const float fundamental = energy.log_energy_at(t, first) - energy.log_energy_at(t, second);
    const float odd_harmonics = energy.log_energy_at(t, odd) - energy.log_energy_at(t, even);
    return fundamental >= shadow_below || odd_harmonics >= shadow_below;
}

std::vector<NoteCandidate> without_notes_above_held_notes(std::vector<NoteCandidate> winners, HarmonicEnergy* energy) {
    std::vector<NoteCandidate> kept;
    kept.reserve(winners.size());
    for (const NoteCandidate& note : winners) {
        const bool above_held = std::ranges::any_of(winners, [&](const NoteCandidate& low) {
            if (!(low.pitch < note.pitch && low.start_ms + earlier_start_ms < note.start_ms &&
                  low.end_ms >= note.start_ms + held_past_start_ms))
                return false;
            // Within the octave and heard at least as strongly as the note under it, it is the
            // line moving on while the network still hears the note before ringing out.
            if (int{note.pitch} - int{low.pitch} <= moving_on_within && note.amplitude >= low.amplitude) return false;
            if (energy != nullptr && popped_up_from(*energy, note, low)) return false;
            // A note inside the lower one is another voice; an overtone of it may ring on longer.
            return low.end_ms + ends_together_ms >= note.end_ms || is_overtone_of(note.pitch, low.pitch) ||
                   lowest_voice::far_above(note, low);
        });
        if (!above_held) kept.push_back(note);
    }
    return kept;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess::mix_voicing
