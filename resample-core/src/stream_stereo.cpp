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

std::expected<std::vector<float>, ResampleError> zeroed(std::size_t frames, std::string_view what) {
    try {
        return std::vector<float>(frames, 0.0f);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return std::unexpected(ResampleError::allocation_failed(what, static_cast<unsigned __int128>(frames) * 4));
}

}  // namespace

bool flush_is_possible(double ratio) {
    if (!std::isnormal(ratio) || ratio <= 0.0) return false;
    const double next = (0.5 * ratio + 0.5 * ratio) * static_cast<double>(kChunk) + 10.0;
    if (!(next >= 1.0 && next < 196619.0)) return false;
    const double k = std::ceil(1.0 / ratio);
    return k > 0.0 && k <= static_cast<double>(kChunk) && k + 258.0 <= static_cast<double>(kChunk);
}

std::expected<void, ResampleError> resample_stream_stereo(const pcm_core::AudioBuffer& buffer,
                                                          std::uint32_t output_rate, std::uint64_t expected,
                                                          std::vector<float>& left, std::vector<float>& right) {
    const double ratio = static_cast<double>(output_rate) / static_cast<double>(buffer.sample_rate);
    auto resampler = engine::SincResampler::create(ratio, engine::kMaxRelativeRatio, engine::kSincSettings, kChunk, 2);
    if (!resampler) return std::unexpected(ResampleError::resample_failed(resampler.error()));

    const auto out_frames = static_cast<std::size_t>(static_cast<double>(kChunk) * ratio * 2.0 + 10.0);
    auto in_l = zeroed(kChunk, "resampler left input workspace");
    if (!in_l) return std::unexpected(in_l.error());
    auto in_r = zeroed(kChunk, "resampler right input workspace");
    if (!in_r) return std::unexpected(in_r.error());
    auto out_l = zeroed(out_frames, "resampler left output workspace");
    if (!out_l) return std::unexpected(out_l.error());
    auto out_r = zeroed(out_frames, "resampler right output workspace");
    if (!out_r) return std::unexpected(out_r.error());

    const std::array<std::span<const float>, 2> in{std::span<const float>(*in_l), std::span<const float>(*in_r)};
    const std::array<std::span<float>, 2> out{std::span<float>(*out_l), std::span<float>(*out_r)};
    std::uint64_t produced = 0;
    auto run_chunk = [&]() -> std::expected<void, ResampleError> {
        auto delivered = resampler->process(in, out);
        if (!delivered) return std::unexpected(ResampleError::resample_failed(delivered.error()));
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(expected - produced, *delivered));
        left.insert(left.end(), out_l->begin(), out_l->begin() + static_cast<std::ptrdiff_t>(take));
        right.insert(right.end(), out_r->begin(), out_r->begin() + static_cast<std::ptrdiff_t>(take));
        produced += take;
        return {};
    };

    const std::size_t frames = buffer.frame_count();
    for (std::size_t p = 0; p < frames && produced < expected; p = p > SIZE_MAX - kChunk ? SIZE_MAX : p + kChunk) {
        for (std::size_t j = 0; j < kChunk; ++j) {
            const auto [l, r] = p + j < frames ? source::frames::source_frame_stereo(buffer, p + j)
                                               : std::pair{0.0f, 0.0f};
            (*in_l)[j] = l;
            (*in_r)[j] = r;
        }
        if (auto ran = run_chunk(); !ran) return ran;
    }
    if (produced < expected && flush_is_possible(ratio)) {
        std::fill(in_l->begin(), in_l->end(), 0.0f);
        std::fill(in_r->begin(), in_r->end(), 0.0f);
        if (auto ran = run_chunk(); !ran) return ran;
    }
    if (produced != expected) {
        return std::unexpected(ResampleError::resample_failed("resampler produced " + std::to_string(produced) +
                                                              " of " + std::to_string(expected) + " required frames"));
    }
    return {};
}

}  // namespace resample_core::prepared::resampling::sinc

namespace resample_core::prepared::storage::buffers {

std::expected<PlaybackFrames, ResampleError> prepare_playback_frames(const pcm_core::AudioBuffer& buffer,
                                                                    std::uint32_t output_rate) {
    if (auto valid = source::frames::validate_playback_source(buffer); !valid) return std::unexpected(valid.error());
    const std::uint32_t rate = output_rate == 0 ? 1 : output_rate;
    const std::uint64_t frames = buffer.frame_count();
    const std::uint32_t source_rate = buffer.sample_rate;
    const unsigned __int128 expected128 =
        (static_cast<unsigned __int128>(frames) * rate + source_rate - 1) / source_rate;
    if (expected128 > UINT64_MAX) {
        return std::unexpected(ResampleError::allocation_failed("prepared playback frames", expected128 * 8));
    }
    const auto expected = static_cast<std::uint64_t>(expected128);
    PlaybackFrames out;
    for (auto [list, what] : {std::pair{&out.left, "left playback channel"}, {&out.right, "right playback channel"}}) {
        try {
            if (expected > list->max_size()) throw std::length_error("too long");
            list->reserve(static_cast<std::size_t>(expected));
        } catch (const std::exception&) {
            return std::unexpected(ResampleError::allocation_failed(what, expected128 * 4));
        }
    }
    if (rate == source_rate) {
        for (std::size_t i = 0; i < frames; ++i) {
            const auto [l, r] = source::frames::source_frame_stereo(buffer, i);
            out.left.push_back(l);
            out.right.push_back(r);
        }
        return out;
    }
    if (auto streamed = resampling::sinc::resample_stream_stereo(buffer, rate, expected, out.left, out.right);
        !streamed) {
        return std::unexpected(streamed.error());
    }
    return out;
}

}  // namespace resample_core::prepared::storage::buffers
