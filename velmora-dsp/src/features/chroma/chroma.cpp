/*
 * Folds magnitude spectra into 12-bin chroma vectors, scaled to unit length unless practically
 * silent. There are three routes: summing every bin in a band, summing picked spectral peaks with
 * their harmonics (optionally blended with a bass pass), or going through a semitone spectrogram
 * first. The sequence functions check that frames have equal lengths and then run a single-frame
 * function on each. For beat-synchronous output an accumulator is built from the beat times, fed
 * frame by frame and read out at the end. The routes share one pitch numbering, in which 440 Hz is
 * 57 and class 0 is C.
 */
#include "velmora-dsp/features/chroma/chroma.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace velmora_dsp::features::chroma::extractor {

namespace {

// Semitones on a scale where 440 Hz is 57, so A has class 57 % 12 = 9. The tuning is in semitones
// and is subtracted: a recording 0.3 semitones sharp needs 0.3 to land on whole numbers.
float pitch_number(float f, float tuning) { return 12.0f * std::log2(f / 440.0f) + 57.0f - tuning; }

// Casting a float that doesn't fit, or NaN, to an integer is undefined, so such values are caught
// first. The literal 2147483647.0f rounds to 2^31, which is why the test is >= and not >.
std::int32_t saturating_i32(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The % operator keeps the sign of the dividend: -1 % 12 is -1, which becomes class 11.
std::int32_t wrap12(std::int64_t c) {
    const std::int64_t m = c % 12;
    return static_cast<std::int32_t>(m < 0 ? m + 12 : m);
}

// Spreads w over the pitch class of p and its two neighbours with a Gaussian of the circular distance.
void add_soft(ChromaVector& chroma, float p, float w, float sigma) {
    float pc = std::fmod(p, 12.0f);
    if (pc < 0.0f) pc += 12.0f;
    // Adding 12 to a tiny negative remainder can round to exactly 12, which must become 0 again.
    if (pc >= 12.0f) pc -= 12.0f;
    const std::int32_t c0 = wrap12(saturating_i32(std::round(pc)));
    const float divisor = (sigma + sigma) * sigma;
    for (std::int32_t offset = -1; offset <= 1; ++offset) {
        const std::int32_t c = wrap12(static_cast<std::int64_t>(c0) + offset);
        float d = std::fabs(pc - static_cast<float>(c));
        // The shorter way round the circle: for pc = 11.7 and class 0 the plain distance 11.7
        // becomes 0.3.
        d = std::min(d, 12.0f - d);
        chroma[static_cast<std::size_t>(c)] += std::exp(-d * d / divisor) * w;
    }
}

// Keeps the Gaussian's divisor above zero; with sigma 0 an exact hit would compute 0 / 0 and put
// NaN into the chroma.
float floor_sigma(float sigma) { return sigma < 1e-6f ? 1e-6f : sigma; }

// Shared driver of the sequence extractors. No frames is a valid, empty result; otherwise lengths
// are checked before any work, and energies and vectors grow together so that index i means the
// same frame in both.
template <class PerFrame>
Expected<ChromaSequence> per_frame(Frames frames, PerFrame chroma_of) {
    ChromaSequence out;
    if (frames.empty()) return out;
    if (auto ok = check_chroma_frames(frames); !ok) return fail(ok.error());
    out.vectors.reserve(frames.size());
    out.energies.reserve(frames.size());
    for (const auto& frame : frames) {
        out.energies.push_back(frame_energy(frame));
        out.vectors.push_back(chroma_of(frame));
    }
    return out;
}

}  // namespace

// Vectors with a norm of 1e-10 or less stay as they are, so silence remains all zeros instead of
// being divided by zero.
void l2_normalise(ChromaVector& v) {
    float sum = 0.0f;
    for (float x : v) sum += x * x;
    const float norm = std::sqrt(sum);
    if (norm > 1e-10f) {
        for (float& x : v) x /= norm;
    }
}

float frame_energy(std::span<const float> frame) {
    float sum = 0.0f;
    for (float m : frame) sum += m * m;
    return sum;
}

Expected<void> check_chroma_frames(Frames frames) {
    if (frames.empty()) return {};
    if (frames[0].empty()) return fail(AnalysisError::invalid_input("Empty spectrogram frames"));
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (frames[i].size() != frames[0].size()) {
            return fail(AnalysisError::invalid_input(
                "Inconsistent spectrogram frame lengths: frame 0 has " + std::to_string(frames[0].size()) +
                " bins, frame " + std::to_string(i) + " has " + std::to_string(frames[i].size()) + " bins"));
        }
    }
    return {};
}

ChromaVector frame_chroma(std::span<const float> frame, std::uint32_t sample_rate, std::uint64_t fft_size, bool soft,
                          float sigma, float tuning) {
    ChromaVector chroma{};
    const float nyquist = 0.5f * static_cast<float>(sample_rate);
    const float upper = std::min(nyquist, 5000.0f);
    const float spacing = static_cast<float>(sample_rate) / static_cast<float>(fft_size);
    sigma = floor_sigma(sigma);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const float f = static_cast<float>(i) * spacing;
        // This also skips bin 0, whose frequency 0 has no logarithm.
        if (f < 100.0f) continue;
        if (f > upper || f >= nyquist) break;
        // The exponent compresses loud bins, so a magnitude of 32 weighs 8 against 1 for a
        // magnitude of 1. Negative input is cut to 0 because a fractional power of it is NaN.
        const float w = std::pow(std::max(frame[i], 0.0f), 0.6f);
        const float p = pitch_number(f, tuning);
        if (soft) {
            add_soft(chroma, p, w, sigma);
        } else {
            chroma[static_cast<std::size_t>(wrap12(saturating_i32(std::round(p))))] += w;
        }
    }
    l2_normalise(chroma);
    return chroma;
}

// Picks the strongest local maxima in [fmin, fmax] and lets each one vote for the pitch classes of
// its harmonics. Zero sizes, an empty band or a spectrum without peaks give the all-zero vector.
ChromaVector peak_harmonic_chroma(std::span<const float> frame, std::uint32_t sample_rate, std::uint64_t fft_size,
                                  const PeakSettings& settings, float fmin, float fmax) {
    ChromaVector chroma{};
    const std::size_t bins = frame.size();
    if (bins == 0 || sample_rate == 0 || fft_size == 0) return chroma;
    const float lo_hz = std::max(fmin, 20.0f);
    const float hi_hz = std::fmin(0.5f * static_cast<float>(sample_rate), fmax);
    if (lo_hz >= hi_hz) return chroma;
    const float spacing = static_cast<float>(sample_rate) / static_cast<float>(fft_size);

    std::vector<float> whitened;
    std::span<const float> source = frame;
    // Whitening divides each bin by the mean of its neighbourhood, so that quiet peaks in weak
    // regions can compete with loud ones. It decides only which peaks are picked; their weight
    // below comes from the unwhitened frame.
    if (settings.whitening && settings.whitening_window >= 3) {
        const std::size_t h = settings.whitening_window / 2;
        std::vector<double> prefix(bins + 1, 0.0);
        for (std::size_t j = 0; j < bins; ++j) prefix[j + 1] = prefix[j] + std::max(frame[j], 0.0f);
        whitened.resize(bins);
        for (std::size_t j = 0; j < bins; ++j) {
            const std::size_t a = j > h ? j - h : 0;
            // The window is cut at the ends of the spectrum and the mean taken over the bins left:
            // with a window of 5, h is 2 and bin 0 averages bins 0 to 2.
            const std::size_t b = std::min(bins - 1, j + h);
            const float mean = static_cast<float>((prefix[b + 1] - prefix[a]) / static_cast<double>(b - a + 1));
            whitened[j] = std::min(std::max(frame[j], 0.0f) / (mean + 1e-12f), 20.0f);
        }
        source = whitened;
    }

    struct Peak {
        std::size_t bin;
        float value;
    };
    std::vector<Peak> peaks;
    for (std::size_t i = 1; i + 1 < bins; ++i) {
        const float f = static_cast<float>(i) * spacing;
        if (f < lo_hz) continue;
        if (f > hi_hz) break;
        // A flat top counts once, at its left edge, since the left comparison is strict.
        if (source[i] > source[i - 1] && source[i] >= source[i + 1]) peaks.push_back({i, source[i]});
    }
    if (peaks.empty()) return chroma;
    const std::size_t keep = std::min<std::uint64_t>(peaks.size(), std::max<std::uint64_t>(settings.max_peaks, 1));
    // Moves the keep largest peaks to the front in no particular order, which is enough for a sum
    // and cheaper than sorting. A max_peaks of 0 is treated as 1, so keep - 1 can't wrap.
    std::nth_element(peaks.begin(), peaks.begin() + static_cast<std::ptrdiff_t>(keep - 1), peaks.end(),
                     [](const Peak& a, const Peak& b) { return a.value > b.value; });

    const float decay = std::clamp(settings.harmonic_decay, 0.0f, 1.0f);
    const float exponent = std::clamp(settings.magnitude_exponent, 0.05f, 1.0f);
    const std::uint64_t harmonics = std::max<std::uint64_t>(settings.harmonics, 1);
    const float sigma = floor_sigma(settings.sigma);
    for (std::size_t k = 0; k < keep; ++k) {
        const float f0 = static_cast<float>(peaks[k].bin) * spacing;
        if (!(f0 > 0.0f)) continue;
        const float a = std::pow(std::max(frame[peaks[k].bin], 0.0f), exponent);
        if (!(a > 0.0f)) continue;
        for (std::uint64_t n = 1; n <= harmonics; ++n) {
            // Harmonic n weighs decay^(n-1) / n: with decay 0.5 the third gets 0.25 / 3 = 0.083 of
            // the peak's weight. A 220 Hz peak votes there for 660 Hz, pitch 64.02, class 4 (E).
            // With decay 0 only the fundamental counts, as pow(0, 0) is 1.
            const float weight = std::pow(decay, static_cast<float>(n - 1));
            const float f = f0 * static_cast<float>(n);
            // Frequencies grow with n, so all later harmonics are out of the band too.
            if (f > hi_hz) break;
            if (f < lo_hz) continue;
            add_soft(chroma, pitch_number(f, settings.tuning), weight / static_cast<float>(n) * a, sigma);
        }
    }
    l2_normalise(chroma);
    return chroma;
}

ChromaVector bass_blended_chroma(std::span<const float> frame, std::uint32_t sample_rate, std::uint64_t fft_size,
                                 const PeakSettings& settings, const BassSettings& bass) {
    const ChromaVector full = peak_harmonic_chroma(frame, sample_rate, fft_size, settings, 100.0f, 5000.0f);
    PeakSettings bass_settings = settings;
    // The bass pass takes at most 12 peaks, and fewer if the settings ask for fewer.
    bass_settings.max_peaks = std::min<std::uint64_t>(std::max<std::uint64_t>(settings.max_peaks, 1), 12);
    const ChromaVector low = peak_harmonic_chroma(frame, sample_rate, fft_size, bass_settings, bass.min_hz, bass.max_hz);
    const float w = std::clamp(bass.weight, 0.0f, 1.0f);
    ChromaVector out{};
    // Both inputs are already normalised, so the weight sets the balance regardless of how loud
    // each band is. The blend of two different unit vectors is shorter than 1, hence the
    // normalisation after it.
    for (std::size_t c = 0; c < 12; ++c) out[c] = low[c] * w + full[c] * (1.0f - w);
    l2_normalise(out);
    return out;
}

Expected<ChromaSequence> extract_chroma(Frames frames, std::uint32_t sample_rate, std::uint64_t fft_size, bool soft,
                                        float sigma, float tuning) {
    return per_frame(frames, [&](const std::vector<float>& f) {
        return frame_chroma(f, sample_rate, fft_size, soft, sigma, tuning);
    });
}

Expected<ChromaSequence> extract_peak_chroma(Frames frames, std::uint32_t sample_rate, std::uint64_t fft_size,
                                             const PeakSettings& settings) {
    return per_frame(frames, [&](const std::vector<float>& f) {
        return peak_harmonic_chroma(f, sample_rate, fft_size, settings, 100.0f, 5000.0f);
    });
}

Expected<ChromaSequence> extract_peak_chroma_with_bass(Frames frames, std::uint32_t sample_rate,
                                                       std::uint64_t fft_size, const PeakSettings& settings,
                                                       const BassSettings& bass) {
    return per_frame(frames, [&](const std::vector<float>& f) {
        return bass_blended_chroma(f, sample_rate, fft_size, settings, bass);
    });
}

// Finds the whole semitones that enclose the band, rounding outwards at both ends. For 100 to 5000
// Hz at 44100 Hz the pitches 31.35 and 99.08 give lo = 31, hi = 100 and a count of 70.
Expected<SemitoneRange> semitone_range(std::uint32_t sample_rate, float fmin, float fmax) {
    const float lo_hz = std::max(fmin, 20.0f);
    const float hi_hz = std::fmin(fmax, 0.5f * static_cast<float>(sample_rate) - 1.0f);
    const std::int32_t lo = saturating_i32(std::floor(12.0f * std::log2(lo_hz / 440.0f) + 57.0f));
    const std::int32_t hi = saturating_i32(std::ceil(12.0f * std::log2(hi_hz / 440.0f) + 57.0f));
    // The ends may be saturated 32-bit values, so their difference is taken in 64 bits.
    const std::int64_t count = static_cast<std::int64_t>(hi) - lo + 1;
    if (count <= 0) return fail(AnalysisError::invalid_input("Invalid semitone range: fmin >= fmax"));
    return SemitoneRange{lo, static_cast<std::int32_t>(std::min<std::int64_t>(count, 1 << 20))};
}

// Spreads each bin over the two semitones around its pitch. The range must come from
// semitone_range with the same rate and limits, since both apply the same bounds and output index
// 0 stands for pitch range.lo.
std::vector<float> semitone_frame(std::span<const float> frame, std::uint32_t sample_rate, std::uint64_t fft_size,
                                  float fmin, float fmax, SemitoneRange range) {
    const float nyquist = 0.5f * static_cast<float>(sample_rate);
    const float lo_hz = std::max(fmin, 20.0f);
    const float hi_hz = std::fmin(fmax, nyquist - 1.0f);
    const float spacing = static_cast<float>(sample_rate) / static_cast<float>(fft_size);
    const auto count = static_cast<std::uint64_t>(range.count);
    std::vector<float> out(count, 0.0f);
    for (std::size_t k = 0; k < frame.size(); ++k) {
        const float d = frame[k];
        const float f = static_cast<float>(k) * spacing;
        // The comparisons are negated so that a NaN magnitude is skipped as well.
        if (!(d > 0.0f) || !(f < nyquist) || !(f >= lo_hz) || !(f < hi_hz)) continue;
        const float s = 12.0f * std::log2(f / 440.0f) + 57.0f - static_cast<float>(range.lo);
        const float floor_s = std::floor(s);
        const std::uint64_t g = floor_s > 0.0f ? static_cast<std::uint64_t>(floor_s) : 0;
        const float ceil_s = std::ceil(s);
        const std::uint64_t g2 = std::min<std::uint64_t>(ceil_s > 0.0f ? static_cast<std::uint64_t>(ceil_s) : 0, count - 1);
        const float frac = s - static_cast<float>(g);
        // Linear split that preserves the total: at s = 3.25 semitone 3 gets 0.75 of d and
        // semitone 4 gets 0.25. On a whole s both indices are equal and the first line adds
        // everything.
        if (g < count) out[g] += (1.0f - frac) * d;
        if (g2 < count && g2 != g) out[g2] += frac * d;
    }
    return out;
}

Expected<std::vector<std::vector<float>>> semitone_spectrogram(Frames frames, std::uint32_t sample_rate,
                                                               std::uint64_t fft_size, float fmin, float fmax) {
    std::vector<std::vector<float>> out;
    if (frames.empty()) return out;
    // Unlike check_chroma_frames, this accepts frames without bins as long as all of them are
    // empty; each then yields a row of zeros.
    if (!frames[0].empty()) {
        if (auto ok = check_chroma_frames(frames); !ok) return fail(ok.error());
    } else {
        for (std::size_t i = 1; i < frames.size(); ++i) {
            if (!frames[i].empty()) {
                return fail(AnalysisError::invalid_input("Inconsistent spectrogram frame lengths: frame 0 has 0 bins, frame " +
                                                         std::to_string(i) + " has " + std::to_string(frames[i].size()) + " bins"));
            }
        }
    }
    if (sample_rate == 0 || fft_size == 0) return fail(AnalysisError::invalid_input("Sample rate and FFT size must be > 0"));
    auto range = semitone_range(sample_rate, fmin, fmax);
    if (!range) return fail(range.error());
    out.reserve(frames.size());
    for (const auto& frame : frames) out.push_back(semitone_frame(frame, sample_rate, fft_size, fmin, fmax, *range));
    return out;
}

ChromaVector semitone_frame_chroma(std::span<const float> semitones, std::int32_t pitch0) {
    ChromaVector chroma{};
    for (std::size_t j = 0; j < semitones.size(); ++j) {
        // pitch0 is the pitch number of the first semitone, such as the lo of the range: with 31,
        // index 2 is pitch 33, class 9 (A).
        if (semitones[j] > 0.0f) chroma[static_cast<std::size_t>(wrap12(static_cast<std::int64_t>(pitch0) + static_cast<std::int64_t>(j)))] += semitones[j];
    }
    l2_normalise(chroma);
    return chroma;
}

std::vector<ChromaVector> semitone_chroma(Frames semitone_frames, std::int32_t pitch0) {
    std::vector<ChromaVector> out;
    out.reserve(semitone_frames.size());
    for (const auto& frame : semitone_frames) out.push_back(semitone_frame_chroma(frame, pitch0));
    return out;
}

// N beats bound N - 1 intervals, so zero or one beat leaves nothing to collect. The sizes of
// energies_ and counts_ are read from sums_, which must therefore be declared before them in the
// class.
BeatChromaAccumulator::BeatChromaAccumulator(std::uint32_t sample_rate, std::uint64_t fft_size, std::uint64_t hop,
                                             std::span<const float> beats, bool soft, float sigma, float tuning)
    : sample_rate_(sample_rate),
      fft_size_(fft_size),
      frame_period_(static_cast<float>(hop) / static_cast<float>(sample_rate)),
      beats_(beats.begin(), beats.end()),
      soft_(soft),
      sigma_(sigma),
      tuning_(tuning),
      sums_(beats.size() > 1 ? beats.size() - 1 : 0, ChromaVector{}),
      energies_(sums_.size(), 0.0f),
      counts_(sums_.size(), 0) {}

void BeatChromaAccumulator::add(std::uint64_t frame_index, std::span<const float> frame) {
    if (sums_.empty()) return;
    const float t = static_cast<float>(frame_index) * frame_period_;
    bool computed = false;
    ChromaVector chroma{};
    float energy = 0.0f;
    for (std::size_t i = 0; i < sums_.size(); ++i) {
        // Intervals are half open, so a frame exactly on a beat belongs to the interval that
        // starts there. At hop 512 and 44100 Hz, with beats at 0, 0.5 and 1 s, frame 43 (0.499 s)
        // goes to the first and frame 44 (0.511 s) to the second.
        if (!(beats_[i] <= t && t < beats_[i + 1])) continue;
        // The chroma is computed on the first match, so frames outside the beats cost no spectrum
        // work.
        if (!computed) {
            chroma = frame_chroma(frame, sample_rate_, fft_size_, soft_, sigma_, tuning_);
            energy = frame_energy(frame);
            computed = true;
        }
        for (std::size_t c = 0; c < 12; ++c) sums_[i][c] += chroma[c];
        energies_[i] += energy;
        ++counts_[i];
    }
}

ChromaSequence BeatChromaAccumulator::finish() {
    ChromaSequence out;
    for (std::size_t i = 0; i < sums_.size(); ++i) {
        ChromaVector v{};
        // An interval without frames still yields a zero vector, which keeps output index i tied
        // to beat i. Chroma is averaged over the frames, while the energy stays a sum and grows
        // with the interval's length.
        if (counts_[i] > 0) {
            for (std::size_t c = 0; c < 12; ++c) v[c] = sums_[i][c] / static_cast<float>(counts_[i]);
            l2_normalise(v);
        }
        out.vectors.push_back(v);
        out.energies.push_back(energies_[i]);
    }
    return out;
}

Expected<ChromaSequence> beat_synchronous_chroma(Frames frames, std::uint32_t sample_rate, std::uint64_t fft_size,
                                                 std::uint64_t hop, std::span<const float> beats, bool soft,
                                                 float sigma, float tuning) {
    if (frames.empty()) return ChromaSequence{};
    // A single beat passes this check but bounds no interval, so the result is then an empty
    // sequence.
    if (beats.empty()) return fail(AnalysisError::invalid_input("Beat-synchronous chroma requires at least one beat time"));
    BeatChromaAccumulator acc(sample_rate, fft_size, hop, beats, soft, sigma, tuning);
    for (std::size_t k = 0; k < frames.size(); ++k) acc.add(k, frames[k]);
    return acc.finish();
}

}  // namespace velmora_dsp::features::chroma::extractor
