#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "velmora-dsp/error.hpp"

namespace velmora_dsp::features::chroma::extractor {

using ChromaVector = std::array<float, 12>;
using Frames = std::span<const std::vector<float>>;

// One chroma vector per frame or beat interval, each with the energy it came from.
struct ChromaSequence {
    std::vector<ChromaVector> vectors;
    std::vector<float> energies;
};

// Settings of the peak extractors.
struct PeakSettings {
    float sigma = 0.5f;
    float tuning = 0.0f;
    std::uint64_t max_peaks = 24;
    std::uint64_t harmonics = 4;
    float harmonic_decay = 0.6f;
    float magnitude_exponent = 0.5f;
    bool whitening = false;
    std::uint64_t whitening_window = 31;
};

struct BassSettings {
    float min_hz = 55.0f;
    float max_hz = 300.0f;
    float weight = 0.35f;
};

// Divides by the Euclidean length when it exceeds 1e-10.
void l2_normalise(ChromaVector& v);

// Sum of squared magnitudes.
float frame_energy(std::span<const float> frame);

ChromaVector frame_chroma(std::span<const float> frame, std::uint32_t sample_rate, std::uint64_t fft_size, bool soft,
                          float sigma, float tuning);

ChromaVector peak_harmonic_chroma(std::span<const float> frame, std::uint32_t sample_rate, std::uint64_t fft_size,
                                  const PeakSettings& settings, float fmin, float fmax);

// The peak chroma blended with a peak chroma of the bass band.
ChromaVector bass_blended_chroma(std::span<const float> frame, std::uint32_t sample_rate, std::uint64_t fft_size,
                                 const PeakSettings& settings, const BassSettings& bass);

// Frame 0 must have bins and every frame as many as frame 0.
Expected<void> check_chroma_frames(Frames frames);

Expected<ChromaSequence> extract_chroma(Frames frames, std::uint32_t sample_rate, std::uint64_t fft_size, bool soft,
                                        float sigma, float tuning);
Expected<ChromaSequence> extract_peak_chroma(Frames frames, std::uint32_t sample_rate, std::uint64_t fft_size,
                                             const PeakSettings& settings);
Expected<ChromaSequence> extract_peak_chroma_with_bass(Frames frames, std::uint32_t sample_rate,
                                                       std::uint64_t fft_size, const PeakSettings& settings,
                                                       const BassSettings& bass);

// Lowest semitone number (pitch of bin 0) and bin count of the semitone fold of [fmin, fmax].
struct SemitoneRange {
    std::int32_t lo = 0;
    std::int32_t count = 0;
    friend bool operator==(const SemitoneRange&, const SemitoneRange&) = default;
};
Expected<SemitoneRange> semitone_range(std::uint32_t sample_rate, float fmin, float fmax);
std::vector<float> semitone_frame(std::span<const float> frame, std::uint32_t sample_rate, std::uint64_t fft_size,
                                  float fmin, float fmax, SemitoneRange range);

Expected<std::vector<std::vector<float>>> semitone_spectrogram(Frames frames, std::uint32_t sample_rate,
                                                               std::uint64_t fft_size, float fmin, float fmax);
ChromaVector semitone_frame_chroma(std::span<const float> semitones, std::int32_t pitch0);
std::vector<ChromaVector> semitone_chroma(Frames semitone_frames, std::int32_t pitch0);

// Linear chroma averaged over the frames between consecutive beats; beats - 1 entries.
Expected<ChromaSequence> beat_synchronous_chroma(Frames frames, std::uint32_t sample_rate, std::uint64_t fft_size,
                                                 std::uint64_t hop, std::span<const float> beats, bool soft,
                                                 float sigma, float tuning);

// The same fed one frame at a time.
class BeatChromaAccumulator {
public:
    BeatChromaAccumulator(std::uint32_t sample_rate, std::uint64_t fft_size, std::uint64_t hop,
                          std::span<const float> beats, bool soft, float sigma, float tuning);
    void add(std::uint64_t frame_index, std::span<const float> frame);
    ChromaSequence finish();

private:
    std::uint32_t sample_rate_;
    std::uint64_t fft_size_;
    float frame_period_;
    std::vector<float> beats_;
    bool soft_;
    float sigma_;
    float tuning_;
    std::vector<ChromaVector> sums_;
    std::vector<float> energies_;
    std::vector<std::uint64_t> counts_;
};

}  // namespace velmora_dsp::features::chroma::extractor
