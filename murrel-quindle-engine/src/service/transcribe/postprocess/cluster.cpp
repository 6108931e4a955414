/*
 * Turns raw note events into a line of notes that do not overlap. Events outside the pitch range,
 * or too weak when they come from the full mix, are dropped; the rest are sorted by start and cut
 * into windows, and one winner per window is kept. Each winner is then cut off where the next
 * begins, and milliseconds become seconds. Settings travel as one packed integer, and the harmonic
 * energy of the mix is consulted only when the bass is neither separated nor alone.
 */
#include "murrel-quindle-engine/service/transcribe/postprocess/cluster.hpp"

#include <algorithm>
#include <optional>

#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "lowest_voice.hpp"
#include "mix_voicing.hpp"
#include "service/transcribe/note_numbers.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

constexpr std::uint64_t cluster_window_ms = 70;

struct Settings {
    bool separated;
    std::uint8_t lowest, highest;
};

// Mirrors pack_cluster_settings: the low byte is the flag, the next the lowest pitch, the third
// the highest. 0x431C01 gives separated, 28 and 67. The casts drop the bits above each byte.
Settings unpack(std::uint32_t packed) noexcept {
    return {(packed & 0xFFu) != 0, static_cast<std::uint8_t>(packed >> 8), static_cast<std::uint8_t>(packed >> 16)};
}

// Notes from the song itself must be long and strong enough, the more so the higher they are.
bool strong_enough(std::uint64_t duration_ms, float amplitude, std::uint8_t pitch) noexcept {
    if (duration_ms < 110 || amplitude < 0.30f) return false;
    // The floors stack: a note of 130 ms at 0.50 passes at pitch 58 but fails at 59, where 140 ms
    // is asked for.
    if (pitch >= 59 && (duration_ms < 140 || amplitude < 0.46f)) return false;
    if (pitch >= 52 && amplitude < 0.34f) return false;
    return true;
}

std::optional<NoteCandidate> candidate_of(const NoteEvent& note, const Settings& s) noexcept {
    // Rejecting empty or reversed notes first also keeps the unsigned subtraction for the duration
    // from wrapping. Both range ends are inclusive.
    if (note.start_ms >= note.end_ms || note.pitch < s.lowest || note.pitch > s.highest) return std::nullopt;
    const float amplitude = unit_clamped(note.amplitude);
    if (!s.separated && !strong_enough(note.end_ms - note.start_ms, amplitude, note.pitch)) return std::nullopt;
    return NoteCandidate{note.start_ms, note.end_ms, note.pitch, note.velocity, amplitude};
}

// Higher amplitude, then lower pitch; on a full tie the later candidate wins. From the song
// itself with other instruments, a fundamental also beats its overtone unless the overtone
// is far stronger.
bool beats(const NoteCandidate& challenger, const NoteCandidate& best, bool one_voice, HarmonicEnergy* octaves) {
    // Each rule is asked both ways round, so the answer does not hinge on which note came first.
    // Without energy to consult, heard() is true and the pitch rules decide alone.
    if (!one_voice) {
        auto heard = [octaves](const NoteCandidate& low, const NoteCandidate& high) {
            return octaves == nullptr || mix_voicing::lower_octave_heard(*octaves, low, high);
        };
        if (mix_voicing::fundamental_wins(challenger, best) && heard(challenger, best)) return true;
        if (mix_voicing::fundamental_wins(best, challenger) && heard(best, challenger)) return false;
        if (lowest_voice::lower_voice_wins(challenger, best)) return true;
        if (lowest_voice::lower_voice_wins(best, challenger)) return false;
    }
    if (challenger.amplitude != best.amplitude) return challenger.amplitude > best.amplitude;
    return challenger.pitch <= best.pitch;
}

}  // namespace

std::uint32_t pack_cluster_settings(std::uint8_t lowest, std::uint8_t highest, bool separated) noexcept {
    return std::uint32_t{highest} << 16 | std::uint32_t{lowest} << 8 | (separated ? 1u : 0u);
}

std::vector<TimedNote> cluster_notes(std::vector<NoteEvent> notes, std::uint32_t packed_settings, bool bass_alone,
                                     const pcm_core::AudioBuffer* mix) {
    const Settings settings = unpack(packed_settings);
    std::optional<HarmonicEnergy> octaves;
    if (mix != nullptr && !settings.separated && !bass_alone) octaves.emplace(*mix, mix_voicing::octave_window_s);
    // An analysis that is not ready is dropped, so the calls below get a null pointer and fall
    // back to rules without energy.
    if (octaves && !octaves->ready()) octaves.reset();
    std::vector<NoteCandidate> candidates;
    candidates.reserve(notes.size());
    for (const NoteEvent& note : notes)
        if (auto c = candidate_of(note, settings)) candidates.push_back(*c);
    notes = {};
    if (!settings.separated) mix_voicing::borrow_overtone_onsets(candidates);
    // The windows below rely on ascending starts, so the sort comes after the last step that is
    // handed the unsorted candidates.
    std::ranges::stable_sort(candidates, [](const NoteCandidate& a, const NoteCandidate& b) {
        if (a.start_ms != b.start_ms) return a.start_ms < b.start_ms;
        if (a.amplitude != b.amplitude) return a.amplitude > b.amplitude;
        return a.pitch < b.pitch;
    });

    std::vector<NoteCandidate> winners;
    for (std::size_t i = 0; i < candidates.size();) {
        // The window hangs on its first candidate and does not slide: with starts at 0, 60 and 80
        // ms, the first two compete and 80 opens a new window, though it is only 20 ms after 60.
        const std::uint64_t window_end = domain::note::saturating_add(candidates[i].start_ms, cluster_window_ms);
        NoteCandidate best = candidates[i];
        std::size_t j = i + 1;
        for (; j < candidates.size() && candidates[j].start_ms <= window_end; ++j)
            if (beats(candidates[j], best, settings.separated || bass_alone, octaves ? &*octaves : nullptr)) best = candidates[j];
        winners.push_back(best);
        i = j;
    }
    if (!settings.separated && !bass_alone)
        winners = mix_voicing::without_notes_above_held_notes(std::move(winners), octaves ? &*octaves : nullptr);
    // Runs after the mix step, so a note is cut only by one that survived. Ends are never
    // extended: 0-500 before a note at 300 becomes 0-300, while gaps stay gaps. The last note
    // keeps its end.
    for (std::size_t i = 0; i + 1 < winners.size(); ++i)
        winners[i].end_ms = std::min(winners[i].end_ms, winners[i + 1].start_ms);

    std::vector<TimedNote> timed;
    timed.reserve(winners.size());
    for (const NoteCandidate& w : winners) {
        if (w.start_ms >= w.end_ms) continue;
        timed.push_back(TimedNote{static_cast<double>(w.start_ms) / 1000.0,
                                  static_cast<double>(w.end_ms - w.start_ms) / 1000.0, std::min<std::uint8_t>(w.pitch, 127),
                                  std::min<std::uint8_t>(w.velocity, 127)});
    }
    return timed;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
