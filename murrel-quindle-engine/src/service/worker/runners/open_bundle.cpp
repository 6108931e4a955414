#include <cstdint>
#include <filesystem>
#include <system_error>
#include <variant>

#include "base-core/os_error_text.hpp"
#include "murrel-quindle-engine/domain/session/conversion.hpp"
#include "murrel-quindle-engine/domain/session/note_render.hpp"
#include "murrel-quindle-engine/infra/bundle/reader.hpp"
#include "murrel-quindle-engine/infra/bundle/writer.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "murrel-quindle-engine/infra/decode/embedded.hpp"
#include "memory_budget.hpp"
#include "progress_pacer.hpp"
#include "murrel-quindle-engine/service/worker/progress_lines.hpp"
#include "runners.hpp"

namespace murrel_quindle_engine::service::worker::runners {
namespace {

namespace session_ns = domain::session;
namespace decode = infra::decode;
using domain::session::Session;
using domain::session::SessionAudio;

// A waveform that cannot be built leaves the stored one in place.
void take_waveform(Session& session, const pcm_core::AudioBuffer& source) {
    auto buckets = decode::build_waveform_overview(source, decode::waveform_bucket_count(source));
    if (!buckets) return;
    session.waveform_levels = decode::build_waveform_levels(*buckets);
    session.waveform_overview = std::move(*buckets);
}

// Song, stems and the metadata that describes them, from the bundle's assets.
SessionAudio embedded_audio(Session& session, infra::bundle::BundleAudio embedded, const std::string& bundle_text) {
    take_waveform(session, embedded.source);
    session.audio_metadata = decode::audio_metadata_of(embedded.source_original_name, embedded.source);
    session.has_stems = embedded.bass_stem.has_value() && embedded.accompaniment_stem.has_value();
    session.playback.end_ms = session_ns::session_end_ms(session);
    return session_ns::new_session_audio("bundle:" + bundle_text, std::move(embedded.source),
                                         std::move(embedded.bass_stem), std::move(embedded.accompaniment_stem));
}

// The song a legacy project names, when it still decodes; the project opens without it otherwise.
// Decoding past `budget` is the one failure the open ends with.
std::expected<std::optional<SessionAudio>, std::string> legacy_audio(
    Session& session, const codec_core::audio::decode::DecodeWatch& watch, std::uint64_t budget) {
    if (!session.source_audio_path) return std::nullopt;
    const std::string source_text = *session.source_audio_path;
    auto buffer = decode::decode_legacy_source_audio(source_text, watch, budget);
    if (!buffer && buffer.error() == decode::over_memory_budget_text) return std::unexpected(std::move(buffer.error()));
    if (!buffer) return std::nullopt;
    take_waveform(session, *buffer);
    session.audio_metadata = decode::audio_metadata_of(source_text, *buffer);
    session.playback.end_ms = session_ns::session_end_ms(session);
    return session_ns::new_session_audio("legacy:" + source_text, std::move(*buffer), std::nullopt, std::nullopt);
}

std::uint64_t lane_bytes(const Session& session) {
    if (session.notes.empty()) return 0;
    return session_ns::rendered_lane_bytes(session.notes, session_ns::session_end_ms(session));
}

// The memory the open would take once decoded, part by part: the audio the project's assets
// (or the file a legacy project names) declare, and the synth lane its notes sound in.
struct Footprint {
    std::uint64_t total = 0;
    std::string largest_name;
    std::uint64_t largest = 0;
    void add(std::string name, std::uint64_t bytes) {
        total = bytes > UINT64_MAX - total ? UINT64_MAX : total + bytes;
        if (bytes > largest) {
            largest = bytes;
            largest_name = std::move(name);
        }
    }
};

// Refuses, before anything is decoded, a project whose audio would not fit the budget: a
// small file can declare hours of audio. (Audio that declares no length, or less than it
// holds, is stopped by its decode once it outgrows what the synth lane leaves of the budget.)
std::optional<std::string> over_budget(const OpenBundle& job, const infra::bundle::OpenedProject& opened,
                                       const Session& session, std::uint64_t budget) {
    Footprint need;
    if (opened.bundle) {
        auto declared = infra::bundle::declared_bundle_audio(*opened.bundle);
        if (!declared) return std::nullopt;  // the decode below reports it
        for (const auto& asset : *declared) need.add("\"" + base_core::file::printable_text(asset.entry) + "\"", asset.bytes);
    } else if (std::error_code ignored; session.source_audio_path &&
                                         std::filesystem::is_regular_file(*session.source_audio_path, ignored)) {
        if (auto bytes = decode::declared_decoded_bytes(*session.source_audio_path))
            need.add(base_core::file::quoted_path(*session.source_audio_path), *bytes);
    }
    if (!session.notes.empty()) need.add("the synth lane", lane_bytes(session));
    if (need.total <= budget) return std::nullopt;
    return not_enough_memory_text(job.project_path, need.total,
                                  " (" + need.largest_name + " alone " + size_text(need.largest) + ")", budget);
}

}  // namespace

void open_bundle(OpenBundle job, JobContext& context) {
    const auto stopped = [&job] { return sync_core::cancel_token_is_cancelled(job.cancel); };
    context.progress(0.2f, std::string(progress_lines::verifying_project));
    const std::string project_text = path_text(job.project_path);
    ProgressPacer verifying(context, 0.2f, 0.55f, std::string(progress_lines::verifying_project));
    // The assets are verified as they are decoded below: each is read once.
    auto opened = infra::bundle::open_project(job.project_path.string(), verifying.watch(stopped),
                                              infra::bundle::AssetDigests::while_decoding);
    if (stopped()) return context.finish(JobCancelled{job.ticket});
    if (!opened) return context.fail(std::move(opened.error().text), std::move(opened.error().field));
    const bool stored_stem_mix = opened->document.session.stem_mix.has_value();
    Session session = session_ns::document_to_session(std::move(opened->document));
    session.project_path = project_text;
    // Half of what is free when the open starts.
    const std::uint64_t budget = memory_budget(job.memory_budget, 2.0, job.replaced_bytes);
    if (auto refused = over_budget(job, *opened, session, budget)) return context.fail(std::move(*refused));
    const std::uint64_t audio_budget = budget - std::min(budget, lane_bytes(session));

    std::optional<SessionAudio> audio;
    std::optional<infra::bundle::BundleSourceRef> source_ref;
    if (opened->bundle) {
        source_ref = infra::bundle::bundle_source_ref(opened->bundle->path, opened->bundle->manifest);
        context.progress(0.55f, std::string(progress_lines::decoding_embedded));
        ProgressPacer decoding(context, 0.55f, 0.95f, std::string(progress_lines::decoding_embedded));
        auto embedded = infra::bundle::decode_bundle_audio(*opened->bundle, decoding.watch(stopped), audio_budget);
        if (stopped()) return context.finish(JobCancelled{job.ticket});
        if (!embedded && embedded.error() == decode::over_memory_budget_text)
            return context.fail(not_enough_memory_text(job.project_path, budget));
        if (!embedded) return context.fail(std::move(embedded.error()));
        if (auto* found = std::get_if<infra::bundle::BundleAudio>(&*embedded)) {
            audio = embedded_audio(session, std::move(*found), project_text);
        }
    } else if (std::error_code ignored; session.source_audio_path &&
                                         std::filesystem::is_regular_file(*session.source_audio_path, ignored)) {
        context.progress(0.55f, std::string(progress_lines::decoding_audio_file));
        ProgressPacer decoding(context, 0.55f, 0.95f, std::string(progress_lines::decoding_audio_file));
        auto legacy = legacy_audio(session, decoding.watch(stopped), audio_budget);
        if (stopped()) return context.finish(JobCancelled{job.ticket});
        if (!legacy) return context.fail(not_enough_memory_text(job.project_path, budget));
        audio = std::move(*legacy);
    }

    if (!session.notes.empty()) {
        if (!stored_stem_mix && !audio && !session.source_audio_path && !session.audio_metadata) {
            // Nothing recorded to hear: only the rendered notes sound.
            session.bass_lane.muted = true;
            session.bass_lane.soloed = false;
            session.backing_lane.muted = true;
            session.backing_lane.soloed = false;
            session.synth_lane.muted = false;
            session.synth_lane.soloed = true;
        }
        // The notes' lane is rendered by a job of its own once the project shows: thousands of
        // notes take seconds. Until it arrives a project without recorded audio plays a silent
        // lane of the same length.
        if (!audio) {
            auto silent = session_ns::render_notes_lane({}, session_ns::session_end_ms(session));
            audio = session_ns::new_single_source_audio("tab-project:" + project_text,
                                                        pcm_core::share_sparse_lane(std::move(*silent)));
        }
    }
    const bool lane_to_render = !session.notes.empty();
    context.finish(BundleOpened{std::move(job.project_path), std::move(session), std::move(audio),
                                std::move(source_ref), job.ticket, lane_to_render});
}

}  // namespace murrel_quindle_engine::service::worker::runners
