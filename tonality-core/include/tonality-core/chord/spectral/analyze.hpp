#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "fft-core/stft_spectrum.hpp"
#include "tonality-core/chord/spectral/frame_evidence.hpp"
#include "tonality-core/chord/spectral/records.hpp"
#include "tonality-core/key/key_segments.hpp"

namespace tonality_core::chord::spectral {

// Timed chord segments of one song. `keys` are read in their order; `activations` must be in
// time order (none: the spectral method alone). Fails only when the front end's FFT fails.
std::expected<ChordAnalysis, fft_core::StftError> analyze_chords(const TonalInput& input,
                                                                 const ChordAnalysisConfig& config,
                                                                 std::span<const key::KeySegment> keys,
                                                                 std::span<const ChordActivation> activations);

// The same from the front end's frame evidence of the input (build_frame_evidence), which
// needs no key: a caller can build it first and let go of the samples before the key
// segments exist.
ChordAnalysis analyze_chord_evidence(std::span<const FrameEvidence> frames, float duration,
                                     const ChordAnalysisConfig& config, std::span<const key::KeySegment> keys,
                                     std::span<const ChordActivation> activations);

// "1" … "7" plus "m", "dim", "m7b5", "7sus4", "7" or "maj7"; none off the key's scale.
std::optional<std::string> key_degree_label(std::uint8_t root, TemplateQuality quality, const key::KeySegment& key);

}  // namespace tonality_core::chord::spectral
