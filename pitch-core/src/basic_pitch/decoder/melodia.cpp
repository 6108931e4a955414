#include <cstdint>
#include <optional>

#include "decoding.hpp"

namespace pitch_core::transcription::basic_pitch::decoding {

namespace {

struct Strongest {
    std::size_t frame;
    std::size_t bin;
    float value;
};

// The largest remaining value of every frame over the bin range, kept up to date as
// frames are cleared, so that each round's search reads one value per frame. Ties keep
// the lowest bin here and the earliest frame in the search: the order of a scan in frame
// order, then bin order, that takes only strictly greater values.
class FrameMaxima {
public:
    explicit FrameMaxima(const Decoding& d) : d_(d), best_(d.n) {
        for (std::size_t i = 0; i < d.n; ++i) refresh(i);
    }
    void refresh(std::size_t frame) {
        Strongest s{frame, d_.range.lo, d_.remaining.at(frame, d_.range.lo)};
        for (std::size_t b = d_.range.lo + 1; b <= d_.range.hi; ++b)
            if (const float v = d_.remaining.at(frame, b); v > s.value) s = {frame, b, v};
        best_[frame] = s;
    }
    std::optional<Strongest> strongest_remaining_bin(CancelPoll& poll) const {
        if (best_.empty()) return std::nullopt;
        Strongest s = best_[0];
        for (std::size_t i = 1; i < best_.size(); ++i) {
            if (poll.at(i)) return std::nullopt;
            if (best_[i].value > s.value) s = best_[i];
        }
        return s;
    }

private:
    const Decoding& d_;
    std::vector<Strongest> best_;
};

void clear_bin_neighbourhood(Decoding& d, FrameMaxima& maxima, std::size_t frame, std::size_t bin) {
    d.remaining.clear_neighbourhood(frame, bin);
    maxima.refresh(frame);
}

void track_melodia_note(Decoding& d, FrameMaxima& maxima, std::size_t m, std::size_t bin) {
    d.remaining.clear(m, bin);
    maxima.refresh(m);

    auto quiet_after = [&](std::size_t i, std::size_t quiet) {
        return d.remaining.at(i, bin) < d.frame_threshold ? quiet + 1 : 0;
    };
    std::size_t i = m + 1, quiet = 0;
    while (i + 1 < d.n && quiet < energy_tolerance) {
        if (d.poll.at(i)) return;
        quiet = quiet_after(i, quiet);
        clear_bin_neighbourhood(d, maxima, i, bin);
        ++i;
    }
    const std::size_t end = i - 1 >= quiet ? i - 1 - quiet : 0;

    std::size_t start = m;
    if (m > 1) {
        std::size_t j = m - 1;
        quiet = 0;
        while (j > 0 && quiet < energy_tolerance) {
            if (d.poll.at(j)) return;
            quiet = quiet_after(j, quiet);
            clear_bin_neighbourhood(d, maxima, j, bin);
            --j;
        }
        start = j + 1 + quiet;
    }

    const std::size_t length = end > start ? end - start : 0;
    if (length <= d.config.melodia_min_note_frames) return;
    const float amplitude = mean_note_activation(d, start, end, bin);
    if (d.poll.fired()) return;
    push_note_event(d, start, end, bin, amplitude);
}

}  // namespace

void run_melodia_pass(Decoding& d) {
    if (d.n == 0) return;
    FrameMaxima maxima(d);
    // Each round clears the value it found, and that value lies above a threshold of at
    // least 0, so the values above the threshold run out and the pass ends.
    for (;;) {
        const auto strongest = maxima.strongest_remaining_bin(d.poll);
        if (!strongest || d.poll.now()) return;
        if (!(strongest->value > d.frame_threshold)) return;
        track_melodia_note(d, maxima, strongest->frame, strongest->bin);
        if (d.poll.fired()) return;
    }
}

}  // namespace pitch_core::transcription::basic_pitch::decoding
