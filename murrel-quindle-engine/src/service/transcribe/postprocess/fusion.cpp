/*
 * Merges two sets of Basic Pitch activations, one from the raw audio and one from the enhanced
 * stem, into a single set. Both must have the same number of note frames. Values are then fused
 * pairwise, with a gentler rule for notes than for onsets, and a mismatch or a failed construction
 * comes back as an error string.
 */
#include "murrel-quindle-engine/service/transcribe/postprocess/fusion.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "service/transcribe/note_numbers.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

namespace bp = pitch_core::transcription::basic_pitch;

template <typename Fuse>
std::vector<float> fuse_values(std::span<const float> raw, std::span<const float> enhanced, Fuse fuse) {
    // The shorter input sets the length, so neither span is read past its end. Clamping comes
    // before the fuse, which takes square roots of products.
    std::vector<float> fused(std::min(raw.size(), enhanced.size()));
    for (std::size_t i = 0; i < fused.size(); ++i) fused[i] = fuse(unit_clamped(raw[i]), unit_clamped(enhanced[i]));
    return fused;
}

}  // namespace

std::expected<bp::BasicPitchActivations, std::string> fuse_basic_pitch_activations(bp::BasicPitchActivations raw,
                                                                                   bp::BasicPitchActivations enhanced) {
    const std::size_t raw_frames = raw.notes.size() / bp::pitch_bins;
    const std::size_t enhanced_frames = enhanced.notes.size() / bp::pitch_bins;
    if (raw_frames != enhanced_frames)
        return std::unexpected("Basic Pitch raw/enhanced shapes differ: " + std::to_string(raw_frames) + "x88 vs " +
                               std::to_string(enhanced_frames) + "x88");
    // The enhanced stem can only raise a note value, and at most to the geometric mean.
    std::vector<float> notes =
        fuse_values(raw.notes, enhanced.notes, [](float r, float e) { return std::max(r, std::sqrt(r * e)); });
    // An onset needs support from both sides: 0.64 with 0.25 gives 0.40, and a zero on either side
    // gives zero. The note rule above would keep 0.64.
    std::vector<float> onsets = fuse_values(raw.onsets, enhanced.onsets, [](float r, float e) { return std::sqrt(r * e); });
    raw = {};
    enhanced = {};
    auto fused = bp::new_basic_pitch_activations(std::move(notes), std::move(onsets));
    if (!fused) return std::unexpected("Basic Pitch activation fusion failed: " + fused.error().message());
    return std::move(*fused);
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
