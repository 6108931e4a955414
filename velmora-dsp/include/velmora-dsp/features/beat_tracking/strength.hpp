#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velmora_dsp::features::beat_tracking::strength {

// How hard each frame of a magnitude spectrogram strikes: the summed rise of log-compressed
// magnitudes below about 4 kHz. Kick, snare and bass add up where they coincide, so a beat that
// carries them outweighs an off-beat carrying a hi-hat and a bass note, where a count of onsets
// cannot tell the two apart.
class StrengthCurve {
public:
    // `bins` magnitudes per frame of `frame_size` samples at `sample_rate`.
    StrengthCurve(std::uint64_t bins, std::uint64_t frame_size, std::uint32_t sample_rate);
    void reserve(std::uint64_t frames) { curve_.reserve(frames); }
    void add(std::span<const float> frame);
    // The same, where `compressed` holds the frame's leading bins already log-compressed as
    // the accent curves compress them (their compressed_front); computed here when too short.
    void add(std::span<const float> frame, std::span<const float> compressed);
    // One value per frame added; the first frame's is 0.
    std::vector<float> take() { return std::move(curve_); }

private:
    std::size_t used_bins_;
    std::vector<float> previous_;
    std::vector<float> curve_;
    bool started_ = false;
};

// The strength of each onset (sample positions): the curve's largest value within two frames of
// the onset's frame. Empty when the curve is.
std::vector<float> onset_strengths(std::span<const std::uint64_t> positions, std::span<const float> curve,
                                   std::uint64_t hop_size);

// Frames where the curve peaks: the largest positive value within two frames on either side
// (the earlier of equal values).
std::vector<std::uint64_t> strength_peaks(std::span<const float> curve);

// How hard the curve (one value per `hop` samples) strikes half-way between the beats of `bpm`
// against on them, at the phase where the beats strike hardest: near 1 when the beats of twice
// the tempo are all alike (kick and snare alternating), small when only hi-hats fall between.
// 1 when there are fewer than four beats or the curve is silent.
float offbeat_ratio(std::span<const float> curve, std::uint32_t sample_rate, std::uint64_t hop, float bpm);

}  // namespace velmora_dsp::features::beat_tracking::strength
