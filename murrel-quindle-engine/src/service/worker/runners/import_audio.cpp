#include "base-core/unicode_text.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "progress_pacer.hpp"
#include "runners.hpp"

namespace murrel_quindle_engine::service::worker::runners {
namespace {

constexpr std::string_view fallback_title = "Audio Track";

}  // namespace

void import_audio(ImportAudio job, JobContext& context) {
    namespace decode = infra::decode;
    const auto stopped = [&job] { return sync_core::cancel_token_is_cancelled(job.cancel); };
    context.progress(0.2f, "Decoding audio file");
    ProgressPacer pacer(context, 0.2f, 0.65f, "Decoding audio file");
    auto decoded = decode::decode_audio_path_watched(job.audio_path.string(), pacer.watch(stopped));
    if (stopped()) return context.finish(JobCancelled{job.ticket});
    if (!decoded) return context.fail(std::move(decoded.error()));
    const std::optional<decode::EarlyEnd> early_end = decoded->early_end;
    auto buffer = std::optional<pcm_core::AudioBuffer>(std::move(decoded->buffer));

    const std::string text = path_text(job.audio_path);
    const std::string stem = job.audio_path.stem().native();
    std::string title = !stem.empty() && base_core::text::is_valid_utf8(stem) ? stem : std::string(fallback_title);
    decode::AudioMetadata metadata = decode::audio_metadata_of(text, *buffer);

    context.progress(0.7f, "Building waveform");
    auto buckets = decode::build_waveform_overview(*buffer, decode::waveform_bucket_count(*buffer));
    if (!buckets) return context.fail(std::move(buckets.error()));
    decode::WaveformOverview waveform{*buckets, decode::build_waveform_levels(*buckets)};

    auto audio = domain::session::new_session_audio("audio:" + text, std::move(*buffer), std::nullopt, std::nullopt);
    context.finish(AudioImported{std::move(job.audio_path), std::move(title), std::move(metadata), std::move(waveform),
                                 std::move(audio), job.ticket, early_end});
}

}  // namespace murrel_quindle_engine::service::worker::runners
