/*
 * Finds the ONNX models and the ONNX Runtime library on disk, and tells which environment
 * overrides cannot be used as given. Variables and the program's path reach the lookups through a
 * ResourceEnvironment, which process_environment fills from the running process. resource_roots
 * turns it into an ordered folder list; the model lookups walk that list, and the runtime search
 * starts from a model already found. locate_ai_models then reads the library's identity, while
 * probe_ai_readiness stops at the paths. override_notices checks the variables one by one and
 * reports what takes the place of a bad one.
 */
#include "murrel-quindle-engine/infra/resources.hpp"

#include <unistd.h>

#include <array>
#include <cstdlib>

#include "onnx-core/packed.hpp"
#include "onnx-core/path_components.hpp"
#include "pitch-core/transcription/model_status.hpp"

namespace murrel_quindle_engine::infra::resources {

namespace fs = std::filesystem;
using onnx_core::identity::RuntimeSearch;
using onnx_core::identity::push_unique_dir;

namespace {

// An environment without a lookup function counts as one with no variables, since calling an empty
// std::function throws. A variable set to nothing still gives a path, an empty one.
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
        // The root folder is its own parent, so without this test the loop would not end. For
        // /opt/m/a.onnx the folders are /opt/m, /opt and /, the last one included because the test
        // comes after the pushes.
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
        // getenv needs a terminated string, which a string_view does not promise, hence the copy.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
    std::error_code ec;
    // A failed read leaves the executable unset, and resource_roots then adds no folders around
    // the program.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) env.executable = std::move(exe);
    return env;
}

// Beside the program, then the installed tree (<prefix>/bin and <prefix>/share/murrel-quindle).
std::vector<fs::path> resource_roots(const ResourceEnvironment& env) {
    std::vector<fs::path> roots;
    // First in the list, so a file here wins over the same file beside the program. Whether the
    // folder exists is not tested here; override_notices reports that.
    if (auto extra = variable_path(env, "MURREL_QUINDLE_RESOURCES")) roots.push_back(std::move(*extra));
    if (env.executable && env.executable->has_parent_path()) {
        const fs::path e = env.executable->parent_path();
        roots.push_back(e / "resources");
        roots.push_back(e / "resources/models");
        roots.push_back(e);
        const fs::path p = e.parent_path();
        // For /opt/app/bin/prog, e is /opt/app/bin and p is /opt/app. A program directly in / has
        // no folder above it, and for the relative bin/prog p is empty; both skip these roots.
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
    // Only neighbours are compared, so the order stays and a repeat further along is kept. A
    // variable naming <e>/resources merges with the next entry, but one naming
    // <e>/resources/models appears twice, as <e>/resources lies between.
    for (auto& r : roots)
        if (unique.empty() || !onnx_core::paths::same_components(unique.back(), r)) unique.push_back(std::move(r));
    return unique;
}

std::optional<fs::path> locate_bass_separation_model(const ResourceEnvironment& env) {
    // A variable that does not name a regular file is passed over without an error, and the search
    // goes on through the roots.
    if (auto named = variable_path(env, "MURREL_QUINDLE_BASS_MODEL"); named && onnx_core::paths::names_regular_file(*named))
        return named;
    // The roots are the outer loop: an earlier root wins with any of its three layouts before a
    // later root is tried. The path returned is the resolved one, which need not be the candidate.
    for (const auto& root : resource_roots(env)) {
        for (const fs::path& candidate : {root / "models/htdemucs-ft-bass" / "htdemucs_ft_bass.onnx",
                                          root / "htdemucs-ft-bass" / "htdemucs_ft_bass.onnx",
                                          root / "htdemucs_ft_bass.onnx"})
            if (auto found = onnx_core::packed::resolve_packed_model_path(candidate)) return found;
    }
    return std::nullopt;
}

namespace {

std::string joined(const std::vector<fs::path>& folders) {
    std::string text;
    for (const auto& folder : folders) text += (text.empty() ? "" : ", ") + folder.string();
    return text.empty() ? "no resource folders" : text;
}

// The models and the runtime library's path; the library is not read yet.
struct Located {
    AiModelPaths paths;
    std::filesystem::path runtime_library;
};

// Only Basic Pitch and the runtime library are required. A missing CREPE model leaves its path
// empty and a text in crepe_missing, and a missing separation model leaves an empty optional, so
// callers must test both even on success.
std::expected<Located, std::string> locate_files(const ResourceEnvironment& env) {
    const std::vector<fs::path> roots = resource_roots(env);
    const auto basic_pitch =
        pitch_core::transcription::basic_pitch_model_status({roots, variable_path(env, "MURREL_QUINDLE_BASIC_PITCH_ONNX")});
    const auto crepe =
        pitch_core::transcription::crepe_model_status({roots, variable_path(env, "CORVANE_SOFTWARE_CREPE_ONNX")});
    // The folders looked in, so the user can put the file in one of them.
    if (!basic_pitch.path) return std::unexpected("Basic Pitch ONNX model missing: " + basic_pitch.detail + " Searched: " + joined(roots));

    Located found;
    AiModelPaths& paths = found.paths;
    paths.basic_pitch_model = *basic_pitch.path;
    if (crepe.path) paths.crepe_model = *crepe.path;
    else paths.crepe_missing = "CREPE full ONNX model missing: " + crepe.detail;
    paths.bass_separation_model = locate_bass_separation_model(env);

    // Must follow the model lookups: the search climbs from the separation model's folder, or from
    // Basic Pitch's when there is no separation model.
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
    // Comes last because it reads the library: a missing model or library has already returned by
    // now.
    auto identity = onnx_core::identity::observe_runtime_identity(found->runtime_library);
    if (!identity) return std::unexpected(identity.error().message());
    found->paths.onnx_runtime = std::move(*identity);
    // A member of a local is not moved by a plain return, so the move is spelled out to avoid
    // copying the paths.
    return std::move(found->paths);
}

// Only where the files are: the runtime library (tens of MB) is read and hashed when a job
// binds it, not while the window opens.
AiReadiness probe_ai_readiness(const ResourceEnvironment& env) {
    AiReadiness r;
    // Asked on its own, because locate_files says nothing about the separator when it fails for
    // another reason.
    r.bass_separator = locate_bass_separation_model(env).has_value();
    if (auto located = locate_files(env)) {
        r.basic_pitch = true;
        // locate_files succeeds without CREPE, and the empty path is its sign for that.
        r.crepe = !located->paths.crepe_model.empty();
        r.onnx_runtime = true;
    }
    return r;
}

namespace {

using Problem = OverrideNotice::Problem;
using Instead = OverrideNotice::Instead;

// What is wrong with a path that should name a readable file; none when nothing is.
std::optional<Problem> file_problem(const fs::path& path) {
    std::error_code ec;
    // status follows symbolic links, so a link to a removed file is missing. A path that cannot be
    // examined at all counts as missing too.
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return Problem::missing;
    // Tested before the regular-file check, which would otherwise report a folder as not_a_file.
    if (fs::is_directory(st)) return Problem::folder;
    if (!fs::is_regular_file(st)) return Problem::not_a_file;
    if (::access(path.c_str(), R_OK) != 0) return Problem::unreadable;
    return std::nullopt;
}

// A pitch model's variable: the file must also have one of the model's extensions.
std::optional<Problem> model_problem(const fs::path& path, std::span<const std::string_view> extensions) {
    // The file's own problem comes first: an absent file with a wrong extension is reported as
    // missing.
    if (auto problem = file_problem(path)) return problem;
    if (!pitch_core::transcription::is_accepted_model_file(path, extensions)) return Problem::wrong_extension;
    return std::nullopt;
}

// The same environment with one variable hidden. The new function holds its own copies of the old
// one and of the name, so it stays valid after both arguments are gone.
ResourceEnvironment without(const ResourceEnvironment& env, std::string_view name) {
    ResourceEnvironment out = env;
    out.variable = [inner = env.variable, name = std::string(name)](std::string_view asked) -> std::optional<std::string> {
        if (asked == name || !inner) return std::nullopt;
        return inner(asked);
    };
    return out;
}

}  // namespace

// Gives at most one notice for each variable, in a fixed order; an unset or usable variable gives
// none.
std::vector<OverrideNotice> override_notices(const ResourceEnvironment& env) {
    std::vector<OverrideNotice> notices;
    if (auto root = variable_path(env, "MURREL_QUINDLE_RESOURCES")) {
        std::error_code ec;
        const fs::file_status st = fs::status(*root, ec);
        if (ec || !fs::exists(st)) notices.push_back({"MURREL_QUINDLE_RESOURCES", *root, Problem::missing, Instead::usual_roots, {}});
        else if (!fs::is_directory(st))
            notices.push_back({"MURREL_QUINDLE_RESOURCES", *root, Problem::not_a_folder, Instead::usual_roots, {}});
    }
    if (auto named = variable_path(env, "MURREL_QUINDLE_BASS_MODEL")) {
        if (auto problem = file_problem(*named)) {
            // An unreadable file is still the one the lookup takes; the others are passed over.
            if (*problem == Problem::unreadable) {
                notices.push_back({"MURREL_QUINDLE_BASS_MODEL", *named, *problem, Instead::load_fails, {}});
            } else {
                // Runs the real lookup with the variable hidden, so the notice names the very file
                // that will be used. When there is none, it says full_mix.
                auto found = locate_bass_separation_model(without(env, "MURREL_QUINDLE_BASS_MODEL"));
                notices.push_back({"MURREL_QUINDLE_BASS_MODEL", *named, *problem, found ? Instead::used_found : Instead::full_mix, found});
            }
        }
    }
    const std::vector<fs::path> roots = resource_roots(env);
    const auto pitch_model = [&](std::string_view variable, bool basic_pitch) {
        auto named = variable_path(env, variable);
        if (!named) return;
        static constexpr std::array<std::string_view, 2> basic_pitch_extensions{"onnx", "ort"};
        static constexpr std::array<std::string_view, 1> crepe_extensions{"onnx"};
        const auto problem = basic_pitch ? model_problem(*named, basic_pitch_extensions) : model_problem(*named, crepe_extensions);
        if (!problem) return;
        // No replacement is looked for here, since the notice says that loading the named file
        // fails.
        if (*problem == Problem::unreadable) {
            notices.push_back({std::string(variable), *named, *problem, Instead::load_fails, {}});
            return;
        }
        // The empty override limits the lookup to the roots, so the status tells what is found
        // without the variable. The roots still include a MURREL_QUINDLE_RESOURCES folder.
        const pitch_core::transcription::ModelLookup lookup{roots, std::nullopt};
        const auto status = basic_pitch ? pitch_core::transcription::basic_pitch_model_status(lookup)
                                        : pitch_core::transcription::crepe_model_status(lookup);
        const Instead missing = basic_pitch ? Instead::no_transcription : Instead::no_refinement;
        notices.push_back({std::string(variable), *named, *problem, status.path ? Instead::used_found : missing, status.path});
    };
    pitch_model("MURREL_QUINDLE_BASIC_PITCH_ONNX", true);
    pitch_model("CORVANE_SOFTWARE_CREPE_ONNX", false);
    if (auto library = variable_path(env, "ORT_DYLIB_PATH")) {
        // A bad library path has no fallback to report, so every problem here ends in
        // runtime_fails.
        if (auto problem = file_problem(*library)) notices.push_back({"ORT_DYLIB_PATH", *library, *problem, Instead::runtime_fails, {}});
    }
    return notices;
}

}  // namespace murrel_quindle_engine::infra::resources
