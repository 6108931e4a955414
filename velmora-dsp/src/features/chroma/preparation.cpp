/*
 * Prepares magnitude spectrogram frames for key analysis: it averages bins over time, holds back
 * energy that does not last, cuts to a frequency band and measures how far the tuning is off. The
 * running average works frame by frame: frames are pushed, come out later through a callback, and
 * a final call releases those still held. The functions that take a whole spectrogram drive that
 * same object, so both ways of working share one set of sums. The tuning estimate likewise gathers
 * its evidence one frame at a time and is read at the end.
 */
#include "velmora-dsp/features/chroma/preparation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora_dsp::features::chroma::extractor {

// A frame comes out only once margin_ later frames have arrived. With a margin of 2, the third
// push emits frame 0, averaged over frames 0 to 2. The spans handed to emit point into the
// smoother's own buffers, or at the caller's frame when the margin is 0, so a receiver that wants
// to keep the values must copy them.
void TimeSmoother::push(std::span<const float> frame, const Emit& emit) {
    if (margin_ == 0) {
        emit(frame, frame);
        return;
    }
    // Refills a retired buffer where there is one, so a long stream stops allocating once its
    // window is full.
    auto take = [&](std::span<const float> values) {
        if (spare_.empty()) return std::vector<float>(values.begin(), values.end());
        std::vector<float> v = std::move(spare_.back());
        spare_.pop_back();
        v.assign(values.begin(), values.end());
        return v;
    };
    // The zero row in front makes row i the sum of the first i frames, so any window sum is the
    // difference of two rows, whatever the margin.
    if (prefix_.empty()) prefix_.emplace_back(frame.size(), 0.0f);
    std::vector<float> next = take(prefix_.back());
    // The first frame fixes the row width. A shorter frame adds nothing to the remaining bins, and
    // extra bins of a longer one are left out of the sums.
    for (std::size_t b = 0; b < next.size() && b < frame.size(); ++b) next[b] += frame[b];
    prefix_.push_back(std::move(next));
    raw_.push_back(take(frame));
    ++received_;
    while (received_ > next_ && received_ - next_ > margin_) emit_next(received_, emit);
}

// Call this after the last push, or the last margin_ frames are never emitted. Their windows stop
// at the final frame. With a margin of 0 nothing was held back, so this does nothing.
void TimeSmoother::finish(const Emit& emit) {
    while (next_ < received_) emit_next(received_, emit);
}

void TimeSmoother::emit_next(std::uint64_t total, const Emit& emit) {
    const std::uint64_t k = next_;
    // Taking the smaller of k and the margin keeps the unsigned subtraction from wrapping: k = 1
    // with a margin of 3 gives 0.
    const std::uint64_t lo = k - std::min(k, margin_);
    // hi is exclusive. Comparing total - k avoids overflow in k + margin_ + 1 when the margin is
    // huge. With 10 frames and a margin of 2, frame 6 ends at 9 and frame 8 at 10.
    const std::uint64_t hi = total - k > margin_ ? k + margin_ + 1 : total;
    // prefix_base_ counts the rows already dropped from the front, so absolute frame positions are
    // shifted by it.
    const std::vector<float>& p_hi = prefix_[hi - prefix_base_];
    const std::vector<float>& p_lo = prefix_[lo - prefix_base_];
    // Dividing by the frames really in the window keeps the first and last averages from sinking,
    // as they would if missing frames counted as zeros.
    const float count = static_cast<float>(hi - lo);
    out_.resize(p_hi.size());
    for (std::size_t b = 0; b < out_.size(); ++b) out_[b] = (p_hi[b] - p_lo[b]) / count;
    emit(raw_.front(), out_);
    // The buffer may be retired only after emit has returned, because emit was given a view of it.
    spare_.push_back(std::move(raw_.front()));
    raw_.pop_front();
    ++next_;
    // The next frame's window starts no earlier than next_ - margin.
    const std::uint64_t keep_from = next_ - std::min(next_, margin_);
    // Rows before the next window's start are no longer needed; dropping them bounds the memory by
    // the margin, not by the length of the stream.
    while (prefix_base_ < keep_from) {
        spare_.push_back(std::move(prefix_.front()));
        prefix_.pop_front();
        ++prefix_base_;
    }
}

// Scales each bin by the share of its energy that is steady over time. The smoothed value stands
// for the steady part and the excess over it for the transient part. For raw 3, smoothed 1 and
// power 2, the shares are 1 and 4, so the bin keeps 3 * 1/5 = 0.6. A bin at or below its average
// has no excess and stays practically whole.
void harmonic_mask_frame(std::span<const float> raw, std::span<const float> smoothed, float power,
                         std::vector<float>& out) {
    const float p = std::fmax(power, 1.0f);
    out.resize(raw.size());
    for (std::size_t b = 0; b < raw.size(); ++b) {
        const float t = std::max(raw[b], 0.0f);
        const float s = std::max(b < smoothed.size() ? smoothed[b] : 0.0f, 0.0f);
        const float w = std::pow(s, p);
        const float r = std::pow(std::max(t - s, 0.0f), p);
        // The small constant avoids 0/0 where both parts are zero; such a bin comes out as 0.
        out[b] = t * (w / ((r + w) + 1e-12f));
    }
}

namespace {

using Spectrogram = std::vector<std::vector<float>>;

Spectrogram copy_of(Frames frames) { return Spectrogram(frames.begin(), frames.end()); }

}  // namespace

// An empty input or a zero margin is copied back before the frame check runs. Otherwise the output
// has one averaged frame for each input frame, in the same order.
Expected<Spectrogram> smooth_spectrogram_in_time(Frames frames, std::uint64_t margin) {
    if (frames.empty() || margin == 0) return copy_of(frames);
    if (auto ok = check_chroma_frames(frames); !ok) return fail(ok.error());
    Spectrogram out;
    out.reserve(frames.size());
    TimeSmoother smoother(margin);
    const TimeSmoother::Emit emit = [&](std::span<const float>, std::span<const float> s) { out.emplace_back(s.begin(), s.end()); };
    for (const auto& f : frames) smoother.push(f, emit);
    smoother.finish(emit);
    return out;
}

// The mask needs each raw frame together with its average, which is why the smoother emits both.
// With a margin of 0 the two are equal, so positive values pass almost unchanged and negative ones
// become 0.
Expected<Spectrogram> apply_harmonic_mask(Frames frames, std::uint64_t margin, float power) {
    if (frames.empty()) return Spectrogram{};
    if (auto ok = check_chroma_frames(frames); !ok) return fail(ok.error());
    Spectrogram out;
    out.reserve(frames.size());
    TimeSmoother smoother(margin);
    std::vector<float> cell;
    const TimeSmoother::Emit emit = [&](std::span<const float> raw, std::span<const float> s) {
        harmonic_mask_frame(raw, s, power, cell);
        out.push_back(cell);
    };
    for (const auto& f : frames) smoother.push(f, emit);
    smoother.finish(emit);
    return out;
}

namespace {

// Clearing NaN here matters for the medians, since a partial sort needs values that can be
// ordered.
float band_value(float v) { return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f; }

// Upper-middle element by partial selection; 0 for an empty window.
float window_median(std::vector<float>& values) {
    // With four values this picks the third smallest. The selection reorders the caller's vector,
    // so the window has to be refilled for every median.
    if (values.empty()) return 0.0f;
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

// Converting a float outside the integer's range is undefined behaviour, so the limits are tested
// first. The upper literal rounds to 2^63 as a float, one past the largest integer, hence the >=.
std::int64_t saturating_i64(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0f) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0f) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

}  // namespace

// Keeps sustained tones and weakens broadband bursts. A median along time favours what lasts, a
// median along frequency favours what is spread over many bins, and the mask weighs one against
// the other. Bins outside the band end up as 0.
Expected<Spectrogram> harmonic_band_spectrogram(Frames frames, std::uint32_t sample_rate, std::uint64_t fft_size,
                                                float fmin, float fmax, std::uint64_t frame_step,
                                                std::uint64_t time_margin, std::uint64_t freq_margin,
                                                float mask_power) {
    if (frames.empty()) return Spectrogram{};
    if (auto ok = check_chroma_frames(frames); !ok) return fail(ok.error());
    if (sample_rate == 0 || fft_size == 0) return copy_of(frames);
    const std::uint64_t bins = frames[0].size();
    const float spacing = static_cast<float>(sample_rate) / static_cast<float>(fft_size);
    const float lo_hz = std::max(fmin, 20.0f);
    // The upper edge is at least 1 Hz above the lower one, then capped at half the sample rate.
    // The cap can still push it below lo_hz, and the band may then come out empty.
    const float hi_hz = std::fmin(0.5f * static_cast<float>(sample_rate), std::fmax(fmax, lo_hz + 1.0f));
    const auto clamp_bin = [&](float v) {
        return static_cast<std::uint64_t>(std::clamp<std::int64_t>(saturating_i64(v), 0, static_cast<std::int64_t>(bins)));
    };
    // With a rate of 22050 and an FFT of 2048, bins are about 10.77 Hz apart, so 100 Hz to 5000 Hz
    // becomes bins 9 up to but not including 465.
    const std::uint64_t lo = clamp_bin(std::floor(lo_hz / spacing));
    const std::uint64_t hi = clamp_bin(std::ceil(hi_hz / spacing));
    if (lo >= hi) return copy_of(frames);
    const std::uint64_t width = hi - lo;
    const std::uint64_t step = std::max<std::uint64_t>(frame_step, 1);
    const std::uint64_t count = frames.size();
    // Rounds up so that a partial last group has its own subframe: 10 frames with a step of 4 give
    // subframes at 0, 4 and 8.
    const std::uint64_t subframes = (count + step - 1) / step;

    std::vector<std::vector<float>> band(subframes, std::vector<float>(width));
    for (std::uint64_t m = 0; m < subframes; ++m) {
        for (std::uint64_t y = 0; y < width; ++y) band[m][y] = band_value(frames[m * step][lo + y]);
    }
    const float q = std::fmax(mask_power, 1.0f);
    std::vector<std::vector<float>> mask(subframes, std::vector<float>(width));
    std::vector<float> window;
    for (std::uint64_t m = 0; m < subframes; ++m) {
        for (std::uint64_t y = 0; y < width; ++y) {
            window.clear();
            // The margin counts subframes, not frames: a margin of 3 with a step of 4 reaches 12
            // frames each way.
            const std::uint64_t m0 = m - std::min(m, time_margin);
            const std::uint64_t m1 = subframes - m > time_margin ? m + time_margin + 1 : subframes;
            for (std::uint64_t k = m0; k < m1; ++k) window.push_back(band[k][y]);
            const float h = std::pow(std::max(window_median(window), 0.0f), q);
            window.clear();
            const std::uint64_t y0 = y - std::min(y, freq_margin);
            const std::uint64_t y1 = width - y > freq_margin ? y + freq_margin + 1 : width;
            for (std::uint64_t k = y0; k < y1; ++k) window.push_back(band[m][k]);
            const float p = std::pow(std::max(window_median(window), 0.0f), q);
            // With h = 4 and p = 1 the bin keeps 0.8 of its value; where both are zero it keeps
            // nothing.
            mask[m][y] = h / ((p + h) + 1e-12f);
        }
    }
    Spectrogram out(count, std::vector<float>(bins, 0.0f));
    for (std::uint64_t z = 0; z < count; ++z) {
        // Frames between two sampled ones use the mask of the sampled frame before them, but are
        // multiplied with their own values.
        const std::uint64_t m = std::min(z / step, subframes - 1);
        for (std::uint64_t y = 0; y < width; ++y) out[z][lo + y] = band_value(frames[z][lo + y]) * mask[m][y];
    }
    return out;
}

// top_ is computed from lo_hz_, so lo_hz_ must stay declared before it in the class. An FFT size
// of 0 sets the spacing to 0, which makes add ignore every frame.
TuningAccumulator::TuningAccumulator(std::uint32_t sample_rate, std::uint64_t fft_size, float fmin, float fmax,
                                     std::uint64_t frame_step, float peak_ratio)
    : spacing_(fft_size == 0 ? 0.0f : static_cast<float>(sample_rate) / static_cast<float>(fft_size)),
      lo_hz_(std::max(fmin, 20.0f)),
      top_(std::fmin(0.5f * static_cast<float>(sample_rate), std::fmax(fmax, lo_hz_ + 1.0f))),
      ratio_(std::clamp(peak_ratio, 0.0f, 1.0f)),
      step_(std::max<std::uint64_t>(frame_step, 1)) {}

// Each strong bin adds an arrow whose angle is its distance from the nearest semitone, a full turn
// being one semitone. Averaging arrows keeps +0.49 and -0.49, which are nearly the same tuning,
// from cancelling to 0.
void TuningAccumulator::add(std::uint64_t frame_index, std::span<const float> frame) {
    if (frame_index % step_ != 0 || !(spacing_ > 0.0f)) return;
    auto in_band = [&](std::size_t i) {
        const float f = static_cast<float>(i) * spacing_;
        return lo_hz_ <= f && f <= top_;
    };
    float strongest = 0.0f;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        if (in_band(i) && frame[i] > strongest) strongest = frame[i];
    }
    if (strongest <= 1e-12f) return;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const float e = frame[i];
        // With a ratio of 0, bins without energy pass the threshold, so the last test drops them.
        if (!in_band(i) || !(e >= strongest * ratio_) || !(std::max(e, 0.0f) > 0.0f)) continue;
        const float weight = std::sqrt(std::max(e, 0.0f));
        // 440 Hz gives exactly 57, and 445 Hz about 57.196, a deviation of 0.196 semitones. The
        // band starts at 20 Hz or higher, so bin 0 never reaches the logarithm.
        const float s = 12.0f * std::log2(static_cast<float>(i) * spacing_ / 440.0f) + 57.0f;
        const float angle = (s - std::round(s)) * 6.2831855f;
        y_ += std::sin(angle) * weight;
        x_ += std::cos(angle) * weight;
        weight_ += weight;
    }
}

// The tuning offset in semitones, from -0.5 to 0.5. It is 0 when nothing was gathered, or when the
// arrows cancel to under 5% of their total weight and so agree on no direction.
float TuningAccumulator::result() const {
    if (weight_ <= 1e-6f) return 0.0f;
    if (std::sqrt(x_ * x_ + y_ * y_) / weight_ < 0.05f) return 0.0f;
    return std::atan2(y_, x_) / 6.2831855f;
}

// No frames, a zero rate or a zero FFT size count as in tune and give 0, not an error.
Expected<float> estimate_tuning(Frames frames, std::uint32_t sample_rate, std::uint64_t fft_size, float fmin,
                                float fmax, std::uint64_t frame_step, float peak_ratio) {
    if (frames.empty()) return 0.0f;
    if (auto ok = check_chroma_frames(frames); !ok) return fail(ok.error());
    if (sample_rate == 0 || fft_size == 0) return 0.0f;
    TuningAccumulator acc(sample_rate, fft_size, fmin, fmax, frame_step, peak_ratio);
    for (std::size_t k = 0; k < frames.size(); ++k) acc.add(k, frames[k]);
    return acc.result();
}

}  // namespace velmora_dsp::features::chroma::extractor
