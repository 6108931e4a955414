#pragma once

#include <cstdint>
#include <span>

#include "murrel-quindle-engine/service/transcribe/crepe/pitch_track.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"

// Scans shared by the refinement and the post-processing: Basic Pitch matrices and pitch
// frames looked at over a stretch of time.
namespace murrel_quindle_engine::service::transcribe {

// The largest value of a frames x 88 matrix over the frames whose time lies in
// [from_ms, to_ms] and the MIDI pitches lo..hi that lie within 21..108; 0 when there is none.
float peak_activation(std::span<const float> matrix, std::uint64_t from_ms, std::uint64_t to_ms, int lo, int hi) noexcept;

// The same over [at - radius, at + radius], the lower bound held at 0.
float peak_activation_around(std::span<const float> matrix, std::uint64_t at_ms, std::uint64_t radius_ms, int lo,
                             int hi) noexcept;

// A peak of the onset output at `frame` in pitch bin `bin`: at least `least`, at least the two
// frames before it and over the two after (`frame` from 2 to the frame count less 3).
bool onset_peak(const pitch_core::transcription::basic_pitch::BasicPitchActivations& a, std::size_t frame,
                std::size_t bin, float least) noexcept;

// The end of a note whose onset peaks at `frame` in pitch bin `bin`: where its note activation,
// past its peak, falls to half that peak (seconds).
double fading_note_end(const pitch_core::transcription::basic_pitch::BasicPitchActivations& a, std::size_t frame,
                       std::size_t bin) noexcept;

// Pitch frames (ascending time) with from_ms <= time_ms < to_ms.
std::span<const crepe::PitchFrame> frames_from_until(std::span<const crepe::PitchFrame> frames, std::uint64_t from_ms,
                                                     std::uint64_t to_ms) noexcept;
// Pitch frames with from_ms <= time_ms <= to_ms.
std::span<const crepe::PitchFrame> frames_from_through(std::span<const crepe::PitchFrame> frames,
                                                       std::uint64_t from_ms, std::uint64_t to_ms) noexcept;

}  // namespace murrel_quindle_engine::service::transcribe
