#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "onnx-core/identity.hpp"

namespace murrel_quindle_engine::infra::resources {

// Where the models and the runtime library were found.
struct AiModelPaths {
    std::filesystem::path basic_pitch_model;
    // Empty when no CREPE model is installed (its weights are not distributed): the full-mix
    // recipe needs none; crepe_missing then says why.
    std::filesystem::path crepe_model;
    std::string crepe_missing;
    std::optional<std::filesystem::path> bass_separation_model;  // plain or packed
    std::optional<onnx_core::identity::ExactRuntimeIdentity> onnx_runtime;
};

// What the application can offer at start-up.
struct AiReadiness {
    bool bass_separator = false;
    bool basic_pitch = false;
    bool crepe = false;
    bool onnx_runtime = false;
    friend bool operator==(const AiReadiness&, const AiReadiness&) = default;
};

// What the lookup reads of the process: environment variables (read at every call) and
// the running program's path.
struct ResourceEnvironment {
    std::function<std::optional<std::string>(std::string_view)> variable;
    std::optional<std::filesystem::path> executable;
};

// The process's own environment and executable (from /proc/self/exe).
ResourceEnvironment process_environment();

std::vector<std::filesystem::path> resource_roots(const ResourceEnvironment& env);
std::optional<std::filesystem::path> locate_bass_separation_model(const ResourceEnvironment& env);
std::expected<AiModelPaths, std::string> locate_ai_models(const ResourceEnvironment& env);
AiReadiness probe_ai_readiness(const ResourceEnvironment& env);

inline std::vector<std::filesystem::path> resource_roots() { return resource_roots(process_environment()); }
inline std::optional<std::filesystem::path> locate_bass_separation_model() {
    return locate_bass_separation_model(process_environment());
}
inline std::expected<AiModelPaths, std::string> locate_ai_models() { return locate_ai_models(process_environment()); }
inline AiReadiness probe_ai_readiness() { return probe_ai_readiness(process_environment()); }

}  // namespace murrel_quindle_engine::infra::resources
