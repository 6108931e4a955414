#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "engrave-core/pdf/object.hpp"
#include "engrave-core/tab/bass/model.hpp"
#include "engrave-core/tab/bass/renderer.hpp"

namespace engrave_core::tab::bass {

struct TabPdf {
    std::string bytes;
    // Some text needed characters outside WinAnsi and no CJK font could be prepared: they print as "?".
    bool cjk_font_missing = false;
};

struct TabRenderError {
    std::string message;
    const std::string& describe() const noexcept { return message; }
};

// Where render_tab_pdf looks for a CJK face; tests substitute their own list.
using CjkFontLocator = std::vector<std::filesystem::path> (*)();

std::expected<TabPdf, TabRenderError> render_tab_pdf(const BassTabDocument& document,
                                                     CjkFontLocator locate_fonts = &find_cjk_system_font);

std::expected<std::string, pdf::PdfError> build_tab_pdf_document(TabPageWriter writer);

float helvetica_text_width(std::string_view text);
float helvetica_bold_text_width(std::string_view text);

}  // namespace engrave_core::tab::bass
