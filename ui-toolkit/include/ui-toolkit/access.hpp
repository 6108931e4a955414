#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui-toolkit/geometry.hpp"
#include "ui-toolkit/id.hpp"

namespace ui_toolkit {

// Kinds of accessible nodes. The platform role of each is in access_role().
enum class AccessKind : std::uint8_t {
    window,
    group,
    label,
    link,
    text_edit,
    button,
    check_box,
    radio_button,
    selectable_label,
    combo_box,
    progress_indicator,
    other,
    menu_bar,
    menu,        // a menu popup
    menu_item,   // a row of a menu; selected tells a checked row
    image,       // a picture that means something (an icon tile)
    slider,      // a value dragged along a range: numeric_value within min_value..max_value
    spin_button, // a number stepped up and down or typed
    dialog,      // a modal card over the window, named by its title or question
    toggle_button, // a button that stays pressed or not; selected tells pressed
    notification,  // a passing message (a toast): screen readers say it when it appears
    list,          // rows read one by one (a table of shortcuts); its items hang under it
    list_item,     // a row of a list; the keyboard steps through them
};

// Kinds whose selected state is a check mark (reported as "checked", not "selected").
bool access_kind_checks(AccessKind kind);

// The edited text of a text edit node.
struct AccessTextValue {
    std::string current;
    std::optional<std::string> previous;  // only when it changed in this pass
    std::string hint;
};

struct AccessNode {
    Id id{};
    Id parent{};
    AccessKind kind = AccessKind::other;
    Rect rect{};
    bool enabled = true;
    std::optional<bool> selected;
    std::optional<std::string> label;
    std::optional<std::string> description;
    std::optional<double> numeric_value;
    std::optional<double> min_value, max_value;  // the range of numeric_value
    // How numeric_value reads ("80%", "0.75×"). Told with the value, never as a description: a
    // screen reader speaks a changed description too, so each step would be heard twice.
    std::optional<std::string> value_text;
    std::optional<AccessTextValue> text_value;
    bool focused = false;
    bool busy = false;  // shows work in progress
    std::optional<bool> expanded;  // a combo box or menu with its popup open or shut
    // A slider that moves up and down (true) or sideways, where its shape does not say so: a
    // pane divider lies across the way it moves.
    std::optional<bool> vertical;
    // A text's caret and selected range, in characters (not bytes); none: not told.
    std::optional<std::size_t> caret;
    std::optional<std::pair<std::size_t, std::size_t>> selection;
};

// What an assistive client asked of a node; it arrives with the input of the next frame.
struct AccessRequest {
    enum class Kind : std::uint8_t {
        activate,   // as a click (buttons, toggles, menu items, options)
        focus,      // give the node the keyboard focus
        set_value,  // a slider or stepper takes value
    };
    Id target{};
    Kind kind = Kind::activate;
    double value = 0;
};

// The nodes one pass reported, in report order (a parent before its children).
struct AccessTree {
    std::vector<AccessNode> nodes;
    const AccessNode* find(Id id) const;
    // {"nodes": [...]} with children nested under their parents, for tests and tools. The
    // selected state of a check box, radio button or menu row is written as "checked".
    std::string to_json() const;
};

// The role name a platform bridge gives the kind ("push button", "check box", ...).
const char* access_role(AccessKind kind);
const char* access_kind_name(AccessKind kind);

}  // namespace ui_toolkit
