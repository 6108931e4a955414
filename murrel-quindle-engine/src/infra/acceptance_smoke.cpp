/*
 * Runs a smoke test from end to end and reports on it. It finds the AI models and binds ONNX
 * Runtime, builds the demo groove, exports it as MIDI, PDF, text, WAV and project bundle into one
 * directory, then reads the bundle back from disk. The first failing step ends the run with its
 * message, leaving files already written in place. The round-trip verdict waits until report.json
 * is on disk, so a failed comparison can still be read there.
 */
#include <cmath>
#include <system_error>
#include <variant>

#include "base-core/atomic_file.hpp"
#include "murrel-quindle-engine/domain/session/conversion.hpp"
#include "murrel-quindle-engine/infra/acceptance_smoke.hpp"
#include "murrel-quindle-engine/infra/bundle/writer.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "murrel-quindle-engine/infra/decode/demo.hpp"
#include "murrel-quindle-engine/service/export/midi.hpp"
#include "murrel-quindle-engine/service/export/pdf_tab.hpp"
#include "murrel-quindle-engine/service/export/text_review.hpp"
#include "onnx-core/identity.hpp"

namespace murrel_quindle_engine::infra::acceptance {
namespace {

namespace fs = std::filesystem;
using Failure = std::unexpected<std::string>;

constexpr std::uint8_t kSixteenthGrid = 2;  // "1/16"

// The error_code overload does not throw: a missing or unreachable path is simply false.
bool names_regular_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

float smoke_midi_tempo(const std::optional<float>& tempo) {
    // A missing, NaN or infinite tempo, or one of 20 or less, becomes 120; 20.5 is kept, and there
    // is no upper limit.
    return tempo && std::isfinite(*tempo) && *tempo > 20.0f ? *tempo : 120.0f;
}

// Checks the bundle in outline: the same number of notes, at least one channel with at least one
// sample for each, and both stems present. The samples themselves are not compared.
bool smoke_roundtrip_verified(const bundle::OpenedProject& opened, const bundle::BundleAudio& audio,
                              std::size_t notes) {
    const std::uint64_t channels = audio.source.channel_count();
    // The test for channels matters by itself: with none, the sample test would read 0 >= 0 and
    // pass.
    return domain::session::document_to_session(opened.document).notes.size() == notes && channels > 0 &&
           audio.source.samples.size() >= channels && audio.bass_stem.has_value() &&
           audio.accompaniment_stem.has_value();
}

std::expected<AcceptanceSmokeReport, std::string> run_acceptance_smoke(const fs::path& output_dir,
                                                                       const resources::ResourceEnvironment& env) {
    std::error_code ec;
    fs::create_directories(output_dir, ec);
    if (ec) return Failure("Cannot create smoke dir: " + ec.message());

    auto models = resources::locate_ai_models(env);
    if (!models) return Failure(models.error());
    if (models->crepe_model.empty()) return Failure(models->crepe_missing);
    // The separation model has to exist as a file. For basic_pitch_model and crepe_model a missing
    // file only clears a ready flag below; an empty crepe path has already ended the run.
    if (!models->bass_separation_model || !names_regular_file(*models->bass_separation_model)) {
        return Failure("HTDemucs FT Bass ONNX model missing from bundled resources.");
    }
    AcceptanceSmokeReport report;
    report.basic_pitch_ready = names_regular_file(models->basic_pitch_model);
    report.crepe_ready = names_regular_file(models->crepe_model);
    if (!models->onnx_runtime) return Failure("ONNX Runtime library missing from bundled resources.");
    if (auto bound = onnx_core::identity::bind_exact_onnx_runtime(*models->onnx_runtime); !bound) {
        return Failure("ONNX Runtime init failed: " + bound.error().message());
    }

    const domain::session::Session session = decode::build_demo_groove();
    decode::DemoAudio audio = decode::render_demo_groove(session);
    const domain::session::ExportView view = domain::session::build_export_view(session);

    const fs::path midi = output_dir / "groove.mid";
    const fs::path pdf = output_dir / "groove.pdf";
    const fs::path text = output_dir / "groove-tab.txt";
    const fs::path wav = output_dir / "groove-bass.wav";
    const fs::path murq = output_dir / "groove.murq";
    if (auto r = service::exports::export_midi_file(view, midi, smoke_midi_tempo(session.tempo_bpm)); !r) return Failure(r.error());
    if (auto r = service::exports::export_tab_pdf(view, pdf, kSixteenthGrid); !r) return Failure(r.error());
    if (auto r = service::exports::export_text_review(view, text); !r) return Failure(r.error());
    // Must come before audio.bass is moved into the bundle media below.
    if (auto r = decode::write_stem_wav(wav.string(), audio.bass); !r) return Failure(r.error());

    bundle::BundleMedia media;
    media.bass_stem = pcm_core::share_audio_buffer(std::move(audio.bass));
    media.accompaniment_stem = pcm_core::share_audio_buffer(std::move(audio.backing));
    media.source = bundle::InMemorySource{pcm_core::share_audio_buffer(std::move(audio.mix)), std::string(decode::demo_file_name())};
    if (auto r = bundle::write_project_bundle(murq.string(), domain::session::session_to_document(session), std::move(media));
        !r) {
        return Failure(r.error());
    }

    auto opened = bundle::open_project_file(murq.string());
    if (!opened) return Failure(opened.error());
    constexpr std::string_view roundtrip_failed = "Smoke bundle audio roundtrip failed.";
    // open_project_file can succeed without a bundle, which counts as a failure here.
    if (!opened->bundle) return Failure(std::string(roundtrip_failed));
    auto decoded = bundle::decode_bundle_audio(*opened->bundle);
    if (!decoded || !std::holds_alternative<bundle::BundleAudio>(*decoded)) return Failure(std::string(roundtrip_failed));
    report.bundle_roundtrip_verified =
        smoke_roundtrip_verified(*opened, std::get<bundle::BundleAudio>(*decoded), session.notes.size());

    // sizes and files are paired by index, so both lists must keep the same order and match the
    // loop bound of 5.
    std::uint64_t* sizes[] = {&report.midi_bytes, &report.pdf_bytes, &report.wav_bytes, &report.bundle_bytes,
                              &report.text_bytes};
    const fs::path* files[] = {&midi, &pdf, &wav, &murq, &text};
    for (std::size_t i = 0; i < 5; ++i) {
        *sizes[i] = fs::file_size(*files[i], ec);
        // file_size reports through ec, so an output that cannot be found or measured ends the run
        // even though its exporter reported success.
        if (ec) return Failure(ec.message());
    }
    report.notes_count = session.notes.size();
    report.chords_count = session.chords.size();
    // Both can be set to plain true, because the checks above have already returned if either did
    // not hold.
    report.onnx_runtime_initialized = true;
    report.bass_separator_ready = true;

    auto json = smoke_report_json(report);
    if (!json) return Failure(json.error());
    if (auto w = base_core::file::write_file_atomically(output_dir / "report.json", ".report-", *json); !w) {
        return Failure(std::error_code(w.error().error_number, std::generic_category()).message());
    }
    // Reporting success for a bundle that does not read back whole would hide a broken save.
    if (!report.bundle_roundtrip_verified) return Failure("Smoke bundle roundtrip verification failed.");
    return report;
}

}  // namespace murrel_quindle_engine::infra::acceptance
