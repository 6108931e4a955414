#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "velmora-dsp/config.hpp"
#include "velmora-dsp/error.hpp"
#include "velmora-dsp/features/chroma/chroma.hpp"
#include "velmora-dsp/features/chroma/extractor.hpp"

namespace velmora_dsp::analysis {

// The key stage's chroma of the trimmed track: its spectrogram (its own STFT, or the shared
// frame_size / hop_size one, computed again), prepared, optionally folded into semitones or
// tuned, then reduced to chroma. The spectrogram frames are walked, never kept (except for the
// band-median preparation, which needs them all).
features::chroma::extractor::ChromaSequence key_chroma(std::span<const float> trimmed, std::uint32_t rate,
                                                       const AnalysisConfig& c, std::span<const float> beats);

}  // namespace velmora_dsp::analysis
