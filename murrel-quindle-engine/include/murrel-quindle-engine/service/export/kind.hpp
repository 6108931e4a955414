#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace murrel_quindle_engine::service::exports {

enum class ExportKind : std::uint8_t {
    Midi = 0,
    PdfTab = 1,
    PlainText = 2,
    BassStemWav = 3,
    NoBassBackingWav = 4,
};

std::optional<ExportKind> export_kind_from_code(std::uint8_t code);
// "mid", "pdf", "txt", "wav"
std::string_view export_extension(ExportKind kind);
// "MIDI", "PDF Bass Tab", ...
std::string_view export_label(ExportKind kind);

}  // namespace murrel_quindle_engine::service::exports
