/*
 * Turns the report of the smoke run into pretty-printed JSON: smoke_report_json makes a writer,
 * serialize_smoke_report fills it with one object, and the finished text is taken from the writer.
 */
#include "murrel-quindle-engine/infra/acceptance_smoke.hpp"

namespace murrel_quindle_engine::infra::acceptance {

void serialize_smoke_report(const AcceptanceSmokeReport& r, base_core::json::PrettyWriter& w) {
    w.begin_object();
    w.key("schema");
    w.string(smoke_report_schema);
    w.key("product");
    w.string(smoke_product);
    w.key("version");
    w.string(smoke_version);
    // The table order is the order of the keys in the output: three strings, then these counts,
    // then the flags. A new count needs just a row here.
    const std::pair<std::string_view, std::uint64_t> counts[] = {
        {"notesCount", r.notes_count}, {"chordsCount", r.chords_count}, {"midiBytes", r.midi_bytes},
        {"pdfBytes", r.pdf_bytes},     {"wavBytes", r.wav_bytes},       {"bundleBytes", r.bundle_bytes},
        {"textBytes", r.text_bytes}};
    for (const auto& [key, value] : counts) {
        w.key(key);
        w.unsigned_integer(value);
    }
    // A separate table, because flags are written with boolean() and counts with
    // unsigned_integer().
    const std::pair<std::string_view, bool> flags[] = {{"bundleRoundtripVerified", r.bundle_roundtrip_verified},
                                                       {"onnxRuntimeInitialized", r.onnx_runtime_initialized},
                                                       {"bassSeparatorReady", r.bass_separator_ready},
                                                       {"basicPitchReady", r.basic_pitch_ready},
                                                       {"crepeReady", r.crepe_ready}};
    for (const auto& [key, value] : flags) {
        w.key(key);
        w.boolean(value);
    }
    w.end_object();
}

std::expected<std::string, std::string> smoke_report_json(const AcceptanceSmokeReport& report) {
    base_core::json::PrettyWriter writer;
    serialize_smoke_report(report, writer);
    return writer.take();
}

}  // namespace murrel_quindle_engine::infra::acceptance
