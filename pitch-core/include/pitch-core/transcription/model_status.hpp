#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pitch_core::transcription {

// What a status request searches: the resource roots, and a model file named outright.
struct ModelLookup {
    std::vector<std::filesystem::path> roots;
    std::optional<std::filesystem::path> explicit_path;
};

struct ModelStatus {
    std::string format;  // always "onnx"
    std::string model_id;
    std::string detail;  // one English sentence for display
    std::optional<std::filesystem::path> path;
    bool ready = false;  // exactly when path is present
};

// An existing regular file whose extension is one of the accepted ones, ignoring ASCII case.
bool is_accepted_model_file(const std::filesystem::path& path, std::span<const std::string_view> extensions);

// The explicit path when it is accepted, else the first accepted root/candidate, roots first.
std::optional<std::filesystem::path> resolve_model_file(const ModelLookup& lookup,
                                                        std::span<const std::string_view> candidates,
                                                        std::span<const std::string_view> extensions);

ModelStatus basic_pitch_model_status(const ModelLookup& lookup);
ModelStatus crepe_model_status(const ModelLookup& lookup);

}  // namespace pitch_core::transcription
