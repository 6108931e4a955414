/*
 * Pairs each pitch model's loaded ONNX session with the settings that go with it, and declares the
 * loaders that produce them. The plain loaders need just a model path, while the `_with_runtime`
 * ones also take the identity of the runtime. A load that fails comes back as a TranscriptionError
 * in place of the session.
 */
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>

#include "onnx-core/identity.hpp"
#include "onnx-core/session.hpp"
#include "pitch-core/transcription/error.hpp"

namespace pitch_core::transcription {

// On 16 logical processors half is 8, so pitch_thread_count gives 6 under this cap and 8 under the
// CREPE one.
inline constexpr unsigned basic_pitch_thread_cap = 6;
inline constexpr unsigned crepe_thread_cap = 8;
inline constexpr std::uint64_t default_crepe_batch_size = 256;

// Used by one thread at a time.
struct BasicPitchSession {
    onnx_core::session::Session session;
};

struct CrepeSession {
    onnx_core::session::Session session;
    std::uint64_t batch_size = default_crepe_batch_size;  // never 0
    std::uint64_t frame_stride = 1;
};

// Half the logical processors (0 counts as 2), at least 2 below 6, capped at the model's cap.
unsigned pitch_thread_count(unsigned logical_processors, unsigned cap);

std::expected<BasicPitchSession, TranscriptionError> load_basic_pitch_session(const std::filesystem::path& model);
std::expected<BasicPitchSession, TranscriptionError> load_basic_pitch_session_with_runtime(
    const std::filesystem::path& model, const onnx_core::identity::ExactRuntimeIdentity& runtime);

std::expected<CrepeSession, TranscriptionError> load_crepe_session(const std::filesystem::path& model);
std::expected<CrepeSession, TranscriptionError> load_crepe_session_with_runtime(
    const std::filesystem::path& model, std::uint64_t batch_size,
    const onnx_core::identity::ExactRuntimeIdentity& runtime);

}  // namespace pitch_core::transcription
