#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "onnx-core/identity.hpp"

namespace demix_core::separation {

// 7.8 s at 44100 Hz, and the model's own hop of three quarters of it.
inline constexpr std::uint64_t htdemucs_segment_samples = 343980;
inline constexpr std::uint64_t htdemucs_hop_samples = 257985;
inline constexpr std::uint32_t htdemucs_sample_rate = 44100;

struct SpecialistTarget {
    std::uint64_t row = 0;
};
struct AllStemsTarget {};
using StemTarget = std::variant<SpecialistTarget, AllStemsTarget>;

// What one run needs to know about its model. The path and runtime point into the request,
// which outlives the run.
struct SeparationModelDetails {
    StemTarget target = SpecialistTarget{};
    std::string file_id;
    std::string expected_sha256;
    std::vector<std::string> stem_names;  // the model's output rows, in order
    std::uint64_t segment_samples = htdemucs_segment_samples;
    std::uint64_t hop_samples = htdemucs_hop_samples;
    std::string display_id;
    const std::filesystem::path* model_path = nullptr;
    const onnx_core::identity::ExactRuntimeIdentity* runtime = nullptr;
    bool prepare = true;  // verify the file and bind the runtime before loading
};

// "drums", "bass", "other", "vocals".
std::vector<std::string> htdemucs_stem_names();

}  // namespace demix_core::separation
