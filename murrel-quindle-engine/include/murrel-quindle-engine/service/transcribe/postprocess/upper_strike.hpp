#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// Harmonics 3 to 8 of `pitch` up to 2.5 kHz: a pick or a finger brightens the string there, a
// drum under a held note hardly does.
struct UpperHarmonics {
    std::array<double, 6> hz{};
    std::size_t count = 0;
    std::span<const double> frequencies() const noexcept { return {hz.data(), count}; }
};
UpperHarmonics upper_harmonics(int pitch) noexcept;

// The steepest rise of those harmonics within 30 ms of `start`; none when the pitch has none in
// reach or nothing can be read.
std::optional<EnergyRise> upper_harmonics_rise(HarmonicEnergy& energy, double start, int pitch);

// Whether the string sounds struck at the upper harmonics of `pitch` near `start` (in the mix),
// read within 30 ms: its harmonics 3 to 8 rise at least `least_rise` (natural log over 10 ms), or
// its fundamental leaps 9 dB in 10 ms, or its two lowest harmonics rise less than 4 dB, or the
// upper ones rise at least half as much as they do. A pick or a finger on the string excites its
// whole series at once; a kick or floor toms ringing on a held note lift the fundamental and the
// 2nd harmonic and leave the upper ones as they were.
bool upper_harmonics_struck(HarmonicEnergy& energy, double start, int pitch, float least_rise);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
