#pragma once

#include <optional>
#include <vector>

#include "pcm-core/audio_buffer.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// How a held note's harmonics go on through a sound at `hit`: each harmonic's phase is
// followed frame by frame over the held note before the hit (its frequency from the phase's own
// advance), carried across the hit and compared with the phase read after it. A string left
// ringing under a drum keeps its phase; a string struck again starts a new one.
struct PhaseThrough {
    // The mean cosine of the phase error of the harmonics that sound within 20 dB of the
    // strongest, at the frame after the hit where it is highest: 1 where they go on as they
    // were, about 0 where they start afresh.
    float alignment = 0.0f;
    // How many harmonics that is.
    int harmonics = 0;
    // Natural log of the energy of the harmonics with a steady phase at the latest frame read
    // after the hit over their energy just before it.
    float level_change = 0.0f;
};

// How much of the held note before the hit is read: the attack left out and the least number of
// frames (10 ms apart) the phase is fitted over.
struct PhaseReach {
    double clear_of_start_s = 0.030;
    int least_fit_frames = 4;
};

// A sixteenth's repeat at 130 BPM follows 110 ms after the note before: its phase is read from
// 15 ms after that note's start over three frames.
inline constexpr PhaseReach sixteenth_reach{0.015, 3};

// Reads one audio buffer (borrowed, downmixed on reading).
class StringPhase {
public:
    explicit StringPhase(const pcm_core::AudioBuffer& audio, PhaseReach reach = {});

    // The phase of `pitch` (MIDI) followed from `held_from` (the held note's start) through
    // `hit`, read after it up to `until` (seconds). None where the held note before the hit or
    // the stretch after it is too short to read, or no harmonic holds a steady phase before it.
    std::optional<PhaseThrough> through(double held_from, double hit, double until, int pitch);

private:
    struct Demodulated {
        double re = 0.0, im = 0.0;
    };
    Demodulated demodulate(double centre_s, double hz, std::size_t length) const;

    const pcm_core::AudioBuffer& audio_;
    PhaseReach reach_;
    std::size_t channels_;
    std::size_t frames_;
    double rate_;
    std::vector<double> window_;
};

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
