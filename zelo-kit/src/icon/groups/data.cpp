/*
 * Holds one drawing program per icon as text and paints an icon by its id. A call to
 * paint_data_icon goes through group(), which parses the whole table on first use, then to
 * Group::paint, which finds the row by its distance from the first id and runs its operations in
 * the order written. Row position is what ties an id to its drawing; the names above the rows play
 * no part. A malformed row compiles and shows up only when the table is parsed.
 */
#include "icon/program.hpp"
#include "zelo-kit/icon/icon.hpp"

namespace zelo_kit::icon {
namespace {

// Data, ids 177-194.
constexpr std::string_view programs[] = {
    // Activity
    "pl .38 3.1 10 6 10 8 4 12 16 14 10 16.9 10",
    // TrendingUp
    "pl .38 3 15 8 10 11 13 17 7 pl .38 13 7 17 7 17 11",
    // TrendingDown
    "pl .38 3 5 8 10 11 7 17 13 pl .38 13 13 17 13 17 9",
    // BarChart
    "pl .6 3.5 3.5 3.5 16.5 16.5 16.5 lw 1.75 7.5 13.5 7.5 10 lw 1.75 11 13.5 11 6.5 lw 1.75 14.5 13.5 14.5 8.5",
    // LineChart
    "pl .6 3.5 3.5 3.5 16.5 16.5 16.5 pl .38 6.5 12.5 9.5 8.5 12 11 16 5.5",
    // PieChart
    "ar 10 10 7 0 270d 24 ln 10 10 10 3 ln 10 10 17 10 ln 11.2 8.8 11.2 2.9 ar 11.2 8.8 5.9 270d 360d 8 ln 17.1 8.8 11.2 8.8",
    // Gauge
    "ar 10 12.5 7 165d 375d 18 lw 1.6 10 12.5 13.6 8.2 dt 10 12.5 1.3",
    // Percent
    "ln 15 5 5 15 ci 6 6 1.9 ci 14 14 1.9",
    // Dollar
    "cu 13.8 5.8 13 4 6.4 3.7 6.3 6.7 10 cu 6.3 6.7 6.2 9.6 13.8 9.2 13.8 12.6 10 cu 13.8 12.6 13.8 16 7.1 16.2 6 14 10 ln 10 2.8 10 17.2",
    // Coins
    "el 6.4 5.5 3.4 1.6 16 ea 6.4 8.6 3.4 1.6 0 180d 8 ea 6.4 11.7 3.4 1.6 0 180d 8 ln 3 5.5 3 11.7 ln 9.8 5.5 9.8 11.7 el 13.6 9 3.4 1.6 16 ea 13.6 12.1 3.4 1.6 0 180d 8 ea 13.6 15.2 3.4 1.6 0 180d 8 ln 10.2 9 10.2 15.2 ln 17 9 17 15.2",
    // CreditCard
    "ri 2.5 4.5 17.5 15.5 2 lw 1.8 3.2 8.3 16.8 8.3 ln 5.5 12.5 8.5 12.5",
    // Receipt
    "pg .45 4.5 2.8 15.5 2.8 15.5 17 13.7 15.6 11.8 17 10 15.6 8.2 17 6.3 15.6 4.5 17 ln 7.5 6.5 12.5 6.5 ln 7.5 9.5 12.5 9.5 ln 7.5 12.5 10.5 12.5",
    // Wallet
    "ri 2.8 5.5 17.2 16.5 2 pl .6 4.5 5.7 13 3.2 14 5.7 rs 12.5 9 17.2 13 1 dt 14.6 11 .8",
    // Calculator
    "ri 4 2.8 16 17.2 2 rs 6.8 5.5 13.2 8 .5 dt 7.5 11.2 .85 dt 10 11.2 .85 dt 12.5 11.2 .85 dt 7.5 14.2 .85 dt 10 14.2 .85 dt 12.5 14.2 .85",
    // Scale
    "ln 10 3.5 10 16.5 ln 6.5 16.5 13.5 16.5 ln 4.8 6 15.2 6 pl .45 3.1 12 4.8 6.2 6.5 12 ea 4.8 12 1.7 1.4 0 180d 8 pl .45 13.5 12 15.2 6.2 16.9 12 ea 15.2 12 1.7 1.4 0 180d 8",
    // Briefcase
    "ri 2.8 6 17.2 16.5 2 pl .8 7.5 6 7.5 3.6 12.5 3.6 12.5 6 ln 3.5 10.5 16.5 10.5",
    // Package
    "pg .45 10 3.1 16.4 6.5 16.4 13.5 10 16.9 3.6 13.5 3.6 6.5 pl .45 3.6 6.5 10 10 16.4 6.5 ln 10 10 10 16.9 ln 6.8 4.8 13.2 8.3",
    // ShoppingBag
    "pg .9 4.5 6.5 15.5 6.5 16.3 16.8 3.7 16.8 ar 10 7 3 180d 360d 10",
};
// 194 - 177 + 1 = 18. A lost or extra row stops the build, but two swapped rows pass and trade
// drawings.
static_assert(std::size(programs) == 18);

const program::Group& group() {
    // 177 must be the id of the first row: id 180 gives 180 - 177 = 3, the fourth row, BarChart.
    static const program::Group parsed(177, programs);
    return parsed;
}

}  // namespace

// False means the id lies outside this table and nothing was drawn, so paint_icon goes on to the
// next group.
bool paint_data_icon(Icon icon, const IconCanvas& canvas) { return group().paint(static_cast<int>(icon), canvas); }

}  // namespace zelo_kit::icon
