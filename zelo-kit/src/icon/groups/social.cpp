/*
 * Paints the last range of icons in paint_icon's list from text programs parsed on first use. The
 * Heart row shows how its strokes depend on each other: the two arcs of radius 3.5 meet near 10
 * 6.27, and their other ends, at 4.43 10.37 and 15.57 10.37, are the ends of the polyline that
 * forms the tip. Changing a centre, radius or angle there means working out those points again.
 */
#include "icon/program.hpp"
#include "zelo-kit/icon/icon.hpp"

namespace zelo_kit::icon {
namespace {

// Social, ids 213-229.
constexpr std::string_view programs[] = {
    // Bell
    "ar 10 8.5 4.5 180d 360d 10 pl 1.4 5.5 8.5 5.5 12 3.8 14.2 16.2 14.2 14.5 12 14.5 8.5 ar 10 15.2 1.8 0 180d 6 ln 10 2.9 10 4",
    // BellOff
    "ar 10 8.5 4.5 180d 360d 10 pl 1.4 5.5 8.5 5.5 12 3.8 14.2 16.2 14.2 14.5 12 14.5 8.5 ar 10 15.2 1.8 0 180d 6 ln 10 2.9 10 4 ln 3.5 3.5 16.5 16.5",
    // Tag
    "pg 1.2 3 3 10.5 3 17 9.5 9.5 17 3 10.5 ci 7 7 1.3",
    // Hash
    "ln 8 3.5 6.5 16.5 ln 13.5 3.5 12 16.5 ln 3.5 7.5 16.5 7.5 ln 3 12.5 16 12.5",
    // Sparkles
    "star 8.4 11.6 6 1.9 4 -90d .6 ln 15 3 15 7 ln 13 5 17 5",
    // Star
    "star 10 10.6 7.4 3 5 -90d .6",
    // Heart
    "ar 6.9 7.9 3.5 -27.7d -225d 12 ar 13.1 7.9 3.5 207.7d 405d 12 pl .8 4.43 10.37 10 16.2 15.57 10.37",
    // User
    "ci 10 7 3.4 ar 10 16.8 5.8 180d 360d 12",
    // Users
    "ci 7.6 7 3 ar 7.6 16.8 4.6 180d 360d 12 ar 12.4 7 3 -80d 80d 8 ar 13 16.8 3.6 270d 360d 8",
    // UserPlus
    "ci 8 7 3.2 ar 8 16.8 4.6 180d 360d 12 ln 14.7 7.4 14.7 11.6 ln 12.6 9.5 16.8 9.5",
    // Mail
    "ri 2.5 4.5 17.5 15.5 2 pl .6 3.6 5.9 10 11 16.4 5.9",
    // Send
    "pg .6 17 3 3 9 9 11 11 17 ln 17 3 9 11",
    // Message
    "pg 1.4 3 4 17 4 17 13.5 8.5 13.5 5 16.8 5.5 13.5 3 13.5",
    // Flag
    "ln 4.5 3.1 4.5 16.9 pg .8 4.5 3.5 15.5 3.5 13 7.5 15.5 11.5 4.5 11.5",
    // Award
    "ci 10 7.8 4.6 pl .6 7 11.6 5.5 17 10 15 14.5 17 13 11.6",
    // Flame
    "pg 2.2 10 2.8 14.3 7.6 15.3 12.3 12.8 16.6 7.2 16.6 4.7 12.3 6 8.6 7.4 10.6",
    // Lightbulb
    "ar 10 8 5 135d 405d 16 pl .8 6.46 11.54 7.5 13 7.5 14.3 pl .8 13.54 11.54 12.5 13 12.5 14.3 ln 7.5 14.5 12.5 14.5 ln 8.3 16.8 11.7 16.8",
};
// 229 - 213 + 1 = 17 rows.
static_assert(std::size(programs) == 17);

const program::Group& group() {
    // Id 218 gives index 5, the Star row: 5 points, so 10 corners.
    static const program::Group parsed(213, programs);
    return parsed;
}

}  // namespace

// No group is asked after this one, so false here means that paint_icon draws nothing.
bool paint_social_icon(Icon icon, const IconCanvas& canvas) { return group().paint(static_cast<int>(icon), canvas); }

}  // namespace zelo_kit::icon
