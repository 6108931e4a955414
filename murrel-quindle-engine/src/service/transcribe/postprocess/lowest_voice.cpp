/*
 * Compares two notes by pitch and amplitude alone: from 13 semitones apart, the lower wins with at
 * least half the upper's amplitude, so 0.25 beats 0.5 but loses to 0.6.
 */
#include "lowest_voice.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess::lowest_voice {

namespace {

constexpr int least_apart = 13;
constexpr float upper_dominance = 2.0f;

}  // namespace

bool lower_voice_wins(const NoteCandidate& low, const NoteCandidate& high) noexcept {
    return far_above(high, low) && low.amplitude * upper_dominance >= high.amplitude;
}

bool far_above(const NoteCandidate& high, const NoteCandidate& low) noexcept {
    return int{high.pitch} - int{low.pitch} >= least_apart;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess::lowest_voice
