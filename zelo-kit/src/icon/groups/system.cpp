/*
 * Paints a range of icons from text programs, some of which call on shapes computed in code: gear
 * takes no numbers, and cloud takes a height and an open flag. CloudUpload and CloudDownload use
 * the open form at height 11, which leaves the bottom edge at 14.2 clear from x 6.6 to 13.4 for
 * the arrow at x 10. The two arcs of Moon meet at about 9.08 3.06, so neither can be changed
 * alone.
 */
#include "icon/program.hpp"
#include "zelo-kit/icon/icon.hpp"

namespace zelo_kit::icon {
namespace {

// System, ids 195-212.
constexpr std::string_view programs[] = {
    // Settings
    "gear",
    // Globe
    "ci 10 10 7.2 ln 2.8 10 17.2 10 el 10 10 3 7.2 16",
    // Clock
    "ci 10 10 7.2 pl .38 10 5.8 10 10 13 11.8",
    // Timer
    "ci 10 11 5.9 ln 8 3 12 3 ln 10 3 10 5.1 ln 10 11 12.4 8.6 ln 15 5.4 16.2 6.6",
    // Calendar
    "ri 3 4.5 17 17 2 ln 7 3 7 6.2 ln 13 3 13 6.2 ln 3.5 8.5 16.5 8.5 dt 7 11.5 .85 dt 10 11.5 .85 dt 13 11.5 .85 dt 7 14.3 .85 dt 10 14.3 .85",
    // Sun
    "ci 10 10 3.6 rays 10 10 5.4 7.4 8 0",
    // Moon
    "ar 10 10 7 7.55d 262.45d 24 ar 13.5 6.5 5.6 217.9d 52.1d 12",
    // Monitor
    "ri 2.5 3 17.5 13.5 2 ln 10 13.5 10 16.5 ln 6.5 16.8 13.5 16.8",
    // Laptop
    "ri 4.2 4 15.8 12.6 1.6 lw 1.6 3 15.6 17 15.6",
    // Smartphone
    "ri 5.5 2.8 14.5 17.2 2 ln 9 14.8 11 14.8",
    // Keyboard
    "ri 2.5 4.5 17.5 15.5 2 dt 5.8 7.8 .8 dt 8.6 7.8 .8 dt 11.4 7.8 .8 dt 14.2 7.8 .8 dt 5.8 10.3 .8 dt 8.6 10.3 .8 dt 11.4 10.3 .8 dt 14.2 10.3 .8 ln 7 12.8 13 12.8",
    // Printer
    "pl .8 6 7.5 6 3 14 3 14 7.5 ri 2.8 7.5 17.2 14 1.8 rs 6 11.5 14 17 .5",
    // Cloud
    "cloud 12 0",
    // CloudUpload
    "cloud 11 1 ln 10 17.2 10 10.2 pl .38 7.5 12.6 10 10 12.5 12.6",
    // CloudDownload
    "cloud 11 1 ln 10 10 10 17 pl .38 7.5 14.6 10 17.2 12.5 14.6",
    // Zap
    "pg .6 11 2.8 4 11.2 9.6 11.2 8.6 17.2 16 8.6 10.4 8.6",
    // Power
    "ar 10 10.6 6.3 -55d 235d 20 ln 10 2.8 10 9.5",
    // Battery
    "ri 2.5 6 15.5 14 2 lw 1.8 17 8.8 17 11.2 fr 5 8.5 10 11.5 .6",
};
// 212 - 195 + 1 = 18 rows.
static_assert(std::size(programs) == 18);

const program::Group& group() {
    // Id 207 gives index 12, the Cloud row.
    static const program::Group parsed(195, programs);
    return parsed;
}

}  // namespace

bool paint_system_icon(Icon icon, const IconCanvas& canvas) { return group().paint(static_cast<int>(icon), canvas); }

}  // namespace zelo_kit::icon
