/*
 * Turns a signal into one 48-value record per frame. Extraction cuts a frame, transforms it,
 * measures it against the previous frame's magnitudes and appends the record; only when the last
 * frame is in does a second pass fill the flux and onset slots, since they depend on the largest
 * raw flux of the whole track. The pitch and band tables are built once per signal and shared by
 * its frames. Callers that compute frames singly must run the flux normalisation themselves
 * afterwards.
 */
#include "spectrum-core/frame_features.hpp"

#include <algorithm>
#include <cmath>

#include "fft-core/mel_bands.hpp"
#include "spectrum-core/chroma_helpers.hpp"

namespace spectrum_core::extract {
namespace {

using fft_core::mel::epsilon;
using fft_core::mel::nonnegative;

// The per-bin pitch and band arithmetic for one spectrum shape, done once per signal.
struct BinTables {
    fft_core::mel::MelBandMap mel;
    BandChromaMap chroma;
    TuningMap tuning;
    BinTables(std::size_t bins, std::uint32_t rate, std::uint64_t fft_size)
        : mel(bins, rate, fft_size), chroma(bins, rate, fft_size, 20.0f, 5000.0f), tuning(bins, rate, fft_size) {}
};

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// An empty frame gives 0 instead of dividing by a zero size.
float root_mean_square(std::span<const float> samples) {
    if (samples.empty()) return 0.0f;
    float sum = 0.0f;
    for (float s : samples) sum += s * s;
    return std::sqrt(sum / static_cast<float>(samples.size()));
}

// Mean rise per bin: falling bins count as 0, but still count in the divisor. With 1001 bins,
// rises of 2 and 0.5 and one fall give 2.5 / 1001. An empty `previous`, as for the first frame,
// gives 0.
float raw_flux(std::span<const float> current, std::span<const float> previous) {
    const std::size_t m = std::min(current.size(), previous.size());
    if (m == 0) return 0.0f;
    float sum = 0.0f;
    for (std::size_t k = 0; k < m; ++k) sum += nonnegative(current[k] - previous[k]);
    return sum / static_cast<float>(m);
}

// How far the strongest class stands above the mean class, relative to the strongest. For a chroma
// of sum 1, a single class gives (1 - 1/12) / 1 = 11/12, the largest value possible, and an even
// spread gives 0. Quiet frames give 0 whatever their chroma.
float tonalness_of(float rms, const Chroma& chroma) {
    float sum = 0.0f;
    for (float c : chroma) sum += c;
    if (!(rms > epsilon && sum > epsilon)) return 0.0f;
    float peak = 0.0f;
    for (float c : chroma) peak = std::fmax(peak, c);
    return clamp01(std::fmax(peak - sum / 12.0f, 0.0f) / std::fmax(peak, epsilon));
}

// Reads four bands from `first` on, so `first` may be at most 12 of the 16 bands.
float mean_of_four(const fft_core::MelBands& mel, std::size_t first) {
    return (mel[first] + mel[first + 1] + mel[first + 2] + mel[first + 3]) / 4.0f;
}

// Fills one record from measures of this frame and its predecessor alone. The flux and onset slots
// stay at 0 from the value initialisation until normalize_frame_flux sets them.
FrameFeatures frame_features(const BinTables& tables, float time, std::span<const float> samples,
                             std::span<const float> magnitudes, std::span<const float> previous,
                             const fft_core::FrameConfig& config, std::uint64_t fft_size) {
    const std::uint32_t rate = config.sample_rate;
    const float rms = root_mean_square(samples);
    const float centroid = fft_core::spectral_centroid(magnitudes, rate, fft_size);
    const float low = fft_core::low_band_ratio(magnitudes, rate, fft_size, 250.0f);
    const float rolloff = fft_core::spectral_rolloff(magnitudes, rate, fft_size, 0.85f);
    const float flux = raw_flux(magnitudes, previous);
    const std::optional<float> tuning = tables.tuning.offset_cents(magnitudes);
    const Chroma chroma = tables.chroma.chroma(magnitudes);
    const fft_core::MelBands mel = tables.mel.energies(magnitudes);
    const float tonalness = tonalness_of(rms, chroma);

    FrameFeatures f{};
    std::copy(mel.begin(), mel.end(), f.begin() + slot::mel);
    std::copy(chroma.begin(), chroma.end(), f.begin() + slot::chroma);
    const float loudness = std::fmin(1.0f, rms);
    f[slot::energy_group + 1] = loudness;
    f[slot::energy_group + 2] = clamp01(low);
    f[slot::timbre_group + 0] = loudness;
    // The profile slots hold values scaled into 0 to 1, so a centroid of 4000 Hz gives 0.5 and
    // anything above 8000 Hz gives 1; the unscaled Hz value goes to its own slot below.
    f[slot::timbre_group + 1] = clamp01(centroid / 8000.0f);
    f[slot::timbre_group + 2] = clamp01(low);
    f[slot::timbre_group + 3] = clamp01(rolloff / 16000.0f);
    f[slot::timbre_group + 4] = tonalness;
    // Difference between the mean of the top four and the bottom four mel bands; the sign is
    // dropped, so the slot does not tell which end is stronger.
    f[slot::timbre_group + 5] = std::fmin(1.0f, std::fabs(mean_of_four(mel, 12) - mean_of_four(mel, 0)));
    f[slot::time] = time;
    f[slot::rms] = rms;
    f[slot::centroid_hz] = centroid;
    f[slot::raw_flux] = flux;
    f[slot::low_ratio] = low;
    f[slot::rolloff_hz] = rolloff;
    // A frame without a tuning estimate gets 0, the same value as a frame exactly on the pitch
    // grid.
    f[slot::tuning_cents] = tuning.value_or(0.0f);
    f[slot::tonalness] = tonalness;
    return f;
}

}  // namespace

std::expected<FeatureExtractor, FeatureError> new_feature_extractor(const fft_core::FrameConfig& config) {
    // Checked before planning so that a zero size gets this message and not one from the
    // transform.
    if (config.frame_size == 0) return std::unexpected(FeatureError("feature extraction requires a nonzero FFT frame size"));
    auto plan = fft_core::new_stft_plan(config.frame_size);
    if (!plan) return std::unexpected(FeatureError(plan.error().message()));
    return FeatureExtractor{std::move(*plan), config};
}

FrameFeatures compute_frame_features(float time, std::span<const float> samples, std::span<const float> magnitudes,
                                     std::span<const float> previous,
                                     const fft_core::FrameConfig& config, std::uint64_t fft_size) {
    // The tables are rebuilt on each call, which costs far more than the shared tables of
    // extract_frame_features when many frames are reduced.
    const BinTables tables(magnitudes.size(), config.sample_rate, fft_size);
    return frame_features(tables, time, samples, magnitudes, previous, config, fft_size);
}

// Reads only the raw flux and tonalness slots and writes neither, so a second run over the same
// frames gives the same values.
void normalize_frame_flux(std::vector<FrameFeatures>& frames) {
    float largest = 0.0f;
    // fmax passes over a NaN operand, so one NaN flux does not spoil the maximum for the other
    // frames.
    for (const FrameFeatures& f : frames) largest = std::fmax(largest, f[slot::raw_flux]);
    for (FrameFeatures& f : frames) {
        float flux = 0.0f;
        float onset = 0.0f;
        if (largest > epsilon) {
            flux = clamp01(f[slot::raw_flux] / largest);
            // Tonal frames are damped by up to 45 %: flux 1 with tonalness 1 gives 0.55, and flux
            // 0.25 with tonalness 0.5 gives 0.775 * 0.25 = 0.194.
            onset = clamp01((1.0f - 0.45f * f[slot::tonalness]) * flux);
        }
        f[slot::flux] = f[slot::energy_group + 0] = flux;
        f[slot::onset] = f[slot::energy_group + 3] = onset;
    }
}

std::expected<std::vector<FrameFeatures>, FeatureError> extract_frame_features(const FeatureExtractor& extractor,
                                                                               std::span<const float> samples) {
    const fft_core::FrameConfig& config = extractor.config;
    const std::uint64_t planned = extractor.plan.frame_size;
    // The config is a public field and may have been changed since planning. A smaller frame than
    // planned passes, and bin frequencies then still follow the planned size.
    if (config.frame_size > planned)
        return std::unexpected(FeatureError(
            fft_core::StftError::input_limit_exceeds_plan(config.frame_size, planned).message()));

    // Frames are cut one at a time, exactly as slice_frames cuts them, so the signal is never
    // held once per overlapping frame.
    const std::uint64_t count = fft_core::frame::frame_count(samples.size(), config);
    std::vector<FrameFeatures> features;
    features.reserve(count);
    const BinTables tables(extractor.plan.fft.output_size(), config.sample_rate, planned);
    std::vector<float> frame;
    std::vector<float> previous;
    std::vector<float> magnitudes;
    fft_core::FrameScratch scratch;  // the transform's buffers, reused from frame to frame
    for (std::uint64_t index = 0; index < count; ++index) {
        const std::uint64_t start = index * config.hop;
        fft_core::frame::copy_frame(samples, start, config.frame_size, frame);
        // A failed transform discards the records gathered so far; no partial result is returned.
        if (auto done = fft_core::frame_magnitudes_into(extractor.plan, frame, config.frame_size, scratch, magnitudes); !done)
            return std::unexpected(FeatureError(done.error().message()));
        features.push_back(frame_features(tables, fft_core::frame::frame_start_time(start, config.sample_rate), frame,
                                          magnitudes, previous, config, planned));
        // The swap keeps these magnitudes for the next frame's flux without a copy and hands the
        // older buffer back to be refilled. It has to come after frame_features has read both.
        std::swap(previous, magnitudes);
    }
    normalize_frame_flux(features);
    return features;
}

}  // namespace spectrum_core::extract
