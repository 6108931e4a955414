/*
 * Builds the novelty curves while frames arrive one by one, keeping only the previous frame's
 * compressed values instead of the whole spectrogram. add compresses a frame, extends the tracks
 * of the full band and the ranges, feeds the optional mel bank, and finally turns the current
 * values into the previous ones. Flux is stored per step from the second frame on, energy and HFC
 * as raw sums per frame, and finish_values differences the latter so that the lengths agree. The
 * results are to be taken after the last add, once each, because the flux is moved out.
 */
#include "novelty_stream.hpp"

#include <algorithm>
#include <cmath>

namespace velmora_dsp::features::period::novelty {

using namespace parts;

NoveltyAccumulator::NoveltyAccumulator(std::uint64_t bins, std::uint64_t radius, std::vector<Range> ranges,
                                       std::optional<parts::MelFilterbank> mel, std::uint64_t mel_radius)
    : bins_(bins),
      radius_(radius),
      previous_log_(bins),
      current_log_(bins),
      full_{{0, bins}, {}, {}, {}},
      mel_bank_(std::move(mel)),
      mel_radius_(mel_radius) {
    std::uint64_t end = 0;
    for (const Range& r : ranges) {
        // end is the previous range's hi, so touching ranges such as 0..4 and 4..9 qualify, while
        // 0..5 and 4..9 do not. One misfit sends the whole set to add_each.
        disjoint_ = disjoint_ && r.lo >= end && r.lo < r.hi && r.hi <= bins;
        end = r.hi;
        ranges_.push_back({r, {}, {}, {}});
    }
    if (disjoint_) {
        // Slot 0 belongs to the full band and slot j + 1 to ranges_[j]. They are sized once here,
        // as add_side_by_side writes into them without resizing.
        maxima_.emplace_back(bins);
        for (const Range& r : ranges) maxima_.emplace_back(r.hi - r.lo);
    }
}

// The sums of energy_over, hfc_over and max_filtered_flux, with the same operations in the same
// order for each track: only the tracks' chains are interleaved.
template <bool Flux>
void NoveltyAccumulator::add_side_by_side(std::span<const float> m) {
    const float* current = current_log_.data();
    // The same minimum of 1 as in max_filtered_flux, without which the two paths would differ for
    // radius 0.
    const std::size_t radius = static_cast<std::size_t>(std::max<std::uint64_t>(radius_, 1));
    if (Flux) {
        neighbourhood_max(previous_log_.data(), 0, bins_, radius, maxima_[0].data());
        // Each range needs its own maxima because neighbours outside it do not count: with radius
        // 1, bin 4 of range 4..8 looks at 4 and 5, the full band also at 3.
        for (std::size_t j = 0; j < ranges_.size(); ++j) {
            const Range& r = ranges_[j].range;
            neighbourhood_max(previous_log_.data(), r.lo, r.hi, radius, maxima_[j + 1].data());
        }
    }
    auto rise = [](float d) { return positive_part(d); };
    const float* full_max = maxima_[0].data();
    float energy = 0.0f, hfc = 0.0f, flux = 0.0f;
    std::size_t k = 0;
    // Advances the shared k through bins outside the ranges. With 10 bins and ranges 2..4 and 6..9
    // it covers 0-1, 4-5 and, in the last call, 9.
    auto full_to = [&](std::size_t end) {
        for (; k < end; ++k) {
            energy += m[k] * m[k];
            hfc += static_cast<float>(k) * m[k] * m[k];
            if (Flux) {
                const float t = rise(current[k] - full_max[k]);
                flux += t * t;
            }
        }
    };
    for (std::size_t j = 0; j < ranges_.size(); ++j) {
        Track& t = ranges_[j];
        const std::size_t lo = t.range.lo, hi = t.range.hi;
        full_to(lo);
        const float* band_max = maxima_[j + 1].data();
        float band_energy = 0.0f, band_hfc = 0.0f, band_flux = 0.0f;
        for (; k < hi; ++k) {
            const float e = m[k] * m[k];
            energy += e;
            band_energy += e;
            // Not written as k * e: hfc_over multiplies k by m[k] first, and the other grouping
            // can round differently.
            const float h = static_cast<float>(k) * m[k] * m[k];
            hfc += h;
            band_hfc += h;
            if (Flux) {
                const float f = rise(current[k] - full_max[k]);
                flux += f * f;
                const float b = rise(current[k] - band_max[k - lo]);
                band_flux += b * b;
            }
        }
        if (Flux) t.flux.push_back(std::sqrt(band_flux));
        t.energy.push_back(band_energy);
        t.hfc.push_back(band_hfc);
    }
    full_to(bins_);
    if (Flux) full_.flux.push_back(std::sqrt(flux));
    full_.energy.push_back(energy);
    full_.hfc.push_back(hfc);
}

// Walks the bins separately for each track, which works for overlapping or unordered ranges too.
void NoveltyAccumulator::add_each(std::span<const float> frame) {
    auto track = [&](Track& t) {
        // The first frame has no predecessor, and a value here would make flux one longer than the
        // differenced curves.
        if (frames_ > 0) {
            t.flux.push_back(max_filtered_flux(previous_log_.data(), current_log_.data(), t.range.lo, t.range.hi, radius_, scratch_));
        }
        t.energy.push_back(energy_over(frame, t.range.lo, t.range.hi));
        t.hfc.push_back(hfc_over(frame, t.range.lo, t.range.hi));
    };
    track(full_);
    for (Track& t : ranges_) track(t);
}

void NoveltyAccumulator::add(std::span<const float> frame) {
    for (std::size_t k = 0; k < bins_; ++k) current_log_[k] = log_compress(frame[k]);
    if (disjoint_ && bins_ > 0) {
        if (frames_ > 0) add_side_by_side<true>(frame);
        else add_side_by_side<false>(frame);
    } else {
        add_each(frame);
    }
    if (mel_bank_) {
        mel_bank_->apply_compressed(current_log_, current_mel_);
        if (frames_ > 0) {
            mel_flux_.push_back(max_filtered_flux(previous_mel_.data(), current_mel_.data(), 0, mel_bank_->bands, mel_radius_, scratch_));
        }
        // On the first frame this hands back an empty buffer, which apply_compressed resizes on
        // the next call.
        previous_mel_.swap(current_mel_);
    }
    // Must come last, since the tracks read both buffers and the mel bank reads the current one.
    previous_log_.swap(current_log_);
    ++frames_;
}

// Takes the flux out of the track but only reads energy and HFC. With a single frame all three
// curves come out empty.
NoveltyAccumulator::Track NoveltyAccumulator::finish_values(Track& t) {
    Track out{t.range, std::move(t.flux), rectified_difference(t.energy), rectified_difference(t.hfc)};
    max_normalise(out.flux);
    max_normalise(out.energy);
    max_normalise(out.hfc);
    return out;
}

NoveltyTriple NoveltyAccumulator::full() {
    Track t = finish_values(full_);
    return {std::move(t.flux), std::move(t.energy), std::move(t.hfc)};
}

// index follows the order of the ranges given to the constructor and is not checked.
NoveltyTriple NoveltyAccumulator::range(std::size_t index) {
    Track t = finish_values(ranges_[index]);
    return {std::move(t.flux), std::move(t.energy), std::move(t.hfc)};
}

// Without a mel bank nothing was gathered, so the curve is empty.
NoveltyCurve NoveltyAccumulator::mel() {
    NoveltyCurve out = std::move(mel_flux_);
    max_normalise(out);
    return out;
}

}  // namespace velmora_dsp::features::period::novelty
