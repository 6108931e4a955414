#pragma once

#include <span>
#include <vector>

#include "ui-toolkit/access.hpp"
#include "ui-toolkit/id.hpp"
#include "ui-toolkit/painter.hpp"

// The order Tab walks: widgets are reported in placement order, which runs right to left (or
// bottom up) in regions laid out from their far end; Tab follows reading order instead.
namespace ui_toolkit::detail {

// The outermost region laid out from its far end that a widget was placed in, if any.
struct ReadingGroup {
    Id id;
    bool vertical = false;  // placed bottom up (else right to left)
    bool operator==(const ReadingGroup&) const = default;
};

struct FocusStop {
    Id id;
    LayerId layer;
    Rect rect{};
    ReadingGroup group{};
    // false: focusable by a click or by the widget itself, but Tab passes over it (the
    // segments of a choice other than the chosen one).
    bool tab_stop = true;
};

// Puts each run of consecutive stops placed in the same group into reading order: left to
// right (top to bottom for a bottom-up group), stops at the same place keeping their order.
void sort_reading_order(std::vector<FocusStop>& stops);

// Puts the nodes of each such run (after sort_reading_order) in the order Tab takes among
// their siblings, so a screen reader browsing the tree meets them as Tab does; every other
// node keeps its place.
void order_nodes_as_read(std::vector<AccessNode>& nodes, std::span<const FocusStop> stops);

// The stop Tab (step 1) or Shift+Tab (step -1) moves to from focused, among the Tab stops of
// order; from a widget not in order, the first (or last) Tab stop. Null when there is none.
Id step_focus(std::span<const FocusStop> order, Id focused, int step);

// Where the focus goes when the focused widget was a stop before (in `before`, the previous
// frame's order) and is not one now: the first Tab stop after it in its layer that is still
// shown, else the nearest one before it. Null when it is still shown, was no stop before, or
// its layer shows no stop now (a closed dialog or menu hands the focus back its own way).
Id focus_after_gone(std::span<const FocusStop> before, std::span<const FocusStop> now, Id gone);

}  // namespace ui_toolkit::detail
