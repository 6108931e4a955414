#include "novelty_stream.hpp"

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
    for (const Range& r : ranges) ranges_.push_back({r, {}, {}, {}});
}

void NoveltyAccumulator::add(std::span<const float> frame) {
    for (std::size_t k = 0; k < bins_; ++k) current_log_[k] = log_compress(frame[k]);
    auto track = [&](Track& t) {
        if (frames_ > 0) {
            t.flux.push_back(max_filtered_flux(previous_log_.data(), current_log_.data(), t.range.lo, t.range.hi, radius_, scratch_));
        }
        t.energy.push_back(energy_over(frame, t.range.lo, t.range.hi));
        t.hfc.push_back(hfc_over(frame, t.range.lo, t.range.hi));
    };
    track(full_);
    for (Track& t : ranges_) track(t);
    if (mel_bank_) {
        mel_bank_->apply_compressed(current_log_, current_mel_);
        if (frames_ > 0) {
            mel_flux_.push_back(max_filtered_flux(previous_mel_.data(), current_mel_.data(), 0, mel_bank_->bands, mel_radius_, scratch_));
        }
        previous_mel_.swap(current_mel_);
    }
    previous_log_.swap(current_log_);
    ++frames_;
}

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

NoveltyTriple NoveltyAccumulator::range(std::size_t index) {
    Track t = finish_values(ranges_[index]);
    return {std::move(t.flux), std::move(t.energy), std::move(t.hfc)};
}

NoveltyCurve NoveltyAccumulator::mel() {
    NoveltyCurve out = std::move(mel_flux_);
    max_normalise(out);
    return out;
}

}  // namespace velmora_dsp::features::period::novelty
