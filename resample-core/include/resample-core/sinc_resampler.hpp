#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

// Band-limited windowed-sinc resampler with a fixed input chunk. Output frame k is the input
// evaluated at time k / ratio (in input frames), with the signal taken as silence before the
// first frame; the filter history carries over from chunk to chunk, so the output does not
// depend on how the input is cut into chunks.
namespace resample_core::engine {

enum class Interpolation { linear };            // between neighbouring oversampled sinc points
enum class Window { blackman_harris_squared };  // applied over the whole sinc length

struct SincSettings {
    std::size_t sinc_len = 256;  // taps, a multiple of 8
    double f_cutoff = 0.95;      // of the Nyquist frequency; scaled by the ratio when it is below 1
    std::size_t oversampling_factor = 256;
    Interpolation interpolation = Interpolation::linear;
    Window window = Window::blackman_harris_squared;
};

inline constexpr SincSettings kSincSettings{};
inline constexpr double kMaxRelativeRatio = 2.0;

class SincResampler {
public:
    // ratio = output rate / input rate. The ratio never changes after construction;
    // max_relative_ratio only sizes the largest output a chunk may need.
    static std::expected<SincResampler, std::string> create(double ratio, double max_relative_ratio,
                                                            const SincSettings& settings, std::size_t chunk_frames,
                                                            std::size_t channels);

    // floor(chunk x ratio x max_relative_ratio + 10)
    std::size_t output_frames_max() const noexcept;
    // floor((0.5 x ratio + 0.5 x ratio) x chunk + 10): what each output buffer must hold for process().
    std::size_t output_frames_next() const noexcept;
    std::size_t chunk_frames() const noexcept { return chunk_; }
    std::size_t channels() const noexcept { return channels_; }

    // One chunk: input[c] holds exactly chunk_frames() frames of channel c, output[c] room for
    // output_frames_next(). Returns the frames each output received.
    std::expected<std::size_t, std::string> process(std::span<const std::span<const float>> input,
                                                    std::span<const std::span<float>> output);

private:
    SincResampler() = default;

    double ratio_ = 1.0;
    double max_relative_ratio_ = 1.0;
    double step_ = 1.0;  // input frames per output frame
    std::size_t taps_ = 0;
    std::size_t phases_ = 0;
    std::size_t chunk_ = 0;
    std::size_t channels_ = 0;
    std::vector<float> table_;  // (phases + 1) rows of taps coefficients
    // Per channel: the last `taps` input frames before the current chunk, then the first
    // `taps` frames of the chunk, so that outputs straddling the chunk start read one block.
    std::vector<std::vector<float>> junction_;
    std::uint64_t consumed_ = 0;     // input frames before the current chunk
    std::uint64_t next_output_ = 0;  // index of the next output frame
    bool wide_ = false;              // AVX2 registers for the same arithmetic
};

}  // namespace resample_core::engine
