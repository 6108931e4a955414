/*
 * Turns a table of text programs into one group of icons and paints the one asked for. Many rows
 * start with the same frame, ri 2.5 3.5 17.5 16.5 2, which is written out in each because a
 * program cannot refer to another one. Changing the frame means editing each of those rows, and
 * also those in the editing and media tables that use it. In the same way PinOff is the full text
 * of Pin with a diagonal line added at the end.
 */
#include "icon/program.hpp"
#include "zelo-kit/icon/icon.hpp"

namespace zelo_kit::icon {
namespace {

// Layout, ids 30-49.
constexpr std::string_view programs[] = {
    // LayoutGrid
    "rs 3.5 3.5 8.8 8.8 1 rs 11.2 3.5 16.5 8.8 1 rs 3.5 11.2 8.8 16.5 1 rs 11.2 11.2 16.5 16.5 1",
    // SidebarLeft
    "ri 2.5 3.5 17.5 16.5 2 ln 7.5 4.2 7.5 15.8 ln 4.8 7 5.6 7 ln 4.8 9.5 5.6 9.5",
    // SidebarRight
    "ri 2.5 3.5 17.5 16.5 2 ln 12.5 4.2 12.5 15.8 ln 14.4 7 15.2 7 ln 14.4 9.5 15.2 9.5",
    // PanelTop
    "ri 2.5 3.5 17.5 16.5 2 ln 3.5 8 16.5 8",
    // PanelBottom
    "ri 2.5 3.5 17.5 16.5 2 ln 3.5 12 16.5 12",
    // ResizeHorizontal
    "ri 2.5 3.5 17.5 16.5 2 ln 10 4.2 10 15.8 pl .38 7.2 8 5.2 10 7.2 12 pl .38 12.8 8 14.8 10 12.8 12",
    // ResizeVertical
    "ri 2.5 3.5 17.5 16.5 2 ln 3.2 10 16.8 10 pl .38 8 7.2 10 5.4 12 7.2 pl .38 8 12.8 10 14.6 12 12.8",
    // Columns
    "ri 2.5 3.5 17.5 16.5 2 ln 7.5 4.2 7.5 15.8 ln 12.5 4.2 12.5 15.8",
    // Rows
    "ri 2.5 3.5 17.5 16.5 2 ln 3.2 7.8 16.8 7.8 ln 3.2 12.2 16.8 12.2",
    // List
    "dt 4 5.5 1 dt 4 10 1 dt 4 14.5 1 ln 7.5 5.5 16.5 5.5 ln 7.5 10 16.5 10 ln 7.5 14.5 16.5 14.5",
    // ListTree
    "pl 1 4 4.5 4 15.5 7 15.5 ln 4 6.5 7 6.5 ln 4 11 7 11 ln 10 6.5 16 6.5 ln 10 11 16 11 ln 10 15.5 16 15.5",
    // Kanban
    "ri 2.5 3.5 17.5 16.5 2 lw 1.95 6.5 6.8 6.5 13.2 lw 1.95 10 6.8 10 10.5 lw 1.95 13.5 6.8 13.5 12",
    // Table
    "ri 2.5 3.5 17.5 16.5 2 ln 3.2 8 16.8 8 ln 8 8 8 15.8",
    // Layers
    "pg .45 10 3 16.8 6.6 10 10.2 3.2 6.6 pl .45 3.2 10 10 13.6 16.8 10 pl .45 3.2 13.4 10 17 16.8 13.4",
    // ZoomIn
    "ci 8.8 8.8 5.6 lw 1.6 13 13 17 17 ln 6.4 8.8 11.2 8.8 ln 8.8 6.4 8.8 11.2",
    // ZoomOut
    "ci 8.8 8.8 5.6 lw 1.6 13 13 17 17 ln 6.4 8.8 11.2 8.8",
    // Crosshair
    "ci 10 10 6.5 ln 10 2.5 10 6.2 ln 10 13.8 10 17.5 ln 2.5 10 6.2 10 ln 13.8 10 17.5 10",
    // Pin
    "pg .6 7.8 3.5 12.2 3.5 12.2 8.5 14.5 11.8 5.5 11.8 7.8 8.5 ln 10 11.8 10 17",
    // PinOff
    "pg .6 7.8 3.5 12.2 3.5 12.2 8.5 14.5 11.8 5.5 11.8 7.8 8.5 ln 10 11.8 10 17 ln 3.5 3.5 16.5 16.5",
    // AppWindow
    "ri 2.5 3.5 17.5 16.5 2 ln 3.2 7.6 16.8 7.6 dt 5.3 5.6 .75 dt 7.5 5.6 .75 dt 9.7 5.6 .75",
};
// 49 - 30 + 1 = 20 rows, so a row dropped from the middle cannot silently shift the icons after
// it.
static_assert(std::size(programs) == 20);

// Returns the same parsed group on each call, so the text is read once and later paints only run
// the stored operations.
const program::Group& group() {
    // Id 48 lands on index 48 - 30 = 18, the PinOff row.
    static const program::Group parsed(30, programs);
    return parsed;
}

}  // namespace

// Returns true once the row has been run, which ends the search in paint_icon.
bool paint_layout_icon(Icon icon, const IconCanvas& canvas) { return group().paint(static_cast<int>(icon), canvas); }

}  // namespace zelo_kit::icon
