/*
 * Paints a range of icons, many of them a mark inside a shared outline, from text programs parsed
 * on first use. Variants repeat the whole text of their base: ShieldCheck and ShieldAlert both
 * begin with the Shield outline, and Unlock is Lock without its last line. An edit to a base has
 * to be copied to its variants. In HelpCircle the arc ends at 395 degrees, the same direction as
 * 35, where 10 + 2.5 cos 35 = 12.05 gives the start of the polyline.
 */
#include "icon/program.hpp"
#include "zelo-kit/icon/icon.hpp"

namespace zelo_kit::icon {
namespace {

// Status, ids 131-152.
constexpr std::string_view programs[] = {
    // Check
    "pl .38 4 10.2 8 14.2 16 6",
    // Info
    "ci 10 10 7.2 ln 10 9.2 10 14 dt 10 6.3 .95",
    // Warning
    "pg 1.3 10 2.9 17.1 16.4 2.9 16.4 ln 10 7.6 10 11.4 dt 10 13.9 .95",
    // Alert
    "ci 10 10 7.2 ln 10 6 10 10.8 dt 10 13.8 .95",
    // Eye
    "cu 2.8 10 5.5 4.8 14.5 4.8 17.2 10 12 cu 2.8 10 5.5 15.2 14.5 15.2 17.2 10 12 ci 10 10 2.4",
    // EyeOff
    "cu 2.8 10 5.5 4.8 14.5 4.8 17.2 10 12 cu 2.8 10 5.5 15.2 14.5 15.2 17.2 10 12 ci 10 10 2.4 ln 3.5 3.5 16.5 16.5",
    // Lock
    "ri 4 9 16 17.2 2 ln 10 12.4 10 14.4 ln 6.4 9 6.4 6.5 ar 10 6.5 3.6 180d 360d 10 ln 13.6 6.5 13.6 9",
    // Unlock
    "ri 4 9 16 17.2 2 ln 10 12.4 10 14.4 ln 6.4 9 6.4 6.5 ar 10 6.5 3.6 180d 360d 10",
    // CheckCircle
    "ci 10 10 7.2 pl .38 6.6 10.2 9 12.6 13.6 7.8",
    // XCircle
    "ci 10 10 7.2 ln 7.4 7.4 12.6 12.6 ln 12.6 7.4 7.4 12.6",
    // HelpCircle
    "ci 10 10 7.2 ar 10 8 2.5 190d 395d 10 pl .38 12.05 9.43 10 10.8 10 12 dt 10 14.4 .95",
    // MinusCircle
    "ci 10 10 7.2 ln 6.5 10 13.5 10",
    // PlusCircle
    "ci 10 10 7.2 ln 6.5 10 13.5 10 ln 10 6.5 10 13.5",
    // Ban
    "ci 10 10 7.2 ln 4.9 4.9 15.1 15.1",
    // Shield
    "pg 1.4 10 2.8 16 5.2 16 10.2 10 17.1 4 10.2 4 5.2",
    // ShieldCheck
    "pg 1.4 10 2.8 16 5.2 16 10.2 10 17.1 4 10.2 4 5.2 pl .38 7.3 10 9.2 11.9 12.8 8.2",
    // ShieldAlert
    "pg 1.4 10 2.8 16 5.2 16 10.2 10 17.1 4 10.2 4 5.2 ln 10 6.6 10 10.4 dt 10 13 .95",
    // Key
    "ci 6.5 13.5 3.3 ln 8.9 11.1 16 4 ln 13.5 6.5 15.5 8.5 ln 11.6 8.4 13 9.8",
    // Fingerprint
    "ar 10 10.6 6.8 205d 335d 12 ar 10 10.6 4 180d 360d 12 ln 6 10.6 6 14 ln 14 10.6 14 16.6 ln 10 9.4 10 17",
    // BadgeCheck
    "star 10 10 7 5.9 16 -90d .5 pl .38 7 10.2 9.1 12.3 13.2 8.1",
    // Loader
    "rays 10 10 4 7.2 8 0",
    // Hourglass
    "ln 5 3 15 3 ln 5 17 15 17 pl .9 6.5 3 6.5 5.5 10 10 13.5 14.5 13.5 17 pl .9 13.5 3 13.5 5.5 10 10 6.5 14.5 6.5 17",
};
// 152 - 131 + 1 = 22 rows.
static_assert(std::size(programs) == 22);

const program::Group& group() {
    // Id 151 gives index 20, the Loader row, whose 8 rays are 45 degrees apart and run from radius
    // 4 to 7.2.
    static const program::Group parsed(131, programs);
    return parsed;
}

}  // namespace

// Does no drawing of its own; the result tells paint_icon whether to stop or ask the next group.
bool paint_status_icon(Icon icon, const IconCanvas& canvas) { return group().paint(static_cast<int>(icon), canvas); }

}  // namespace zelo_kit::icon
