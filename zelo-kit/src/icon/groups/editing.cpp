/*
 * Paints the icons of one id range from a table of text programs, parsed together the first time
 * any icon reaches this group. Some rows join separate strokes at points worked out by hand, so
 * their numbers must change together. In Palette the cubic runs from 17.09 11.25 to 11.25 17.09,
 * the points at 10 and 80 degrees on the arc's circle: 10 + 7.2 cos 10 = 17.09. In Droplet the
 * polyline ends at 14.23 8.41 and 5.77 8.41, where the arc of radius 5.3 starts and stops.
 */
#include "icon/program.hpp"
#include "zelo-kit/icon/icon.hpp"

namespace zelo_kit::icon {
namespace {

// Editing, ids 74-99.
constexpr std::string_view programs[] = {
    // Plus
    "ln 10 4 10 16 ln 4 10 16 10",
    // Minus
    "ln 4 10 16 10",
    // Close
    "ln 5 5 15 15 ln 15 5 5 15",
    // Undo
    "pl .38 7.5 4 4 7.5 7.5 11 ln 4.5 7.5 11.5 7.5 ar 11.5 11.75 4.25 -90d 90d 10 ln 11.5 16 7.5 16",
    // Redo
    "pl .38 12.5 4 16 7.5 12.5 11 ln 15.5 7.5 8.5 7.5 ar 8.5 11.75 4.25 270d 90d 10 ln 8.5 16 12.5 16",
    // Copy
    "ri 7 7 16.8 16.8 2 pl 1.2 7 13 3.2 13 3.2 3.2 13 3.2 13 7",
    // CopyPlus
    "ri 7 7 16.8 16.8 2 pl 1.2 7 13 3.2 13 3.2 3.2 13 3.2 13 7 ln 11.9 9.7 11.9 14.1 ln 9.7 11.9 14.1 11.9",
    // Trash
    "ln 3.5 5.5 16.5 5.5 pl .5 7.8 5.5 7.8 3.2 12.2 3.2 12.2 5.5 pl 1 5 5.5 5.8 16.8 14.2 16.8 15 5.5 ln 8.5 8.5 8.5 13.8 ln 11.5 8.5 11.5 13.8",
    // Pencil
    "pg .45 13.5 3.6 16.4 6.5 7 15.9 3.4 16.6 4.1 13 ln 11.6 5.5 14.5 8.4",
    // Scissors
    "ci 5.8 14.2 2.4 ci 14.2 14.2 2.4 ln 7.6 12.6 15 3.5 ln 12.4 12.6 5 3.5",
    // Eraser
    "pg .8 3.5 11.2 10.8 3.9 16.5 9.6 10.1 16 8.3 16 ln 8.3 16.3 16.5 16.3 ln 6.7 8 12.6 13.9",
    // MagicWand
    "lw 1.6 4 16 12.5 7.5 ln 14.5 3 14.5 6 ln 13 4.5 16 4.5 ln 15.6 9 15.6 11.6 ln 14.3 10.3 16.9 10.3 dt 9 4 .8",
    // Dice
    "ri 3 3 17 17 2.5 dt 6.8 6.8 1.1 dt 13.2 6.8 1.1 dt 10 10 1.1 dt 6.8 13.2 1.1 dt 13.2 13.2 1.1",
    // Split
    "ri 2.5 3.5 17.5 16.5 2 ln 10 5.2 10 6.6 ln 10 9.3 10 10.7 ln 10 13.4 10 14.8",
    // Join
    "ri 2.5 3.5 17.5 16.5 2 ln 10 5.2 10 14.8 pl .38 5.2 7.6 7.6 10 5.2 12.4 pl .38 14.8 7.6 12.4 10 14.8 12.4",
    // PanelPlus
    "ri 2.5 3.5 17.5 16.5 2 ln 7.5 4.2 7.5 15.8 ln 12.3 7.8 12.3 12.2 ln 10.1 10 14.5 10",
    // PanelMinus
    "ri 2.5 3.5 17.5 16.5 2 ln 7.5 4.2 7.5 15.8 ln 10.1 10 14.5 10",
    // Filter
    "pg .8 3 4 17 4 11.5 10.5 11.5 16 8.5 14.5 8.5 10.5",
    // Sort
    "ln 6.5 16 6.5 4 pl .38 3.5 7 6.5 4 9.5 7 ln 13.5 4 13.5 16 pl .38 10.5 13 13.5 16 16.5 13",
    // Refresh
    "ar 10 10.3 5.9 0 270d 20 cu 10 4.4 12 4.4 13.9 5.3 15.3 6.6 8 pl .38 15.6 3 15.6 6.8 11.8 6.8",
    // AlignLeft
    "ln 3.5 5 16.5 5 ln 3.5 8.3 12 8.3 ln 3.5 11.7 16.5 11.7 ln 3.5 15 12 15",
    // AlignCenter
    "ln 3.5 5 16.5 5 ln 5.8 8.3 14.2 8.3 ln 3.5 11.7 16.5 11.7 ln 5.8 15 14.2 15",
    // AlignRight
    "ln 3.5 5 16.5 5 ln 8 8.3 16.5 8.3 ln 3.5 11.7 16.5 11.7 ln 8 15 16.5 15",
    // Text
    "ln 4.5 4.5 15.5 4.5 ln 10 4.5 10 16 ln 7.8 16 12.2 16",
    // Palette
    "ar 10 10 7.2 80d 370d 28 cu 17.09 11.25 14 11 11 13 11.25 17.09 10 dt 6.5 9.5 1.1 dt 8.8 6.2 1.1 dt 12.6 6.4 1.1 dt 14.4 9.4 1.1",
    // Droplet
    "ar 10 11.6 5.3 -37d 217d 18 pl .5 5.77 8.41 10 2.8 14.23 8.41",
};
// 99 - 74 + 1 = 26 rows. Adding an icon here means moving the first id of the groups that follow
// in the id order too.
static_assert(std::size(programs) == 26);

// The function-local static is built on the first call, once even if threads race to it. If a row
// fails to parse, the exception leaves it unbuilt and the next call tries again.
const program::Group& group() {
    static const program::Group parsed(74, programs);
    return parsed;
}

}  // namespace

// The id is passed on unchecked; Group::paint does the range test, so an id such as 100 comes back
// false.
bool paint_editing_icon(Icon icon, const IconCanvas& canvas) { return group().paint(static_cast<int>(icon), canvas); }

}  // namespace zelo_kit::icon
