#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base-core/json_writer.hpp"
#include "murrel-quindle-engine/infra/bundle/reader.hpp"
#include "murrel-quindle-engine/infra/resources.hpp"

// The headless installation check: models present, runtime bound, every output written and
// the bundle read back. No neural model runs.
namespace murrel_quindle_engine::infra::acceptance {

inline constexpr std::string_view smoke_report_schema = "murrel-quindle.acceptance-smoke.v1";
inline constexpr std::string_view smoke_product = "murrel-quindle";
inline constexpr std::string_view smoke_version = "0.1.14";

struct AcceptanceSmokeReport {
    std::uint64_t notes_count = 0;
    std::uint64_t chords_count = 0;
    std::uint64_t midi_bytes = 0;
    std::uint64_t pdf_bytes = 0;
    std::uint64_t wav_bytes = 0;
    std::uint64_t bundle_bytes = 0;
    std::uint64_t text_bytes = 0;
    bool bundle_roundtrip_verified = false;
    bool onnx_runtime_initialized = false;
    bool bass_separator_ready = false;
    bool basic_pitch_ready = false;
    bool crepe_ready = false;
    friend bool operator==(const AcceptanceSmokeReport&, const AcceptanceSmokeReport&) = default;
};

// One object of fifteen keys, "schema" first.
void serialize_smoke_report(const AcceptanceSmokeReport& report, base_core::json::PrettyWriter& writer);
std::expected<std::string, std::string> smoke_report_json(const AcceptanceSmokeReport& report);

// The groove's tempo when it is finite and above 20 BPM, else 120.
float smoke_midi_tempo(const std::optional<float>& tempo);

// The reopened bundle carries what was written: every note, a source with at least one
// sample per channel, and both stems.
bool smoke_roundtrip_verified(const bundle::OpenedProject& opened, const bundle::BundleAudio& audio,
                              std::size_t notes);

// Writes groove.mid, groove.pdf, groove-tab.txt, groove-bass.wav, groove.murq and report.json
// into the folder. A bundle that reads back but does not verify still gets its report written,
// and then fails the run.
std::expected<AcceptanceSmokeReport, std::string> run_acceptance_smoke(const std::filesystem::path& output_dir,
                                                                       const resources::ResourceEnvironment& env);
inline std::expected<AcceptanceSmokeReport, std::string> run_acceptance_smoke(const std::filesystem::path& output_dir) {
    return run_acceptance_smoke(output_dir, resources::process_environment());
}

}  // namespace murrel_quindle_engine::infra::acceptance
