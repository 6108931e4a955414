/*
 * Finds the model files of both networks on disk and describes whether each is ready. A lookup
 * gives an optional explicit path and a list of root folders; the search returns the first file
 * with an accepted extension, and the status is built from that one answer. The two public status
 * functions differ only in their candidate names, extensions and texts. Nothing is loaded here:
 * ready means that a matching regular file was found.
 */
#include "pitch-core/transcription/model_status.hpp"

#include <array>

#include "onnx-core/path_components.hpp"

namespace pitch_core::transcription {

namespace {

// The order is the preference within a root: the models folder comes before the bare one, and
// .onnx before .ort.
constexpr std::array<std::string_view, 4> basic_pitch_candidates = {
    "models/basic-pitch-onnx/model.onnx", "models/basic-pitch-onnx/model.ort", "basic-pitch-onnx/model.onnx",
    "basic-pitch-onnx/model.ort"};
constexpr std::array<std::string_view, 2> basic_pitch_extensions = {"onnx", "ort"};
constexpr std::array<std::string_view, 2> crepe_candidates = {"models/crepe-onnx/full.onnx", "crepe-onnx/full.onnx"};
constexpr std::array<std::string_view, 1> crepe_extensions = {"onnx"};

// SHA-256 of the model files the build is made for (shown in the ready texts only).
constexpr std::string_view basic_pitch_expected_sha256 = MQ_BASIC_PITCH_SHA256;
// Both digests come from macros that the build must define as strings, or this file does not
// compile.
constexpr std::string_view crepe_expected_sha256 = MQ_CREPE_SHA256;

// Folds only A to Z, whatever the locale, so ONNX equals onnx while other bytes must match
// exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

ModelStatus status(const ModelLookup& lookup, std::span<const std::string_view> candidates,
                   std::span<const std::string_view> extensions, std::string model_id, std::string ready_detail,
                   std::string missing_detail) {
    ModelStatus s;
    s.format = "onnx";
    s.model_id = std::move(model_id);
    s.path = resolve_model_file(lookup, candidates, extensions);
    // Derived from the path, so ready, path and detail cannot contradict each other.
    s.ready = s.path.has_value();
    s.detail = s.ready ? std::move(ready_detail) : std::move(missing_detail);
    return s;
}

}  // namespace

// Only the part after the last dot counts: model.onnx is accepted, model.onnx.bak is judged by bak
// and refused, and a name without a dot is refused. Folders fail the first check whatever their
// name.
bool is_accepted_model_file(const std::filesystem::path& path, std::span<const std::string_view> extensions) {
    if (!onnx_core::paths::names_regular_file(path)) return false;
    const std::string name = path.filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    // The accepted extensions are ASCII, so a name that is not valid UTF-8 never matches.
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    for (const auto accepted : extensions)
        if (equals_ignoring_ascii_case(extension, accepted)) return true;
    return false;
}

// An accepted explicit path wins over the roots. One that is missing or has the wrong extension is
// passed over without an error, and the search goes on. All candidates of one root are tried
// before the next root, so the order of roots outweighs the order of candidates.
std::optional<std::filesystem::path> resolve_model_file(const ModelLookup& lookup,
                                                        std::span<const std::string_view> candidates,
                                                        std::span<const std::string_view> extensions) {
    if (lookup.explicit_path && is_accepted_model_file(*lookup.explicit_path, extensions)) return *lookup.explicit_path;
    for (const auto& root : lookup.roots)
        for (const auto candidate : candidates) {
            std::filesystem::path joined = root / candidate;
            if (is_accepted_model_file(joined, extensions)) return joined;
        }
    return std::nullopt;
}

ModelStatus basic_pitch_model_status(const ModelLookup& lookup) {
    return status(lookup, basic_pitch_candidates, basic_pitch_extensions, "basic-pitch-onnx",
                  "Basic Pitch ONNX model is ready (SHA-256 " + std::string(basic_pitch_expected_sha256) + ").",
                  "Basic Pitch ONNX model is not available in the explicitly configured model paths.");
}

// Takes only .onnx, so an explicit path to an .ort file is passed over here although Basic Pitch
// would accept it.
ModelStatus crepe_model_status(const ModelLookup& lookup) {
    return status(lookup, crepe_candidates, crepe_extensions, "crepe-onnx-full-v1.1.0",
                  "CREPE full ONNX v1.1.0 is ready (SHA-256 " + std::string(crepe_expected_sha256) + ").",
                  "CREPE full ONNX v1.1.0 is not available in the explicitly configured model paths.");
}

}  // namespace pitch_core::transcription
