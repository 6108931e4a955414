/*
 * Translates one AccessNode into the numbers, names and flags that AT-SPI clients expect, reading
 * the node and changing nothing. Role, states, offered interfaces and the action name are worked
 * out afresh from the node's kind and its optional fields, so nothing is cached between calls. The
 * text helpers at the end convert between character offsets, which the Text interface speaks, and
 * byte offsets into UTF-8 strings.
 */
#include "atspi/mapping.hpp"

#include <algorithm>

namespace ui_toolkit::atspi {

std::uint32_t role_of(const AccessNode& n) {
    switch (n.kind) {
        case AccessKind::window: return 23;            // frame
        case AccessKind::group: return 39;             // panel
        case AccessKind::label: return 29;
        case AccessKind::link: return 88;
        case AccessKind::text_edit: return 79;         // entry
        case AccessKind::button: return 43;            // push button
        case AccessKind::check_box: return 7;
        case AccessKind::radio_button: return 44;
        case AccessKind::selectable_label: return 62;  // toggle button
        case AccessKind::combo_box: return 11;
        case AccessKind::progress_indicator: return 42;
        case AccessKind::other: return 67;             // unknown
        case AccessKind::menu_bar: return 34;
        case AccessKind::menu: return 33;
        // The test asks whether selected is present, not whether it is true, so an unchecked but
        // checkable item also gets 8.
        case AccessKind::menu_item: return n.selected ? 8 : 35;  // a row with a check mark: check menu item
        case AccessKind::image: return 27;
        case AccessKind::slider: return 51;
        case AccessKind::spin_button: return 52;
        case AccessKind::dialog: return 16;
        case AccessKind::toggle_button: return 62;
        case AccessKind::notification: return 101;
        case AccessKind::list: return 31;
        case AccessKind::list_item: return 32;
    }
    return 67;
}

std::string role_name_of(const AccessNode& n) {
    // Must use the same presence test as role_of, or the role's number and name would disagree.
    if (n.kind == AccessKind::menu_item && n.selected) return "check menu item";
    return access_role(n.kind);
}

namespace {

void set(StateSet& s, State st) {
    const auto bit = static_cast<std::uint32_t>(st);
    // State 38 goes to word 38 / 32 = 1, bit 38 % 32 = 6.
    s[bit / 32] |= 1u << (bit % 32);
}

// GrabFocus also relies on this list through states_of, so a kind added here becomes one that
// clients may ask to focus.
bool focusable(AccessKind k) {
    switch (k) {
        case AccessKind::link:
        case AccessKind::text_edit:
        case AccessKind::button:
        case AccessKind::check_box:
        case AccessKind::radio_button:
        case AccessKind::selectable_label:
        case AccessKind::combo_box:
        case AccessKind::menu_item:
        case AccessKind::list_item:
        case AccessKind::slider:
        case AccessKind::spin_button:
        case AccessKind::toggle_button: return true;
        default: return false;
    }
}

}  // namespace

bool has_state(const StateSet& s, State st) {
    const auto bit = static_cast<std::uint32_t>(st);
    return (s[bit / 32] >> (bit % 32)) & 1u;
}

StateSet states_of(const AccessNode& n, bool window_active) {
    StateSet s{0, 0};
    if (n.enabled) {
        set(s, State::enabled);
        set(s, State::sensitive);
    }
    if (n.rect.is_positive()) {
        set(s, State::visible);
        set(s, State::showing);
    }
    if ((n.kind == AccessKind::window || n.kind == AccessKind::dialog) && window_active) set(s, State::active);
    if (n.kind == AccessKind::dialog) set(s, State::modal);
    if (focusable(n.kind)) set(s, State::focusable);
    if (n.focused) set(s, State::focused);
    // Two questions in one optional: its presence says the node can be checked or selected, its
    // value says whether it is now. Which pair of states applies depends on the kind.
    if (n.selected) {
        if (access_kind_checks(n.kind)) {
            set(s, State::checkable);
            if (*n.selected) set(s, State::checked);
            if (*n.selected && n.kind == AccessKind::toggle_button) set(s, State::pressed);
        } else {
            set(s, State::selectable);
            if (*n.selected) set(s, State::selected);
        }
    }
    if (n.kind == AccessKind::combo_box) set(s, State::has_popup);
    // An absent value means the node does not expand, while false means it does but is closed.
    if (n.expanded) {
        set(s, State::expandable);
        if (*n.expanded) set(s, State::expanded);
    }
    if (n.kind == AccessKind::text_edit) {
        set(s, State::single_line);
        set(s, State::selectable_text);
        if (n.enabled) set(s, State::editable);
        else set(s, State::read_only);
    }
    // A slider lies along its longer side (the mixer's faders stand upright) unless it says.
    if (n.kind == AccessKind::slider)
        set(s, n.vertical.value_or(n.rect.height() > n.rect.width()) ? State::vertical : State::horizontal);
    if (n.busy) set(s, State::busy);
    return s;
}

Interfaces interfaces_of(const AccessNode& n) {
    Interfaces i;
    // Derived from action_name, so the flag and the name cannot drift apart; a kind gains the
    // Action interface by gaining a name there.
    i.action = !action_name(n).empty();
    i.value = n.numeric_value.has_value() || n.kind == AccessKind::slider || n.kind == AccessKind::spin_button;
    i.text = n.kind == AccessKind::text_edit || n.kind == AccessKind::label || n.text_value.has_value();
    return i;
}

std::string action_name(const AccessNode& n) {
    switch (n.kind) {
        case AccessKind::button:
        case AccessKind::radio_button:
        case AccessKind::menu_item: return "click";
        case AccessKind::link: return "jump";
        case AccessKind::check_box:
        case AccessKind::selectable_label:
        case AccessKind::toggle_button: return "toggle";
        case AccessKind::combo_box: return "press";
        default: return {};
    }
}

const std::string& text_of(const AccessNode& n) {
    // The function returns a reference, so the empty fallback has to outlive the call. The other
    // two results live inside the node and last no longer than it does.
    static const std::string none;
    if (n.text_value) return n.text_value->current;
    if (n.label) return *n.label;
    return none;
}

std::size_t char_count(const std::string& s) {
    std::size_t n = 0;
    // UTF-8 continuation bytes look like 10xxxxxx; skipping them leaves one count per character.
    // The two bytes C3 A9 count as one.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Stops at the lead byte once enough characters have been passed. In "aéb", whose b is the third
// character, chars = 2 steps over a and the two bytes of é and gives 3.
std::size_t byte_offset(const std::string& s, std::size_t chars) {
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (chars == 0) return i;
        --chars;
    }
    return s.size();
}

std::string char_slice(const std::string& s, long start, long end) {
    const std::size_t total = char_count(s);
    // The sign is tested before the cast, since a negative long would turn into a huge size_t.
    // Both ends are then held to the text's length in characters.
    const std::size_t a = start < 0 ? 0 : std::min<std::size_t>(std::size_t(start), total);
    const std::size_t b = end < 0 ? total : std::min<std::size_t>(std::size_t(end), total);
    // An empty or reversed range gives an empty string, which also keeps the subtraction below
    // from wrapping around.
    if (b <= a) return {};
    const std::size_t from = byte_offset(s, a);
    return s.substr(from, byte_offset(s, b) - from);
}

}  // namespace ui_toolkit::atspi
