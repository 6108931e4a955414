/*
 * Loads the ONNX sessions for the Basic Pitch and CREPE models. Each public loader first binds an
 * ONNX Runtime, found by a search near the model or named by an exact identity, and only then
 * opens the session, so a failed binding returns early. Both models share one opening routine and
 * differ in their thread cap and, for CREPE, in the batch size kept with the session. Binding,
 * builder and load failures all come back as backend-unavailable errors.
 */
#include "pitch-core/transcription/sessions.hpp"

#include <algorithm>
#include <thread>

namespace pitch_core::transcription {

namespace {

using onnx_core::identity::ExactRuntimeIdentity;
using onnx_core::session::Session;

std::expected<void, TranscriptionError> find_runtime_near_model(const std::filesystem::path& model) {
    auto bound = onnx_core::identity::bind_searched_onnx_runtime(onnx_core::identity::runtime_search_near_model(model));
    if (!bound) return std::unexpected(TranscriptionError::backend_unavailable(bound.error().message()));
    return {};
}

std::expected<void, TranscriptionError> bind_exact(const ExactRuntimeIdentity& runtime) {
    auto bound = onnx_core::identity::bind_exact_onnx_runtime(runtime);
    if (!bound) return std::unexpected(TranscriptionError::backend_unavailable(bound.error().message()));
    return {};
}

std::expected<Session, TranscriptionError> open_session(const std::filesystem::path& model, unsigned cap) {
    // The standard lets hardware_concurrency return 0 when the count is unknown;
    // pitch_thread_count treats that as two processors.
    const unsigned threads = pitch_thread_count(std::thread::hardware_concurrency(), cap);
    auto options = onnx_core::session::new_session_builder(threads);
    if (!options)
        return std::unexpected(TranscriptionError::backend_unavailable(
            onnx_core::identity::ModelRuntimeError::unavailable(options.error()).message()));
    // The harmony analysis runs beside the pitch models: waiting threads must not spin on
    // the cores it needs. A runtime that refuses the setting keeps its default.
    (void)onnx_core::session::set_intra_op_spinning(*options, false);
    // The builder is moved away here, so every option has to be set before this line.
    auto session = onnx_core::session::load_model_session(std::move(*options), model);
    if (!session) return std::unexpected(TranscriptionError::backend_unavailable(session.error().message()));
    return std::move(*session);
}

std::expected<BasicPitchSession, TranscriptionError> open_basic_pitch_session(const std::filesystem::path& model) {
    auto session = open_session(model, basic_pitch_thread_cap);
    if (!session) return std::unexpected(session.error());
    return BasicPitchSession{std::move(*session)};
}

std::expected<CrepeSession, TranscriptionError> open_crepe_session(const std::filesystem::path& model,
                                                                   std::uint64_t batch_size) {
    auto session = open_session(model, crepe_thread_cap);
    if (!session) return std::unexpected(session.error());
    return CrepeSession{std::move(*session), batch_size, 1};
}

}  // namespace

// Takes half the logical processors, raised to at least 2 and then limited by the cap: 0 and 5
// both give 2, and 16 gives 8 if the cap allows it. The cap is applied last, so a cap of 1 wins
// over the floor of 2.
unsigned pitch_thread_count(unsigned logical_processors, unsigned cap) {
    const unsigned logical = logical_processors == 0 ? 2 : logical_processors;
    const unsigned half = logical / 2;
    return std::min(half < 3 ? 2u : half, cap);
}

std::expected<BasicPitchSession, TranscriptionError> load_basic_pitch_session(const std::filesystem::path& model) {
    if (auto bound = find_runtime_near_model(model); !bound) return std::unexpected(bound.error());
    return open_basic_pitch_session(model);
}

std::expected<BasicPitchSession, TranscriptionError> load_basic_pitch_session_with_runtime(
    const std::filesystem::path& model, const ExactRuntimeIdentity& runtime) {
    if (auto bound = bind_exact(runtime); !bound) return std::unexpected(bound.error());
    return open_basic_pitch_session(model);
}

std::expected<CrepeSession, TranscriptionError> load_crepe_session(const std::filesystem::path& model) {
    if (auto bound = find_runtime_near_model(model); !bound) return std::unexpected(bound.error());
    return open_crepe_session(model, default_crepe_batch_size);
}

std::expected<CrepeSession, TranscriptionError> load_crepe_session_with_runtime(const std::filesystem::path& model,
                                                                                std::uint64_t batch_size,
                                                                                const ExactRuntimeIdentity& runtime) {
    // Checked before the binding, so a bad argument fails without touching the runtime.
    // load_crepe_session has no such check because its caller cannot choose the size.
    if (batch_size == 0)
        return std::unexpected(TranscriptionError::analysis_failed("CREPE batch size must be greater than zero"));
    if (auto bound = bind_exact(runtime); !bound) return std::unexpected(bound.error());
    return open_crepe_session(model, batch_size);
}

}  // namespace pitch_core::transcription
