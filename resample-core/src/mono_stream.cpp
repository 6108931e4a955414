/*
 * Converts a mono source to another rate piece by piece, pulling input from a callback as output
 * is asked for. Opening fixes the total output length and builds the resampler; read then hands
 * out frames from an output block and calls refill whenever that block is used up. Each refill
 * pushes one chunk through the resampler, so the filter state, the input position and the output
 * block advance together and frames come out strictly in order.
 */
#include "resample-core/mono_stream.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace resample_core::finite::convert {
namespace {

using u128 = unsigned __int128;

// Input frames per resampler chunk, as the whole-buffer conversion feeds it.
constexpr std::size_t kChunk = 16384;

}  // namespace

std::expected<MonoConversionStream, ResampleError> MonoConversionStream::open(std::size_t frames,
                                                                              std::uint32_t source_rate,
                                                                              std::uint32_t target_rate,
                                                                              MonoFrameReader read,
                                                                              ConversionStop stopped) {
    if (source_rate == 0 || target_rate == 0) return std::unexpected(ResampleError::unsupported_sample_rate(0));
    MonoConversionStream stream;
    stream.frames_ = frames;
    stream.read_ = std::move(read);
    stream.stopped_ = std::move(stopped);
    // Equal rates need neither resampler nor buffers: read passes the caller's span straight to
    // the source callback.
    if (target_rate == source_rate) {
        stream.same_rate_ = true;
        stream.total_ = frames;
        return stream;
    }
    const u128 expected = (u128(frames) * target_rate + source_rate / 2) / source_rate;
    if (expected > UINT64_MAX) return std::unexpected(ResampleError::resample_failed("output frame count overflow"));
    stream.total_ = static_cast<std::size_t>(expected);
    // With no output due, the stream stays without a resampler, which refill would dereference.
    if (stream.total_ == 0) return stream;
    // The zeros after the input flush the filter.
    stream.padded_ = std::uint64_t(frames) + (source_rate + target_rate - 1) / target_rate + 258;
    const double ratio = static_cast<double>(target_rate) / static_cast<double>(source_rate);
    auto resampler =
        engine::SincResampler::create(ratio, engine::kMaxRelativeRatio, engine::kSincSettings, kChunk, 1);
    if (!resampler) return std::unexpected(ResampleError::resample_failed(resampler.error()));
    try {
        stream.in_.resize(kChunk);
        stream.out_.resize(resampler->output_frames_next());
    } catch (const std::exception&) {
        return std::unexpected(ResampleError::allocation_failed("conversion buffers", u128(kChunk) * 8));
    }
    stream.resampler_ = std::move(*resampler);
    return stream;
}

std::expected<void, ResampleError> MonoConversionStream::refill() {
    if (next_input_ >= padded_)
        return std::unexpected(ResampleError::resample_failed("resampler did not flush the complete output duration"));
    // The stop request is polled once per chunk, before the source is read, so a stop takes effect
    // at the next chunk and not in the middle of one.
    if (stopped_ && stopped_()) return std::unexpected(ResampleError::resample_failed("the conversion was stopped"));
    const std::uint64_t start = next_input_;
    // With 20000 input frames, the second chunk starts at 16384 and has 3616 real frames; the
    // other 12768 become zeros. A chunk wholly past the end has none and skips the callback.
    const std::size_t inside =
        start >= frames_ ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, frames_ - start));
    if (inside > 0) read_(static_cast<std::size_t>(start), std::span<float>(in_.data(), inside));
    // The block still holds the previous chunk, so the rest must be cleared or old samples would
    // be filtered again as a tail.
    std::fill(in_.begin() + static_cast<std::ptrdiff_t>(inside), in_.end(), 0.0f);
    const std::span<const float> in[] = {std::span<const float>(in_)};
    const std::span<float> out[] = {std::span<float>(out_)};
    auto delivered = resampler_->process(in, out);
    if (!delivered) return std::unexpected(ResampleError::resample_failed(delivered.error()));
    next_input_ += kChunk;
    // Resetting the block loses nothing, because read calls refill only once every delivered frame
    // has been copied out.
    out_first_ = 0;
    out_end_ = *delivered;
    return {};
}

// Returns how many frames were written, which is less than the span holds once the stream nears
// its end.
std::expected<std::size_t, ResampleError> MonoConversionStream::read(std::span<float> out) {
    const std::size_t want = std::min(out.size(), frames_left());
    if (same_rate_) {
        if (want > 0) {
            if (stopped_ && stopped_()) return std::unexpected(ResampleError::resample_failed("the conversion was stopped"));
            read_(handed_, out.first(want));
        }
        handed_ += want;
        return want;
    }
    std::size_t done = 0;
    while (done < want) {
        if (out_first_ == out_end_) {
            if (auto filled = refill(); !filled) return std::unexpected(filled.error());
            // Checks again instead of copying, since a chunk may deliver no frames at all.
            continue;
        }
        // If 1000 frames are wanted and 300 are left in the block, this copies 300, and the
        // remaining 700 come after the next refill.
        const std::size_t take = std::min(want - done, out_end_ - out_first_);
        std::copy_n(out_.begin() + static_cast<std::ptrdiff_t>(out_first_), take, out.begin() + static_cast<std::ptrdiff_t>(done));
        out_first_ += take;
        done += take;
    }
    handed_ += done;
    return done;
}

}  // namespace resample_core::finite::convert
