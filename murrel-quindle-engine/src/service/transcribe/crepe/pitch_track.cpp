/*
 * Turns CREPE's pitch probabilities into a track with one frame every 10 ms. For each row the
 * strongest bin within the wanted range gives the confidence, and the bins around it give a pitch
 * finer than one bin. The loudness comes from the gated stem at the same moment, and it alone
 * decides whether the frame counts as voiced. Rows and audio are matched by time, so both must
 * start at the same point of the song.
 */
#include "murrel-quindle-engine/service/transcribe/crepe/pitch_track.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "pcm-core/layout_conversion.hpp"

namespace murrel_quindle_engine::service::transcribe::crepe {

namespace {

namespace pc = pitch_core::transcription::crepe;
constexpr std::size_t bins = pc::pitch_bins;
constexpr float sum_floor = 1.1920929e-7f;  // f32 epsilon
constexpr float voiced_floor = 1e-7f;

// Computed once per track, since the pitch of a bin and whether it is in range are the same for
// every row.
struct BinPitches {
    std::array<float, bins> midi{};
    std::array<bool, bins> in_range{};
};

BinPitches bin_pitches(std::uint8_t lo, std::uint8_t hi) {
    BinPitches p;
    for (std::size_t k = 0; k < bins; ++k) {
        const double midi = pc::crepe_bin_midi(k);
        p.midi[k] = static_cast<float>(midi);
        // Half a semitone of slack on each side keeps a slightly detuned lowest or highest note:
        // for 28..60 the bins from 27.5 to 60.5 count.
        p.in_range[k] = midi >= lo - 0.5 && midi <= hi + 0.5;
    }
    return p;
}

float finite_or_zero(float v) noexcept { return std::isfinite(v) ? v : 0.0f; }

struct Peak {
    std::size_t bin = 0;
    float confidence = 0.0f;
};

// The strongest bin in range, ties to the higher bin. When no bin is in range the result is bin 0
// with confidence 0.
Peak peak_bin(std::span<const float> row, const BinPitches& p) {
    bool found = false;
    Peak peak;
    float best = 0.0f;
    for (std::size_t k = 0; k < bins; ++k) {
        if (!p.in_range[k]) continue;
        const float v = finite_or_zero(row[k]);
        // The found flag lets the first bin in range win even if its value is negative; the clamp
        // below then makes the confidence 0.
        if (!found || v >= best) {
            found = true;
            best = v;
            peak.bin = k;
        }
    }
    if (found) peak.confidence = std::clamp(best, 0.0f, 1.0f);
    return peak;
}

// Averages the pitches of up to nine bins around the peak, weighted by squared activation: 0.6 at
// 40.0 and 0.3 at 40.2 weigh 0.36 and 0.09 and give 40.04. Bins out of range are left out, so they
// cannot pull the pitch over the border.
float weighted_pitch(std::span<const float> row, const BinPitches& p, std::size_t peak) {
    float sum = 0.0f, weights = 0.0f;
    for (std::size_t k = peak >= 4 ? peak - 4 : 0; k <= std::min(peak + 4, bins - 1); ++k) {
        if (!p.in_range[k]) continue;
        const float a = std::max(finite_or_zero(row[k]), 0.0f);
        const float w = a * a;
        sum += p.midi[k] * w;
        weights += w;
    }
    // With next to no weight the division would be meaningless or by zero, so the peak bin's own
    // pitch stands in.
    return weights > sum_floor ? sum / weights : p.midi[peak];
}

// RMS of every sample of the interleaved frames [centre - E, centre + E).
float rms_around(const pcm_core::AudioBuffer& interleaved, std::uint64_t time_ms) {
    const std::uint64_t rate = interleaved.sample_rate;
    const std::uint64_t channels = interleaved.channel_count();
    const std::uint64_t frames = interleaved.frame_count();
    if (channels == 0) return 0.0f;
    // 128 bits, because the product of two 64-bit numbers may overflow before the division by
    // 1000.
    const auto centre = static_cast<unsigned __int128>(time_ms) * rate / 1000;
    // 5 ms in frames, at least one. At 48000 Hz that is 240, so the frame at 10 ms reads audio
    // frames 240 to 719 and its neighbours' windows join on without a gap.
    const std::uint64_t e = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::llround(0.005 * static_cast<double>(rate))), 1);
    // Near the start the window is cut at 0 instead of wrapping below it; past the end of the
    // audio both bounds meet at the frame count and the level is 0.
    const std::uint64_t begin = centre > e ? static_cast<std::uint64_t>(std::min<unsigned __int128>(centre - e, frames)) : 0;
    const std::uint64_t end = static_cast<std::uint64_t>(std::min<unsigned __int128>(centre + e, frames));
    if (end <= begin) return 0.0f;
    double sum = 0.0;
    for (std::uint64_t i = begin * channels; i < end * channels; ++i) {
        const double s = interleaved.samples[i];
        sum += s * s;
    }
    return static_cast<float>(std::sqrt(sum / static_cast<double>((end - begin) * channels)));
}

std::vector<PitchFrame> build_track(const pc::CrepeActivations& activations, const pcm_core::AudioBuffer& gated_stem,
                                    std::uint8_t lo, std::uint8_t hi) {
    // Only complete rows make a frame; a leftover part of a row is ignored.
    const std::size_t count = activations.probabilities.size() / bins;
    if (count == 0) return {};
    const BinPitches pitches = bin_pitches(lo, hi);
    const pcm_core::AudioBuffer stem = gated_stem.planar ? pcm_core::to_interleaved(gated_stem) : pcm_core::AudioBuffer{};
    // rms_around needs interleaved samples. An interleaved stem is used in place, and a planar one
    // through the local copy, which has to outlive this reference.
    const pcm_core::AudioBuffer& interleaved = gated_stem.planar ? stem : gated_stem;

    std::vector<PitchFrame> track;
    track.reserve(count);
    const std::span<const float> all = activations.probabilities;
    for (std::size_t i = 0; i < count; ++i) {
        const std::span<const float> row = all.subspan(i * bins, bins);
        const Peak peak = peak_bin(row, pitches);
        PitchFrame f;
        f.time_ms = static_cast<std::uint64_t>(i) * 10;
        f.confidence = peak.confidence;
        f.midi = weighted_pitch(row, pitches, peak.bin);
        f.rms = rms_around(interleaved, f.time_ms);
        f.voiced = f.rms > voiced_floor;
        track.push_back(f);
    }
    return track;
}

}  // namespace

std::vector<PitchFrame> crepe_pitch_track(const pc::CrepeActivations& activations, const pcm_core::AudioBuffer& gated_stem,
                                          std::uint8_t lo, std::uint8_t hi) {
    try {
        return build_track(activations, gated_stem, lo, hi);
    } catch (...) {
        return {};  // out of memory: an empty track, as for a stem CREPE did not run on
    }
}

}  // namespace murrel_quindle_engine::service::transcribe::crepe
