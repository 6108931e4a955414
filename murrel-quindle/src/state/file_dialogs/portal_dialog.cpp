/*
 * Shows the desktop portal's file chooser over D-Bus and blocks until the user answers.
 * portal_dialog opens its own bus connection, checks for the portal, subscribes to the Response
 * signal, sends the call and then waits for that signal, which read_response turns into an
 * Outcome. An unavailable outcome tells the caller to try another kind of dialog, while failed and
 * cancelled are final. Bus, Message and Error release their libdbus resources on each of the many
 * early returns.
 */
#include <dbus/dbus.h>

#include <cstdlib>
#include <random>

#include "murrel-quindle/state/file_dialogs/backends.hpp"

namespace murrel_quindle::state::file_dialogs::backends {
namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* chooser_interface = "org.freedesktop.portal.FileChooser";
constexpr const char* request_interface = "org.freedesktop.portal.Request";

// Owns a private connection. libdbus wants such a connection closed before its last reference is
// dropped, whereas a shared one must not be closed by its user.
struct Bus {
    DBusConnection* connection = nullptr;
    ~Bus() {
        if (!connection) return;
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};

// Holds the one reference that libdbus hands over with a new, received or popped message. A copy
// would release it twice, so pass the raw pointer on instead.
struct Message {
    DBusMessage* message = nullptr;
    ~Message() {
        if (message) dbus_message_unref(message);
    }
};

// libdbus expects an error to be initialised before use and still unset when passed to a call, so
// calls that may follow a failed one get their own Error. Freeing one that was never set is
// harmless.
struct Error {
    DBusError error;
    Error() { dbus_error_init(&error); }
    ~Error() { dbus_error_free(&error); }
    bool set() const { return dbus_error_is_set(&error); }
};

// True if the portal runs already or the bus lists it as a service it can start. Any failure while
// asking counts as absent.
bool portal_present(DBusConnection* bus) {
    Error err;
    if (dbus_bus_name_has_owner(bus, portal_name, &err.error)) return true;
    // Not running yet: the bus may still start it on the first call.
    Message call{dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                              "ListActivatableNames")};
    if (!call.message) return false;
    Error err2;
    // Waits two seconds at most, so a bus that does not answer cannot hold up the fallback to
    // another dialog for long.
    Message reply{dbus_connection_send_with_reply_and_block(bus, call.message, 2000, &err2.error)};
    if (!reply.message) return false;
    DBusMessageIter it, names;
    if (!dbus_message_iter_init(reply.message, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return false;
    dbus_message_iter_recurse(&it, &names);
    while (dbus_message_iter_get_arg_type(&names) == DBUS_TYPE_STRING) {
        const char* name = nullptr;
        dbus_message_iter_get_basic(&names, &name);
        if (name && std::string_view(name) == portal_name) return true;
        dbus_message_iter_next(&names);
    }
    return false;
}

// The handle token becomes part of an object path: letters, digits and '_' only.
std::string new_token() {
    std::random_device rd;
    // Two random numbers keep the object paths of separate requests apart.
    return "murrel_quindle_" + std::to_string(rd()) + "_" + std::to_string(rd());
}

// Works out the object path the portal will use for the request, so the signal can be subscribed
// to before the call. The unique name loses its colon and its dots become underscores: ":1.42"
// gives ".../request/1_42/<token>".
std::string request_path(DBusConnection* bus, const std::string& token) {
    // libdbus returns null for a connection without a name, and a std::string must not be built
    // from null.
    std::string sender = dbus_bus_get_unique_name(bus) ? dbus_bus_get_unique_name(bus) : "";
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    for (char& c : sender) c = c == '.' ? '_' : c;
    return std::string(portal_path) + "/request/" + sender + "/" + token;
}

void add_response_match(DBusConnection* bus, const std::string& path) {
    const std::string rule = "type='signal',interface='" + std::string(request_interface) +
                             "',member='Response',path='" + path + "'";
    // Without an error argument libdbus sends the rule and does not wait for a reply. Messages on
    // one connection keep their order, so the rule still reaches the bus before the file chooser
    // call.
    dbus_bus_add_match(bus, rule.c_str(), nullptr);
}

// Adds one string-to-variant entry to an options dictionary. The signature has to describe exactly
// what fill appends, and the containers are closed in the reverse order of opening, as libdbus
// requires.
void append_variant(DBusMessageIter* dict, const char* key, const char* signature, auto&& fill) {
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    // libdbus takes the address of the value, for strings the address of the pointer, hence &key
    // and not key.
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    fill(&variant);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

// One filter as the portal takes it: (name, [(0 = glob, pattern)…]).
void append_filter(DBusMessageIter* into, const FileFilter& filter) {
    DBusMessageIter rec, list;
    dbus_message_iter_open_container(into, DBUS_TYPE_STRUCT, nullptr, &rec);
    const char* name = filter.name.c_str();
    dbus_message_iter_append_basic(&rec, DBUS_TYPE_STRING, &name);
    dbus_message_iter_open_container(&rec, DBUS_TYPE_ARRAY, "(us)", &list);
    for (const std::string& ext : filter.extensions) {
        // Case-insensitive glob, e.g. *.[mM][pP]3.
        std::string glob = "*.";
        for (char c : ext) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (!letter) {
                glob += c;
                continue;
            }
            // Upper and lower case ASCII letters differ only in bit 0x20: 'm' is 0x6D and 'M' is
            // 0x4D. The letter test above matters, because changing that bit in a digit or another
            // sign would give a different character.
            const char lower = char(c | 0x20), upper = char(c & ~0x20);
            glob += std::string("[") + lower + upper + "]";
        }
        DBusMessageIter pair;
        dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &pair);
        // Has to be the 32-bit libdbus type, since the library reads four bytes from this address.
        dbus_uint32_t kind = 0;
        const char* pattern = glob.c_str();
        dbus_message_iter_append_basic(&pair, DBUS_TYPE_UINT32, &kind);
        dbus_message_iter_append_basic(&pair, DBUS_TYPE_STRING, &pattern);
        dbus_message_iter_close_container(&list, &pair);
    }
    dbus_message_iter_close_container(&rec, &list);
    dbus_message_iter_close_container(into, &rec);
}

// Fills in the arguments in the order the portal expects: parent window, title, then the
// dictionary of options.
bool build_call(DBusMessage* call, const DialogRequest& request, const std::string& token) {
    DBusMessageIter args, options;
    dbus_message_iter_init_append(call, &args);
    const char* parent = "";
    const char* title = request.title.c_str();
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &title);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
    // The same token that request_path put into the expected path; if they differed, the answer
    // would come from a path nobody listens to.
    append_variant(&options, "handle_token", "s", [&](DBusMessageIter* v) {
        const char* t = token.c_str();
        dbus_message_iter_append_basic(v, DBUS_TYPE_STRING, &t);
    });
    append_variant(&options, "modal", "b", [](DBusMessageIter* v) {
        // A D-Bus boolean is four bytes wide, so a C++ bool must not be used here.
        dbus_bool_t yes = TRUE;
        dbus_message_iter_append_basic(v, DBUS_TYPE_BOOLEAN, &yes);
    });
    append_variant(&options, "filters", "a(sa(us))", [&](DBusMessageIter* v) {
        DBusMessageIter list;
        dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "(sa(us))", &list);
        append_filter(&list, request.filter);
        dbus_message_iter_close_container(v, &list);
    });
    // The preselected filter has to be one of the offered filters, so both are written by the same
    // function from the same data.
    append_variant(&options, "current_filter", "(sa(us))", [&](DBusMessageIter* v) { append_filter(v, request.filter); });
    // A suggested name is sent only when saving; the open dialog gets none even if the request
    // carries one.
    if (request.kind == DialogKind::save && request.suggested_name) {
        append_variant(&options, "current_name", "s", [&](DBusMessageIter* v) {
            const char* name = request.suggested_name->c_str();
            dbus_message_iter_append_basic(v, DBUS_TYPE_STRING, &name);
        });
    }
    return dbus_message_iter_close_container(&args, &options);
}

// The first of the "uris" in the response's results.
std::optional<std::string> first_uri(DBusMessageIter* results) {
    if (dbus_message_iter_get_arg_type(results) != DBUS_TYPE_ARRAY) return std::nullopt;
    DBusMessageIter dict;
    dbus_message_iter_recurse(results, &dict);
    while (dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry, variant, uris;
        dbus_message_iter_recurse(&dict, &entry);
        const char* key = nullptr;
        if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&entry, &key);
        // Moving on inside the entry goes from the key to its value, which has to be a variant.
        if (key && std::string_view(key) == "uris" && dbus_message_iter_next(&entry) &&
            dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&entry, &variant);
            if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) return std::nullopt;
            dbus_message_iter_recurse(&variant, &uris);
            if (dbus_message_iter_get_arg_type(&uris) != DBUS_TYPE_STRING) return std::nullopt;
            const char* uri = nullptr;
            dbus_message_iter_get_basic(&uris, &uri);
            // The text belongs to the message, so it is copied into a string before the message is
            // released.
            return uri ? std::optional<std::string>(uri) : std::nullopt;
        }
        dbus_message_iter_next(&dict);
    }
    return std::nullopt;
}

// The signal carries a number and then a dictionary: 0 means the user chose, 1 means cancelled,
// and any other number is reported as a failure.
Outcome read_response(DBusMessage* signal) {
    DBusMessageIter it;
    if (!dbus_message_iter_init(signal, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32)
        return {Outcome::Kind::failed, {}, "the desktop portal sent a malformed answer"};
    dbus_uint32_t response = 2;
    dbus_message_iter_get_basic(&it, &response);
    if (response == 1) return {Outcome::Kind::cancelled, {}, {}};
    if (response != 0) return {Outcome::Kind::failed, {}, "the desktop portal ended the dialog"};
    dbus_message_iter_next(&it);
    const std::optional<std::string> uri = first_uri(&it);
    // An answer that reports success but names no file is treated like a cancelled dialog.
    if (!uri) return {Outcome::Kind::cancelled, {}, {}};
    const auto path = path_of_file_uri(*uri);
    if (!path) return {Outcome::Kind::failed, {}, "the chosen location is not a local file: " + *uri};
    return {Outcome::Kind::chosen, *path, {}};
}

// Gives -1 for anything that is not a hexadecimal digit, which tells the caller to leave the
// percent sign as it stands.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::filesystem::path> path_of_file_uri(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.substr(0, scheme.size()) != scheme) return std::nullopt;
    uri.remove_prefix(scheme.size());
    const std::size_t slash = uri.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    std::string path;
    for (std::size_t i = slash; i < uri.size(); ++i) {
        // Needs two more characters after the percent sign. A cut-off or invalid escape such as
        // "%2" at the end is copied unchanged.
        if (uri[i] == '%' && i + 2 < uri.size()) {
            const int hi = hex_digit(uri[i + 1]), lo = hex_digit(uri[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // "%20" is 2 * 16 + 0 = 32, a space. Decoding goes byte by byte, so a UTF-8 letter
                // written as "%C3%A9" comes out as its two bytes.
                path += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        path += uri[i];
    }
    return std::filesystem::path(path);
}

Outcome portal_dialog(const DialogRequest& request) {
    // Without a session bus address libdbus would try to launch a bus of its own.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return {Outcome::Kind::unavailable, {}, {}};
    Error err;
    // libdbus keeps the first session address it saw; open the one the environment names now.
    Bus bus{dbus_connection_open_private(address, &err.error)};
    if (!bus.connection) return {Outcome::Kind::unavailable, {}, {}};
    // A private connection has to register by itself before it may send other messages; this also
    // gives it the unique name that request_path needs.
    if (!dbus_bus_register(bus.connection, &err.error)) return {Outcome::Kind::unavailable, {}, {}};
    // Keeps the loss of the session bus from ending the whole program; the wait below then stops
    // and returns a failure.
    dbus_connection_set_exit_on_disconnect(bus.connection, false);
    if (!portal_present(bus.connection)) return {Outcome::Kind::unavailable, {}, {}};

    const std::string token = new_token();
    std::string handle = request_path(bus.connection, token);
    // Subscribe before asking, so that a quick answer is not missed.
    add_response_match(bus.connection, handle);
    Message call{dbus_message_new_method_call(portal_name, portal_path, chooser_interface,
                                              request.kind == DialogKind::save ? "SaveFile" : "OpenFile")};
    if (!call.message || !build_call(call.message, request, token))
        return {Outcome::Kind::failed, {}, "out of memory"};
    Error call_err;
    // This reply only brings the handle of the request, not the user's choice, so the default
    // timeout does not limit how long the dialog may stay open.
    Message reply{dbus_connection_send_with_reply_and_block(bus.connection, call.message, DBUS_TIMEOUT_USE_DEFAULT,
                                                            &call_err.error)};
    if (!reply.message) {
        // A portal without a file chooser behind it: let the next dialog try.
        const std::string name = call_err.set() && call_err.error.name ? call_err.error.name : "";
        if (name == DBUS_ERROR_SERVICE_UNKNOWN || name == DBUS_ERROR_UNKNOWN_METHOD ||
            name == DBUS_ERROR_UNKNOWN_INTERFACE || name == DBUS_ERROR_UNKNOWN_OBJECT || name == DBUS_ERROR_NAME_HAS_NO_OWNER)
            return {Outcome::Kind::unavailable, {}, {}};
        return {Outcome::Kind::failed, {}, call_err.set() && call_err.error.message ? call_err.error.message : "no answer"};
    }
    const char* returned = nullptr;
    // The returned path points into the reply, which stays alive until the function returns, and
    // is copied into handle when it differs.
    if (dbus_message_get_args(reply.message, nullptr, DBUS_TYPE_OBJECT_PATH, &returned, DBUS_TYPE_INVALID) && returned &&
        handle != returned) {
        // Older portals choose the path themselves.
        handle = returned;
        add_response_match(bus.connection, handle);
    }
    // The dialog is modal: wait for the user's answer.
    while (dbus_connection_read_write(bus.connection, 1000)) {
        while (DBusMessage* raw = dbus_connection_pop_message(bus.connection)) {
            Message message{raw};
            const char* path = dbus_message_get_path(raw);
            // Other messages arrive on this connection too, such as the bus's own signals. Only a
            // Response from this request's path counts; the rest are released and skipped.
            if (dbus_message_is_signal(raw, request_interface, "Response") && path && handle == path)
                return read_response(raw);
        }
    }
    return {Outcome::Kind::failed, {}, "the session bus closed while the dialog was open"};
}

}  // namespace murrel_quindle::state::file_dialogs::backends
