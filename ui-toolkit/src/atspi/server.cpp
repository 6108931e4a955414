/*
 * Answers D-Bus method calls about the accessibility tree and sends its events as signals. A call
 * enters at handle, which turns the object path into a Target in the current snapshot and picks a
 * method by interface; that method returns a finished reply or error, which handle sends and
 * releases. All answers are read from the shared snapshot snap_, and indexes and node pointers are
 * meaningful only within it. Requests to focus, activate or set a value are passed to sink_ and do
 * not alter the snapshot here. Object paths are built by path_of and read back by id_of_path, so
 * the two must agree.
 */
#include "atspi/server.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "atspi/mapping.hpp"

namespace ui_toolkit::atspi {
namespace {

// A node's path is this prefix followed by its id in hexadecimal.
constexpr std::string_view node_prefix = "/org/a11y/atspi/accessible/";
constexpr const char* i_accessible = "org.a11y.atspi.Accessible";
constexpr const char* i_application = "org.a11y.atspi.Application";
constexpr const char* i_component = "org.a11y.atspi.Component";
constexpr const char* i_action = "org.a11y.atspi.Action";
constexpr const char* i_value = "org.a11y.atspi.Value";
constexpr const char* i_text = "org.a11y.atspi.Text";
constexpr const char* i_properties = "org.freedesktop.DBus.Properties";

void put_s(DBusMessageIter* it, const std::string& s) {
    // For strings libdbus wants the address of the char pointer, not the pointer itself, and
    // copies the characters into the message.
    const char* p = s.c_str();
    dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
}
void put_i(DBusMessageIter* it, std::int32_t v) {
    dbus_int32_t x = v;
    dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &x);
}
void put_u(DBusMessageIter* it, std::uint32_t v) {
    dbus_uint32_t x = v;
    dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &x);
}
void put_b(DBusMessageIter* it, bool v) {
    // dbus_bool_t is four bytes wide, so the address of a C++ bool must not be passed in its
    // place.
    dbus_bool_t x = v ? TRUE : FALSE;
    dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &x);
}
void put_d(DBusMessageIter* it, double v) { dbus_message_iter_append_basic(it, DBUS_TYPE_DOUBLE, &v); }
// Writes the (so) pair by which AT-SPI names an object: bus name, then object path. The struct has
// to be closed before the outer iterator is used again.
void put_ref(DBusMessageIter* it, const std::string& bus, const std::string& path) {
    DBusMessageIter st;
    dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &st);
    put_s(&st, bus);
    const char* p = path.c_str();
    dbus_message_iter_append_basic(&st, DBUS_TYPE_OBJECT_PATH, &p);
    dbus_message_iter_close_container(it, &st);
}
// The signature is declared before the content, so inner must append exactly one value of that
// type.
template <class F>
void put_variant(DBusMessageIter* it, const char* sig, F&& inner) {
    DBusMessageIter v;
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, sig, &v);
    inner(&v);
    dbus_message_iter_close_container(it, &v);
}
// Here sig describes one element, not the array. It is needed even when inner appends nothing,
// because an empty array still carries its element type.
template <class F>
void put_array(DBusMessageIter* it, const char* sig, F&& inner) {
    DBusMessageIter a;
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, sig, &a);
    inner(&a);
    dbus_message_iter_close_container(it, &a);
}
void put_empty_dict_ss(DBusMessageIter* it) { put_array(it, "{ss}", [](DBusMessageIter*) {}); }
void put_box(DBusMessageIter* it, const Snapshot::Box& b) {
    DBusMessageIter st;
    dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &st);
    for (int v : {b.x, b.y, b.w, b.h}) put_i(&st, v);
    dbus_message_iter_close_container(it, &st);
}

// Reads the call's leading basic arguments of one type each; false on a mismatch.
bool args(DBusMessage* m, std::initializer_list<std::pair<int, void*>> out) {
    DBusMessageIter it;
    // init returns false for a call without arguments, which is right only if none were asked for.
    if (!dbus_message_iter_init(m, &it)) return out.size() == 0;
    bool first = true;
    for (auto [type, where] : out) {
        // The iterator already stands on the first argument after init, so it advances before the
        // later ones only. Arguments beyond those asked for are ignored.
        if (!first && !dbus_message_iter_next(&it)) return false;
        first = false;
        // The type has to be checked before the read: get_basic writes as many bytes as the
        // message's own type has, whatever variable where points to. A string comes back as a
        // pointer into the message and is valid only while that message lives.
        if (dbus_message_iter_get_arg_type(&it) != type) return false;
        dbus_message_iter_get_basic(&it, where);
    }
    return true;
}

DBusMessage* error(DBusMessage* call, const char* name, const std::string& text) {
    return dbus_message_new_error(call, name, text.c_str());
}
DBusMessage* bad_args(DBusMessage* call) { return error(call, DBUS_ERROR_INVALID_ARGS, "invalid arguments"); }
DBusMessage* unknown(DBusMessage* call) {
    // Both header getters can return null, for instance when the caller left out the interface,
    // and a null must not reach std::string.
    return error(call, DBUS_ERROR_UNKNOWN_METHOD,
                 std::string("no method ") + (dbus_message_get_member(call) ? dbus_message_get_member(call) : "") +
                     " on " + (dbus_message_get_interface(call) ? dbus_message_get_interface(call) : "this object"));
}
// Creates the reply, lets fill append its arguments, and hands the reference to the caller. fill
// runs before this returns, so lambdas may capture locals by reference.
template <class F>
DBusMessage* reply(DBusMessage* call, F&& fill) {
    DBusMessage* r = dbus_message_new_method_return(call);
    DBusMessageIter it;
    dbus_message_iter_init_append(r, &it);
    fill(&it);
    return r;
}

// Decodes the UTF-8 character whose lead byte is at the given offset. The lead byte's high bits
// give the length and each later byte adds six bits: C3 A9 gives (3 << 6) | 0x29 = 233.
std::uint32_t decode_at(const std::string& s, std::size_t byte) {
    // Reads past the end yield 0, so a sequence cut short at the end of the string stays within
    // bounds.
    const auto c = [&](std::size_t k) { return static_cast<unsigned char>(k < s.size() ? s[k] : 0); };
    const unsigned char b0 = c(byte);
    if (b0 < 0x80) return b0;
    if ((b0 & 0xE0) == 0xC0) return (std::uint32_t(b0 & 0x1F) << 6) | (c(byte + 1) & 0x3F);
    if ((b0 & 0xF0) == 0xE0) return (std::uint32_t(b0 & 0x0F) << 12) | (std::uint32_t(c(byte + 1) & 0x3F) << 6) | (c(byte + 2) & 0x3F);
    return (std::uint32_t(b0 & 0x07) << 18) | (std::uint32_t(c(byte + 1) & 0x3F) << 12) | (std::uint32_t(c(byte + 2) & 0x3F) << 6) |
           (c(byte + 3) & 0x3F);
}

// The word (characters between spaces) around a character offset.
std::pair<long, long> word_around(const std::string& text, long offset) {
    // Offsets here count characters, not bytes, and so does the returned half-open range.
    const long n = long(char_count(text));
    const auto is_space = [&](long k) { return decode_at(text, byte_offset(text, std::size_t(k))) == ' '; };
    // In "one two three" offset 5 moves a back to 4 and b on to 7, then over the space to 8,
    // giving {4, 8}. Offset 3, the space itself, gives {0, 4}, so a space belongs to the word
    // before it.
    long a = std::clamp(offset, 0L, n), b = a;
    while (a > 0 && !is_space(a - 1)) --a;
    while (b < n && !is_space(b)) ++b;
    while (b < n && is_space(b)) ++b;  // the word's trailing spaces belong to it
    return {a, b};
}

}  // namespace

std::string path_of(Id id) {
    // Sixteen hex digits hold any 64-bit id, and the last byte is for the terminator.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(id.value()));
    return std::string(node_prefix) + buf;
}

// The inverse of path_of: the root path gives a null Id, a node path its number, and anything else
// nullopt. Callers must tell the null Id from no result.
std::optional<Id> id_of_path(std::string_view path) {
    if (path == root_path) return Id{};
    if (!path.starts_with(node_prefix)) return std::nullopt;
    const std::string_view hex = path.substr(node_prefix.size());
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    // The whole remainder must be hex digits, so trailing text or a further path segment is
    // refused. Zero is refused too. Padding is not required: "2a" and "000000000000002a" both give
    // 42.
    if (ec != std::errc() || end != hex.data() + hex.size() || hex.empty() || v == 0) return std::nullopt;
    return Id(v);
}

// The object a call is aimed at. node points into the snapshot's tree, so a Target must not be
// kept beyond the call or used with another snapshot.
struct Server::Target {
    std::size_t index = no_node;  // no_node: the application root
    const AccessNode* node = nullptr;
    bool root() const { return node == nullptr; }
};

// Starts from a snapshot of an empty tree, so calls that arrive before the first real one still
// have something to read.
Server::Server(DBusConnection* bus, std::string app_name, std::string toolkit, RequestSink sink)
    : bus_(bus), app_name_(std::move(app_name)), toolkit_(std::move(toolkit)), sink_(std::move(sink)),
      snap_(std::make_shared<Snapshot>(Snapshot::make({}))) {
    // The name is null on a connection that is not yet registered with a bus, and assigning null
    // to a std::string is undefined.
    if (const char* u = dbus_bus_get_unique_name(bus_)) unique_name_ = u;
}

// This pair is what the root reports as its Parent, so it has to be set before a client reads that
// property.
void Server::set_desktop(std::string bus_name, std::string path) {
    desktop_bus_ = std::move(bus_name);
    desktop_path_ = std::move(path);
}

// A null id stands for the application root, which has a fixed path of its own.
void Server::append_ref(DBusMessageIter* it, Id id) const {
    put_ref(it, unique_name_, id.is_null() ? std::string(root_path) : path_of(id));
}

void Server::append_ref_of_index(DBusMessageIter* it, std::size_t index) const {
    // The same rule by index: no_node becomes the root. That is how a node without a parent in the
    // tree comes to name the application as its parent.
    append_ref(it, index == no_node ? Id{} : snap_->frame.tree.nodes[index].id);
}

// GetInterfaces and Introspect both use this list. It should match what handle dispatches, or
// clients will call interfaces that are refused.
std::vector<std::string> Server::interfaces(const Target& t) const {
    if (t.root()) return {i_accessible, i_application};
    std::vector<std::string> out{i_accessible};
    const Interfaces f = interfaces_of(*t.node);
    if (f.component) out.emplace_back(i_component);
    if (f.action) out.emplace_back(i_action);
    if (f.value) out.emplace_back(i_value);
    if (f.text) out.emplace_back(i_text);
    return out;
}

void Server::handle(DBusMessage* call) {
    // Signals, replies and errors get no answer.
    if (dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL) return;
    const char* path = dbus_message_get_path(call);
    const char* iface_c = dbus_message_get_interface(call);
    const char* member_c = dbus_message_get_member(call);
    // A missing header becomes an empty view, because a string_view must not be built from null.
    const std::string_view iface = iface_c ? iface_c : "";
    const std::string_view member = member_c ? member_c : "";
    DBusMessage* r = nullptr;
    // Nullopt means no such object, while a Target with a null node means the root. A client may
    // hold the path of a node that has since left the tree; find_index then gives no_node and the
    // call ends in an unknown-object error.
    const auto target_of = [&]() -> std::optional<Target> {
        const auto id = id_of_path(path ? path : "");
        if (!id) return std::nullopt;
        if (id->is_null()) return Target{};
        const std::size_t i = snap_->find_index(*id);
        if (i == no_node) return std::nullopt;
        return Target{i, &snap_->frame.tree.nodes[i]};
    };
    // Tested before the path is looked up, so a ping is answered whatever object it names.
    if (iface == "org.freedesktop.DBus.Peer") {
        r = member == "Ping" ? dbus_message_new_method_return(call) : unknown(call);
    } else if (const auto t = target_of(); !t) {
        // The cache path among them: without a cache a client asks every object afresh,
        // which the per-frame tree needs (a client that does not follow children-changed
        // events would otherwise keep closed menus).
        r = error(call, DBUS_ERROR_UNKNOWN_OBJECT, std::string("no object at ") + (path ? path : ""));
    } else if (iface == "org.freedesktop.DBus.Introspectable" && member == "Introspect") {
        r = introspect(call, *t);
    } else if (iface == i_properties) {
        r = properties(call, *t, member);
    } else if (iface == i_accessible || iface.empty()) {
        // D-Bus lets a caller omit the interface; such calls are taken as Accessible ones.
        r = accessible(call, *t, member);
    } else if (iface == i_application && t->root()) {
        if (member == "GetLocale") r = reply(call, [](DBusMessageIter* it) { put_s(it, "en_US.UTF-8"); });
        else r = unknown(call);
    } else if (t->root()) {
        // Turns the root away from the remaining interfaces. The component, action and text
        // methods dereference t.node without a check and depend on this order.
        r = unknown(call);
    } else if (iface == i_component) {
        r = component(call, *t, member);
    } else if (iface == i_action && interfaces_of(*t->node).action) {
        r = action(call, *t, member);
    } else if (iface == i_text && interfaces_of(*t->node).text) {
        r = text(call, *t, member);
    } else {
        // Value calls end here as well, since its data is served as properties and not through
        // methods.
        r = unknown(call);
    }
    if (r) {
        // A caller may ask for no reply; the message is still built and must be released all the
        // same. Sending takes its own reference, so the unref that follows is right in both cases.
        if (!dbus_message_get_no_reply(call)) dbus_connection_send(bus_, r, nullptr);
        dbus_message_unref(r);
    }
}

DBusMessage* Server::accessible(DBusMessage* call, const Target& t, std::string_view m) {
    const Snapshot& s = *snap_;
    // For the root the index is no_node, and children_of supplies its children. Plain indexing
    // into s.children would not do here.
    const auto& kids = s.children_of(t.index);
    if (m == "GetChildAtIndex") {
        dbus_int32_t i = 0;
        if (!args(call, {{DBUS_TYPE_INT32, &i}})) return bad_args(call);
        return reply(call, [&](DBusMessageIter* it) {
            // The sign is checked before the cast to size_t. An index out of range is answered
            // with the null reference, an empty bus name with null_path, and not with an error.
            if (i >= 0 && std::size_t(i) < kids.size()) append_ref_of_index(it, kids[std::size_t(i)]);
            else put_ref(it, "", null_path);
        });
    }
    if (m == "GetChildren")
        return reply(call, [&](DBusMessageIter* it) {
            put_array(it, "(so)", [&](DBusMessageIter* a) {
                for (std::size_t k : kids) append_ref_of_index(a, k);
            });
        });
    if (m == "GetIndexInParent")
        return reply(call, [&](DBusMessageIter* it) { put_i(it, t.root() ? -1 : std::int32_t(s.index_in_parent[t.index])); });
    if (m == "GetRelationSet")
        return reply(call, [&](DBusMessageIter* it) { put_array(it, "(ua(so))", [](DBusMessageIter*) {}); });
    if (m == "GetRole") return reply(call, [&](DBusMessageIter* it) { put_u(it, t.root() ? role_application : role_of(*t.node)); });
    if (m == "GetRoleName" || m == "GetLocalizedRoleName")
        return reply(call, [&](DBusMessageIter* it) { put_s(it, t.root() ? "application" : role_name_of(*t.node)); });
    if (m == "GetState")
        return reply(call, [&](DBusMessageIter* it) {
            // The active state depends on the whole window, so it comes from the frame and not
            // from the node. The root reports no states.
            const StateSet st = t.root() ? StateSet{0, 0} : states_of(*t.node, s.frame.window_active);
            // Both words are sent even when zero, in the order StateSet keeps them, low states
            // first.
            put_array(it, "u", [&](DBusMessageIter* a) {
                put_u(a, st[0]);
                put_u(a, st[1]);
            });
        });
    if (m == "GetAttributes")
        return reply(call, [&](DBusMessageIter* it) {
            put_array(it, "{ss}", [&](DBusMessageIter* a) {
                // Each dict entry has to be closed before the next is opened on the same array.
                const auto pair = [&](const std::string& k, const std::string& v) {
                    DBusMessageIter e;
                    dbus_message_iter_open_container(a, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
                    put_s(&e, k);
                    put_s(&e, v);
                    dbus_message_iter_close_container(a, &e);
                };
                pair("toolkit", toolkit_);
                if (t.node && t.node->text_value && !t.node->text_value->hint.empty())
                    pair("placeholder-text", t.node->text_value->hint);
                // What screen readers say for the value in place of the bare number.
                if (t.node && t.node->value_text && !t.node->value_text->empty()) pair("valuetext", *t.node->value_text);
            });
        });
    // A null id makes append_ref write the root's reference.
    if (m == "GetApplication") return reply(call, [&](DBusMessageIter* it) { append_ref(it, Id{}); });
    if (m == "GetInterfaces")
        return reply(call, [&](DBusMessageIter* it) {
            put_array(it, "s", [&](DBusMessageIter* a) {
                for (const std::string& i : interfaces(t)) put_s(a, i);
            });
        });
    return unknown(call);
}

DBusMessage* Server::component(DBusMessage* call, const Target& t, std::string_view m) {
    const Snapshot& s = *snap_;
    const AccessNode& n = *t.node;
    // Coordinates: 0 the screen, 1 the window, 2 the parent.
    const auto box_in = [&](const AccessNode& node, std::uint32_t coords) {
        // Window boxes come straight from the snapshot. Any value other than 1 or 2 is treated as
        // screen coordinates.
        if (coords == 1) return s.window_box(node);
        Snapshot::Box b = s.screen_box(node);
        if (coords == 2) {
            const std::size_t p = s.parent[s.find_index(node.id)];
            // A child at screen (110, 60) in a parent at (100, 50) ends up at (10, 10), with its
            // size unchanged. A node with no parent in the tree keeps its screen position.
            if (p != no_node) {
                const Snapshot::Box pb = s.screen_box(s.frame.tree.nodes[p]);
                b.x -= pb.x;
                b.y -= pb.y;
            }
        }
        return b;
    };
    // The right and bottom edges are outside: x = 10 with w = 5 covers 10 to 14. Adjoining boxes
    // therefore never both claim a point, and an empty box contains none.
    const auto inside = [](const Snapshot::Box& b, int x, int y) { return x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h; };
    if (m == "GetExtents") {
        dbus_uint32_t coords = 0;
        if (!args(call, {{DBUS_TYPE_UINT32, &coords}})) return bad_args(call);
        return reply(call, [&](DBusMessageIter* it) { put_box(it, box_in(n, coords)); });
    }
    if (m == "GetPosition" || m == "GetSize") {
        dbus_uint32_t coords = 0;
        // GetSize takes no argument, so coords stays 0 for it; only GetPosition has one to read.
        if (m == "GetPosition" && !args(call, {{DBUS_TYPE_UINT32, &coords}})) return bad_args(call);
        const Snapshot::Box b = box_in(n, coords);
        return reply(call, [&](DBusMessageIter* it) {
            put_i(it, m == "GetSize" ? b.w : b.x);
            put_i(it, m == "GetSize" ? b.h : b.y);
        });
    }
    if (m == "Contains" || m == "GetAccessibleAtPoint") {
        dbus_int32_t x = 0, y = 0;
        dbus_uint32_t coords = 0;
        if (!args(call, {{DBUS_TYPE_INT32, &x}, {DBUS_TYPE_INT32, &y}, {DBUS_TYPE_UINT32, &coords}})) return bad_args(call);
        if (m == "Contains") return reply(call, [&](DBusMessageIter* it) { put_b(it, inside(box_in(n, coords), x, y)); });
        // The deepest descendant under the point; the last child drawn wins.
        std::size_t found = no_node, at = t.index;
        for (bool deeper = true; deeper;) {
            deeper = false;
            const auto& kids = s.children[at];
            // Children are tried from last to first because later ones are drawn on top. The first
            // hit is entered and its siblings are not tried again, even if nothing deeper is hit.
            for (auto k = kids.rbegin(); k != kids.rend(); ++k)
                if (inside(box_in(s.frame.tree.nodes[*k], coords), x, y)) {
                    found = at = *k;
                    deeper = true;
                    break;
                }
        }
        return reply(call, [&](DBusMessageIter* it) {
            if (found == no_node) put_ref(it, "", null_path);
            else append_ref_of_index(it, found);
        });
    }
    if (m == "GetLayer") return reply(call, [&](DBusMessageIter* it) { put_u(it, n.kind == AccessKind::window || n.kind == AccessKind::dialog ? 7 : 3); });
    if (m == "GetMDIZOrder") {
        return reply(call, [&](DBusMessageIter* it) {
            // This reply is a 16-bit integer, which none of the put helpers writes.
            dbus_int16_t z = 0;
            dbus_message_iter_append_basic(it, DBUS_TYPE_INT16, &z);
        });
    }
    if (m == "GrabFocus") {
        // Only what the keyboard could reach: a label or a panel takes no focus.
        const bool ok = n.enabled && has_state(states_of(n, true), State::focusable);
        // The reply says whether the request was passed on, not whether focus has moved.
        if (ok) sink_({n.id, AccessRequest::Kind::focus, 0});
        return reply(call, [&](DBusMessageIter* it) { put_b(it, ok); });
    }
    if (m == "GetAlpha") return reply(call, [&](DBusMessageIter* it) { put_d(it, 1.0); });
    // Clients cannot move, resize or scroll nodes through this interface. The false tells them so
    // without an error, and the arguments are not looked at.
    if (m == "SetExtents" || m == "SetPosition" || m == "SetSize" || m == "ScrollTo" || m == "ScrollToPoint")
        return reply(call, [&](DBusMessageIter* it) { put_b(it, false); });
    return unknown(call);
}

DBusMessage* Server::action(DBusMessage* call, const Target& t, std::string_view m) {
    // Not empty here, because handle lets a call through only if interfaces_of reports an action,
    // which rests on this same name.
    const std::string name = action_name(*t.node);
    if (m == "GetActions")
        return reply(call, [&](DBusMessageIter* it) {
            // The list has exactly one entry: the name, followed by two empty strings.
            put_array(it, "(sss)", [&](DBusMessageIter* a) {
                DBusMessageIter st;
                dbus_message_iter_open_container(a, DBUS_TYPE_STRUCT, nullptr, &st);
                put_s(&st, name);
                put_s(&st, "");
                put_s(&st, "");
                dbus_message_iter_close_container(a, &st);
            });
        });
    dbus_int32_t i = 0;
    if (m == "GetName" || m == "GetLocalizedName" || m == "GetDescription" || m == "GetKeyBinding") {
        if (!args(call, {{DBUS_TYPE_INT32, &i}})) return bad_args(call);
        // The single action has index 0. Another index, or a question about description or key
        // binding, gets an empty string and not an error.
        const bool named = i == 0 && (m == "GetName" || m == "GetLocalizedName");
        return reply(call, [&](DBusMessageIter* it) { put_s(it, named ? name : std::string()); });
    }
    if (m == "DoAction") {
        if (!args(call, {{DBUS_TYPE_INT32, &i}})) return bad_args(call);
        // A disabled node answers false and sink_ is not called.
        const bool ok = i == 0 && t.node->enabled;
        if (ok) sink_({t.node->id, AccessRequest::Kind::activate, 0});
        return reply(call, [&](DBusMessageIter* it) { put_b(it, ok); });
    }
    return unknown(call);
}

DBusMessage* Server::text(DBusMessage* call, const Target& t, std::string_view m) {
    // The string belongs to the node or is the shared empty one. The lambdas below hold it by
    // reference, which works because they run before this method returns.
    const std::string& s = text_of(*t.node);
    // Offsets in this interface count characters, so limits are compared with n and not with
    // s.size().
    const long n = long(char_count(s));
    const AccessNode& tn = *t.node;
    if (m == "GetText") {
        dbus_int32_t a = 0, b = -1;
        if (!args(call, {{DBUS_TYPE_INT32, &a}, {DBUS_TYPE_INT32, &b}})) return bad_args(call);
        // char_slice settles odd ranges: on "abc", 1 and -1 give "bc", and an end before the start
        // gives nothing.
        return reply(call, [&](DBusMessageIter* it) { put_s(it, char_slice(s, a, b)); });
    }
    if (m == "GetCharacterAtOffset") {
        dbus_int32_t a = 0;
        if (!args(call, {{DBUS_TYPE_INT32, &a}})) return bad_args(call);
        return reply(call, [&](DBusMessageIter* it) {
            // The answer is the code point as an integer, or 0 outside the text.
            put_i(it, a >= 0 && a < n ? std::int32_t(decode_at(s, byte_offset(s, std::size_t(a)))) : 0);
        });
    }
    if (m == "GetStringAtOffset" || m == "GetTextAtOffset" || m == "GetTextBeforeOffset" || m == "GetTextAfterOffset") {
        dbus_int32_t a = 0;
        dbus_uint32_t unit = 0;
        if (!args(call, {{DBUS_TYPE_INT32, &a}, {DBUS_TYPE_UINT32, &unit}})) return bad_args(call);
        // Granularity (GetStringAtOffset): 0 character, 1 word, else the one line. Boundary
        // (the others): 0 character, 1-2 word, else the line.
        const bool chars = unit == 0;
        const bool words = m == "GetStringAtOffset" ? unit == 1 : (unit == 1 || unit == 2);
        long at = a;
        // Steps to a character in the unit before; its range is then looked up below like any
        // other. In "one two three" at offset 5 the word starts at 4, so at = 3 and the result is
        // "one ". A line has none before it, and -1 leaves the range empty.
        if (m == "GetTextBeforeOffset") at = chars ? a - 1 : (words ? word_around(s, a).first - 1 : -1);
        if (m == "GetTextAfterOffset") at = chars ? a + 1 : (words ? word_around(s, a).second : n);
        // Stays {0, 0} if at falls outside the text, which gives an empty string with both offsets
        // 0.
        std::pair<long, long> range{0, 0};
        if (at >= 0 && at <= n) {
            // The position just past the last character is valid, as a caret may stand there, and
            // yields the empty range {n, n}.
            if (chars) range = at < n ? std::pair{at, at + 1} : std::pair{n, n};
            else if (words) range = word_around(s, at);
            else range = {0, n};
        }
        return reply(call, [&](DBusMessageIter* it) {
            put_s(it, char_slice(s, range.first, range.second));
            put_i(it, std::int32_t(range.first));
            put_i(it, std::int32_t(range.second));
        });
    }
    // The answer is 0 or 1. A selection whose ends are equal is a bare caret and does not count.
    if (m == "GetNSelections")
        return reply(call, [&](DBusMessageIter* it) { put_i(it, tn.selection && tn.selection->first != tn.selection->second); });
    if (m == "GetSelection") {
        dbus_int32_t k = 0;
        if (!args(call, {{DBUS_TYPE_INT32, &k}})) return bad_args(call);
        const bool has = k == 0 && tn.selection && tn.selection->first != tn.selection->second;
        return reply(call, [&](DBusMessageIter* it) {
            // The two ends may be stored in either order, so {7, 3} is reported as 3 and 7.
            put_i(it, has ? std::int32_t(std::min(tn.selection->first, tn.selection->second)) : 0);
            put_i(it, has ? std::int32_t(std::max(tn.selection->first, tn.selection->second)) : 0);
        });
    }
    // No text formatting is reported: one run with an empty attribute set spans the whole text.
    if (m == "GetAttributes" || m == "GetAttributeRun")
        return reply(call, [&](DBusMessageIter* it) {
            put_empty_dict_ss(it);
            put_i(it, 0);
            put_i(it, std::int32_t(n));
        });
    if (m == "GetDefaultAttributes" || m == "GetDefaultAttributeSet") return reply(call, [&](DBusMessageIter* it) { put_empty_dict_ss(it); });
    if (m == "GetAttributeValue") return reply(call, [&](DBusMessageIter* it) { put_s(it, ""); });
    if (m == "GetCharacterExtents" || m == "GetRangeExtents" || m == "GetOffsetAtPoint") {
        // Characters share the node's width evenly: good enough for a reader's highlight.
        const Snapshot& snap = *snap_;
        // The three methods differ in their arguments, so these are gathered by type: the 32-bit
        // signed ones in order, the unsigned one as the coordinate type. What is missing is dealt
        // with by each case below.
        DBusMessageIter it;
        std::vector<std::int32_t> ints;
        dbus_uint32_t coords = 0;
        // The iterator may be read only if init found an argument, hence the check ahead of the do
        // loop.
        if (dbus_message_iter_init(call, &it)) do {
                if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_INT32) {
                    dbus_int32_t v = 0;
                    dbus_message_iter_get_basic(&it, &v);
                    ints.push_back(v);
                } else if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UINT32) {
                    dbus_message_iter_get_basic(&it, &coords);
                }
            } while (dbus_message_iter_next(&it));
        Snapshot::Box b = coords == 1 ? snap.window_box(*t.node) : snap.screen_box(*t.node);
        // A box 100 wide with 8 characters gives 12.5 per character. Empty text gives 0, which
        // avoids a division by zero and is tested again below.
        const double cw = n > 0 ? double(b.w) / double(n) : 0;
        if (m == "GetOffsetAtPoint") {
            if (ints.size() < 2) return bad_args(call);
            const bool in = ints[0] >= b.x && ints[0] < b.x + b.w && ints[1] >= b.y && ints[1] < b.y + b.h;
            // A point 30 to the right of the edge at 12.5 per character gives 2.4, hence character
            // 2. The limit n - 1 guards against rounding at the right edge. Outside the box, or
            // with no width to divide by, the answer is -1.
            const std::int32_t off = in && cw > 0 ? std::int32_t(std::min<double>(double(n - 1), (ints[0] - b.x) / cw)) : -1;
            return reply(call, [&](DBusMessageIter* r) { put_i(r, off); });
        }
        // Clamping keeps the box inside the node. At the end of the text from equals n, so to does
        // too and the width is 0.
        const long from = ints.empty() ? 0 : std::clamp<long>(ints[0], 0, n);
        // The lower limit is from, so a reversed range shrinks to zero width instead of going
        // negative.
        const long to = m == "GetRangeExtents" && ints.size() > 1 ? std::clamp<long>(ints[1], from, n) : std::min(from + 1, n);
        // Character 2 at 12.5 each starts 25 from the left edge and is 12 wide, since the fraction
        // is dropped.
        const Snapshot::Box c{b.x + int(from * cw), b.y, int((to - from) * cw), b.h};
        return reply(call, [&](DBusMessageIter* r) {
            for (int v : {c.x, c.y, c.w, c.h}) put_i(r, v);
        });
    }
    if (m == "GetBoundedRanges") return reply(call, [&](DBusMessageIter* it) { put_array(it, "(iisv)", [](DBusMessageIter*) {}); });
    // Caret, selection and scrolling cannot be changed through this interface, so the client is
    // told false and sink_ gets nothing.
    if (m == "SetCaretOffset" || m == "AddSelection" || m == "RemoveSelection" || m == "SetSelection" || m == "ScrollSubstringTo" ||
        m == "ScrollSubstringToPoint")
        return reply(call, [&](DBusMessageIter* it) { put_b(it, false); });
    return unknown(call);
}

// Appends the property as one variant and returns true, or appends nothing and returns false. Get
// and GetAll depend on that contract: a branch that wrote something and then returned false would
// spoil their replies.
bool Server::append_property(DBusMessageIter* it, const Target& t, std::string_view iface, std::string_view name) {
    const Snapshot& s = *snap_;
    const AccessNode* n = t.node;
    const auto str = [&](const std::string& v) { put_variant(it, "s", [&](DBusMessageIter* x) { put_s(x, v); }); };
    const auto i32 = [&](std::int32_t v) { put_variant(it, "i", [&](DBusMessageIter* x) { put_i(x, v); }); };
    const auto dbl = [&](double v) { put_variant(it, "d", [&](DBusMessageIter* x) { put_d(x, v); }); };
    if (iface == i_accessible) {
        // The comma operator runs the append first and then yields true. The root has no node, so
        // n may be read only on the other side of the condition.
        if (name == "Name") return str(t.root() ? app_name_ : n->label.value_or("")), true;
        if (name == "Description") return str(t.root() ? std::string() : n->description.value_or("")), true;
        if (name == "HelpText") return str(""), true;
        if (name == "Locale") return str("en_US.UTF-8"), true;
        if (name == "AccessibleId") {
            char buf[17];
            // The same sixteen digits that end the node's object path.
            std::snprintf(buf, sizeof buf, "%016llx", t.root() ? 0ULL : static_cast<unsigned long long>(n->id.value()));
            return str(t.root() ? std::string() : std::string(buf)), true;
        }
        if (name == "ChildCount") return i32(std::int32_t(s.children_of(t.index).size())), true;
        if (name == "Parent") {
            put_variant(it, "(so)", [&](DBusMessageIter* x) {
                // The root's parent lives under another bus name, the pair given to set_desktop. A
                // top-level node has no_node as its parent, which is written as the root.
                if (t.root()) put_ref(x, desktop_bus_, desktop_path_);
                else append_ref_of_index(x, s.parent[t.index]);
            });
            return true;
        }
        return false;
    }
    if (iface == i_application && t.root()) {
        if (name == "ToolkitName") return str(toolkit_), true;
        if (name == "Version") return str("1.0"), true;
        if (name == "AtspiVersion") return str("2.1"), true;
        // Reads back the number a client stored through Set.
        if (name == "Id") return i32(app_id_), true;
        return false;
    }
    // From here on n is not null, and the lines below rely on it.
    if (t.root()) return false;
    // Properties of an interface the node does not offer are reported as missing, in line with the
    // list GetInterfaces returns.
    const Interfaces f = interfaces_of(*n);
    if (iface == i_action && f.action) {
        if (name == "NActions") return i32(1), true;
        return false;
    }
    if (iface == i_value && f.value) {
        const double v = n->numeric_value.value_or(0);
        if (name == "CurrentValue") return dbl(v), true;
        // Without stated bounds the range is 0 to 100, widened to take in the value: -5 gives -5
        // to 100, and 150 gives 0 to 150.
        if (name == "MinimumValue") return dbl(n->min_value.value_or(std::min(0.0, v))), true;
        if (name == "MaximumValue") return dbl(n->max_value.value_or(std::max(100.0, v))), true;
        if (name == "MinimumIncrement") return dbl(n->kind == AccessKind::progress_indicator ? 1.0 : 0.0), true;
        if (name == "Text") return str(n->value_text.value_or("")), true;
        return false;
    }
    if (iface == i_text && f.text) {
        const std::string& text = text_of(*n);
        if (name == "CharacterCount") return i32(std::int32_t(char_count(text))), true;
        if (name == "CaretOffset") {
            // A text field that reports no caret is taken to have it after the last character,
            // other nodes at 0. A reported caret overrides both.
            std::int32_t caret = n->kind == AccessKind::text_edit ? std::int32_t(char_count(text)) : 0;
            if (n->caret) caret = std::int32_t(*n->caret);
            return i32(caret), true;
        }
        return false;
    }
    return false;
}

DBusMessage* Server::properties(DBusMessage* call, const Target& t, std::string_view m) {
    const char* iface = nullptr;
    const char* name = nullptr;
    if (m == "Get") {
        if (!args(call, {{DBUS_TYPE_STRING, &iface}, {DBUS_TYPE_STRING, &name}})) return bad_args(call);
        // append_property writes straight into a message, so the reply is created first and
        // dropped again if the property turns out not to exist.
        DBusMessage* r = dbus_message_new_method_return(call);
        DBusMessageIter it;
        dbus_message_iter_init_append(r, &it);
        if (append_property(&it, t, iface, name)) return r;
        dbus_message_unref(r);
        return error(call, DBUS_ERROR_UNKNOWN_PROPERTY, std::string("no property ") + iface + "." + name);
    }
    if (m == "GetAll") {
        if (!args(call, {{DBUS_TYPE_STRING, &iface}})) return bad_args(call);
        // Names GetAll tries, not a promise that the object has them. Keep it in step with
        // append_property: a name missing here can still be read with Get but is left out of
        // GetAll. An interface not listed gives an empty dictionary and no error.
        static const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> names = {
            {i_accessible, {"Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId", "HelpText"}},
            {i_application, {"ToolkitName", "Version", "AtspiVersion", "Id"}},
            {i_action, {"NActions"}},
            {i_value, {"MinimumValue", "MaximumValue", "MinimumIncrement", "CurrentValue", "Text"}},
            {i_text, {"CharacterCount", "CaretOffset"}},
        };
        return reply(call, [&](DBusMessageIter* it) {
            put_array(it, "{sv}", [&](DBusMessageIter* a) {
                for (const auto& [i, list] : names) {
                    if (i != iface) continue;
                    for (std::string_view p : list) {
                        // Probe into a scratch message: only properties the object has go in.
                        DBusMessage* probe = dbus_message_new_method_return(call);
                        DBusMessageIter pi;
                        dbus_message_iter_init_append(probe, &pi);
                        // The entry's key goes in before its value, so whether the property exists
                        // must be known before the entry is opened.
                        const bool has = append_property(&pi, t, i, p);
                        dbus_message_unref(probe);
                        if (!has) continue;
                        DBusMessageIter e;
                        dbus_message_iter_open_container(a, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
                        put_s(&e, std::string(p));
                        // This second run gives the same result as the probe, since both read the
                        // same snapshot.
                        append_property(&e, t, i, p);
                        dbus_message_iter_close_container(a, &e);
                    }
                }
            });
        });
    }
    if (m == "Set") {
        // Read step by step because the third argument is a variant, which args cannot unpack: it
        // has to be entered with its own iterator.
        DBusMessageIter it, v;
        if (!dbus_message_iter_init(call, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING) return bad_args(call);
        dbus_message_iter_get_basic(&it, &iface);
        if (!dbus_message_iter_next(&it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING) return bad_args(call);
        dbus_message_iter_get_basic(&it, &name);
        if (!dbus_message_iter_next(&it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT) return bad_args(call);
        dbus_message_iter_recurse(&it, &v);
        const std::string_view i = iface, p = name;
        // The only writable property of the root. The number is merely kept, so that reading Id
        // gives it back.
        if (i == i_application && p == "Id" && t.root() && dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_INT32) {
            dbus_int32_t id = 0;
            dbus_message_iter_get_basic(&v, &id);
            app_id_ = id;
            return dbus_message_new_method_return(call);
        }
        if (i == i_value && p == "CurrentValue" && !t.root() && interfaces_of(*t.node).value) {
            const AccessNode& n = *t.node;
            // A progress indicator only displays its value, and a disabled node refuses changes as
            // it does for DoAction.
            if (n.kind == AccessKind::progress_indicator || !n.enabled)
                return error(call, "org.freedesktop.DBus.Error.PropertyReadOnly", "the value cannot be set");
            double value = 0;
            // Whole numbers are accepted beside doubles, and every 32-bit integer fits a double
            // exactly. Other types are refused as bad arguments.
            switch (dbus_message_iter_get_arg_type(&v)) {
                case DBUS_TYPE_DOUBLE: dbus_message_iter_get_basic(&v, &value); break;
                case DBUS_TYPE_INT32: {
                    dbus_int32_t x = 0;
                    dbus_message_iter_get_basic(&v, &x);
                    value = x;
                    break;
                }
                default: return bad_args(call);
            }
            // Only bounds the node states itself are applied; the 0 and 100 that may be reported
            // in their absence are not enforced. With a maximum of 10, a request for 12 becomes
            // 10.
            if (n.min_value) value = std::max(value, *n.min_value);
            if (n.max_value) value = std::min(value, *n.max_value);
            // The success reply means the request was handed over. The snapshot is untouched, so
            // CurrentValue read from it still gives the old number.
            sink_({n.id, AccessRequest::Kind::set_value, value});
            return dbus_message_new_method_return(call);
        }
        // Properties that do not exist get this same error, as no check is made for them.
        return error(call, "org.freedesktop.DBus.Error.PropertyReadOnly", std::string("cannot set ") + iface + "." + name);
    }
    return unknown(call);
}

// Lists interface names only, without their methods. Properties is added by hand because
// interfaces leaves it out. The names are fixed constants, so nothing needs XML escaping.
DBusMessage* Server::introspect(DBusMessage* call, const Target& t) {
    std::string xml = "<node>\n <interface name=\"org.freedesktop.DBus.Properties\"/>\n";
    for (const std::string& i : interfaces(t)) xml += " <interface name=\"" + i + "\"/>\n";
    xml += "</node>\n";
    return reply(call, [&](DBusMessageIter* it) { put_s(it, xml); });
}

// Sends one event as a signal from the source's path. The arguments go in a fixed order, text, two
// integers, a variant and a dictionary, and clients match on that signature.
void Server::emit(const Event& e) {
    const std::string path = e.source.is_null() ? std::string(root_path) : path_of(e.source);
    DBusMessage* m = dbus_message_new_signal(path.c_str(), e.interface.c_str(), e.member.c_str());
    // libdbus returns null when it runs out of memory; the event is then dropped.
    if (!m) return;
    DBusMessageIter it;
    dbus_message_iter_init_append(m, &it);
    put_s(&it, e.detail);
    put_i(&it, e.detail1);
    put_i(&it, e.detail2);
    // The variant's signature follows the type held in e.any. A type other than int, string or
    // double goes to the last branch and must have an id member, which is sent as an object
    // reference.
    std::visit(
        [&](const auto& any) {
            using T = std::decay_t<decltype(any)>;
            if constexpr (std::is_same_v<T, int>) put_variant(&it, "i", [&](DBusMessageIter* v) { put_i(v, any); });
            else if constexpr (std::is_same_v<T, std::string>) put_variant(&it, "s", [&](DBusMessageIter* v) { put_s(v, any); });
            else if constexpr (std::is_same_v<T, double>) put_variant(&it, "d", [&](DBusMessageIter* v) { put_d(v, any); });
            else put_variant(&it, "(so)", [&](DBusMessageIter* v) { append_ref(v, any.id); });
        },
        e.any);
    put_array(&it, "{sv}", [](DBusMessageIter*) {});
    // The message is queued on the connection, which holds its own reference, so ours can be
    // released at once.
    dbus_connection_send(bus_, m, nullptr);
    dbus_message_unref(m);
}

}  // namespace ui_toolkit::atspi
