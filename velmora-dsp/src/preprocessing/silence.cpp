/*
 * Finds what lies between the silence at the start and at the end of a track, and copies it out.
 * kept_range measures the RMS of half-overlapping frames, joins neighbouring silent frames into
 * runs and turns the outer runs into sample positions. Silence in the middle is never cut.
 * trim_silence passes on its errors and copies the range.
 */
#include "velmora-dsp/preprocessing/silence.hpp"

#include <cmath>

#include "velmora-dsp/frame_sums.hpp"

namespace velmora_dsp::preprocessing::silence {

Expected<KeptRange> kept_range(std::span<const float> samples, std::uint32_t sample_rate,
                               const SilenceSettings& settings) {
    if (samples.empty()) return KeptRange{};
    if (sample_rate == 0) return fail(AnalysisError::invalid_input("Sample rate must be > 0"));
    if (settings.frame_size == 0) return fail(AnalysisError::invalid_input("Frame size must be > 0"));

    const std::uint64_t n = samples.size();
    const std::uint64_t frame = settings.frame_size;
    const std::uint64_t hop = frame / 2;
    const float threshold = std::pow(10.0f, settings.threshold_db / 20.0f);
    // A frame size of 1 halves to a hop of 0, which the frame count below would divide by.
    if (hop == 0 && n >= frame) return fail(AnalysisError::invalid_input("Frame size must be at least 2"));

    // Ten samples with a frame of 4 and a hop of 2 give (10 - 4) / 2 + 1 = 4 frames; an eleventh
    // sample would belong to no frame.
    const std::uint64_t frames = n < frame ? 1 : (n - frame) / hop + 1;
    std::vector<bool> silent(frames);
    // Every frame is whole unless the track is shorter than one.
    std::vector<float> sums(frames);
    frame_square_sums(samples.data(), frames, hop, n < frame ? n : frame, sums.data());
    for (std::uint64_t k = 0; k < frames; ++k) {
        const std::uint64_t length = n < frame ? n : frame;
        const float rms = std::sqrt(sums[k] / static_cast<float>(length));
        silent[k] = threshold >= rms;
    }

    const auto min_samples =
        static_cast<std::uint64_t>(static_cast<float>(settings.min_duration_ms) / 1000.0f * static_cast<float>(sample_rate));
    // Rounded up to whole hops: 22050 samples at a hop of 1024 need a run of 22 frames.
    const std::uint64_t min_run = hop == 0 ? 0 : (min_samples + hop - 1) / hop;

    // Only the first and the last qualifying region matter for the kept range.
    bool have_region = false;
    std::uint64_t first_start = 0, first_end = 0, last_start = 0, last_end = 0;
    for (std::uint64_t k = 0; k < frames;) {
        if (!silent[k]) {
            ++k;
            continue;
        }
        std::uint64_t run_end = k;
        while (run_end < frames && silent[run_end]) ++run_end;
        // A run at the very start counts however short it is; later ones, the trailing one
        // included, must reach min_run.
        if (k == 0 || run_end - k >= min_run) {
            const std::uint64_t start = k * hop;
            // A run that reaches the last frame also takes the samples after it that fill no
            // frame. Any other run ends where the first louder frame begins, so that frame is kept
            // whole.
            const std::uint64_t end = run_end == frames ? n : run_end * hop;
            if (!have_region) {
                first_start = start;
                first_end = end;
                have_region = true;
            }
            last_start = start;
            last_end = end;
        }
        k = run_end;
    }

    std::uint64_t keep_begin = 0, keep_end = n;
    if (have_region && first_start == 0) keep_begin = first_end;
    if (have_region && last_end == n) keep_end = last_start;
    // In an all-silent track one region is both first and last, so keep_begin is n and keep_end 0;
    // the result is an empty range, not a reversed one.
    if (keep_begin >= keep_end) return KeptRange{keep_begin, keep_begin};
    return KeptRange{keep_begin, keep_end};
}

Expected<std::vector<float>> trim_silence(std::span<const float> samples, std::uint32_t sample_rate,
                                          const SilenceSettings& settings) {
    auto range = kept_range(samples, sample_rate, settings);
    if (!range) return fail(range.error());
    return std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(range->begin),
                              samples.begin() + static_cast<std::ptrdiff_t>(range->end));
}

}  // namespace velmora_dsp::preprocessing::silence
