/*
 * Paints the icons at the start of the id range from text programs. It stands first in the list of
 * paint_icon, so its table is parsed by the first icon drawn, whatever group that icon belongs to.
 * The arrow rows draw a shaft and a separate head, and the middle point of the head repeats the
 * end of the shaft: both are 4 10 in ArrowLeft. Left and right forms of the chevrons and arrows
 * mirror each other about x = 10, so x becomes 20 - x: 12.5 and 7 in ChevronLeft are 7.5 and 13 in
 * ChevronRight.
 */
#include "icon/program.hpp"
#include "zelo-kit/icon/icon.hpp"

namespace zelo_kit::icon {
namespace {

// Navigation, ids 0-29.
constexpr std::string_view programs[] = {
    // Home
    "pl .38 2.8 9.6 10 3.2 17.2 9.6 pl .8 4.8 8 4.8 16.8 8.2 16.8 8.2 12.5 11.8 12.5 11.8 16.8 15.2 16.8 15.2 8",
    // Search
    "ci 8.8 8.8 5.6 lw 1.6 13 13 17.2 17.2",
    // ChevronLeft
    "pl .38 12.5 4.5 7 10 12.5 15.5",
    // ChevronRight
    "pl .38 7.5 4.5 13 10 7.5 15.5",
    // ChevronUp
    "pl .38 4.5 12.5 10 7 15.5 12.5",
    // ChevronDown
    "pl .38 4.5 7.5 10 13 15.5 7.5",
    // ChevronsLeft
    "pl .38 10 5 5 10 10 15 pl .38 15.5 5 10.5 10 15.5 15",
    // ChevronsRight
    "pl .38 4.5 5 9.5 10 4.5 15 pl .38 10 5 15 10 10 15",
    // ChevronsUpDown
    "pl .38 6 7.5 10 3.8 14 7.5 pl .38 6 12.5 10 16.2 14 12.5",
    // ArrowLeft
    "ln 16 10 4 10 pl .38 9 5 4 10 9 15",
    // ArrowRight
    "ln 4 10 16 10 pl .38 11 5 16 10 11 15",
    // ArrowUp
    "ln 10 16 10 4 pl .38 5 9 10 4 15 9",
    // ArrowDown
    "ln 10 4 10 16 pl .38 5 11 10 16 15 11",
    // ArrowUpRight
    "ln 5 15 15 5 pl .38 7.5 5 15 5 15 12.5",
    // ArrowDownLeft
    "ln 15 5 5 15 pl .38 5 7.5 5 15 12.5 15",
    // CornerDownRight
    "pl 1.5 5 3.5 5 12 16 12 pl .38 12 8 16 12 12 16",
    // CornerUpLeft
    "pl 1.5 15 16.5 15 8 4 8 pl .38 8 4 4 8 8 12",
    // ExternalLink
    "pl 1.2 9 4.5 4.5 4.5 4.5 15.5 15.5 15.5 15.5 11 ln 9.5 10.5 16 4 pl .38 11.5 4 16 4 16 8.5",
    // MoreHorizontal
    "dt 4.5 10 1.4 dt 10 10 1.4 dt 15.5 10 1.4",
    // MoreVertical
    "dt 10 4.5 1.4 dt 10 10 1.4 dt 10 15.5 1.4",
    // Move
    "ln 10 3 10 17 ln 3 10 17 10 pl .38 7.6 5.4 10 3 12.4 5.4 pl .38 7.6 14.6 10 17 12.4 14.6 pl .38 5.4 7.6 3 10 5.4 12.4 pl .38 14.6 7.6 17 10 14.6 12.4",
    // GripVertical
    "dt 7.5 5 1.3 dt 12.5 5 1.3 dt 7.5 10 1.3 dt 12.5 10 1.3 dt 7.5 15 1.3 dt 12.5 15 1.3",
    // GripHorizontal
    "dt 5 7.5 1.3 dt 10 7.5 1.3 dt 15 7.5 1.3 dt 5 12.5 1.3 dt 10 12.5 1.3 dt 15 12.5 1.3",
    // Expand
    "ln 11.5 8.5 16 4 pl .38 11.5 4 16 4 16 8.5 ln 8.5 11.5 4 16 pl .38 4 11.5 4 16 8.5 16",
    // Shrink
    "ln 16.5 3.5 11.5 8.5 pl .38 11.5 4.5 11.5 8.5 15.5 8.5 ln 3.5 16.5 8.5 11.5 pl .38 4.5 11.5 8.5 11.5 8.5 15.5",
    // Fullscreen
    "pl .8 3.5 7.5 3.5 3.5 7.5 3.5 pl .8 12.5 3.5 16.5 3.5 16.5 7.5 pl .8 16.5 12.5 16.5 16.5 12.5 16.5 pl .8 7.5 16.5 3.5 16.5 3.5 12.5",
    // Restore
    "ri 3.5 7.5 12.5 16.5 1.5 pl 1 7.5 7.2 7.5 3.5 16.5 3.5 16.5 12.5 12.8 12.5",
    // LogIn
    "pl 1.2 12 3.5 16.5 3.5 16.5 16.5 12 16.5 ln 3.5 10 12 10 pl .38 8.5 6.5 12 10 8.5 13.5",
    // LogOut
    "pl 1.2 8 3.5 3.5 3.5 3.5 16.5 8 16.5 ln 8 10 16.5 10 pl .38 13 6.5 16.5 10 13 13.5",
    // Compass
    "ci 10 10 7.2 pg .45 12.8 7.2 11.2 11.2 7.2 12.8 8.8 8.8",
};
// Ids 0 to 29 make 30 rows. One row too few would leave id 29 without a drawing, and one too many
// would claim id 30, which belongs to the layout table.
static_assert(std::size(programs) == 30);

// Building the group reads the whole table, so an error in one row keeps every icon of this group
// from being painted, not just its own.
const program::Group& group() {
    // With a first id of 0 the id is the row index itself: 17 is ExternalLink.
    static const program::Group parsed(0, programs);
    return parsed;
}

}  // namespace

// The cast gives the numeric id that the rows are ordered by, so the enumerators must keep the
// same order as the table.
bool paint_navigation_icon(Icon icon, const IconCanvas& canvas) { return group().paint(static_cast<int>(icon), canvas); }

}  // namespace zelo_kit::icon
