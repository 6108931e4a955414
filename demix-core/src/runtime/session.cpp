/*
 * Opens an ONNX Runtime session for the separation model and runs single segments through it.
 * Opening loads the model, ties the cancel token to the run options and picks the input and output
 * names. Each later run reuses those names and options, checks the output shape and passes the
 * tensor to accumulate_segment. The runs share one set of run options, so a terminate request made
 * by the token also applies to runs that start after it.
 */
#include "demix-core/separation/runtime/session.hpp"

#include <algorithm>
#include <thread>

namespace demix_core::separation::runtime {

namespace ort = onnx_core::session;
using onnx_core::identity::ModelRuntimeError;

namespace {

// Goes through ModelRuntimeError so that a failure to create the builder carries that type's
// wording inside an inference error.
SeparationError runtime_failure(const std::string& text) {
    return SeparationError::inference(ModelRuntimeError::unavailable(text).message());
}

std::string shape_text(std::span<const std::int64_t> shape) {
    std::string out = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(shape[i]);
    }
    return out + "]";
}

}  // namespace

// hardware_concurrency may report 0 when the count is unknown. The result is held between 1 and 8:
// 0 gives 1, 6 gives 6 and 32 gives 8.
unsigned separation_intra_op_threads(unsigned reported_processors) {
    return std::min(std::max(reported_processors, 1u), 8u);
}

// Prefers the name "mix" wherever it stands and otherwise takes the first, so {"a", "mix"} gives
// "mix" and {"a", "b"} gives "a". The empty list is turned away first because front() needs an
// element.
std::expected<std::string, SeparationError> choose_model_input(const std::vector<std::string>& names) {
    if (names.empty()) return std::unexpected(SeparationError::inference("model has no inputs"));
    const auto mix = std::find(names.begin(), names.end(), "mix");
    return mix != names.end() ? *mix : names.front();
}

// Same rule as choose_model_input, with "stems" as the preferred name.
std::expected<std::string, SeparationError> choose_model_output(const std::vector<std::string>& names) {
    if (names.empty()) return std::unexpected(SeparationError::inference("model has no outputs"));
    const auto stems = std::find(names.begin(), names.end(), "stems");
    return stems != names.end() ? *stems : names.front();
}

std::expected<std::string, SeparationError> find_model_input(const ort::Session& session) {
    auto names = ort::session_input_names(session);
    if (!names) return std::unexpected(SeparationError::inference(names.error()));
    return choose_model_input(*names);
}

std::expected<std::string, SeparationError> find_model_output(const ort::Session& session) {
    auto names = ort::session_output_names(session);
    if (!names) return std::unexpected(SeparationError::inference(names.error()));
    return choose_model_output(*names);
}

std::expected<SeparationSession, SeparationError> open_separation_session(const std::filesystem::path& model_path,
                                                                          const SeparationOptions& options) {
    auto builder = ort::new_session_builder(separation_intra_op_threads(std::thread::hardware_concurrency()));
    if (!builder) return std::unexpected(runtime_failure(builder.error()));
    // The separation model runs without graph optimisations.
    if (auto set = ort::set_graph_optimization_level(*builder, ORT_DISABLE_ALL); !set)
        return std::unexpected(SeparationError::inference(set.error()));
    auto loaded = ort::load_model_session(std::move(*builder), model_path);
    if (!loaded) return std::unexpected(SeparationError::inference(loaded.error().message()));
    // The load is not given the token, so a cancellation during it is first noticed here.
    if (separation_cancelled(options)) return std::unexpected(SeparationError::cancelled());

    SeparationSession s;
    s.session = std::move(*loaded);
    auto run_options = ort::new_run_options();
    if (!run_options) return std::unexpected(SeparationError::inference(run_options.error()));
    s.run_options = std::move(*run_options);
    if (options.cancel) {
        // Weak, so the callback never keeps the run options alive past the session.
        std::weak_ptr<ort::RunOptions> weak = s.run_options;
        // The callback can fire while a segment is running, and terminating the run options asks
        // ONNX Runtime to abandon that run. Once the session's options are gone, lock() yields
        // null and the callback does nothing.
        s.registration = sync_core::cancel_token_register(*options.cancel, [weak] {
            if (auto run_options = weak.lock()) (void)run_options->set_terminate();
        });
    }
    // Checked again because the token may have fired after the previous check and before the
    // callback was registered.
    if (separation_cancelled(options)) return std::unexpected(SeparationError::cancelled());
    auto input = find_model_input(s.session);
    if (!input) return std::unexpected(input.error());
    auto output = find_model_output(s.session);
    if (!output) return std::unexpected(output.error());
    s.input_name = std::move(*input);
    s.output_name = std::move(*output);
    return s;
}

// Fixes the batch at 1 and the channels at 2. The stem and frame dimensions are left open here;
// accumulate_segment checks them against the plan and the data size.
std::expected<void, SeparationError> check_output_shape(std::span<const std::int64_t> shape) {
    if (shape.size() != 4 || shape[0] != 1 || shape[2] != 2)
        return std::unexpected(SeparationError::inference("unexpected HTDemucs output shape: " + shape_text(shape)));
    return {};
}

// segment_data must hold 2 * segment_samples floats, the whole left channel before the right. On
// success the result has been added to target.state; nothing else is returned.
std::expected<void, SeparationError> run_separation_segment(const SeparationSession& session,
                                                            std::span<const float> segment_data,
                                                            std::uint64_t segment_samples,
                                                            const SeparationOptions& options, AccumulationTarget target) {
    const std::int64_t shape[] = {1, 2, static_cast<std::int64_t>(segment_samples)};
    // Over the runner's segment buffer, which stays untouched until the run returns.
    auto tensor = ort::make_f32_tensor_over(shape, segment_data);
    if (!tensor) return std::unexpected(SeparationError::inference(tensor.error()));
    const std::pair<std::string, const ort::Value*> inputs[] = {{session.input_name, &*tensor}};
    auto outputs = ort::run_session(session.session, session.run_options.get(), inputs);
    if (!outputs) {
        // A run the runtime abandoned because the token fired is a cancellation.
        if (separation_cancelled(options)) return std::unexpected(SeparationError::cancelled());
        return std::unexpected(SeparationError::inference("Inference failed: " + outputs.error()));
    }
    // A run may finish before the terminate request takes effect, so its result is dropped here
    // instead of being accumulated.
    if (separation_cancelled(options)) return std::unexpected(SeparationError::cancelled());
    const ort::Value* value = ort::find_output(*outputs, session.output_name);
    // Falls back to the first output when the chosen name is not among the results.
    if (value == nullptr && !outputs->empty()) value = &outputs->front().value;
    if (value == nullptr || !*value) return std::unexpected(SeparationError::inference("model returned no outputs"));
    auto view = ort::f32_tensor_view(*value);
    if (!view) return std::unexpected(SeparationError::inference(view.error()));
    if (auto shaped = check_output_shape(view->shape); !shaped) return shaped;
    // A negative dimension is raised to 0 before the conversion, which would otherwise turn it
    // into a huge count.
    const auto frames = static_cast<std::uint64_t>(std::max<std::int64_t>(view->shape[3], 0));
    // Takes the smaller of real input frames and returned frames, so 6 valid frames in an output
    // of 8 add only 6 and the padding is left out.
    return accumulate_segment(target.state, *view, target.plan, target.start, std::min(target.valid_frames, frames),
                              options);
}

}  // namespace demix_core::separation::runtime
