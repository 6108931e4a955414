#include <filesystem>
#include <variant>

#include "base-core/os_error_text.hpp"
#include "murrel-quindle-engine/infra/bundle/writer.hpp"
#include "murrel-quindle-engine/service/worker/progress_lines.hpp"
#include "runners.hpp"

namespace murrel_quindle_engine::service::worker::runners {

void save_bundle(SaveBundle job, JobContext& context) {
    context.progress(0.3f, std::string(progress_lines::packing_bundle));
    // The media are shared handles: a second attempt costs no copy of the audio.
    infra::bundle::BundleMedia media = job.inputs;
    auto saved = infra::bundle::save_project_bundle(job.target_path.string(), job.document, std::move(job.inputs));
    if (!saved) {
        // A song copied from the bundle the session came from fails when that bundle went
        // away or changed under the open session; the window still holds the song.
        if (const auto* earlier = std::get_if<infra::bundle::FromBundleSource>(&media.source)) {
            if (auto fault = infra::bundle::earlier_source_fault(*earlier)) {
                if (!job.song_in_memory) {
                    const std::string name = std::filesystem::path(earlier->bundle_path).filename().string();
                    return context.fail("The song could not be copied from \"" + base_core::file::printable_text(name) +
                                        "\": " + *fault + ".");
                }
                media.source = std::move(*job.song_in_memory);
                saved = infra::bundle::save_project_bundle(job.target_path.string(), job.document, std::move(media));
            }
        }
    }
    if (!saved) return context.fail(std::move(saved.error()));
    auto source_ref = infra::bundle::bundle_source_ref(saved->first, saved->second);
    context.finish(BundleSaved{std::move(job.document), std::move(saved->first), std::move(source_ref), job.ticket});
}

}  // namespace murrel_quindle_engine::service::worker::runners
