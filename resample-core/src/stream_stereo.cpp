/*
 * Prepares audio for playback at an output rate, as a left and right pair, as the left side alone,
 * or from plain mono samples. Each entry point computes the exact frame count, reserves the
 * output, and then copies the frames when the rates agree or streams them through a sinc resampler
 * when they do not. The streaming loop takes its frames from a reader function and its channel
 * count from the number of output vectors, so all three forms share it. Its output is appended, so
 * the vectors must start out empty.
 */
#include <array>
#include <cmath>
#include <new>
#include <span>
#include <stdexcept>

#include "resample-core/playback_frames.hpp"
#include "resample-core/sinc_resampler.hpp"
#include "resample-core/source_frames.hpp"

namespace resample_core::prepared::resampling::sinc {
namespace {

constexpr std::size_t kChunk = 4096;

// Returns a zero-filled block, or an allocation error that names the block and its size at four
// bytes per float.
std::expected<std::vector<float>, ResampleError> zeroed(std::size_t frames, std::string_view what) {
    try {
        return std::vector<float>(frames, 0.0f);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return std::unexpected(ResampleError::allocation_failed(what, static_cast<unsigned __int128>(frames) * 4));
}

}  // namespace

// Tells whether one extra chunk of zeros can bring out the frames still held back at the end of
// the input.
bool flush_is_possible(double ratio) {
    if (!std::isnormal(ratio) || ratio <= 0.0) return false;
    // The same sum the resampler uses for its output room. A ratio of 48 gives 196618 and just
    // passes the limit.
    const double next = (0.5 * ratio + 0.5 * ratio) * static_cast<double>(kChunk) + 10.0;
    if (!(next >= 1.0 && next < 196619.0)) return false;
    // Input frames per output frame, rounded up: 48000 to 44100 gives 2, so the test below
    // compares 260 with the 4096 frames of a chunk.
    const double k = std::ceil(1.0 / ratio);
    return k > 0.0 && k <= static_cast<double>(kChunk) && k + 258.0 <= static_cast<double>(kChunk);
}

namespace {

// One or two channels (the source read as stereo; one channel keeps its left) through a
// resampler of that many channels, in chunks of kChunk frames; exactly `expected` frames
// appended to each output.
// `read(i)` gives source frame i of `frames` as (left, right).
template <class Read>
std::expected<void, ResampleError> resample_frames(std::size_t frames, std::uint32_t source_rate, const Read& read,
                                                   std::uint32_t output_rate, std::uint64_t expected,
                                                   std::span<std::vector<float>* const> outs) {
    // One or two outputs are expected, as the work arrays and their names have two entries.
    const std::size_t channels = outs.size();
    const double ratio = static_cast<double>(output_rate) / static_cast<double>(source_rate);
    auto resampler =
        engine::SincResampler::create(ratio, engine::kMaxRelativeRatio, engine::kSincSettings, kChunk, channels);
    if (!resampler) return std::unexpected(ResampleError::resample_failed(resampler.error()));

    // Twice the nominal output of a chunk, plus ten, which covers the room process asks for: at
    // ratio 2 that is 16394 frames against 8202.
    const auto out_frames = static_cast<std::size_t>(static_cast<double>(kChunk) * ratio * 2.0 + 10.0);
    static constexpr std::string_view in_names[] = {"resampler left input workspace", "resampler right input workspace"};
    static constexpr std::string_view out_names[] = {"resampler left output workspace", "resampler right output workspace"};
    std::array<std::vector<float>, 2> in_work, out_work;
    std::array<std::span<const float>, 2> in;
    std::array<std::span<float>, 2> out;
    for (std::size_t c = 0; c < channels; ++c) {
        auto i = zeroed(kChunk, in_names[c]);
        if (!i) return std::unexpected(i.error());
        in_work[c] = std::move(*i);
    }
    for (std::size_t c = 0; c < channels; ++c) {
        auto o = zeroed(out_frames, out_names[c]);
        if (!o) return std::unexpected(o.error());
        out_work[c] = std::move(*o);
        // The spans are taken after the blocks have moved into their final place; from here on the
        // blocks are refilled but never resized.
        in[c] = in_work[c];
        out[c] = out_work[c];
    }
    std::uint64_t produced = 0;
    // Runs whatever the input blocks hold through the resampler and appends the result, so both
    // blocks must be filled before each call.
    auto run_chunk = [&]() -> std::expected<void, ResampleError> {
        auto delivered = resampler->process(std::span(in.data(), channels), std::span(out.data(), channels));
        if (!delivered) return std::unexpected(ResampleError::resample_failed(delivered.error()));
        // Cuts off surplus frames, as the zero padding can yield more than the expected length.
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(expected - produced, *delivered));
        for (std::size_t c = 0; c < channels; ++c)
            outs[c]->insert(outs[c]->end(), out_work[c].begin(), out_work[c].begin() + static_cast<std::ptrdiff_t>(take));
        produced += take;
        return {};
    };

    // The position stops at SIZE_MAX instead of wrapping round to 0, so the loop ends even for a
    // frame count near the limit.
    for (std::size_t p = 0; p < frames && produced < expected; p = p > SIZE_MAX - kChunk ? SIZE_MAX : p + kChunk) {
        for (std::size_t j = 0; j < kChunk; ++j) {
            // The last chunk is filled up with zeros, which already flushes part or all of the
            // filter's tail.
            const auto [l, r] = p + j < frames ? read(p + j) : std::pair{0.0f, 0.0f};
            in_work[0][j] = l;
            if (channels > 1) in_work[1][j] = r;
        }
        if (auto ran = run_chunk(); !ran) return ran;
    }
    // Output frames near the end need input from beyond it. When the frame count is an exact
    // multiple of the chunk, no zeros have gone in yet, and this single extra chunk supplies them.
    if (produced < expected && flush_is_possible(ratio)) {
        for (std::size_t c = 0; c < channels; ++c) std::fill(in_work[c].begin(), in_work[c].end(), 0.0f);
        if (auto ran = run_chunk(); !ran) return ran;
    }
    // A count that falls short is an error, so a caller that sees success has exactly the expected
    // number of frames.
    if (produced != expected) {
        return std::unexpected(ResampleError::resample_failed("resampler produced " + std::to_string(produced) +
                                                              " of " + std::to_string(expected) + " required frames"));
    }
    return {};
}

std::expected<void, ResampleError> resample_stream(const pcm_core::AudioBuffer& buffer, std::uint32_t output_rate,
                                                   std::uint64_t expected, std::span<std::vector<float>* const> outs) {
    // Reading through source_frame_stereo hides sample order and channel count from the loop; a
    // source with many channels is folded to two as it is read.
    const auto read = [&buffer](std::size_t i) { return source::frames::source_frame_stereo(buffer, i); };
    return resample_frames(buffer.frame_count(), buffer.sample_rate, read, output_rate, expected, outs);
}

}  // namespace

std::expected<void, ResampleError> resample_stream_stereo(const pcm_core::AudioBuffer& buffer,
                                                          std::uint32_t output_rate, std::uint64_t expected,
                                                          std::vector<float>& left, std::vector<float>& right) {
    std::vector<float>* const outs[] = {&left, &right};
    return resample_stream(buffer, output_rate, expected, outs);
}

std::expected<void, ResampleError> resample_stream_left(const pcm_core::AudioBuffer& buffer, std::uint32_t output_rate,
                                                        std::uint64_t expected, std::vector<float>& left) {
    // A single output makes the resampler run with one channel, so the right side is read but not
    // filtered.
    std::vector<float>* const outs[] = {&left};
    return resample_stream(buffer, output_rate, expected, outs);
}

}  // namespace resample_core::prepared::resampling::sinc

namespace resample_core::prepared::storage::buffers {

namespace {

// ceil(frames x output rate / source rate), or the failure when it cannot be held.
std::expected<std::uint64_t, ResampleError> prepared_frames(const pcm_core::AudioBuffer& buffer, std::uint32_t rate) {
    // Must come before the division, which needs a sample rate other than zero.
    if (auto valid = source::frames::validate_playback_source(buffer); !valid) return std::unexpected(valid.error());
    // Rounds up, so a started frame counts: one frame from 48000 to 8000 gives (8000 + 47999) /
    // 48000 = 1.
    const unsigned __int128 expected128 =
        (static_cast<unsigned __int128>(buffer.frame_count()) * rate + buffer.sample_rate - 1) / buffer.sample_rate;
    if (expected128 > UINT64_MAX) {
        return std::unexpected(ResampleError::allocation_failed("prepared playback frames", expected128 * 8));
    }
    return static_cast<std::uint64_t>(expected128);
}

std::expected<void, ResampleError> reserve(std::vector<float>& list, std::uint64_t expected, std::string_view what) {
    try {
        // Compared in 64 bits before the cast to size_t. The exception is caught just below, so an
        // impossible length and a failed allocation give the same error.
        if (expected > list.max_size()) throw std::length_error("too long");
        list.reserve(static_cast<std::size_t>(expected));
    } catch (const std::exception&) {
        return std::unexpected(ResampleError::allocation_failed(what, static_cast<unsigned __int128>(expected) * 4));
    }
    return {};
}

}  // namespace

std::expected<PlaybackFrames, ResampleError> prepare_playback_frames(const pcm_core::AudioBuffer& buffer,
                                                                    std::uint32_t output_rate) {
    // An output rate of 0 is treated as 1, which keeps the resampling ratio above zero.
    const std::uint32_t rate = output_rate == 0 ? 1 : output_rate;
    auto expected = prepared_frames(buffer, rate);
    if (!expected) return std::unexpected(expected.error());
    PlaybackFrames out;
    // Both channels are reserved before any work, so lack of memory shows up before the filtering
    // starts.
    if (auto ok = reserve(out.left, *expected, "left playback channel"); !ok) return std::unexpected(ok.error());
    if (auto ok = reserve(out.right, *expected, "right playback channel"); !ok) return std::unexpected(ok.error());
    // At equal rates the expected count equals the frame count, so the frames are only folded to
    // stereo and no filter touches them.
    if (rate == buffer.sample_rate) {
        for (std::size_t i = 0; i < buffer.frame_count(); ++i) {
            const auto [l, r] = source::frames::source_frame_stereo(buffer, i);
            out.left.push_back(l);
            out.right.push_back(r);
        }
        return out;
    }
    if (auto streamed = resampling::sinc::resample_stream_stereo(buffer, rate, *expected, out.left, out.right);
        !streamed) {
        return std::unexpected(streamed.error());
    }
    return out;
}

// Gives the left side that prepare_playback_frames would give, with one output vector and a
// one-channel resampler.
std::expected<std::vector<float>, ResampleError> prepare_playback_left(const pcm_core::AudioBuffer& buffer,
                                                                      std::uint32_t output_rate) {
    const std::uint32_t rate = output_rate == 0 ? 1 : output_rate;
    auto expected = prepared_frames(buffer, rate);
    if (!expected) return std::unexpected(expected.error());
    std::vector<float> left;
    if (auto ok = reserve(left, *expected, "left playback channel"); !ok) return std::unexpected(ok.error());
    if (rate == buffer.sample_rate) {
        for (std::size_t i = 0; i < buffer.frame_count(); ++i) left.push_back(source::frames::source_frame_stereo(buffer, i).first);
        return left;
    }
    if (auto streamed = resampling::sinc::resample_stream_left(buffer, rate, *expected, left); !streamed)
        return std::unexpected(streamed.error());
    return left;
}

std::expected<std::vector<float>, ResampleError> prepare_playback_mono(std::span<const float> samples,
                                                                      std::uint32_t source_rate,
                                                                      std::uint32_t output_rate) {
    if (source_rate == 0) return std::unexpected(ResampleError::unsupported_sample_rate(0));
    const std::uint32_t rate = output_rate == 0 ? 1 : output_rate;
    // The same rounding up as prepared_frames, repeated here because the input is a bare span and
    // not an AudioBuffer.
    const auto expected = static_cast<std::uint64_t>(
        (static_cast<unsigned __int128>(samples.size()) * rate + source_rate - 1) / source_rate);
    std::vector<float> out;
    if (auto ok = reserve(out, expected, "left playback channel"); !ok) return std::unexpected(ok.error());
    if (rate == source_rate) {
        out.assign(samples.begin(), samples.end());
        return out;
    }
    // The shared loop expects a pair for each frame. With one output only the first half is used,
    // so the second merely fills the shape.
    const auto read = [samples](std::size_t i) { return std::pair{samples[i], samples[i]}; };
    std::vector<float>* const outs[] = {&out};
    if (auto streamed = resampling::sinc::resample_frames(samples.size(), source_rate, read, rate, expected, outs);
        !streamed)
        return std::unexpected(streamed.error());
    return out;
}

}  // namespace resample_core::prepared::storage::buffers
