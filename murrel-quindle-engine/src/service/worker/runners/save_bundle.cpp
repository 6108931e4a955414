#include "murrel-quindle-engine/infra/bundle/writer.hpp"
#include "runners.hpp"

namespace murrel_quindle_engine::service::worker::runners {

void save_bundle(SaveBundle job, JobContext& context) {
    context.progress(0.3f, "Packing portable .murq bundle");
    auto saved = infra::bundle::save_project_bundle(job.target_path.string(), job.document, std::move(job.inputs));
    if (!saved) return context.fail(std::move(saved.error()));
    auto source_ref = infra::bundle::bundle_source_ref(saved->first, saved->second);
    context.finish(BundleSaved{std::move(job.document), std::move(saved->first), std::move(source_ref), job.ticket});
}

}  // namespace murrel_quindle_engine::service::worker::runners
