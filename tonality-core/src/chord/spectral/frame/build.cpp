/*
 * Streams a song through the transform and turns it into smoothed frame evidence. A first pass
 * over every fourth mono frame estimates the tuning; a second computes every spectrum needed, in
 * order, and analyses a frame once the three after it are in the ring. Mono and side keep separate
 * rings but advance together, so one index means the same moment in both. Smoothing runs at the
 * end, when the neighbours on both sides exist.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "float_math.hpp"
#include "spectrum-core/chroma_helpers.hpp"
#include "tonality-core/chord/spectral/frame_evidence.hpp"

namespace tonality_core::chord::spectral {
namespace {

using detail::epsilon;
using fft_core::FrameConfig;
using fft_core::FrameSpectrum;
using fft_core::StftError;

constexpr std::size_t temporal_span = 7;  // three frames each side of the one analysed

// Running tuning estimate over magnitude frames 0, 4, 8 …
class TuningAccumulator {
public:
    TuningAccumulator(std::size_t bins, std::uint32_t rate, std::uint64_t fft) : map_(bins, rate, fft) {}
    // Averages the offsets weighted by the frame's summed magnitude, so loud frames count for
    // more: +10 cents at weight 3 and -2 at weight 1 give 7. Silent frames and those without a
    // readable offset add nothing to either sum.
    void add(std::span<const float> magnitudes) {
        float weight = 0.0f;
        for (float m : magnitudes) weight += m;
        weight = detail::fmax(weight, 0.0f);
        if (!(weight > epsilon)) return;
        if (const auto cents = map_.offset_cents(magnitudes)) {
            sum_ += *cents * weight;
            total_ += weight;
        }
    }
    // With nothing gathered the song is taken to be in tune.
    float result() const { return total_ <= epsilon ? 0.0f : detail::clamp(sum_ / total_, -50.0f, 50.0f); }

private:
    spectrum_core::TuningMap map_;
    float sum_ = 0.0f;
    float total_ = 0.0f;
};

// Spectra of one channel, computed frame by frame; only the last seven are kept.
class SpectrumStream {
public:
    SpectrumStream(const fft_core::StftPlan& plan, std::span<const float> samples, const FrameConfig& config)
        : plan_(plan), samples_(samples), config_(config) {}
    // The side channel of a stereo song, made one frame at a time.
    SpectrumStream(const fft_core::StftPlan& plan, const StereoChannels& stereo, const FrameConfig& config)
        : plan_(plan), stereo_(stereo), config_(config) {}

    // Windowed straight from the song (the zeros past its end are the transform's padding)
    // into the ring slot's own storage, through buffers kept from frame to frame.
    std::expected<void, StftError> compute(std::uint64_t index) {
        const std::uint64_t start = index * config_.hop;
        const std::span<const float> frame = frame_at(start);
        // Frame 7 overwrites frame 0, so a spectrum can be read only until the frame seven later
        // is computed.
        FrameSpectrum& slot = ring_[index % temporal_span];
        if (auto done = fft_core::frame_magnitudes_into(plan_, frame, config_.frame_size, scratch_, slot.magnitudes); !done)
            return std::unexpected(done.error());
        slot.time = fft_core::frame::frame_start_time(start, config_.sample_rate);
        return {};
    }

    const FrameSpectrum& spectrum(std::uint64_t index) const { return ring_[index % temporal_span]; }

    // The ring must already hold up to three frames on each side of this one, which fills it
    // exactly. At the song's edges the window shrinks: frame 1 uses frames 0 to 4 and sits at
    // position 1, which is why its place is passed along. The count must be at least 1.
    std::vector<float> persistent(std::uint64_t index, std::uint64_t count) const {
        const std::uint64_t first = index >= 3 ? index - 3 : 0;
        const std::uint64_t last = std::min(index + 3, count - 1);
        std::array<std::span<const float>, temporal_span> window;
        std::size_t size = 0;
        for (std::uint64_t j = first; j <= last; ++j) window[size++] = spectrum(j).magnitudes;
        return persistent_spectrum(std::span(window.data(), size), index - first, config_.sample_rate,
                                   config_.frame_size);
    }

    fft_core::AnalysisFrame samples(std::uint64_t index) {
        fft_core::AnalysisFrame frame;
        const std::uint64_t start = index * config_.hop;
        // A side frame is already cut out by frame_at, so its copy starts at 0, while the mono
        // copy starts at the frame's place in the song.
        if (stereo_) fft_core::frame::copy_frame(frame_at(start), 0, config_.frame_size, frame.samples);
        else fft_core::frame::copy_frame(samples_, start, config_.frame_size, frame.samples);
        frame.index = index;
        frame.start_sample = start;
        frame.start_time = fft_core::frame::frame_start_time(start, config_.sample_rate);
        return frame;
    }

private:
    // The frame's samples inside the song: a view of them, or the side made into a buffer
    // kept from frame to frame.
    std::span<const float> frame_at(std::uint64_t start) {
        const std::uint64_t length = stereo_ ? stereo_->frames : samples_.size();
        // Also keeps the subtraction below from wrapping around when the frame starts past the
        // end.
        if (start >= length) return {};
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(config_.frame_size, length - start));
        if (!stereo_) return samples_.subspan(start, n);
        side_frame_.resize(n);
        for (std::size_t j = 0; j < n; ++j) side_frame_[j] = stereo_->side(static_cast<std::size_t>(start) + j);
        // The returned view points into the kept buffer and is overwritten by the next call.
        return side_frame_;
    }

    // Held by reference, and the samples as a view, so both must outlive the stream.
    const fft_core::StftPlan& plan_;
    std::span<const float> samples_;
    std::optional<StereoChannels> stereo_;
    std::vector<float> side_frame_;
    FrameConfig config_;
    std::array<FrameSpectrum, temporal_span> ring_;
    fft_core::FrameScratch scratch_;
};

}  // namespace

// Picks a hop of a tenth of a second, from 256 samples up to the frame size: 44100 Hz gives a
// frame of 16384 and a hop of 4410, while 192000 Hz would give 19200 and is held to 16384. A rate
// of 0 becomes 1, which keeps later divisions by the rate valid.
FrameConfig chord_frame_config(std::uint32_t sample_rate) noexcept {
    const std::uint32_t rate = std::max<std::uint32_t>(sample_rate, 1);
    const std::uint64_t fft = sample_rate >= 32000 ? 16384 : 8192;
    const std::uint64_t hop = std::min<std::uint64_t>(
        std::max<std::uint64_t>(detail::to_index(std::round(static_cast<float>(rate) / 10.0f)), 256), fft);
    return FrameConfig{fft, hop, rate};
}

float estimate_tuning_cents(std::span<const FrameSpectrum> frames, std::uint32_t sample_rate,
                            std::uint64_t fft_size) {
    if (frames.empty()) return 0.0f;
    TuningAccumulator tuning(frames.front().magnitudes.size(), sample_rate, fft_size);
    for (std::size_t i = 0; i < frames.size(); i += 4) tuning.add(frames[i].magnitudes);
    return tuning.result();
}

// The front end streams: a frame's sustained spectrum needs only the three spectra on each
// side, so at most seven spectra per channel are alive at once. The tuning estimate, which
// every frame's analysis needs, takes a first pass over every fourth frame.
std::expected<std::vector<FrameEvidence>, StftError> build_frame_evidence(const TonalInput& input,
                                                                          const ChordAnalysisConfig& config) {
    const std::span<const float> mono = input.mono();
    if (!(input.duration() > 0.0f) || mono.empty()) return std::vector<FrameEvidence>{};
    const FrameConfig frames = chord_frame_config(input.sample_rate());
    auto plan = fft_core::new_stft_plan(frames.frame_size);
    if (!plan) return std::unexpected(plan.error());

    const std::uint64_t count = fft_core::frame::frame_count(mono.size(), frames);
    if (count == 0) return std::vector<FrameEvidence>{};

    SpectrumStream mono_stream(*plan, mono, frames);
    std::optional<TuningAccumulator> tuning;
    for (std::uint64_t i = 0; i < count; i += 4) {
        if (auto done = mono_stream.compute(i); !done) return std::unexpected(done.error());
        const FrameSpectrum& spectrum = mono_stream.spectrum(i);
        // The number of bins is known only after the first spectrum. Since count is above 0, the
        // estimate exists by the time its result is read.
        if (!tuning) tuning.emplace(spectrum.magnitudes.size(), frames.sample_rate, frames.frame_size);
        tuning->add(spectrum.magnitudes);
    }

    const float rate = static_cast<float>(frames.sample_rate);
    const float half_frame = 0.5f * static_cast<float>(frames.frame_size) / rate;
    const float duration = input.duration();
    // A frame counts if its centre lies before the song's end. In a 1 s song at 48000 Hz, the
    // frame starting at 0.8 s (centre 0.97) is kept and the one at 0.9 s is not. A song no longer
    // than half a frame keeps none.
    const auto kept = [&](std::uint64_t i) {
        return duration > fft_core::frame::frame_start_time(i * frames.hop, frames.sample_rate) + half_frame;
    };
    std::optional<std::uint64_t> last_kept;
    for (std::uint64_t i = 0; i < count; ++i)
        if (kept(i)) last_kept = i;
    if (!last_kept) return std::vector<FrameEvidence>{};

    const FrameAnalysisContext context{frames.frame_size, frames.hop, frames.sample_rate, tuning->result(),
                                       duration, config.min_rms};
    std::optional<SpectrumStream> side_stream;
    // A ready-made side channel takes precedence over one derived from the stereo pair.
    if (input.side()) side_stream.emplace(*plan, *input.side(), frames);
    else if (input.stereo()) side_stream.emplace(*plan, *input.stereo(), frames);

    std::vector<FrameEvidence> records;
    const auto analyse = [&](std::uint64_t i) {
        if (!kept(i)) return;
        const std::vector<float> persistent = mono_stream.persistent(i, count);
        const fft_core::AnalysisFrame samples = mono_stream.samples(i);
        std::optional<SideFrame> side;
        // Declared outside the branch because the side frame refers to both buffers until the
        // analysis returns.
        std::vector<float> side_persistent;
        fft_core::AnalysisFrame side_samples;
        if (side_stream) {
            side_persistent = side_stream->persistent(i, count);
            side_samples = side_stream->samples(i);
            side = SideFrame{&side_stream->spectrum(i), &side_samples, side_persistent};
        }
        records.push_back(analyze_frame(context, static_cast<std::size_t>(i), mono_stream.spectrum(i), samples,
                                        persistent, side));
    };

    // Three frames past the last kept one complete its window; computing more would be wasted
    // work.
    const std::uint64_t last_needed = std::min(count - 1, *last_kept + 3);
    // Starts again from frame 0, since the tuning pass left only scattered frames in the ring.
    for (std::uint64_t j = 0; j <= last_needed; ++j) {
        if (auto done = mono_stream.compute(j); !done) return std::unexpected(done.error());
        if (side_stream)
            if (auto done = side_stream->compute(j); !done) return std::unexpected(done.error());
        if (j >= 3) analyse(j - 3);
    }
    // The loop above stops three frames short. With last_needed at 9 it ends on frame 6, leaving
    // 7, 8 and 9. Frames past the last kept one are skipped inside analyse, so it doesn't read
    // spectra that were not computed.
    for (std::uint64_t i = last_needed >= 2 ? last_needed - 2 : 0; i <= last_needed; ++i) analyse(i);

    smooth_evidence(records, config.smoothing_seconds);
    return records;
}

}  // namespace tonality_core::chord::spectral
