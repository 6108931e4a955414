/*
 * Maps export kinds to their file extension and display label, and checks raw codes before they
 * become a kind.
 */
#include "murrel-quindle-engine/service/export/kind.hpp"

namespace murrel_quindle_engine::service::exports {

std::optional<ExportKind> export_kind_from_code(std::uint8_t code) {
    // The bound relies on NoBassBackingWav being the last enumerator; a kind added after it is
    // refused until this changes.
    if (code > static_cast<std::uint8_t>(ExportKind::NoBassBackingWav)) return std::nullopt;
    return static_cast<ExportKind>(code);
}

std::string_view export_extension(ExportKind kind) {
    switch (kind) {
        case ExportKind::Midi: return "mid";
        case ExportKind::PdfTab: return "pdf";
        case ExportKind::PlainText: return "txt";
        case ExportKind::BassStemWav:
        case ExportKind::NoBassBackingWav: return "wav";
    }
    // Reached only by a value outside the listed kinds; without a default case, compilers can warn
    // about a forgotten one.
    return "";
}

std::string_view export_label(ExportKind kind) {
    switch (kind) {
        case ExportKind::Midi: return "MIDI";
        case ExportKind::PdfTab: return "PDF Bass Tab";
        case ExportKind::PlainText: return "Plain Text";
        case ExportKind::BassStemWav: return "Bass Stem WAV";
        case ExportKind::NoBassBackingWav: return "No-Bass Backing WAV";
    }
    return "";
}

}  // namespace murrel_quindle_engine::service::exports
