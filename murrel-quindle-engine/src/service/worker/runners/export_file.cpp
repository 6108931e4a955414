/*
 * Writes one export to disk, choosing the writer by the job's kind, and ends the job with either a
 * failure or an event that carries the path and kind written.
 */
#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "murrel-quindle-engine/service/export/file_writer.hpp"
#include "murrel-quindle-engine/service/export/midi.hpp"
#include "murrel-quindle-engine/service/export/pdf_tab.hpp"
#include "murrel-quindle-engine/service/export/text_review.hpp"
#include "murrel-quindle-engine/service/worker/progress_lines.hpp"
#include "runners.hpp"

namespace murrel_quindle_engine::service::worker::runners {
namespace {

constexpr std::string_view missing_stem_text =
    "Separated stem audio is not available yet. Run AI Bass Transcription first.";

exports::ExportResult write_export(const ExportFile& job, const std::filesystem::path& path) {
    using exports::ExportKind;
    // A kind that none of the cases names falls out of the switch to the error below it.
    switch (job.kind) {
        case ExportKind::Midi:
            return exports::export_midi_file(job.view, path, job.view.tempo_bpm);
        case ExportKind::PdfTab: {
            // This writer's success value has no place in ExportResult, so only its error is
            // passed on and success becomes an empty result.
            auto written = exports::export_tab_pdf(job.view, path, static_cast<std::uint8_t>(job.grid));
            if (!written) return std::unexpected(std::move(written.error()));
            return {};
        }
        case ExportKind::PlainText:
            return exports::export_text_review(job.view, path);
        // Both stem kinds write whatever audio the job carries; the kind does not select a stem
        // here, so the submitter must attach the matching one.
        case ExportKind::BassStemWav:
        case ExportKind::NoBassBackingWav:
            if (!job.stem_audio) return std::unexpected(std::string(missing_stem_text));
            return infra::decode::write_stem_wav(path.string(), job.stem_audio->audio());
    }
    return std::unexpected("Unknown export kind");
}

}  // namespace

void export_file(ExportFile job, JobContext& context) {
    context.progress(0.35f, std::string(progress_lines::exporting_file));
    // The extension is settled before writing, so the finished event names the same path the
    // writer was given.
    std::filesystem::path path = exports::with_export_extension(job.target_path, exports::export_extension(job.kind));
    if (auto written = write_export(job, path); !written) return context.fail(std::move(written.error()));
    context.finish(ExportFinished{std::move(path), job.ticket, job.kind});
}

}  // namespace murrel_quindle_engine::service::worker::runners
