/*
 * Turns the flat list of accessibility nodes into JSON and gives each node kind its name and
 * AT-SPI role. Nodes refer to their parent by id only, so to_json rebuilds the nesting while it
 * writes: it starts at the roots and looks up the children of each node by scanning the whole
 * list. The name and role tables supply the strings for the "kind" and "role" keys, and
 * access_kind_checks picks the key under which a node's on/off state appears.
 */
#include "ui-toolkit/access.hpp"

#include <functional>

#include "base-core/json_writer.hpp"

namespace ui_toolkit {

// Linear search; with duplicate ids the first node wins. The pointer leads into nodes, so it holds
// only while that list is left unchanged.
const AccessNode* AccessTree::find(Id id) const {
    for (const AccessNode& n : nodes)
        if (n.id == id) return &n;
    return nullptr;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new kind; the return after it covers a value outside the enum.
const char* access_kind_name(AccessKind kind) {
    switch (kind) {
        case AccessKind::window: return "window";
        case AccessKind::group: return "group";
        case AccessKind::label: return "label";
        case AccessKind::link: return "link";
        case AccessKind::text_edit: return "text_edit";
        case AccessKind::button: return "button";
        case AccessKind::check_box: return "check_box";
        case AccessKind::radio_button: return "radio_button";
        case AccessKind::selectable_label: return "selectable_label";
        case AccessKind::combo_box: return "combo_box";
        case AccessKind::progress_indicator: return "progress_indicator";
        case AccessKind::other: return "other";
        case AccessKind::menu_bar: return "menu_bar";
        case AccessKind::menu: return "menu";
        case AccessKind::menu_item: return "menu_item";
        case AccessKind::image: return "image";
        case AccessKind::slider: return "slider";
        case AccessKind::spin_button: return "spin_button";
        case AccessKind::dialog: return "dialog";
        case AccessKind::toggle_button: return "toggle_button";
        case AccessKind::notification: return "notification";
        case AccessKind::list: return "list";
        case AccessKind::list_item: return "list_item";
    }
    return "other";
}

// A selectable label is not in this set although its role is "toggle button": its state is written
// as "selected", that of a real toggle button as "checked".
bool access_kind_checks(AccessKind kind) {
    return kind == AccessKind::check_box || kind == AccessKind::radio_button || kind == AccessKind::menu_item ||
           kind == AccessKind::toggle_button;
}

// Roles are coarser than kinds: selectable_label and toggle_button share "toggle button", so a
// reader that must tell them apart needs the kind.
const char* access_role(AccessKind kind) {
    // AT-SPI role names.
    switch (kind) {
        case AccessKind::window: return "frame";
        case AccessKind::group: return "panel";
        case AccessKind::label: return "label";
        case AccessKind::link: return "link";
        case AccessKind::text_edit: return "entry";
        case AccessKind::button: return "push button";
        case AccessKind::check_box: return "check box";
        case AccessKind::radio_button: return "radio button";
        case AccessKind::selectable_label: return "toggle button";
        case AccessKind::combo_box: return "combo box";
        case AccessKind::progress_indicator: return "progress bar";
        case AccessKind::other: return "unknown";
        case AccessKind::menu_bar: return "menu bar";
        case AccessKind::menu: return "menu";
        case AccessKind::menu_item: return "menu item";
        case AccessKind::image: return "image";
        case AccessKind::slider: return "slider";
        case AccessKind::spin_button: return "spin button";
        case AccessKind::dialog: return "dialog";
        case AccessKind::toggle_button: return "toggle button";
        case AccessKind::notification: return "notification";
        case AccessKind::list: return "list";
        case AccessKind::list_item: return "list item";
    }
    return "unknown";
}

std::string AccessTree::to_json() const {
    base_core::json::PrettyWriter w;
    // A std::function rather than a plain lambda, because the body calls itself by name for the
    // children.
    const std::function<void(const AccessNode&)> write_node = [&](const AccessNode& n) {
        w.begin_object();
        w.key("id");
        w.unsigned_integer(n.id.value());
        w.key("kind");
        w.string(access_kind_name(n.kind));
        w.key("role");
        w.string(access_role(n.kind));
        w.key("enabled");
        w.boolean(n.enabled);
        // Three states: an unset value leaves the key out, while a set false is written as false.
        // The other optional fields work the same way.
        if (n.selected) {
            w.key(access_kind_checks(n.kind) ? "checked" : "selected");
            w.boolean(*n.selected);
        }
        if (n.label) {
            w.key("label");
            w.string(*n.label);
        }
        if (n.description) {
            w.key("description");
            w.string(*n.description);
        }
        if (n.numeric_value) {
            w.key("value");
            w.f64(*n.numeric_value);
        }
        if (n.value_text) {
            w.key("value_text");
            w.string(*n.value_text);
        }
        if (n.min_value) {
            w.key("min");
            w.f64(*n.min_value);
        }
        if (n.max_value) {
            w.key("max");
            w.f64(*n.max_value);
        }
        // Written only when true, as is "focused" below; a reader takes a missing key as false.
        if (n.busy) {
            w.key("busy");
            w.boolean(true);
        }
        if (n.text_value) {
            w.key("text");
            w.string(n.text_value->current);
            if (n.text_value->previous) {
                w.key("previous_text");
                w.string(*n.text_value->previous);
            }
            w.key("hint");
            w.string(n.text_value->hint);
        }
        if (n.expanded) {
            w.key("expanded");
            w.boolean(*n.expanded);
        }
        if (n.focused) {
            w.key("focused");
            w.boolean(true);
        }
        // Two corners, not a corner and a size: a 30 by 40 box at (10, 20) gives [10, 20, 40, 60].
        w.key("rect");
        w.begin_array();
        for (float v : {n.rect.min.x, n.rect.min.y, n.rect.max.x, n.rect.max.y}) w.f32(v);
        w.end_array();
        bool any_child = false;
        // Children come out in list order. The id comparison keeps a node that names itself as
        // parent from recursing without end, and the array is opened at the first child, so a leaf
        // has no "children" key.
        for (const AccessNode& c : nodes) {
            if (c.parent != n.id || c.id == n.id) continue;
            if (!any_child) {
                w.key("children");
                w.begin_array();
                any_child = true;
            }
            write_node(c);
        }
        if (any_child) w.end_array();
        w.end_object();
    };
    w.begin_object();
    w.key("nodes");
    w.begin_array();
    // A node whose parent is not in the list is written as a root too, so it and its children are
    // not lost.
    for (const AccessNode& n : nodes)
        if (n.parent.is_null() || !find(n.parent)) write_node(n);
    w.end_array();
    w.end_object();
    return w.take();
}

}  // namespace ui_toolkit
