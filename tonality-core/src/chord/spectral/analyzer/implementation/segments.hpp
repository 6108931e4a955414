#pragma once

#include <span>
#include <string>
#include <vector>

#include "tonality-core/chord/spectral/frame_evidence.hpp"
#include "tonality-core/chord/spectral/records.hpp"
#include "tonality-core/key/key_segments.hpp"

// The driver's steps after decoding, exposed for tests.
namespace tonality_core::chord::spectral::assemble {

// One segment per frame from the decoded path.
std::vector<ChordSegment> frame_segments(std::span<const FrameEvidence> frames,
                                         std::span<const std::vector<ChordCandidate>> lists,
                                         std::span<const std::size_t> path, float duration,
                                         const ChordAnalysisConfig& config, std::span<const key::KeySegment> keys,
                                         const std::string& method);

// The bass of a chosen chord from the frame's bass evidence.
std::uint8_t segment_bass(const ChordCandidate& chosen, const std::array<float, 12>& bass);

// Joins neighbours of one chord and bass less than 0.15 s apart.
std::vector<ChordSegment> merge_neighbours(std::vector<ChordSegment> segments, float duration);

// Chords shorter than `min_chord_seconds` (except a first one) become no-chord and join a
// touching no-chord segment before them.
std::vector<ChordSegment> drop_short_chords(std::vector<ChordSegment> segments, float min_chord_seconds);

std::vector<ChordCandidate> leading_candidates(std::span<const std::vector<ChordCandidate>> lists,
                                               const ChordAnalysisConfig& config);

}  // namespace tonality_core::chord::spectral::assemble
