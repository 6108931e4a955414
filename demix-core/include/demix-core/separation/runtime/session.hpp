#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "demix-core/separation/error.hpp"
#include "demix-core/separation/progress.hpp"
#include "demix-core/separation/runtime/normalization.hpp"
#include "onnx-core/session.hpp"
#include "sync-core/cancel_token.hpp"

namespace demix_core::separation::runtime {

// One inference session for one run. Members are released in reverse order: the runtime
// session, the names, the run options and last the cancel registration.
struct SeparationSession {
    std::optional<sync_core::CancelRegistration> registration;
    std::shared_ptr<onnx_core::session::RunOptions> run_options;
    std::string output_name;
    std::string input_name;
    onnx_core::session::Session session;
};

// min(processors, 8), with 1 for a machine that reports 0.
unsigned separation_intra_op_threads(unsigned reported_processors);

// Cancelling the token sets the runtime's terminate flag on the run options (held weakly).
std::expected<SeparationSession, SeparationError> open_separation_session(const std::filesystem::path& model_path,
                                                                          const SeparationOptions& options);

// "mix" (else the first input) and "stems" (else the first output).
std::expected<std::string, SeparationError> choose_model_input(const std::vector<std::string>& names);
std::expected<std::string, SeparationError> choose_model_output(const std::vector<std::string>& names);
std::expected<std::string, SeparationError> find_model_input(const onnx_core::session::Session& session);
std::expected<std::string, SeparationError> find_model_output(const onnx_core::session::Session& session);

// Four dimensions, batch 1 and two channels: [1, S, 2, T].
std::expected<void, SeparationError> check_output_shape(std::span<const std::int64_t> shape);

// Where one segment's output goes.
struct AccumulationTarget {
    std::uint64_t valid_frames = 0;  // input frames from the segment's start, at most a segment
    OverlapAdd& state;
    const StemPlan& plan;
    std::uint64_t start = 0;
};

// Runs the model on one [1, 2, segment_samples] segment (left list, then right) and adds
// min(valid frames, T) frames of its output to the overlap-add.
std::expected<void, SeparationError> run_separation_segment(const SeparationSession& session,
                                                            std::span<const float> segment_data,
                                                            std::uint64_t segment_samples,
                                                            const SeparationOptions& options, AccumulationTarget target);

}  // namespace demix_core::separation::runtime
