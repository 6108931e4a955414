/*
 * Turns one frame's flat node list into a linked tree, and compares two such trees to list the
 * events that describe the change. Links are positions in that list, so they hold only within one
 * snapshot; diff_snapshots therefore matches nodes by id. Both jobs skip later nodes that repeat
 * an id.
 */
#include "atspi/snapshot.hpp"

#include <cmath>

#include "atspi/mapping.hpp"

namespace ui_toolkit::atspi {

// The passes depend on their order: ids must be indexed before parents can be resolved, and loops
// cut before child lists are filled.
Snapshot Snapshot::make(AccessFrame frame) {
    Snapshot s;
    s.frame = std::move(frame);
    const auto& nodes = s.frame.tree.nodes;
    const std::size_t n = nodes.size();
    s.index.reserve(n);
    for (std::size_t i = 0; i < n; ++i) s.index.emplace(nodes[i].id.value(), i);  // the first report of an id wins
    s.parent.assign(n, no_node);
    s.children.resize(n);
    s.index_in_parent.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        // A repeated id, a null or self parent, or a parent not in the frame leaves no_node here.
        if (s.index.at(nodes[i].id.value()) != i || nodes[i].parent.is_null() || nodes[i].parent == nodes[i].id) continue;
        if (auto it = s.index.find(nodes[i].parent.value()); it != s.index.end()) s.parent[i] = it->second;
    }
    // A node whose parents lead back to itself hangs under the root instead.
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t p = s.parent[i];
        // The step limit ends the walk when node i leads into a loop it is not part of. With 0 and
        // 1 as each other's parent, i = 0 goes 1, 0 and is cut; i = 1 then reaches the root
        // through 0, so 1 stays a child of 0.
        for (std::size_t steps = 0; p != no_node && steps <= n; ++steps) {
            if (p == i) {
                s.parent[i] = no_node;
                break;
            }
            p = s.parent[p];
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Repeated ids join no child list, though their parent is no_node like that of a top node.
        if (s.index.at(nodes[i].id.value()) != i) continue;
        auto& list = s.parent[i] == no_node ? s.top : s.children[s.parent[i]];
        s.index_in_parent[i] = list.size();
        list.push_back(i);
    }
    return s;
}

std::size_t Snapshot::find_index(Id id) const {
    const auto it = index.find(id.value());
    return it == index.end() ? no_node : it->second;
}

// The pointer leads into this snapshot's own node list, so it must not outlive the snapshot.
const AccessNode* Snapshot::find(Id id) const {
    const std::size_t i = find_index(id);
    return i == no_node ? nullptr : &frame.tree.nodes[i];
}

Snapshot::Box Snapshot::window_box(const AccessNode& n) const {
    const float k = frame.scale;
    // Edges are rounded, not sizes, so touching rectangles still touch. At scale 1.5, spans 1 to 2
    // and 2 to 3 become 2 to 3 and 3 to 5.
    const auto px = [&](float v) { return static_cast<int>(std::lround(v * k)); };
    const int x0 = px(n.rect.min.x), y0 = px(n.rect.min.y), x1 = px(n.rect.max.x), y1 = px(n.rect.max.y);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

Snapshot::Box Snapshot::screen_box(const AccessNode& n) const {
    Box b = window_box(n);
    // The origin is added after scaling, so it must already be in pixels.
    b.x += frame.origin_x;
    b.y += frame.origin_y;
    return b;
}

namespace {

const char* const object_events = "org.a11y.atspi.Event.Object";

void state_event(std::vector<Event>& out, Id id, const char* name, bool on) {
    out.push_back({id, object_events, "StateChanged", name, on ? 1 : 0, 0, 0});
}

}  // namespace

std::vector<Event> diff_snapshots(const Snapshot& before, const Snapshot& after) {
    std::vector<Event> out;
    const auto& old_nodes = before.frame.tree.nodes;
    const auto& new_nodes = after.frame.tree.nodes;
    const auto parent_id = [](const Snapshot& s, std::size_t i) {
        return s.parent[i] == no_node ? Id{} : s.frame.tree.nodes[s.parent[i]].id;
    };
    // A null id stands for the application root, which exists in both frames.
    const auto present = [](const Snapshot& s, Id id) { return id.is_null() || s.find_index(id) != no_node; };
    // Gone: the top node of each removed subtree, from its old parent.
    for (std::size_t i = 0; i < old_nodes.size(); ++i) {
        if (before.find_index(old_nodes[i].id) != i || after.find_index(old_nodes[i].id) != no_node) continue;
        const Id p = parent_id(before, i);
        // When the parent is gone too, its own removal covers this node.
        if (!present(after, p)) continue;
        out.push_back({p, object_events, "ChildrenChanged", "remove", int(before.index_in_parent[i]), 0,
                       ChildRef{old_nodes[i].id}});
    }
    Id focus_gained;
    for (std::size_t i = 0; i < new_nodes.size(); ++i) {
        const AccessNode& n = new_nodes[i];
        if (after.find_index(n.id) != i) continue;
        const std::size_t j = before.find_index(n.id);
        if (j == no_node) {
            const Id p = parent_id(after, i);
            if (present(before, p))
                out.push_back({p, object_events, "ChildrenChanged", "add", int(after.index_in_parent[i]), 0, ChildRef{n.id}});
            // Screen readers speak a notification when it shows, not when it is added.
            if (n.kind == AccessKind::notification) state_event(out, n.id, "showing", true);
            // Runs even when the parent is new and no add event was sent.
            if (n.focused) focus_gained = n.id;
            continue;
        }
        const AccessNode& o = old_nodes[j];
        if (o.label != n.label) out.push_back({n.id, object_events, "PropertyChange", "accessible-name", 0, 0, n.label.value_or("")});
        if (o.description != n.description)
            out.push_back({n.id, object_events, "PropertyChange", "accessible-description", 0, 0, n.description.value_or("")});
        // A value that disappears sends nothing.
        if (o.numeric_value != n.numeric_value && n.numeric_value)
            out.push_back({n.id, object_events, "PropertyChange", "accessible-value", 0, 0, *n.numeric_value});
        if (o.enabled != n.enabled) {
            state_event(out, n.id, "enabled", n.enabled);
            state_event(out, n.id, "sensitive", n.enabled);
        }
        // A missing state counts as false, so going from missing to false is no change.
        const bool was = o.selected.value_or(false), is = n.selected.value_or(false);
        if (was != is) {
            state_event(out, n.id, access_kind_checks(n.kind) ? "checked" : "selected", is);
            // A toggle button is pressed as it is checked; clients keep each state apart.
            if (n.kind == AccessKind::toggle_button) state_event(out, n.id, "pressed", is);
        }
        if (o.expanded.value_or(false) != n.expanded.value_or(false)) state_event(out, n.id, "expanded", n.expanded.value_or(false));
        if (o.busy != n.busy) state_event(out, n.id, "busy", n.busy);
        if (o.focused && !n.focused) state_event(out, n.id, "focused", false);
        if (!o.focused && n.focused) focus_gained = n.id;
        if (n.kind == AccessKind::window && before.frame.window_active != after.frame.window_active) {
            state_event(out, n.id, "active", after.frame.window_active);
            out.push_back({n.id, "org.a11y.atspi.Event.Window", after.frame.window_active ? "Activate" : "Deactivate", "", 0, 0,
                           0});
        }
    }
    // Sent after the loop so that the old node's loss of focus comes first, whatever the report
    // order. If several nodes gain focus, the last one wins.
    if (!focus_gained.is_null()) {
        state_event(out, focus_gained, "focused", true);
        out.push_back({focus_gained, "org.a11y.atspi.Event.Focus", "Focus", "", 0, 0, 0});
    }
    return out;
}

}  // namespace ui_toolkit::atspi
