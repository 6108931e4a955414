#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ui-toolkit/access.hpp"
#include "ui-toolkit/atspi.hpp"

namespace ui_toolkit::atspi {

inline constexpr std::size_t no_node = static_cast<std::size_t>(-1);

// One frame's tree as the bus serves it, with its links worked out once.
struct Snapshot {
    AccessFrame frame;
    std::unordered_map<std::uint64_t, std::size_t> index;  // id → node
    std::vector<std::size_t> parent;                       // no_node: the application root
    std::vector<std::vector<std::size_t>> children;        // in report order
    std::vector<std::size_t> top;                          // the root's children
    std::vector<std::size_t> index_in_parent;

    static Snapshot make(AccessFrame frame);
    const AccessNode* find(Id id) const;
    std::size_t find_index(Id id) const;
    const std::vector<std::size_t>& children_of(std::size_t node) const {  // no_node: the root
        return node == no_node ? top : children[node];
    }
    // The node's rectangle in screen pixels: x, y, width, height.
    struct Box {
        int x = 0, y = 0, w = 0, h = 0;
    };
    Box screen_box(const AccessNode& n) const;
    Box window_box(const AccessNode& n) const;
};

// An AT-SPI event to send; source null means the application root.
struct ChildRef {
    Id id;
};
struct Event {
    Id source;
    std::string interface;  // "org.a11y.atspi.Event.Object", ".Focus", ".Window"
    std::string member;     // "StateChanged", "ChildrenChanged", "PropertyChange", "Focus", ...
    std::string detail;
    int detail1 = 0, detail2 = 0;
    std::variant<int, std::string, ChildRef, double> any = 0;
};

// What changed between two frames: children added and removed (only the top of a new or
// gone subtree), names, descriptions and values, focused/checked/selected/expanded/enabled
// states, focus moves and window activation.
std::vector<Event> diff_snapshots(const Snapshot& before, const Snapshot& after);

}  // namespace ui_toolkit::atspi
