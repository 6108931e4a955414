#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "resample-core/convert.hpp"
#include "resample-core/resample_error.hpp"
#include "resample-core/sinc_resampler.hpp"

namespace resample_core::finite::convert {

// convert_finite_mono handed out a piece at a time: the frames it would return, in order,
// without the converted signal ever being held whole. The reader must stay valid while the
// stream is read.
class MonoConversionStream {
public:
    static std::expected<MonoConversionStream, ResampleError> open(std::size_t frames, std::uint32_t source_rate,
                                                                   std::uint32_t target_rate, MonoFrameReader read,
                                                                   ConversionStop stopped = {});

    // Frames the whole conversion gives: floor((frames x target + source / 2) / source).
    std::size_t total_frames() const noexcept { return total_; }
    std::size_t frames_left() const noexcept { return total_ - handed_; }

    // Fills `out` with the next frames; fewer than out.size() only at the end.
    std::expected<std::size_t, ResampleError> read(std::span<float> out);

private:
    MonoConversionStream() = default;
    std::expected<void, ResampleError> refill();

    std::size_t frames_ = 0;  // input frames
    std::size_t total_ = 0;
    std::size_t handed_ = 0;
    std::uint64_t padded_ = 0;      // input frames with the flushing zeros
    std::uint64_t next_input_ = 0;  // first input frame of the next chunk
    bool same_rate_ = false;
    MonoFrameReader read_;
    ConversionStop stopped_;
    std::optional<engine::SincResampler> resampler_;
    std::vector<float> in_, out_;
    std::size_t out_first_ = 0, out_end_ = 0;  // frames of out_ not handed out yet
};

}  // namespace resample_core::finite::convert
