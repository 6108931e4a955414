/*
 * Resamples a stream chunk by chunk with a table of windowed sinc filters. Output frame n sits at
 * input position n times the step; the whole part of that position picks the input window and the
 * fraction picks two neighbouring table rows to blend. Between calls the resampler keeps the count
 * of input consumed, the next output index and a junction buffer with the latest input frames, so
 * a window may reach back across a chunk border. Chunks must therefore be passed in stream order.
 */
#include "resample-core/sinc_resampler.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sinc_kernel.hpp"
#include "sinc_table.hpp"

namespace resample_core::engine {
namespace {

constexpr double kLargestFrameCount = 4503599627370496.0;  // 2^52: exact in a double

// Seventeen significant digits identify a double exactly, so the message shows the value that was
// refused.
std::string number(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

// Everything one chunk's output loop reads.
struct OutputRun {
    const float* table;
    std::size_t taps;
    std::size_t phases;
    double step;
    std::uint64_t consumed;
    std::uint64_t end;
    std::size_t channels;
    std::size_t room;
    std::span<const std::span<const float>> input;
    std::span<const std::span<float>> output;
    // Per channel 2 x taps samples: the last taps frames before this chunk, then the first frames
    // of the chunk itself.
    const std::vector<std::vector<float>>& junction;
};

// Writes every output frame whose taps lie inside the input seen so far; returns how many,
// or room + 1 when they would not fit.
template <bool Wide>
[[gnu::always_inline]] inline std::size_t produce(const OutputRun& r, std::uint64_t& next_output) {
    const std::uint64_t half = r.taps / 2;
    std::size_t produced = 0;
    for (;; ++produced, ++next_output) {
        // Multiplying the index, rather than adding the step each time, keeps rounding errors from
        // piling up over a long stream.
        const double at = static_cast<double>(next_output) * r.step;
        const double whole = std::floor(at);
        const auto m = static_cast<std::uint64_t>(whole);
        // The window covers frames m + 1 - half to m + half; with 8 taps and m = 100 that is 97 to
        // 104. If its last frame has not arrived yet, next_output stays put and the next chunk
        // carries on from it.
        if (m + half >= r.end) break;
        if (produced == r.room) return r.room + 1;
        // With 4 phases, position 10.3 gives a phase of about 1.2: rows 1 and 2 are used, and the
        // result lies 0.2 of the way from the first to the second.
        const double phase = (at - whole) * static_cast<double>(r.phases);
        // The product can round up to the full phase count. The clamp then keeps the last row pair
        // with a fraction of 1, so rb never goes past the table's extra final row.
        const std::size_t p = std::min(static_cast<std::size_t>(phase), r.phases - 1);
        const auto frac = static_cast<float>(phase - static_cast<double>(p));
        const float* ra = r.table + p * r.taps;
        const float* rb = ra + r.taps;
        // Offset of the first tap from the chunk start; never below -taps.
        const std::int64_t first = static_cast<std::int64_t>(m) + 1 - static_cast<std::int64_t>(half) -
                                   static_cast<std::int64_t>(r.consumed);
        // A window that starts before the chunk is read from the junction in one unbroken run.
        // With 8 taps and first = -3 it covers entries 5 to 12: three frames of history and five
        // of this chunk.
        auto window = [&](std::size_t c) {
            return first >= 0 ? r.input[c].data() + first
                              : r.junction[c].data() + static_cast<std::int64_t>(r.taps) + first;
        };
        std::size_t c = 0;
        for (; c + 1 < r.channels; c += 2) {
            float a0, b0, a1, b1;
            kernel::dot_rows_pair<Wide>(window(c), window(c + 1), ra, rb, r.taps, a0, b0, a1, b1);
            r.output[c][produced] = a0 + frac * (b0 - a0);
            r.output[c + 1][produced] = a1 + frac * (b1 - a1);
        }
        if (c < r.channels) {
            float a, b;
            kernel::dot_rows<Wide>(window(c), ra, rb, r.taps, a, b);
            r.output[c][produced] = a + frac * (b - a);
        }
    }
    return produced;
}

std::size_t produce_narrow(const OutputRun& r, std::uint64_t& next_output) { return produce<false>(r, next_output); }

// Same arithmetic in 256-bit registers; chosen at run time where the processor has AVX2.
__attribute__((target("avx2"))) std::size_t produce_wide(const OutputRun& r, std::uint64_t& next_output) {
    // The forced inlining matters: it compiles the loop inside a function that targets AVX2, so
    // the eight-lane form gets real 256-bit registers.
    return produce<true>(r, next_output);
}

}  // namespace

std::expected<SincResampler, std::string> SincResampler::create(double ratio, double max_relative_ratio,
                                                                const SincSettings& settings,
                                                                std::size_t chunk_frames, std::size_t channels) {
    if (!std::isnormal(ratio) || ratio <= 0.0) return std::unexpected("invalid resample ratio " + number(ratio));
    if (!std::isfinite(max_relative_ratio) || max_relative_ratio < 1.0) {
        return std::unexpected("invalid largest relative ratio " + number(max_relative_ratio));
    }
    if (chunk_frames == 0) return std::unexpected(std::string("chunk size must be at least one frame"));
    if (channels == 0) return std::unexpected(std::string("channel count must be at least one"));
    // The dot products step eight taps at a time, so a length that is not a multiple of 8 would
    // read past the row.
    if (settings.sinc_len < 8 || settings.sinc_len % 8 != 0 || settings.oversampling_factor == 0 ||
        !(settings.f_cutoff > 0.0 && settings.f_cutoff <= 1.0)) {
        return std::unexpected(std::string("invalid sinc settings"));
    }
    // Bounds the output size while it is still a double, before the size functions cast it to an
    // integer.
    const double largest = static_cast<double>(chunk_frames) * ratio * max_relative_ratio + 10.0;
    if (!(largest < kLargestFrameCount)) {
        return std::unexpected("resample ratio " + number(ratio) + " is too large for a chunk of " +
                               std::to_string(chunk_frames) + " frames");
    }
    SincResampler r;
    r.ratio_ = ratio;
    r.max_relative_ratio_ = max_relative_ratio;
    r.step_ = 1.0 / ratio;
    r.taps_ = settings.sinc_len;
    r.phases_ = settings.oversampling_factor;
    r.chunk_ = chunk_frames;
    r.channels_ = channels;
    // When the rate goes down, the filter must also remove what the lower output rate cannot
    // carry, so the cutoff shrinks with the ratio: 0.9 at ratio 0.5 becomes 0.45.
    const double cutoff = ratio < 1.0 ? settings.f_cutoff * ratio : settings.f_cutoff;
    r.table_ = make_sinc_table(r.taps_, r.phases_, cutoff);
    // Zero history makes the first output frames see silence before the start of the stream.
    r.junction_.assign(channels, std::vector<float>(2 * r.taps_, 0.0f));
    r.wide_ = __builtin_cpu_supports("avx2");
    return r;
}

std::size_t SincResampler::output_frames_max() const noexcept {
    return static_cast<std::size_t>(static_cast<double>(chunk_) * ratio_ * max_relative_ratio_ + 10.0);
}

std::size_t SincResampler::output_frames_next() const noexcept {
    // The ten extra frames leave room for rounding and for frames held over from the previous
    // chunk: 16384 input frames at ratio 0.5 ask for 8202.
    return static_cast<std::size_t>((0.5 * ratio_ + 0.5 * ratio_) * static_cast<double>(chunk_) + 10.0);
}

std::expected<std::size_t, std::string> SincResampler::process(std::span<const std::span<const float>> input,
                                                               std::span<const std::span<float>> output) {
    if (input.size() != channels_ || output.size() != channels_) {
        return std::unexpected("expected " + std::to_string(channels_) + " input and output channel buffers");
    }
    const std::size_t room = output_frames_next();
    for (std::size_t c = 0; c < channels_; ++c) {
        if (input[c].size() != chunk_) {
            return std::unexpected("input buffer of channel " + std::to_string(c) + " holds " +
                                   std::to_string(input[c].size()) + " frames, expected " + std::to_string(chunk_));
        }
        if (output[c].size() < room) {
            return std::unexpected("output buffer of channel " + std::to_string(c) + " holds " +
                                   std::to_string(output[c].size()) + " frames, needs " + std::to_string(room));
        }
    }
    const std::size_t head = std::min(taps_, chunk_);
    // Placing the chunk's first frames right behind the history must come before the output loop,
    // which reads windows across that border.
    for (std::size_t c = 0; c < channels_; ++c) std::copy_n(input[c].data(), head, junction_[c].data() + taps_);

    const std::uint64_t end = consumed_ + chunk_;
    const OutputRun run{table_.data(), taps_, phases_, step_, consumed_, end, channels_, room, input, output, junction_};
    const std::size_t produced = wide_ ? produce_wide(run, next_output_) : produce_narrow(run, next_output_);
    if (produced > room) return std::unexpected(std::string("output buffer overflow"));

    // Keep the last `taps` frames of history followed by this chunk.
    for (std::size_t c = 0; c < channels_; ++c) {
        float* j = junction_[c].data();
        if (chunk_ >= taps_) {
            std::copy_n(input[c].data() + (chunk_ - taps_), taps_, j);
        } else {
            // A chunk shorter than the filter only shifts the history. With 8 taps and a chunk of
            // 3, entries 3 to 10 move to 0 to 7, keeping five old frames and adding three new
            // ones. The ranges overlap, hence memmove.
            std::memmove(j, j + chunk_, taps_ * sizeof(float));
        }
    }
    consumed_ = end;
    return produced;
}

}  // namespace resample_core::engine
