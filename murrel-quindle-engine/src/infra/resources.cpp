#include "murrel-quindle-engine/infra/resources.hpp"

#include <cstdlib>

#include "onnx-core/packed.hpp"
#include "onnx-core/path_components.hpp"
#include "pitch-core/transcription/model_status.hpp"

namespace murrel_quindle_engine::infra::resources {

namespace fs = std::filesystem;
using onnx_core::identity::RuntimeSearch;
using onnx_core::identity::push_unique_dir;

namespace {

std::optional<fs::path> variable_path(const ResourceEnvironment& env, std::string_view name) {
    if (!env.variable) return std::nullopt;
    auto value = env.variable(name);
    if (!value) return std::nullopt;
    return fs::path(*value);
}

// The anchor's folder and each ancestor (the empty path ends a relative one), then the roots.
RuntimeSearch runtime_search(const fs::path& anchor, const std::vector<fs::path>& roots) {
    RuntimeSearch search;
    fs::path folder = anchor.parent_path();
    for (;;) {
        search = push_unique_dir(std::move(search), folder / "models/onnxruntime");
        search = push_unique_dir(std::move(search), folder / "onnxruntime");
        if (!folder.has_relative_path()) break;
        folder = folder.parent_path();
    }
    for (const auto& root : roots) {
        search = push_unique_dir(std::move(search), root / "models/onnxruntime");
        search = push_unique_dir(std::move(search), root / "onnxruntime");
        search = push_unique_dir(std::move(search), root);
    }
    return search;
}

}  // namespace

ResourceEnvironment process_environment() {
    ResourceEnvironment env;
    env.variable = [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) env.executable = std::move(exe);
    return env;
}

// Beside the program, then the installed tree (<prefix>/bin and <prefix>/share/murrel-quindle).
std::vector<fs::path> resource_roots(const ResourceEnvironment& env) {
    std::vector<fs::path> roots;
    if (auto extra = variable_path(env, "MURREL_QUINDLE_RESOURCES")) roots.push_back(std::move(*extra));
    if (env.executable && env.executable->has_parent_path()) {
        const fs::path e = env.executable->parent_path();
        roots.push_back(e / "resources");
        roots.push_back(e / "resources/models");
        roots.push_back(e);
        const fs::path p = e.parent_path();
        if (e.has_relative_path() && !p.empty()) {
            roots.push_back(p / "Resources" / "resources");
            roots.push_back(p / "Resources" / "resources/models");
            roots.push_back(p / "Resources");
            roots.push_back(p / "share/murrel-quindle/resources");
            roots.push_back(p / "share/murrel-quindle/resources/models");
            roots.push_back(p / "resources/models");  // the build tree: build/<program folder>/..
        }
    }
    std::vector<fs::path> unique;
    for (auto& r : roots)
        if (unique.empty() || !onnx_core::paths::same_components(unique.back(), r)) unique.push_back(std::move(r));
    return unique;
}

std::optional<fs::path> locate_bass_separation_model(const ResourceEnvironment& env) {
    if (auto named = variable_path(env, "MURREL_QUINDLE_BASS_MODEL"); named && onnx_core::paths::names_regular_file(*named))
        return named;
    for (const auto& root : resource_roots(env)) {
        for (const fs::path& candidate : {root / "models/htdemucs-ft-bass" / "htdemucs_ft_bass.onnx",
                                          root / "htdemucs-ft-bass" / "htdemucs_ft_bass.onnx",
                                          root / "htdemucs_ft_bass.onnx"})
            if (auto found = onnx_core::packed::resolve_packed_model_path(candidate)) return found;
    }
    return std::nullopt;
}

namespace {

// The models and the runtime library's path; the library is not read yet.
struct Located {
    AiModelPaths paths;
    std::filesystem::path runtime_library;
};

std::expected<Located, std::string> locate_files(const ResourceEnvironment& env) {
    const std::vector<fs::path> roots = resource_roots(env);
    const auto basic_pitch =
        pitch_core::transcription::basic_pitch_model_status({roots, variable_path(env, "MURREL_QUINDLE_BASIC_PITCH_ONNX")});
    const auto crepe =
        pitch_core::transcription::crepe_model_status({roots, variable_path(env, "CORVANE_SOFTWARE_CREPE_ONNX")});
    if (!basic_pitch.path) return std::unexpected("Basic Pitch ONNX model missing: " + basic_pitch.detail);

    Located found;
    AiModelPaths& paths = found.paths;
    paths.basic_pitch_model = *basic_pitch.path;
    if (crepe.path) paths.crepe_model = *crepe.path;
    else paths.crepe_missing = "CREPE full ONNX model missing: " + crepe.detail;
    paths.bass_separation_model = locate_bass_separation_model(env);

    RuntimeSearch search = runtime_search(paths.bass_separation_model.value_or(paths.basic_pitch_model), roots);
    search.explicit_library = variable_path(env, "ORT_DYLIB_PATH");
    auto library = onnx_core::identity::locate_onnx_runtime(search);
    if (!library) return std::unexpected(library.error().message());
    found.runtime_library = std::move(*library);
    return found;
}

}  // namespace

std::expected<AiModelPaths, std::string> locate_ai_models(const ResourceEnvironment& env) {
    auto found = locate_files(env);
    if (!found) return std::unexpected(std::move(found.error()));
    auto identity = onnx_core::identity::observe_runtime_identity(found->runtime_library);
    if (!identity) return std::unexpected(identity.error().message());
    found->paths.onnx_runtime = std::move(*identity);
    return std::move(found->paths);
}

// Only where the files are: the runtime library (tens of MB) is read and hashed when a job
// binds it, not while the window opens.
AiReadiness probe_ai_readiness(const ResourceEnvironment& env) {
    AiReadiness r;
    r.bass_separator = locate_bass_separation_model(env).has_value();
    if (auto located = locate_files(env)) {
        r.basic_pitch = true;
        r.crepe = !located->paths.crepe_model.empty();
        r.onnx_runtime = true;
    }
    return r;
}

}  // namespace murrel_quindle_engine::infra::resources
