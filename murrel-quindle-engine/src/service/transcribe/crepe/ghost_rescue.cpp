/*
 * Adds notes that CREPE hears steadily but the decoded list lacks. Confident frames are smoothed
 * to a median pitch, joined into runs, and each long enough run becomes a candidate. A candidate
 * turns into a note only if no existing note covers it and the fused activations show an onset and
 * energy there as well. The list is then put back in order of start and pitch.
 */
#include "murrel-quindle-engine/service/transcribe/crepe/ghost_rescue.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "service/transcribe/activation_window.hpp"
#include "service/transcribe/note_numbers.hpp"

namespace murrel_quindle_engine::service::transcribe::crepe {

namespace {

constexpr float stable_confidence = 0.75f;
constexpr float neighbour_confidence = 0.35f;
constexpr std::uint64_t min_run_ms = 60;
constexpr std::uint64_t nearby_note_ms = 80;
constexpr int tolerated_unstable = 2;
constexpr float onset_needed = 0.22f;
constexpr float note_energy_needed = 0.25f;

// One run of stable frames; end_ms is exclusive, 10 ms after the last stable frame's time.
struct Candidate {
    std::uint64_t start_ms, end_ms;
    float confidence;
    std::uint8_t pitch;
};

// Pitch votes of a run; the highest bin wins, ties to the higher pitch.
class PitchVotes {
public:
    // The pitch indexes 128 votes unchecked, so it must be at most 127; midi_byte sees to that for
    // the medians fed in here.
    void add(std::uint8_t pitch, float weight) {
        votes_[pitch] += weight;
        empty_ = false;
    }
    bool empty() const noexcept { return empty_; }
    std::uint8_t winner() const noexcept {
        std::size_t best = 0;
        for (std::size_t p = 1; p < votes_.size(); ++p)
            if (votes_[p] >= votes_[best]) best = p;
        return static_cast<std::uint8_t>(best);
    }
    void clear() noexcept {
        votes_.fill(0.0f);
        empty_ = true;
    }

private:
    std::array<float, 128> votes_{};
    bool empty_ = true;
};

// Collects the runs of stable frames into candidates of 60 ms and more.
class RunCollector {
public:
    explicit RunCollector(std::span<const PitchFrame> frames) : frames_(frames) {}

    void stable(std::size_t i, std::uint8_t pitch) {
        // A jump of two semitones or more from the run's leading pitch ends the run, and this
        // frame opens the next one; a drift of one semitone stays inside and is settled by the
        // votes.
        if (count_ > 0 && !votes_.empty() && std::abs(int{votes_.winner()} - int{pitch}) >= 2) close();
        if (count_ == 0) first_ = i;
        last_ = i;
        const float c = frames_[i].confidence;
        sum_ += c;
        // Squaring lets sure frames outweigh doubtful ones: one vote at 1.0 counts more than one
        // at 0.75, which adds only 0.5625.
        votes_.add(pitch, c * c);
        ++count_;
        unstable_ = 0;
    }
    void unstable() {
        if (count_ == 0) return;
        // Two unstable frames in a row are bridged and the third closes the run. They never move
        // last_, so a trailing gap does not lengthen the note.
        if (++unstable_ > tolerated_unstable) close();
    }
    void close() {
        if (count_ > 0) {
            const std::uint64_t start = frames_[first_].time_ms, end = frames_[last_].time_ms + 10;
            // Bridged gaps count towards the length: stable frames at 0, 10, 40 and 50 ms give 0
            // to 60 ms, which is just enough. The confidence is averaged over the stable frames
            // alone.
            if (end >= start && end - start >= min_run_ms)
                candidates_.push_back({start, end, sum_ / static_cast<float>(count_), votes_.winner()});
        }
        votes_.clear();
        count_ = 0;
        sum_ = 0.0f;
        unstable_ = 0;
    }
    std::vector<Candidate> take() {
        // The last run has no later frame to end it, so it is closed here before the candidates
        // are moved out.
        close();
        return std::move(candidates_);
    }

private:
    std::span<const PitchFrame> frames_;
    std::vector<Candidate> candidates_;
    PitchVotes votes_;
    std::size_t first_ = 0, last_ = 0, count_ = 0;
    float sum_ = 0.0f;
    int unstable_ = 0;
};

// A note starting within 80 ms either way covers the candidate whatever its pitch. Otherwise it
// must be sounding at the candidate's start and be the same pitch, a semitone away or an octave
// away: a held 40 covers 41 and 52 but not 45.
bool covered(const Candidate& c, std::span<const NoteEvent> notes) {
    return std::ranges::any_of(notes, [&](const NoteEvent& n) {
        const std::uint64_t gap = n.start_ms > c.start_ms ? n.start_ms - c.start_ms : c.start_ms - n.start_ms;
        if (gap <= nearby_note_ms) return true;
        if (!(n.start_ms <= c.start_ms && c.start_ms < n.end_ms)) return false;
        const int interval = std::abs(int{n.pitch} - int{c.pitch});
        return interval == 0 || interval == 1 || interval == 12;
    });
}

}  // namespace

std::vector<StablePitch> stable_crepe_frames(std::span<const PitchFrame> frames, std::uint8_t lo, std::uint8_t hi) {
    std::vector<StablePitch> pairs(frames.size());
    std::vector<std::uint8_t> near;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].confidence < stable_confidence || !frames[i].voiced) continue;
        near.clear();
        // Up to five frames vote, fewer at the ends of the track; the upper bound is taken from
        // size() - 1, which cannot wrap because the loop only runs when there are frames.
        for (std::size_t j = i >= 2 ? i - 2 : 0; j <= std::min(i + 2, frames.size() - 1); ++j)
            if (frames[j].voiced && frames[j].confidence >= neighbour_confidence) near.push_back(midi_byte(frames[j].midi));
        if (near.empty()) continue;
        std::ranges::sort(near);
        // With an even number of neighbours this takes the upper of the two middle pitches.
        const std::uint8_t median = near[near.size() / 2];
        pairs[i] = {lo <= median && median <= hi, median};
    }
    return pairs;
}

namespace {

void append_ghost_notes(std::vector<NoteEvent>& notes, const BasicPitchActivations& fused,
                        std::span<const PitchFrame> frames, std::uint8_t lo, std::uint8_t hi) {
    const std::vector<StablePitch> pairs = stable_crepe_frames(frames, lo, hi);
    RunCollector runs(frames);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].stable) runs.stable(i, pairs[i].pitch);
        else runs.unstable();
    }
    for (const Candidate& c : runs.take()) {
        // Notes rescued earlier in this loop are already in the list, so they too can cover a
        // later candidate.
        if (covered(c, notes)) continue;
        const float onset = peak_activation_around(fused.onsets, c.start_ms, nearby_note_ms, lo, hi);
        const float energy = peak_activation(fused.notes, c.start_ms, c.end_ms, c.pitch == 0 ? 0 : c.pitch - 1,
                                             std::min(c.pitch + 1, 127));
        // Written as a negation so that a NaN in either reading rejects the candidate.
        if (!(onset >= onset_needed && energy >= note_energy_needed)) continue;
        // The geometric mean of confidence and energy: 0.81 and 0.25 give 0.45, hence velocity 57.
        const float amplitude = std::min(std::sqrt(c.confidence * energy), 1.0f);
        notes.push_back(NoteEvent{"crepe-ghost-rescue", std::nullopt, c.start_ms, c.end_ms, amplitude, c.pitch,
                                  velocity_of_amplitude(amplitude)});
    }
}

}  // namespace

std::vector<NoteEvent> rescue_ghost_notes(std::vector<NoteEvent> notes, const BasicPitchActivations& fused,
                                          std::span<const PitchFrame> frames, std::uint8_t lo, std::uint8_t hi) {
    // Out of memory the notes keep what was rescued so far; nothing is thrown at the stage.
    try {
        append_ghost_notes(notes, fused, frames, lo, hi);
    } catch (...) {
    }
    // Rescued notes were appended at the end, so the sort is needed even when the rescue stopped
    // half way.
    std::ranges::stable_sort(notes, [](const NoteEvent& a, const NoteEvent& b) {
        return a.start_ms != b.start_ms ? a.start_ms < b.start_ms : a.pitch < b.pitch;
    });
    return notes;
}

}  // namespace murrel_quindle_engine::service::transcribe::crepe
