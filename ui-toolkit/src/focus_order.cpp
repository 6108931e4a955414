/*
 * Puts focus stops into the order they are read on screen and moves the keyboard focus along that
 * order. Neighbouring stops that share a reading group form a run, which is sorted by position.
 * The accessibility nodes are then rearranged to match; that step takes the stops' order as given,
 * so it expects them already sorted. The remaining functions search such a list for the next stop,
 * or for a replacement when the focused one disappears.
 */
#include "ui-toolkit/focus_order.hpp"

#include <algorithm>
#include <cstddef>

namespace ui_toolkit::detail {

void sort_reading_order(std::vector<FocusStop>& stops) {
    auto run = stops.begin();
    while (run != stops.end()) {
        auto end = run + 1;
        // A stop without a group stays where it is and also ends the run before it, so nothing is
        // sorted across it.
        if (run->group.id.is_null()) {
            run = end;
            continue;
        }
        while (end != stops.end() && end->group == run->group) ++end;
        const bool vertical = run->group.vertical;
        // Stops added from right to left at x = 80, 40, 0 come out as 0, 40, 80. The sort is
        // stable, so stops at the same coordinate keep the order they were added in.
        std::stable_sort(run, end, [vertical](const FocusStop& a, const FocusStop& b) {
            return vertical ? a.rect.min.y < b.rect.min.y : a.rect.min.x < b.rect.min.x;
        });
        run = end;
    }
}

void order_nodes_as_read(std::vector<AccessNode>& nodes, std::span<const FocusStop> stops) {
    std::vector<std::size_t> at;
    auto run = stops.begin();
    while (run != stops.end()) {
        auto end = run + 1;
        while (end != stops.end() && !run->group.id.is_null() && end->group == run->group) ++end;
        if (end - run > 1) {
            // Where the run's nodes stand, in reading order; each parent's share is then laid
            // back into the places its own nodes held.
            at.clear();
            for (auto s = run; s != end; ++s)
                for (std::size_t i = 0; i < nodes.size(); ++i)
                    if (nodes[i].id == s->id) {
                        if (std::ranges::find(at, i) == at.end()) at.push_back(i);  // a control placed twice
                        break;
                    }
            std::vector<bool> done(at.size(), false);
            for (std::size_t k = 0; k < at.size(); ++k) {
                if (done[k]) continue;
                const Id parent = nodes[at[k]].parent;
                std::vector<std::size_t> mine;
                for (std::size_t j = k; j < at.size(); ++j)
                    if (!done[j] && nodes[at[j]].parent == parent) {
                        mine.push_back(at[j]);
                        done[j] = true;
                    }
                std::vector<AccessNode> read;
                read.reserve(mine.size());
                // With places 7, 2, 5 in reading order, the node from 7 goes to 2, the one from 2
                // to 5 and the one from 5 to 7. All are moved out before one is written back,
                // since each target place may hold a node still needed.
                for (std::size_t i : mine) read.push_back(std::move(nodes[i]));
                std::ranges::sort(mine);
                for (std::size_t j = 0; j < mine.size(); ++j) nodes[mine[j]] = std::move(read[j]);
            }
        }
        run = end;
    }
}

Id step_focus(std::span<const FocusStop> order, Id focused, int step) {
    const auto n = static_cast<std::ptrdiff_t>(order.size());
    if (n == 0 || step == 0) return focused;
    const auto it = std::ranges::find(order, focused, &FocusStop::id);
    // An unknown focus starts just outside the list: a forward step tries index 0 first, a
    // backward step n - 1.
    std::ptrdiff_t at = it == order.end() ? (step > 0 ? n - 1 : 0) : it - order.begin();
    for (std::ptrdiff_t tried = 0; tried < n; ++tried) {
        // The added n keeps the index positive: from 0 backwards with n = 5, (-1 % 5 + 5) % 5 is
        // 4.
        at = ((at + (step > 0 ? 1 : -1)) % n + n) % n;
        if (order[static_cast<std::size_t>(at)].tab_stop) return order[static_cast<std::size_t>(at)].id;
    }
    return it == order.end() ? Id{} : focused;
}

// Returns null when the focus needs no move or has nowhere to go: the stop is still there, was not
// known before, or its layer has no stops left.
Id focus_after_gone(std::span<const FocusStop> before, std::span<const FocusStop> now, Id gone) {
    if (gone.is_null() || std::ranges::find(now, gone, &FocusStop::id) != now.end()) return {};
    const auto was = std::ranges::find(before, gone, &FocusStop::id);
    if (was == before.end()) return {};
    const LayerId layer = was->layer;
    if (std::ranges::none_of(now, [&](const FocusStop& s) { return s.layer == layer; })) return {};
    const auto shown = [&](const FocusStop& s) {
        if (s.layer != layer) return false;
        const auto it = std::ranges::find(now, s.id, &FocusStop::id);
        return it != now.end() && it->tab_stop && it->layer == layer;
    };
    // Later neighbours are tried first, then earlier ones from the nearest back.
    for (auto it = std::next(was); it != before.end(); ++it)
        if (shown(*it)) return it->id;
    for (auto it = was; it != before.begin();)
        if (shown(*--it)) return it->id;
    return {};
}

}  // namespace ui_toolkit::detail
