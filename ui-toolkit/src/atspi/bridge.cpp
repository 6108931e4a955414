#include <dbus/dbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "atspi/server.hpp"
#include "atspi/snapshot.hpp"
#include "ui-toolkit/atspi.hpp"

namespace ui_toolkit {
namespace {

constexpr const char* status_match =
    "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',path='/org/a11y/bus',"
    "arg0='org.a11y.Status'";
constexpr const char* owner_match =
    "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.a11y.Bus'";

void close_connection(DBusConnection*& c) {
    if (!c) return;
    dbus_connection_close(c);
    dbus_connection_unref(c);
    c = nullptr;
}

DBusConnection* open_bus(const std::string& address) {
    DBusError err;
    dbus_error_init(&err);
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &err);
    if (c && !dbus_bus_register(c, &err)) close_connection(c);
    dbus_error_free(&err);
    if (c) dbus_connection_set_exit_on_disconnect(c, false);
    return c;
}

// How long the bus thread waits for the bus launcher. A launcher that has just been started
// (the first client turned accessibility on) answers only once its own bus is up, which on a
// loaded machine took longer than the 2-3 s this once was, and a status or address missed at
// start is not asked again. Only the bus thread waits; the window goes on drawing (closing
// waits for it, so the wait stays bounded).
constexpr int launcher_answer_ms = 10000;

// One boolean property of org.a11y.Status; false when the bus launcher does not answer.
bool read_status(DBusConnection* session, const char* name) {
    DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get");
    const char* iface = "org.a11y.Status";
    dbus_message_append_args(call, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusError err;
    dbus_error_init(&err);
    DBusMessage* r = dbus_connection_send_with_reply_and_block(session, call, launcher_answer_ms, &err);
    dbus_message_unref(call);
    dbus_error_free(&err);
    bool out = false;
    if (r) {
        DBusMessageIter it, v;
        if (dbus_message_iter_init(r, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&it, &v);
            if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_BOOLEAN) {
                dbus_bool_t b = FALSE;
                dbus_message_iter_get_basic(&v, &b);
                out = b;
            }
        }
        dbus_message_unref(r);
    }
    return out;
}

std::optional<std::string> a11y_bus_address(DBusConnection* session) {
    DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    DBusError err;
    dbus_error_init(&err);
    DBusMessage* r = dbus_connection_send_with_reply_and_block(session, call, launcher_answer_ms, &err);
    dbus_message_unref(call);
    dbus_error_free(&err);
    std::optional<std::string> out;
    if (r) {
        const char* address = nullptr;
        if (dbus_message_get_args(r, nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID) && address && *address) out = address;
        dbus_message_unref(r);
    }
    return out;
}

}  // namespace

struct AtspiBridge::Impl {
    AtspiOptions options;
    std::string session_address;
    std::atomic<bool> listening{false}, registered{false}, stopping{false}, has_requests{false};
    int wake_fd = -1;
    std::mutex mutex;
    std::optional<AccessFrame> pending;
    std::vector<AccessRequest> requests;
    std::thread thread;

    // The bus thread's own.
    DBusConnection* session = nullptr;
    DBusConnection* a11y = nullptr;
    std::unique_ptr<atspi::Server> server;
    std::shared_ptr<const atspi::Snapshot> current;
    dbus_uint32_t embed_serial = 0;
    bool enabled = false;  // the status says a client listens

    ~Impl() {
        if (thread.joinable()) {
            stopping = true;
            nudge();
            thread.join();
        }
        if (wake_fd >= 0) ::close(wake_fd);
    }

    void nudge() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(wake_fd, &one, sizeof one);
    }

    void push_request(AccessRequest r) {
        {
            std::lock_guard lock(mutex);
            requests.push_back(r);
            has_requests = true;
        }
        options.waker.wake();
    }

    void set_listening(bool on) {
        if (listening.exchange(on) != on) options.waker.wake();
    }

    void read_enabled() {
        enabled = read_status(session, "IsEnabled") || read_status(session, "ScreenReaderEnabled");
    }

    void join_a11y_bus() {
        const auto address = a11y_bus_address(session);
        if (!address) return;
        a11y = open_bus(*address);
        if (!a11y) return;
        server = std::make_unique<atspi::Server>(a11y, options.app_name, options.toolkit_name,
                                                 [this](AccessRequest r) { push_request(r); });
        current = std::make_shared<atspi::Snapshot>(atspi::Snapshot::make({}));
        server->set_snapshot(current);
        // The registry may call back before it answers: the reply is picked out of the
        // message stream by its serial instead of waiting for it here.
        DBusMessage* call = dbus_message_new_method_call("org.a11y.atspi.Registry", atspi::root_path, "org.a11y.atspi.Socket", "Embed");
        DBusMessageIter it, st;
        dbus_message_iter_init_append(call, &it);
        dbus_message_iter_open_container(&it, DBUS_TYPE_STRUCT, nullptr, &st);
        const char* name = dbus_bus_get_unique_name(a11y);
        const char* path = atspi::root_path;
        dbus_message_iter_append_basic(&st, DBUS_TYPE_STRING, &name);
        dbus_message_iter_append_basic(&st, DBUS_TYPE_OBJECT_PATH, &path);
        dbus_message_iter_close_container(&it, &st);
        dbus_connection_send(a11y, call, &embed_serial);
        dbus_message_unref(call);
    }

    void leave_a11y_bus() {
        server.reset();
        current.reset();
        close_connection(a11y);
        registered = false;
        embed_serial = 0;
    }

    void update_state() {
        if (enabled && !a11y) join_a11y_bus();
        set_listening(enabled && registered);
        if (!listening) {
            {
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

    void on_session_message(DBusMessage* m) {
        if (dbus_message_is_signal(m, "org.freedesktop.DBus.Properties", "PropertiesChanged")) {
            DBusMessageIter it;
            const char* iface = nullptr;
            if (!dbus_message_iter_init(m, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING) return;
            dbus_message_iter_get_basic(&it, &iface);
            if (std::string_view(iface) != "org.a11y.Status" || !dbus_message_iter_next(&it) ||
                dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
                return;
            // The signal carries only what changed: read both again.
            read_enabled();
        } else if (dbus_message_is_signal(m, "org.freedesktop.DBus", "NameOwnerChanged")) {
            read_enabled();
        }
    }

    void on_a11y_message(DBusMessage* m) {
        const int type = dbus_message_get_type(m);
        if ((type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) && embed_serial != 0 &&
            dbus_message_get_reply_serial(m) == embed_serial) {
            embed_serial = 0;
            DBusMessageIter it, st;
            if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN && dbus_message_iter_init(m, &it) &&
                dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRUCT) {
                dbus_message_iter_recurse(&it, &st);
                const char* bus = nullptr;
                const char* path = nullptr;
                if (dbus_message_iter_get_arg_type(&st) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&st, &bus);
                if (dbus_message_iter_next(&st) && dbus_message_iter_get_arg_type(&st) == DBUS_TYPE_OBJECT_PATH)
                    dbus_message_iter_get_basic(&st, &path);
                if (bus && path) server->set_desktop(bus, path);
                registered = true;
            }
            return;
        }
        if (type == DBUS_MESSAGE_TYPE_METHOD_CALL) server->handle(m);
    }

    // Reads what arrived and writes what waits; false once the connection is gone.
    template <class F>
    static bool pump(DBusConnection* c, F&& on_message) {
        const bool open = dbus_connection_read_write(c, 0);
        while (DBusMessage* m = dbus_connection_pop_message(c)) {
            on_message(m);
            dbus_message_unref(m);
        }
        return open && dbus_connection_get_is_connected(c);
    }

    void take_frame() {
        std::optional<AccessFrame> frame;
        {
            std::lock_guard lock(mutex);
            frame.swap(pending);
        }
        if (!frame || !server || !listening) return;
        auto next = std::make_shared<atspi::Snapshot>(atspi::Snapshot::make(std::move(*frame)));
        const auto events = atspi::diff_snapshots(*current, *next);
        current = next;
        server->set_snapshot(current);
        for (const atspi::Event& e : events) server->emit(e);
    }

    void run() {
        // Opened by its address: libdbus would keep the session address of its first use
        // for the whole process.
        session = open_bus(session_address);
        if (!session) return;
        dbus_connection_set_exit_on_disconnect(session, false);
        dbus_bus_add_match(session, status_match, nullptr);
        dbus_bus_add_match(session, owner_match, nullptr);
        read_enabled();
        update_state();
        while (!stopping) {
            pollfd fds[3];
            nfds_t count = 0;
            const auto watch = [&](DBusConnection* c) {
                int fd = -1;
                if (!c || !dbus_connection_get_unix_fd(c, &fd)) return;
                const short out = dbus_connection_has_messages_to_send(c) ? POLLOUT : 0;
                fds[count++] = {fd, short(POLLIN | out), 0};
            };
            fds[count++] = {wake_fd, POLLIN, 0};
            watch(session);
            watch(a11y);
            // Messages already read into libdbus's queue do not show on the socket.
            const bool queued = (session && dbus_connection_get_dispatch_status(session) == DBUS_DISPATCH_DATA_REMAINS) ||
                                (a11y && dbus_connection_get_dispatch_status(a11y) == DBUS_DISPATCH_DATA_REMAINS);
            if (::poll(fds, count, queued ? 0 : -1) < 0 && errno != EINTR) break;
            if (fds[0].revents & POLLIN) {
                std::uint64_t n = 0;
                [[maybe_unused]] const auto got = ::read(wake_fd, &n, sizeof n);
            }
            if (stopping) break;
            if (!pump(session, [&](DBusMessage* m) { on_session_message(m); })) {
                enabled = false;
                close_connection(session);
                leave_a11y_bus();
                set_listening(false);
                break;
            }
            if (a11y && !pump(a11y, [&](DBusMessage* m) { on_a11y_message(m); })) leave_a11y_bus();
            update_state();
            take_frame();
            if (a11y) dbus_connection_read_write(a11y, 0);
        }
        leave_a11y_bus();
        close_connection(session);
        listening = false;
    }
};

AtspiBridge::AtspiBridge(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AtspiBridge::~AtspiBridge() = default;

std::unique_ptr<AtspiBridge> AtspiBridge::start(AtspiOptions options) {
    // Without a session bus address libdbus would try to launch a bus of its own.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->options = std::move(options);
    impl->session_address = address;
    impl->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl->wake_fd < 0) return nullptr;
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] { raw->run(); });
    return std::unique_ptr<AtspiBridge>(new AtspiBridge(std::move(impl)));
}

bool AtspiBridge::listening() const { return impl_->listening.load(std::memory_order_acquire); }
bool AtspiBridge::registered() const { return impl_->registered.load(std::memory_order_acquire); }

void AtspiBridge::publish(AccessFrame frame) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->pending = std::move(frame);
    }
    impl_->nudge();
}

std::vector<AccessRequest> AtspiBridge::take_requests() {
    std::vector<AccessRequest> out;
    if (!impl_->has_requests.load(std::memory_order_acquire)) return out;
    std::lock_guard lock(impl_->mutex);
    out.swap(impl_->requests);
    impl_->has_requests = false;
    return out;
}

}  // namespace ui_toolkit
