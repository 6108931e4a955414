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

// A path variable the user set that the lookup cannot use: what is wrong with it and what the
// program does instead. The lookup itself passes over such a value without a word.
struct OverrideNotice {
    enum class Problem { missing, folder, not_a_file, unreadable, wrong_extension, not_a_folder };
    enum class Instead {
        used_found,         // the model or root found the usual way (found_path)
        full_mix,           // no bass model: the notes are read from the whole mix
        no_refinement,      // no CREPE model: the notes go without its pitch refinement
        no_transcription,   // no Basic Pitch model: nothing can be transcribed
        usual_roots,        // the resource folder is passed over for the usual ones
        runtime_fails,      // an explicit runtime library that is not there fails the lookup
        load_fails,         // an unreadable file is still the one taken: transcribing fails
    };
    std::string variable;             // "MURREL_QUINDLE_BASS_MODEL"
    std::filesystem::path value;      // as set
    Problem problem = Problem::missing;
    Instead instead = Instead::full_mix;
    std::optional<std::filesystem::path> found_path;  // for used_found
    friend bool operator==(const OverrideNotice&, const OverrideNotice&) = default;
};

// Every set variable of the lookup that names nothing usable, in the order of the variables'
// table; empty when each set variable is usable.
std::vector<OverrideNotice> override_notices(const ResourceEnvironment& env);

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
inline std::vector<OverrideNotice> override_notices() { return override_notices(process_environment()); }

}  // namespace murrel_quindle_engine::infra::resources
