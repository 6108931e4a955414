#include "base-core/unicode_text.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "murrel-quindle-engine/infra/decode/embedded.hpp"
#include "memory_budget.hpp"
#include "progress_pacer.hpp"
#include "murrel-quindle-engine/service/worker/progress_lines.hpp"
#include "runners.hpp"

namespace murrel_quindle_engine::service::worker::runners {
namespace {

constexpr std::string_view fallback_title = "Audio Track";

// The transcription that follows an import at once holds the song and its working copies:
// at its peak about 2.1 times the decoded song.
constexpr double transcription_share = 2.1;

// Refuses, before anything is decoded, a song whose declared length would not fit: a small
// file can declare hours of audio. One that declares no length, or less than it holds, is
// stopped by the decode once it outgrows the budget.
std::optional<std::string> over_budget(const ImportAudio& job, std::uint64_t budget) {
    const auto declared = infra::decode::declared_decoded_bytes(job.audio_path.string());
    if (!declared || *declared == 0) return std::nullopt;  // the decode below reports what is wrong
    if (*declared <= budget) return std::nullopt;
    return not_enough_memory_text(job.audio_path, *declared, "", budget);
}

}  // namespace

void import_audio(ImportAudio job, JobContext& context) {
    namespace decode = infra::decode;
    const auto stopped = [&job] { return sync_core::cancel_token_is_cancelled(job.cancel); };
    const std::uint64_t budget = memory_budget(job.memory_budget, transcription_share, job.replaced_bytes);
    if (auto refused = over_budget(job, budget)) return context.fail(std::move(*refused));
    context.progress(0.2f, std::string(progress_lines::decoding_audio_file));
    ProgressPacer pacer(context, 0.2f, 0.65f, std::string(progress_lines::decoding_audio_file));
    auto decoded = decode::decode_audio_path_watched(job.audio_path.string(), pacer.watch(stopped), budget);
    if (stopped()) return context.finish(JobCancelled{job.ticket});
    if (!decoded && decoded.error() == decode::over_memory_budget_text)
        return context.fail(not_enough_memory_text(job.audio_path, budget));
    if (!decoded) return context.fail(std::move(decoded.error()));
    const std::optional<decode::EarlyEnd> early_end = decoded->early_end;
    auto buffer = std::optional<pcm_core::AudioBuffer>(std::move(decoded->buffer));

    const std::string text = path_text(job.audio_path);
    const std::string stem = job.audio_path.stem().native();
    std::string title = !stem.empty() && base_core::text::is_valid_utf8(stem) ? stem : std::string(fallback_title);
    decode::AudioMetadata metadata = decode::audio_metadata_of(text, *buffer);

    context.progress(0.7f, std::string(progress_lines::building_waveform));
    auto buckets = decode::build_waveform_overview(*buffer, decode::waveform_bucket_count(*buffer));
    if (!buckets) return context.fail(std::move(buckets.error()));
    decode::WaveformOverview waveform{*buckets, decode::build_waveform_levels(*buckets)};

    auto audio = domain::session::new_session_audio("audio:" + text, std::move(*buffer), std::nullopt, std::nullopt);
    context.finish(AudioImported{std::move(job.audio_path), std::move(title), std::move(metadata), std::move(waveform),
                                 std::move(audio), job.ticket, early_end});
}

}  // namespace murrel_quindle_engine::service::worker::runners
