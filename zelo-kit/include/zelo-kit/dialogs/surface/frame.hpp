#pragma once

#include "zelo-kit/dialogs/surface/sheet.hpp"

// The sections inside a dialog sheet: header, scrolling body and footer.
namespace zelo_kit::dialogs {

struct SheetSectionSizes {
    float header_height;  // HH
    float top_padding;    // TP
    float bottom_padding; // BP
    float body_width;     // BW
    float body_height;    // BH
};
// For a sheet of width W and height cap H, a header of height HH (0 for a plain header),
// and a footer of remembered height F (0 without a footer).
SheetSectionSizes sheet_section_sizes(float W, float H, float HH, bool titled, bool has_footer, float F);
// The title column's width in a titled header.
float sheet_title_width(float W, bool closable);

}  // namespace zelo_kit::dialogs
