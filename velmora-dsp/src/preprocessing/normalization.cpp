/*
 * Brings a track to a target level with one gain for the whole signal, taken from its peak, its
 * RMS or a gated loudness. normalize_loudness rejects empty input and picks the routine by method.
 * make_finite_and_normalize cleans the samples first, and for the peak method does so in the same
 * walk that finds the peak. Both level-based routines measure the peak again before scaling, so
 * that the gain can be held back when it would push the loudest sample too far.
 */
#include "velmora-dsp/preprocessing/normalization.hpp"

#include <cmath>
#include <cstdint>

#include "velmora-dsp/preprocessing/finite.hpp"

namespace velmora_dsp::preprocessing::normalization {
namespace {

// The largest |x|, NaNs passed over, after `prepare` has seen each sample. Eight running maxima
// merged at the end: a maximum is the same whatever the order, and the comparisons do not wait
// on one another.
template <class Prepare>
float largest_magnitude(std::vector<float>& samples, Prepare prepare) {
    constexpr std::size_t lanes = 8;
    float lane[lanes] = {};
    std::size_t i = 0;
    for (; i + lanes <= samples.size(); i += lanes) {
        for (std::size_t j = 0; j < lanes; ++j) {
            const float a = std::fabs(prepare(samples[i + j]));
            // A comparison with NaN is false, so a NaN never replaces a maximum; with the zero
            // start, an empty or all-NaN vector gives 0.
            if (a > lane[j]) lane[j] = a;
        }
    }
    float peak = 0.0f;
    for (float a : lane) {
        if (a > peak) peak = a;
    }
    // The samples left over when the size is no multiple of eight: of 19, two rounds above take 16
    // and this loop the last 3.
    for (; i < samples.size(); ++i) {
        const float a = std::fabs(prepare(samples[i]));
        if (a > peak) peak = a;
    }
    return peak;
}

float peak_of(std::vector<float>& samples) {
    return largest_magnitude(samples, [](float& x) { return x; });
}

// make_finite and peak_of in one walk.
float finite_peak(std::vector<float>& samples) {
    return largest_magnitude(samples, [](float& x) {
        if (!std::isfinite(x)) x = 0.0f;
        return x;
    });
}

void scale(std::vector<float>& samples, float gain) {
    for (float& x : samples) x *= gain;
}

float db_gain(float db) { return std::pow(10.0f, db / 20.0f); }

Expected<void> scale_to_peak(std::vector<float>& samples, float peak, float headroom_db) {
    // Near silence stays as it is, which also keeps the division below away from zero.
    if (peak <= 1e-10f) return {};
    const float gain = db_gain(-headroom_db) / peak;
    // The cap matters when the headroom is negative: the peak then lands on 1 and not above. With
    // peak 0.5 and 1 dB of headroom the gain is 0.891 / 0.5 = 1.78, below the cap of 2.
    scale(samples, std::fmin(gain, 1.0f / peak));
    return {};
}

// Needs at least one sample, since the mean divides by the size; normalize_loudness checks that
// before calling.
Expected<void> rms_normalize(std::vector<float>& samples, const NormalizationSettings& s) {
    float sum = 0.0f;
    for (float x : samples) sum += x * x;
    const float rms = std::sqrt(sum / static_cast<float>(samples.size()));
    if (rms <= 1e-10f) return {};
    const float gain = db_gain(s.target_lufs + 3.0f - s.headroom_db) / rms;
    const float peak = peak_of(samples);
    // For a target of -14 and 1 dB of headroom the wanted RMS is -12 dB, or 0.251. An RMS of 0.1
    // asks for a gain of 2.51, but a peak of 0.5 would then reach 1.26, so the gain becomes 2.
    if (gain * peak > 1.0f) scale(samples, 1.0f / peak);
    else scale(samples, gain);
    return {};
}

// Second-order high-pass that stands in for the loudness weighting curve.
struct Weighting {
    float b0, b1, b2, a1, a2;
};

// Every coefficient is already divided by a0, so the filter loop needs no division. The three b
// values add up to zero, which is what removes a constant offset.
Weighting weighting_for(float rate) {
    const float w0 = 10568.157f / rate;
    const float alpha = std::sin(w0) * 0.5f * 1.189297f;
    const float c = std::cos(w0);
    const float a0 = 1.0f + alpha;
    const float b0 = 0.5f * (1.0f + c) / a0;
    return {b0, -(1.0f + c) / a0, b0, -2.0f * c / a0, (1.0f - alpha) / a0};
}

Expected<void> lufs_normalize(std::vector<float>& samples, const NormalizationSettings& s, float rate) {
    if (rate <= 0.0f) return fail(AnalysisError::invalid_input("Invalid sample rate"));
    const float block_f = 400.0f * rate / 1000.0f;
    // Blocks do not overlap; at 44100 Hz each holds 17640 samples. A rate under 2.5 Hz truncates
    // to 0, and in_block would never match that.
    const auto block = static_cast<std::uint64_t>(block_f);
    if (block == 0) return fail(AnalysisError::invalid_input("Sample rate too low for LUFS calculation"));

    const Weighting w = weighting_for(rate);
    float s1 = 0.0f, s2 = 0.0f;
    float gated_sum = 0.0f;
    std::uint64_t gated = 0;
    float block_sum = 0.0f;
    std::uint64_t in_block = 0;
    auto close_block = [&] {
        // Divides by the samples actually counted, so a short last block gets a proper mean and
        // then weighs as much as a full one.
        const float mean_square = block_sum / static_cast<float>(in_block);
        // Quiet blocks are left out of the average, so pauses do not lower the measured loudness.
        if (mean_square > 1.17246636e-7f) {
            gated_sum += mean_square;
            ++gated;
        }
        block_sum = 0.0f;
        in_block = 0;
    };
    for (float x : samples) {
        const float y = w.b0 * x + s1;
        // s1 has to be updated before s2 because it uses the previous sample's s2. Both carry over
        // from block to block; only the sums restart.
        s1 = w.b1 * x + s2 - w.a1 * y;
        s2 = w.b2 * x - w.a2 * y;
        block_sum += y * y;
        if (++in_block == block) close_block();
    }
    if (in_block > 0) close_block();

    // With no block above the gate there is no mean to take a logarithm of, so the peak decides
    // instead.
    if (gated == 0) return peak_normalize(samples, s.headroom_db);
    const float loudness = 10.0f * std::log10(gated_sum / static_cast<float>(gated)) - 0.691f;
    // A gated mean square of 0.01 gives -20.69; for a target of -14 the gain is 6.69 dB, about
    // 2.16.
    const float gain = db_gain(s.target_lufs - loudness);
    const float peak = peak_of(samples);
    const float ceiling = db_gain(-s.headroom_db);
    if (gain * peak > ceiling) scale(samples, ceiling / peak);
    else scale(samples, gain);
    return {};
}

}  // namespace

Expected<void> peak_normalize(std::vector<float>& samples, float headroom_db) {
    if (samples.empty()) return fail(AnalysisError::invalid_input("Empty audio samples"));
    return scale_to_peak(samples, peak_of(samples), headroom_db);
}

Expected<void> make_finite_and_normalize(std::vector<float>& samples, const NormalizationSettings& settings,
                                         float sample_rate) {
    // Empty input takes this path too, so that normalize_loudness reports the error.
    if (settings.method != NormalizationMethod::Peak || samples.empty()) {
        make_finite(samples);
        return normalize_loudness(samples, settings, sample_rate);
    }
    return scale_to_peak(samples, finite_peak(samples), settings.headroom_db);
}

Expected<void> normalize_loudness(std::vector<float>& samples, const NormalizationSettings& settings,
                                  float sample_rate) {
    if (samples.empty()) return fail(AnalysisError::invalid_input("Empty audio samples"));
    switch (settings.method) {
        case NormalizationMethod::Peak: return peak_normalize(samples, settings.headroom_db);
        case NormalizationMethod::Rms: return rms_normalize(samples, settings);
        // Any method other than Peak and Rms is treated as loudness, the only one that uses the
        // sample rate.
        default: return lufs_normalize(samples, settings, sample_rate);
    }
}

}  // namespace velmora_dsp::preprocessing::normalization
