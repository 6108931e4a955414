#pragma once

// The novelty curves of the tempogram estimate, gathered in one walk over the frames: the full
// band (spectral flux, energy flux, HFC), any number of bin ranges (the same three), and
// optionally the mel flux. Every value is computed exactly as by the per-spectrogram functions.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "novelty_parts.hpp"
#include "velmora-dsp/features/period/novelty.hpp"

namespace velmora_dsp::features::period::novelty {

struct NoveltyTriple {
    NoveltyCurve spectral_flux;
    NoveltyCurve energy_flux;
    NoveltyCurve hfc;
};

class NoveltyAccumulator {
public:
    struct Range {
        std::uint64_t lo;
        std::uint64_t hi;  // at least two bins, within the frame
    };

    NoveltyAccumulator(std::uint64_t bins, std::uint64_t radius, std::vector<Range> ranges,
                       std::optional<parts::MelFilterbank> mel, std::uint64_t mel_radius);

    // Frames must all have `bins` magnitudes.
    void add(std::span<const float> frame);

    NoveltyTriple full();
    NoveltyTriple range(std::size_t index);
    NoveltyCurve mel();

private:
    struct Track {
        Range range;
        std::vector<float> flux, energy, hfc;
    };
    Track finish_values(Track& t);
    // One walk over the bins for the full band and ranges that follow one another: the
    // full band's sums and the current range's run side by side, each in its own order.
    template <bool Flux>
    void add_side_by_side(std::span<const float> frame);
    void add_each(std::span<const float> frame);

    std::uint64_t bins_;
    std::uint64_t radius_;
    std::uint64_t frames_ = 0;
    std::vector<float> previous_log_, current_log_, scratch_;
    bool disjoint_ = true;                   // the ranges ascend without overlapping
    std::vector<std::vector<float>> maxima_;  // neighbourhood maxima per track (full first)
    Track full_;
    std::vector<Track> ranges_;
    std::optional<parts::MelFilterbank> mel_bank_;
    std::uint64_t mel_radius_;
    std::vector<float> previous_mel_, current_mel_;
    NoveltyCurve mel_flux_;
};

}  // namespace velmora_dsp::features::period::novelty
