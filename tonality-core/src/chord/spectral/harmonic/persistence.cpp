/*
 * Keeps partials that hold over time and shrinks broadband transients by masking each magnitude
 * with the ratio of two medians. harmonic_persistence gathers up to seven frames around each frame
 * and passes them to persistent_spectrum. That function slides one sorted neighbourhood along
 * frequency, builds a fresh sorted set over time at each bin, and weights the centre frame's bin
 * by the two. Bins outside roughly 40 to 5500 Hz stay zero.
 */
#include <algorithm>
#include <cmath>

#include "float_math.hpp"
#include "tonality-core/chord/spectral/frame_evidence.hpp"

namespace tonality_core::chord::spectral {
namespace {

// Values are kept as total-order keys, so NaN and signed zeros sort deterministically.
template <std::size_t N>
struct SortedKeys {
    std::array<std::int32_t, N> keys{};
    std::size_t count = 0;

    // Insertion sort step. Capacity is not checked, so the caller must never hold more than N
    // keys.
    void insert(std::int32_t key) {
        std::size_t i = count++;
        for (; i > 0 && keys[i - 1] > key; --i) keys[i] = keys[i - 1];
        keys[i] = key;
    }
    // Removes a single copy, so equal magnitudes elsewhere in the neighbourhood stay. The key must
    // be present: a failed search would still shrink the count and drop the largest key.
    void erase(std::int32_t key) {
        std::size_t i = 0;
        while (i < count && keys[i] != key) ++i;
        for (; i + 1 < count; ++i) keys[i] = keys[i + 1];
        --count;
    }
    // The upper middle value for an even count.
    float median() const { return detail::from_total_key(keys[count / 2]); }
};

}  // namespace

std::vector<float> persistent_spectrum(std::span<const std::span<const float>> window, std::size_t centre,
                                       std::uint32_t sample_rate, std::uint64_t fft_size) {
    const std::span<const float> m = window[centre];
    const std::size_t len = m.size();
    std::vector<float> out(len, 0.0f);
    if (len == 0 || sample_rate == 0 || fft_size == 0) return out;
    const float fft = static_cast<float>(fft_size);
    const float rate = static_cast<float>(sample_rate);
    const std::uint64_t lo = detail::to_index(std::floor(40.0f * fft / rate));
    // With 4096 points at 44100 Hz the band runs from bin 3 (3.7 rounded down) to bin 511 (510.8
    // rounded up), cut to the last bin of the spectrum.
    const std::uint64_t hi = std::min<std::uint64_t>(detail::to_index(std::ceil(5500.0f * fft / rate)), len - 1);
    if (lo > hi) return out;

    // Frequency neighbourhood of 17 bins, slid along with v.
    SortedKeys<17> across;
    for (std::uint64_t k = lo >= 8 ? lo - 8 : 0; k <= std::min<std::uint64_t>(lo + 8, len - 1); ++k)
        across.insert(detail::total_key(m[k]));
    for (std::uint64_t v = lo; v <= hi; ++v) {
        if (v > lo) {
            // Bin v - 9 leaves before v + 8 enters, so the set never exceeds its 17 slots.
            if (v >= 9) across.erase(detail::total_key(m[v - 9]));
            if (v + 8 < len) across.insert(detail::total_key(m[v + 8]));
        }
        // Holds one key per frame, so the window may have at most seven. The centre frame reaches
        // every v, so the median never reads an empty set.
        SortedKeys<7> over_time;
        for (const std::span<const float> frame : window)
            if (v < frame.size()) over_time.insert(detail::total_key(frame[v]));
        const float t = over_time.median();
        const float f = across.median();
        const float t2 = t * t;
        const float f2 = f * f;
        // Medians of 2 over time and 1 across frequency keep 4/5 of the bin. The tiny floor avoids
        // 0/0 when both are zero.
        out[v] = m[v] * t2 / detail::fmax(t2 + f2, 1.1754944e-38f);
    }
    return out;
}

std::vector<std::vector<float>> harmonic_persistence(std::span<const fft_core::FrameSpectrum> frames,
                                                     std::uint32_t sample_rate, std::uint64_t fft_size) {
    std::vector<std::vector<float>> out;
    out.reserve(frames.size());
    std::vector<std::span<const float>> window;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::size_t first = i >= 3 ? i - 3 : 0;
        const std::size_t last = std::min(i + 3, frames.size() - 1);
        window.clear();
        for (std::size_t j = first; j <= last; ++j) window.push_back(frames[j].magnitudes);
        // The window is cut at the song's ends, so the centre's index varies: 1 for frame 1, 3 for
        // frame 5 when the window starts at frame 2.
        out.push_back(persistent_spectrum(window, i - first, sample_rate, fft_size));
    }
    return out;
}

}  // namespace tonality_core::chord::spectral
