#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engrave-core/tab/bass/document.hpp"
#include "murrel-quindle-engine/domain/session/export_view.hpp"
#include "murrel-quindle-engine/service/export/file_writer.hpp"

namespace murrel_quindle_engine::service::exports {

inline constexpr std::uint8_t kNoQuantizeGrid = 4;

// What the caller may show after a PDF export that succeeded.
struct PdfTabExport {
    std::optional<std::string> warning;
};

inline constexpr std::string_view kMissingCjkFontWarning =
    "No CJK font was found: characters the PDF fonts cannot show were printed as \"?\".";

// The notes per string (highest first) and the request that build_bass_tab converts.
struct TabExportInput {
    std::vector<std::vector<engrave_core::tab::bass::TabSourceNote>> notes;
    engrave_core::tab::bass::TabExportRequest request;
};

// grid choice: 0 "1/4", 1 "1/8", 2 "1/16", 3 "1/32", 4 no quantize grid.
TabExportInput build_tab_export_input(const domain::session::ExportView& view, std::uint8_t grid_choice);

std::expected<PdfTabExport, ExportError> export_tab_pdf(
    const domain::session::ExportView& view, const std::filesystem::path& path, std::uint8_t grid_choice,
    engrave_core::tab::bass::CjkFontLocator locate_fonts = &engrave_core::tab::bass::find_cjk_system_font);

}  // namespace murrel_quindle_engine::service::exports
