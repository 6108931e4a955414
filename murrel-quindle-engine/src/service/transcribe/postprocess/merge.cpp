/*
 * Joins repeated notes of one pitch that follow closely, unless there is evidence of a new attack.
 * Notes are sorted by start and each is compared with the last one kept, which either grows to
 * cover it or is followed by it. Keeping them apart takes both a strong onset from the network and
 * a dip in the loudness of the pitch frames; one alone is not enough.
 */
#include "murrel-quindle-engine/service/transcribe/postprocess/merge.hpp"

#include <algorithm>
#include <optional>

#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "service/transcribe/activation_window.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

using domain::note::saturating_add;
using domain::note::saturating_sub;
using domain::note::seconds_to_ms;

constexpr std::uint64_t repeat_gap_ms = 90;
constexpr std::uint64_t onset_radius_ms = 40;
constexpr float new_attack_onset = 0.52f;
constexpr float audible_rms = 1.1920929e-7f;

std::optional<float> loudest(std::span<const crepe::PitchFrame> frames) noexcept {
    std::optional<float> v;
    for (const auto& f : frames) v = v ? std::max(*v, f.rms) : f.rms;
    return v;
}

}  // namespace

float peak_onset_near(const BasicPitchActivations& fused, std::uint64_t t_ms, std::uint8_t low,
                      std::uint8_t high) noexcept {
    return peak_activation_around(fused.onsets, t_ms, onset_radius_ms, low, high);
}

bool has_onset_dip(std::span<const crepe::PitchFrame> frames, std::uint64_t t_ms) noexcept {
    // The quietest frame of the 80 ms before the strike is held against the loudest on each side.
    // With 0.20 before and 0.10 after, it must be 0.09 or less. A side with no frames counts as
    // silent and gives no dip.
    const auto gap_frames = frames_from_until(frames, saturating_sub(t_ms, 80), t_ms);
    if (gap_frames.empty()) return false;
    float gap = gap_frames.front().rms;
    for (const auto& f : gap_frames) gap = std::min(gap, f.rms);
    const float before = loudest(frames_from_until(frames, saturating_sub(t_ms, 180), saturating_sub(t_ms, 80))).value_or(0.0f);
    const float after = loudest(frames_from_through(frames, t_ms, saturating_add(t_ms, 100))).value_or(0.0f);
    return before > audible_rms && after > audible_rms && gap <= 0.9f * std::min(before, after);
}

std::vector<TimedNote> merge_repeated_notes(std::vector<TimedNote> notes, const BasicPitchActivations& fused,
                                            std::span<const crepe::PitchFrame> frames, std::uint8_t low,
                                            std::uint8_t high) {
    std::ranges::stable_sort(notes, [](const TimedNote& a, const TimedNote& b) {
        return seconds_to_ms(a.start) < seconds_to_ms(b.start);
    });
    std::vector<TimedNote> merged;
    merged.reserve(notes.size());
    for (const TimedNote& note : notes) {
        if (merged.empty()) {
            merged.push_back(note);
            continue;
        }
        TimedNote& previous = merged.back();
        const std::uint64_t previous_start = seconds_to_ms(previous.start);
        const std::uint64_t p = saturating_add(previous_start, seconds_to_ms(previous.duration));
        const std::uint64_t s = seconds_to_ms(note.start);
        // Overlapping notes have a gap of zero through the saturating subtraction. After an end at
        // 500 ms, a start at 590 can still join and one at 591 cannot. A different pitch in
        // between also prevents joining.
        if (note.pitch != previous.pitch || saturating_sub(s, p) > repeat_gap_ms) {
            merged.push_back(note);
            continue;
        }
        // The onset is sought over the whole range from low to high, not just at this note's
        // pitch.
        if (peak_onset_near(fused, s, low, high) >= new_attack_onset && has_onset_dip(frames, s)) {
            merged.push_back(note);
            continue;
        }
        // The later end wins, so a note lying wholly inside the previous one does not shorten it.
        const std::uint64_t end = std::max(p, saturating_add(s, seconds_to_ms(note.duration)));
        previous.duration = static_cast<double>(end - previous_start) / 1000.0;
    }
    return merged;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
