/*
 * Checks one named network output and appends its useful rows to a growing list. The reader finds
 * the tensor by name and takes a float view of it; the shape and value count are then verified,
 * and trimmed_frames rows are dropped at both ends of each batch item. Because neighbouring
 * windows are appended in call order, the list reads as one continuous matrix with pitch_bins
 * values a row.
 */
#include "pitch-core/transcription/basic_pitch/tensor_output.hpp"

#include <string>

#include "pitch-core/transcription/basic_pitch/activations.hpp"

namespace pitch_core::transcription::basic_pitch {

namespace {

TranscriptionError output_error(std::string_view name, std::string_view what) {
    return TranscriptionError::analysis_failed("Basic Pitch output " + std::string(name) + std::string(what));
}

std::string bracketed(std::span<const std::int64_t> dims) {
    std::string text = "[";
    for (std::size_t i = 0; i < dims.size(); ++i) text += (i == 0 ? "" : ", ") + std::to_string(dims[i]);
    return text + "]";
}

}  // namespace

// All checks come before the first insert, so a returned error leaves the list as it was and the
// rows of earlier windows stay intact.
std::expected<void, TranscriptionError> append_trimmed_rows(std::string_view name, std::span<const std::int64_t> shape,
                                                            std::span<const float> data, std::vector<float>& into) {
    for (const std::int64_t d : shape)
        if (d < 0) return std::unexpected(output_error(name, " has negative dimension"));
    // A two-dimensional shape is read as frames by bins with a batch of one; a three-dimensional
    // one names its batch first.
    std::uint64_t batch = 1, frames = 0, bins = 0;
    if (shape.size() == 3) {
        batch = static_cast<std::uint64_t>(shape[0]);
        frames = static_cast<std::uint64_t>(shape[1]);
        bins = static_cast<std::uint64_t>(shape[2]);
        if (batch == 0) return std::unexpected(output_error(name, " has zero batch dimension"));
    } else if (shape.size() == 2) {
        frames = static_cast<std::uint64_t>(shape[0]);
        bins = static_cast<std::uint64_t>(shape[1]);
    } else {
        return std::unexpected(output_error(name, " has invalid shape " + bracketed(shape)));
    }
    // At least one row must be left after trimming. This also keeps the unsigned subtraction for
    // rows below from wrapping.
    if (frames < 2 * trimmed_frames + 1 || bins != pitch_bins)
        return std::unexpected(output_error(name, " shape is not a note matrix"));
    // Multiplied with overflow checks, since a wrapped product could happen to equal data.size()
    // and let the copy below run past the data.
    std::uint64_t expected = 0;
    if (__builtin_mul_overflow(batch, frames, &expected) || __builtin_mul_overflow(expected, pitch_bins, &expected))
        return std::unexpected(output_error(name, " shape overflows buffer size"));
    if (data.size() != expected)
        return std::unexpected(output_error(name, " contains " + std::to_string(data.size()) + " values, expected " +
                                                      std::to_string(expected)));
    const std::size_t rows = frames - 2 * trimmed_frames;
    // No exact reserve here: called once a window, it would copy the whole list every time.
    for (std::uint64_t item = 0; item < batch; ++item) {
        // With 10 frames an item and 2 trimmed at each end, item 1 starts at row 12 and gives 6
        // rows, 12 to 17.
        const auto first = data.begin() + static_cast<std::ptrdiff_t>((item * frames + trimmed_frames) * pitch_bins);
        into.insert(into.end(), first, first + static_cast<std::ptrdiff_t>(rows * pitch_bins));
    }
    return {};
}

std::expected<void, TranscriptionError> read_basic_pitch_output(const std::vector<onnx_core::session::NamedValue>& outputs,
                                                                std::string_view name, std::vector<float>& into) {
    const onnx_core::session::Value* value = onnx_core::session::find_output(outputs, name);
    if (value == nullptr) return std::unexpected(output_error(name, " missing"));
    auto view = onnx_core::session::f32_tensor_view(*value);
    if (!view) return std::unexpected(TranscriptionError::analysis_failed(view.error()));
    return append_trimmed_rows(name, view->shape, view->data, into);
}

}  // namespace pitch_core::transcription::basic_pitch
