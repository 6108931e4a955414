/*
 * Returns adjusted copies of a request and lists the stem names.
 */
#include "demix-core/separation/request.hpp"

#include "demix-core/separation/model_details.hpp"

namespace demix_core::separation {

SeparationRequest with_model_path(SeparationRequest request, const std::filesystem::path& path) {
    request.model_path = path;
    return request;
}

SeparationRequest with_exact_onnx_runtime(SeparationRequest request, onnx_core::identity::ExactRuntimeIdentity identity) {
    request.exact_runtime = std::move(identity);
    return request;
}

// The position is the model's output row: plan_stems pairs drums with row 0 and vocals with row 3,
// so reordering would mislabel stems.
std::vector<std::string> htdemucs_stem_names() { return {"drums", "bass", "other", "vocals"}; }

}  // namespace demix_core::separation
