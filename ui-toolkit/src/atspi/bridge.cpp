/*
 * Connects the application's accessibility tree to the AT-SPI bus from a thread of its own. That
 * thread asks the launcher on the session bus whether accessibility is on, fetches the address of
 * the accessibility bus, joins it and embeds the window in the registry; only then does the bridge
 * count as listening. Frames from the GUI thread pass through a one-place slot, become snapshots,
 * and are served and announced as events by the Server, while client requests travel back through
 * a queue. An eventfd wakes the bus thread and options.waker wakes the GUI. Questions to services
 * go through Ask, so the loop in run() does not wait for an answer.
 */
#include <dbus/dbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "atspi/ask.hpp"
#include "atspi/server.hpp"
#include "atspi/snapshot.hpp"
#include "ui-toolkit/atspi.hpp"

namespace ui_toolkit {
namespace {

// arg0 is the first argument of the signal, here the interface whose properties changed, so
// changes of other interfaces are filtered out by the bus.
constexpr const char* status_match =
    "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',path='/org/a11y/bus',"
    "arg0='org.a11y.Status'";
// arg0 is the bus name whose owner changed; the sender is the bus daemon itself.
constexpr const char* owner_match =
    "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.a11y.Bus'";
constexpr const char* registry_match =
    "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',"
    "arg0='org.a11y.atspi.Registry'";

// Private connections must be closed before their last reference goes. The pointer is taken by
// reference and set to null, so a second call does nothing.
void close_connection(DBusConnection*& c) {
    if (!c) return;
    dbus_connection_close(c);
    dbus_connection_unref(c);
    c = nullptr;
}

// Gives null on failure, also when the connection opened but registering failed, since
// close_connection clears c. Exit on disconnect is turned off so that losing a bus ends in run()'s
// own handling and not in the end of the process.
DBusConnection* open_bus(const std::string& address) {
    DBusError err;
    dbus_error_init(&err);
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &err);
    if (c && !dbus_bus_register(c, &err)) close_connection(c);
    dbus_error_free(&err);
    if (c) dbus_connection_set_exit_on_disconnect(c, false);
    return c;
}

// How long an unanswered question waits before it is asked again (doubling up to 16 times
// that). A bus launcher started by the first client answers once its own bus is up, which
// takes seconds on a loaded machine; a reply that comes later still counts.
constexpr auto resend_after = std::chrono::seconds(2);
// The pause before asking again after an error answer (doubling likewise): the launcher's
// bus or the registry may still be starting.
constexpr auto retry_after = std::chrono::milliseconds(250);

// Takes over the caller's reference to the message; libdbus holds its own while the message is
// queued. The serial returned is what Ask later compares with the reply serial of incoming
// messages.
dbus_uint32_t send(DBusConnection* c, DBusMessage* call) {
    dbus_uint32_t serial = 0;
    dbus_connection_send(c, call, &serial);
    dbus_message_unref(call);
    return serial;
}

// A Properties.Get call with interface and property name; its answer is a variant, which
// boolean_reply unpacks. The caller owns the message until it passes it to send().
DBusMessage* status_call(const char* name) {
    DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get");
    const char* iface = "org.a11y.Status";
    dbus_message_append_args(call, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    return call;
}

// The boolean a Get reply carries, if it is one.
std::optional<bool> boolean_reply(DBusMessage* r) {
    // it walks the reply's arguments, v the inside of the variant; both types are checked before
    // the value is read.
    DBusMessageIter it, v;
    if (dbus_message_get_type(r) != DBUS_MESSAGE_TYPE_METHOD_RETURN || !dbus_message_iter_init(r, &it) ||
        dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT)
        return std::nullopt;
    dbus_message_iter_recurse(&it, &v);
    if (dbus_message_iter_get_arg_type(&v) != DBUS_TYPE_BOOLEAN) return std::nullopt;
    // libdbus writes a four-byte dbus_bool_t here, so a C++ bool would be too small a target.
    dbus_bool_t b = FALSE;
    dbus_message_iter_get_basic(&v, &b);
    return b != FALSE;
}

// The string belongs to the message, so it is copied. An empty address counts as no answer, which
// makes the caller ask again.
std::optional<std::string> address_reply(DBusMessage* r) {
    const char* address = nullptr;
    if (dbus_message_get_type(r) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
        dbus_message_get_args(r, nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID) && address && *address)
        return std::string(address);
    return std::nullopt;
}

// Compares the D-Bus error name, not the text of the message, and gives false for anything that is
// not an error.
bool error_is(DBusMessage* r, const char* name) {
    return dbus_message_get_type(r) == DBUS_MESSAGE_TYPE_ERROR && dbus_message_get_error_name(r) &&
           std::string_view(dbus_message_get_error_name(r)) == name;
}

// The name and new owner of a NameOwnerChanged signal.
std::optional<std::pair<std::string, std::string>> owner_change(DBusMessage* m) {
    // The signal carries name, old owner and new owner. An empty new owner means that nobody holds
    // the name any more.
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* new_owner = nullptr;
    if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &old_owner, DBUS_TYPE_STRING, &new_owner,
                               DBUS_TYPE_INVALID))
        return std::nullopt;
    return std::pair{std::string(name), std::string(new_owner)};
}

}  // namespace

// State shared by two threads. mutex guards pending and requests, and the flags are atomic;
// options and session_address are set before the thread starts. The connections, server, snapshot
// and questions are touched by the bus thread alone while it runs, so they need no lock.
struct AtspiBridge::Impl {
    AtspiOptions options;
    std::string session_address;
    std::atomic<bool> listening{false}, registered{false}, stopping{false}, has_requests{false};
    int wake_fd = -1;
    std::mutex mutex;
    // Only the newest frame is kept: one published before the last was taken replaces it.
    std::optional<AccessFrame> pending;
    std::vector<AccessRequest> requests;
    std::thread thread;

    // The bus thread's own. Nothing here waits for a service: every question is sent, and
    // its answer handled when it comes (see Ask).
    DBusConnection* session = nullptr;
    // a11y, server and current are set together in join_a11y_bus and cleared together in
    // leave_a11y_bus, so code that finds one of them may rely on the others.
    DBusConnection* a11y = nullptr;
    std::unique_ptr<atspi::Server> server;
    std::shared_ptr<const atspi::Snapshot> current;
    atspi::Ask ask_enabled, ask_screen_reader, ask_address, ask_embed;
    std::optional<bool> is_enabled, screen_reader_enabled;  // none: not known yet
    std::string registry_owner;  // the registry that answered Embed

    // stopping is set before the nudge, so the thread sees it when it wakes. The join comes before
    // the descriptor is closed and the members go, as the thread uses both. After a failed start
    // there is no thread to join.
    ~Impl() {
        if (thread.joinable()) {
            stopping = true;
            nudge();
            thread.join();
        }
        if (wake_fd >= 0) ::close(wake_fd);
    }

    // Adds one to the eventfd's counter, which makes it readable and ends the poll in run(). The
    // result can be ignored: a counter too full to take more is readable already.
    void nudge() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(wake_fd, &one, sizeof one);
    }

    // Given to the Server as its callback. The GUI is woken after the lock is released, so it does
    // not run into a held mutex when it collects the request.
    void push_request(AccessRequest r) {
        {
            std::lock_guard lock(mutex);
            requests.push_back(r);
            has_requests = true;
        }
        options.waker.wake();
    }

    // The exchange tells whether the value changed, so this can be called on each turn of the loop
    // and still wakes the GUI only on a switch.
    void set_listening(bool on) {
        if (listening.exchange(on) != on) options.waker.wake();
    }

    // Either property is enough, and one not known yet counts as off: IsEnabled unknown with
    // ScreenReaderEnabled true gives true.
    bool enabled() const { return is_enabled.value_or(false) || screen_reader_enabled.value_or(false); }

    // The cancel is needed because want() does nothing while a question is scheduled or
    // unanswered. It also forgets the old serials, so a late reply to an earlier sending is no
    // longer taken, and the pauses start from the shortest again.
    void ask_status(atspi::Clock::time_point now) {
        ask_enabled.cancel();
        ask_screen_reader.cancel();
        ask_enabled.want(now);
        ask_screen_reader.want(now);
    }

    // When the bus cannot be joined, the address is asked for again. The caller has just settled
    // that question, so the pause is the plain 250 ms.
    void join_a11y_bus(const std::string& address, atspi::Clock::time_point now) {
        a11y = open_bus(address);
        if (!a11y) {
            ask_address.retry(now, retry_after);
            return;
        }
        // Subscribed before Embed is sent, so a registry that starts in between is noticed. The
        // null error argument keeps libdbus from waiting for the bus's reply.
        dbus_bus_add_match(a11y, registry_match, nullptr);
        server = std::make_unique<atspi::Server>(a11y, options.app_name, options.toolkit_name,
                                                 [this](AccessRequest r) { push_request(r); });
        // An empty tree until the first frame comes: calls can be answered from it, and take_frame
        // has something to compare that frame with.
        current = std::make_shared<atspi::Snapshot>(atspi::Snapshot::make({}));
        server->set_snapshot(current);
        ask_embed.want(now);
    }

    // Embed takes one struct of bus name and object path, which tells the registry where the
    // window's root object is found. The struct must be closed before the message is sent.
    DBusMessage* embed_call() const {
        DBusMessage* call = dbus_message_new_method_call("org.a11y.atspi.Registry", atspi::root_path, "org.a11y.atspi.Socket", "Embed");
        DBusMessageIter it, st;
        dbus_message_iter_init_append(call, &it);
        dbus_message_iter_open_container(&it, DBUS_TYPE_STRUCT, nullptr, &st);
        const char* name = dbus_bus_get_unique_name(a11y);
        const char* path = atspi::root_path;
        dbus_message_iter_append_basic(&st, DBUS_TYPE_STRING, &name);
        dbus_message_iter_append_basic(&st, DBUS_TYPE_OBJECT_PATH, &path);
        dbus_message_iter_close_container(&it, &st);
        return call;
    }

    // The server goes before the connection it was built on. Callers may use this when no bus was
    // joined. Whether the address is asked for again is decided by the next update_state.
    void leave_a11y_bus() {
        server.reset();
        current.reset();
        close_connection(a11y);
        registered = false;
        registry_owner.clear();
        ask_embed.cancel();
    }

    // Sends what is due; the time of the next question to ask, if any.
    std::optional<atspi::Clock::time_point> send_due(atspi::Clock::time_point now) {
        // An unanswered question sent at 0 s goes out again at 2, 6, 14, 30 and 62 s, and then
        // every 32 s, because the pause doubles up to 16 times its base.
        if (session) {
            if (ask_enabled.due(now)) ask_enabled.sent(send(session, status_call("IsEnabled")), now, resend_after);
            if (ask_screen_reader.due(now))
                ask_screen_reader.sent(send(session, status_call("ScreenReaderEnabled")), now, resend_after);
            if (ask_address.due(now))
                ask_address.sent(send(session, dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress")),
                                 now, resend_after);
        }
        // Embed is not sent twice while unanswered (the registry would list the window twice):
        // a registry that appears later, or an error, brings the next one.
        if (a11y && ask_embed.due(now)) ask_embed.sent(send(a11y, embed_call()), now, std::nullopt);
        // The earliest of the four times becomes the timeout of the poll; questions that only wait
        // for an answer have none and leave it open.
        std::optional<atspi::Clock::time_point> next;
        for (const atspi::Ask* a : {&ask_enabled, &ask_screen_reader, &ask_address, &ask_embed})
            if (const auto t = a->next(); t && (!next || *t < *next)) next = t;
        return next;
    }

    // Brings the connections in line with what is known, once per turn. want() has no effect on a
    // question already under way, so repeating it does not send more messages.
    void update_state(atspi::Clock::time_point now) {
        if (enabled() && !a11y) ask_address.want(now);
        if (!enabled()) {
            ask_address.cancel();
            if (a11y) leave_a11y_bus();
        }
        // Being enabled is not enough: until the registry has answered Embed, frames are not asked
        // for.
        set_listening(enabled() && registered);
        if (!listening) {
            {
                // A frame left from before would otherwise be shown as current once listening
                // starts again.
                std::lock_guard lock(mutex);
                pending.reset();
            }
            // No frames come while nobody listens: serve no stale tree meanwhile.
            if (server && current && !current->frame.tree.nodes.empty()) {
                current = std::make_shared<atspi::Snapshot>(atspi::Snapshot::make({}));
                server->set_snapshot(current);
            }
        }
    }

    // A changed-properties signal of org.a11y.Status: the values it carries, or both asked
    // again when it only says they changed.
    void on_status_changed(DBusMessageIter* it, atspi::Clock::time_point now) {
        // Walks the dictionary of property name to variant. With {IsEnabled: true} it sets that
        // value and leaves the other alone; with an empty dictionary it asks for both.
        DBusMessageIter dict;
        bool carried = false;
        dbus_message_iter_recurse(it, &dict);
        while (dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY) {
            DBusMessageIter entry, v;
            dbus_message_iter_recurse(&dict, &entry);
            const char* key = nullptr;
            // key stays null when the entry does not start with a string, and the entry is then
            // skipped.
            if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&entry, &key);
            if (key && dbus_message_iter_next(&entry) && dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_VARIANT) {
                dbus_message_iter_recurse(&entry, &v);
                if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_BOOLEAN) {
                    dbus_bool_t b = FALSE;
                    dbus_message_iter_get_basic(&v, &b);
                    if (std::string_view(key) == "IsEnabled") {
                        is_enabled = b != FALSE;
                        // The signal has supplied the value, so the question is dropped; a reply
                        // still on its way no longer matches and cannot overwrite it.
                        ask_enabled.cancel();
                        carried = true;
                    } else if (std::string_view(key) == "ScreenReaderEnabled") {
                        screen_reader_enabled = b != FALSE;
                        ask_screen_reader.cancel();
                        carried = true;
                    }
                }
            }
            dbus_message_iter_next(&dict);
        }
        if (!carried) ask_status(now);
    }

    // answered_by has already cleared the question, so doing nothing here leaves it unasked. That
    // is the case when the service is unknown: the value stays as it was until an owner change
    // starts the questions again.
    void on_status_reply(DBusMessage* m, atspi::Ask& ask, std::optional<bool>& value, atspi::Clock::time_point now) {
        if (const auto b = boolean_reply(m)) {
            value = *b;
            ask.settled();
        } else if (!error_is(m, DBUS_ERROR_SERVICE_UNKNOWN)) {
            // A launcher still starting (or one that failed to): ask again. Without any
            // launcher the bus's owner signal tells when one comes.
            ask.retry(now, retry_after);
        }
    }

    // Replies are tried first, by serial; answered_by also clears the question, so each reply is
    // handled once. What matches neither a question nor one of the two signals is ignored.
    void on_session_message(DBusMessage* m, atspi::Clock::time_point now) {
        if (ask_enabled.answered_by(m)) return on_status_reply(m, ask_enabled, is_enabled, now);
        if (ask_screen_reader.answered_by(m)) return on_status_reply(m, ask_screen_reader, screen_reader_enabled, now);
        if (ask_address.answered_by(m)) {
            if (const auto address = address_reply(m)) {
                ask_address.settled();
                // Checked again because a message handled earlier in the same pump may have turned
                // accessibility off, before update_state could cancel this question.
                if (!a11y && enabled()) join_a11y_bus(*address, now);
            } else {
                ask_address.retry(now, retry_after);
            }
            return;
        }
        if (dbus_message_is_signal(m, "org.freedesktop.DBus.Properties", "PropertiesChanged")) {
            DBusMessageIter it;
            const char* iface = nullptr;
            // The arguments are the interface name, the changed values, and the names of
            // properties changed without a value. Only the first two are read.
            if (!dbus_message_iter_init(m, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING) return;
            dbus_message_iter_get_basic(&it, &iface);
            if (std::string_view(iface) != "org.a11y.Status" || !dbus_message_iter_next(&it) ||
                dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
                return;
            on_status_changed(&it, now);
        } else if (dbus_message_is_signal(m, "org.freedesktop.DBus", "NameOwnerChanged")) {
            const auto change = owner_change(m);
            if (!change || change->first != "org.a11y.Bus") return;
            // A launcher came, went or was replaced: its bus is a new one.
            if (a11y) leave_a11y_bus();
            // Drops an address still expected from the old launcher. With both values forgotten,
            // enabled() is false until the new launcher has answered.
            ask_address.cancel();
            is_enabled.reset();
            screen_reader_enabled.reset();
            // No owner means nobody to ask; the next owner signal brings the questions back.
            if (change->second.empty()) {
                ask_enabled.cancel();
                ask_screen_reader.cancel();
            } else {
                ask_status(now);
            }
        }
    }

    // Handles the answer to Embed, changes of the registry's owner, and the method calls of
    // clients.
    void on_a11y_message(DBusMessage* m, atspi::Clock::time_point now) {
        if (ask_embed.answered_by(m)) {
            DBusMessageIter it, st;
            if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_RETURN && dbus_message_iter_init(m, &it) &&
                dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRUCT) {
                // The answer is again a struct of bus name and object path, this time of the
                // desktop object the window now belongs to.
                dbus_message_iter_recurse(&it, &st);
                const char* bus = nullptr;
                const char* path = nullptr;
                if (dbus_message_iter_get_arg_type(&st) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&st, &bus);
                if (dbus_message_iter_next(&st) && dbus_message_iter_get_arg_type(&st) == DBUS_TYPE_OBJECT_PATH)
                    dbus_message_iter_get_basic(&st, &path);
                if (bus && path) server->set_desktop(bus, path);
                // The sender is the registry's unique name, the same form in which an owner signal
                // names the new owner, so the two can be compared further down.
                registry_owner = dbus_message_get_sender(m) ? dbus_message_get_sender(m) : "";
                ask_embed.settled();
                // Listening follows at the next update_state, not here.
                registered = true;
            } else {
                // The registry is not there yet (or its start failed): embed again shortly.
                ask_embed.retry(now, retry_after);
            }
            return;
        }
        if (dbus_message_is_signal(m, "org.freedesktop.DBus", "NameOwnerChanged")) {
            const auto change = owner_change(m);
            if (!change || change->first != "org.a11y.atspi.Registry") return;
            // A registry that (re)started knows nothing of the window: embed in it, unless
            // an Embed is on its way (the one that started it).
            if (!change->second.empty() && change->second != registry_owner && !ask_embed.outstanding()) {
                // Listening stops until the new registry has answered. The cancel clears a retry
                // that may be scheduled for later, since want() would otherwise keep that later
                // time.
                registered = false;
                ask_embed.cancel();
                ask_embed.want(now);
            }
            return;
        }
        // Only calls need an answer; other signals and replies nobody asked for end here.
        if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) server->handle(m);
    }

    // Reads what arrived and writes what waits; false once the connection is gone.
    template <class F>
    static bool pump(DBusConnection* c, F&& on_message) {
        // The zero timeout keeps this from blocking. Messages already queued are handled even when
        // the connection has just closed. on_message must not close c itself, as the loop goes on
        // using it; a session message may leave the other bus.
        const bool open = dbus_connection_read_write(c, 0);
        while (DBusMessage* m = dbus_connection_pop_message(c)) {
            on_message(m);
            dbus_message_unref(m);
        }
        return open && dbus_connection_get_is_connected(c);
    }

    void take_frame() {
        // The frame is moved out under the lock, and the snapshot and its differences are made
        // without it, so publish() does not wait for that work.
        std::optional<AccessFrame> frame;
        {
            std::lock_guard lock(mutex);
            frame.swap(pending);
        }
        if (!frame || !server || !listening) return;
        auto next = std::make_shared<atspi::Snapshot>(atspi::Snapshot::make(std::move(*frame)));
        // Compared with the last tree served, not the last one published, so skipped frames lose
        // no change. The server has the new snapshot before the events go out.
        const auto events = atspi::diff_snapshots(*current, *next);
        current = next;
        server->set_snapshot(current);
        for (const atspi::Event& e : events) server->emit(e);
    }

    // Each turn first settles the state, then serves a new frame, then sends what is due, and only
    // then sleeps. update_state must come first: take_frame relies on its listening flag, and
    // send_due sends the questions it asks for.
    void run() {
        // Opened by its address: libdbus would keep the session address of its first use
        // for the whole process.
        session = open_bus(session_address);
        // Without a session bus the thread ends here and the bridge stays idle, with listening
        // false.
        if (!session) return;
        // The subscriptions come before the first questions, so a change in between is not missed.
        dbus_bus_add_match(session, status_match, nullptr);
        dbus_bus_add_match(session, owner_match, nullptr);
        ask_status(atspi::Clock::now());
        while (!stopping) {
            const auto now = atspi::Clock::now();
            update_state(now);
            take_frame();
            const auto next = send_due(now);
            pollfd fds[3];
            nfds_t count = 0;
            const auto watch = [&](DBusConnection* c) {
                int fd = -1;
                if (!c || !dbus_connection_get_unix_fd(c, &fd)) return;
                // Waiting for POLLOUT with nothing to write would end each poll at once and keep
                // the loop spinning, as a socket is nearly always writable.
                const short out = dbus_connection_has_messages_to_send(c) ? POLLOUT : 0;
                fds[count++] = {fd, short(POLLIN | out), 0};
            };
            fds[count++] = {wake_fd, POLLIN, 0};
            watch(session);
            watch(a11y);
            // Messages already read into libdbus's queue do not show on the socket.
            const bool queued = (session && dbus_connection_get_dispatch_status(session) == DBUS_DISPATCH_DATA_REMAINS) ||
                                (a11y && dbus_connection_get_dispatch_status(a11y) == DBUS_DISPATCH_DATA_REMAINS);
            // -1 sleeps until a descriptor is ready. A due time is rounded up, so 1.2 ms becomes 2
            // ms and the loop does not wake just before it; a time already past gives 0, and one
            // minute is the longest wait.
            int timeout = -1;
            if (queued) timeout = 0;
            else if (next)
                timeout = int(std::clamp<long long>(
                    std::chrono::ceil<std::chrono::milliseconds>(*next - atspi::Clock::now()).count(), 0, 60'000));
            // An interrupted poll goes on as if nothing had arrived, since revents starts at 0.
            // Another error leaves the loop for the cleanup below it.
            if (::poll(fds, count, timeout) < 0 && errno != EINTR) break;
            // Reading resets the counter; left unread, it would make each later poll return at
            // once. Several nudges are taken in one read.
            if (fds[0].revents & POLLIN) {
                std::uint64_t n = 0;
                [[maybe_unused]] const auto got = ::read(wake_fd, &n, sizeof n);
            }
            if (stopping) break;
            // Taken anew because the poll may have slept for long, and the retry pauses count from
            // here.
            const auto arrived = atspi::Clock::now();
            // Losing the session bus ends the thread for good; there is no reconnecting.
            // set_listening wakes the GUI so that it learns of it.
            if (!pump(session, [&](DBusMessage* m) { on_session_message(m, arrived); })) {
                is_enabled.reset();
                screen_reader_enabled.reset();
                close_connection(session);
                leave_a11y_bus();
                set_listening(false);
                break;
            }
            // Leaving sets a11y to null while enabled() still holds, so the next update_state asks
            // for the address.
            if (a11y && !pump(a11y, [&](DBusMessage* m) { on_a11y_message(m, arrived); })) {
                // The accessibility bus went away: ask the launcher for the new one.
                leave_a11y_bus();
            }
        }
        // Reached on a stop, a poll error or a lost session bus. In the last case both are closed
        // already and these calls change nothing. The flag is stored directly, without waking the
        // GUI.
        leave_a11y_bus();
        close_connection(session);
        listening = false;
    }
};

AtspiBridge::AtspiBridge(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as unique_ptr needs that to delete it; deleting Impl stops
// and joins the thread.
AtspiBridge::~AtspiBridge() = default;

// Null means there is no session bus address or no eventfd. A bridge returned here may still fail
// to reach the bus, because the connection is opened on the thread.
std::unique_ptr<AtspiBridge> AtspiBridge::start(AtspiOptions options) {
    // Without a session bus address libdbus would try to launch a bus of its own.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->options = std::move(options);
    impl->session_address = address;
    // Non-blocking, so neither the GUI's nudge nor the thread's read can stall.
    impl->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl->wake_fd < 0) return nullptr;
    // Moving the unique_ptr into the bridge leaves Impl at the same address, so the thread's
    // pointer stays valid until ~Impl has joined it. All fields are set before the thread starts.
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] { raw->run(); });
    return std::unique_ptr<AtspiBridge>(new AtspiBridge(std::move(impl)));
}

// Frames published while this is false are dropped, so a caller can test it before building one.
bool AtspiBridge::listening() const { return impl_->listening.load(std::memory_order_acquire); }
bool AtspiBridge::registered() const { return impl_->registered.load(std::memory_order_acquire); }

// Three frames published while the thread is busy leave only the third to be served. The nudge
// comes after the lock is released, so the woken thread can take the frame straight away.
void AtspiBridge::publish(AccessFrame frame) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->pending = std::move(frame);
    }
    impl_->nudge();
}

std::vector<AccessRequest> AtspiBridge::take_requests() {
    std::vector<AccessRequest> out;
    // Lets a frame without requests skip the lock. A request arriving just after this check is not
    // lost: push_request then wakes the GUI, which can collect it on its next call.
    if (!impl_->has_requests.load(std::memory_order_acquire)) return out;
    std::lock_guard lock(impl_->mutex);
    out.swap(impl_->requests);
    // Cleared under the same lock that push_request holds while setting it, so the flag cannot say
    // empty while a request waits.
    impl_->has_requests = false;
    return out;
}

}  // namespace ui_toolkit
