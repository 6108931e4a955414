/*
 * Runs the AT-SPI bridge against two private D-Bus daemons, one as session bus and one as
 * accessibility bus. A fake launcher and registry live on their own thread, the test thread plays
 * the window's frame loop, and a blocking client reads back what a screen reader would see.
 * Requests travel from the client over the bus to the bridge, wait there until a frame takes them,
 * and come back as a newly published tree and signals. Because these parties run asynchronously,
 * the tests poll for a state before they check what follows from it.
 */
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "harness.hpp"
#include "private_bus.hpp"
#include "ui-toolkit/area.hpp"
#include "ui-toolkit/atspi.hpp"

namespace ui_toolkit {
namespace {

using namespace std::chrono_literals;

// Returns a registered private connection owned by the caller, or null when opening or registering
// fails; the error text is discarded. Registering is what gives the connection its unique name on
// the bus. With exit-on-disconnect off, a daemon that goes away does not take the test process
// with it.
DBusConnection* connect(const std::string& address) {
    DBusError err;
    dbus_error_init(&err);
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &err);
    if (c && !dbus_bus_register(c, &err)) {
        dbus_connection_close(c);
        dbus_connection_unref(c);
        c = nullptr;
    }
    dbus_error_free(&err);
    if (c) dbus_connection_set_exit_on_disconnect(c, false);
    return c;
}

// A private connection has to be closed by its owner before the last reference goes; libdbus does
// not do it on unref.
void drop(DBusConnection* c) {
    dbus_connection_close(c);
    dbus_connection_unref(c);
}

// The bus launcher's org.a11y.Bus (status and address) on the session bus, and the
// registry's Embed on the accessibility bus.
class FakeServices {
public:
    // Late: neither service is on its bus yet (start_launcher and start_registry bring them).
    FakeServices(const std::string& session, const std::string& a11y, bool late = false) : a11y_address_(a11y) {
        // Connecting and the early claims happen before the thread exists, so their replies can be
        // read here without a competing reader. Unless `late` is set, both names have been
        // requested by the time the constructor returns. The thread starts last because run() uses
        // the members set up above.
        session_ = connect(session);
        registry_ = connect(a11y);
        if (!late) {
            claim(session_, "org.a11y.Bus");
            claim(registry_, "org.a11y.atspi.Registry");
        }
        thread_ = std::thread([this] { run(); });
    }
    // Claimed by the service thread, the only one that reads its connections once it runs: a
    // second thread blocked on the claim's reply could miss it, read by the service thread, and
    // sit out libdbus's whole reply timeout (25 s) on a loaded machine.
    void start_launcher() {
        // Only queues the claim. The name is requested in the thread's next round, so a caller has
        // to wait for an effect rather than assume the name is owned on return.
        std::lock_guard lock(mutex_);
        claims_.push_back({session_, "org.a11y.Bus"});
    }
    void start_registry() {
        std::lock_guard lock(mutex_);
        claims_.push_back({registry_, "org.a11y.atspi.Registry"});
    }
    // The launcher leaves the first questions unanswered, or answers them with an error.
    void drop_status_questions(int n) {
        // Sets how many further questions get no reply, replacing what was left of an earlier
        // count.
        std::lock_guard lock(mutex_);
        drop_gets_ = n;
    }
    void fail_address_questions(int n) {
        std::lock_guard lock(mutex_);
        fail_addresses_ = n;
    }
    // Counts the dropped questions too, since the counter goes up before the drop is decided.
    int status_questions() {
        std::lock_guard lock(mutex_);
        return gets_;
    }
    ~FakeServices() {
        // The thread is joined before the connections are dropped, because it reads and writes
        // both until its loop ends. When idle that takes about one round, two waits of up to 5 ms.
        stop_ = true;
        thread_.join();
        drop(session_);
        drop(registry_);
    }
    // Only marks the change; the service thread sends the signal. Two calls within one round merge
    // into a single signal with the last value, and a call that repeats the current value still
    // announces it.
    void set_enabled(bool on) {
        std::lock_guard lock(mutex_);
        enabled_ = on;
        announce_ = true;
    }
    std::string embedded() {
        std::lock_guard lock(mutex_);
        return embedded_;
    }
    int embeds() {
        std::lock_guard lock(mutex_);
        return embeds_;
    }

private:
    // Blocks until the bus has answered. Whether the name was granted is not reported.
    static void claim(DBusConnection* c, const char* name) {
        DBusError err;
        dbus_error_init(&err);
        dbus_bus_request_name(c, name, 0, &err);
        dbus_error_free(&err);
    }
    // One round claims the queued names, serves the session bus, serves the accessibility bus,
    // then sends a pending announcement. Each wait is capped at 5 ms so that neither bus, nor
    // stop_, is left unattended for long.
    void run() {
        while (!stop_) {
            std::vector<std::pair<DBusConnection*, const char*>> claims;
            {
                // The queue is swapped out so that the blocking claims below run without the
                // mutex; otherwise the test thread would be stuck in its getters and setters
                // meanwhile.
                std::lock_guard lock(mutex_);
                claims.swap(claims_);
            }
            for (const auto& [c, name] : claims) claim(c, name);
            dbus_connection_read_write(session_, 5);
            // Pops until the queue is empty, because one read can bring in several messages, and a
            // claim waiting for its reply can leave others queued.
            while (DBusMessage* m = dbus_connection_pop_message(session_)) {
                on_session(m);
                dbus_message_unref(m);
            }
            dbus_connection_read_write(registry_, 5);
            while (DBusMessage* m = dbus_connection_pop_message(registry_)) {
                on_registry(m);
                dbus_message_unref(m);
            }
            // Taken only after the messages are handled: on_session and on_registry lock the same
            // non-recursive mutex themselves.
            std::lock_guard lock(mutex_);
            if (announce_) {
                announce_ = false;
                // The body has to follow the standard signature sa{sv}as: the interface, the
                // changed properties with their values, and the names of invalidated ones.
                DBusMessage* s = dbus_message_new_signal("/org/a11y/bus", "org.freedesktop.DBus.Properties", "PropertiesChanged");
                DBusMessageIter it, dict, entry, var, none;
                dbus_message_iter_init_append(s, &it);
                const char* iface = "org.a11y.Status";
                const char* key = "IsEnabled";
                // A D-Bus boolean is read through a 32-bit dbus_bool_t, so the bool is widened
                // first; passing the address of enabled_ would read past it.
                dbus_bool_t v = enabled_;
                dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &iface);
                dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
                dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
                dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
                dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "b", &var);
                dbus_message_iter_append_basic(&var, DBUS_TYPE_BOOLEAN, &v);
                dbus_message_iter_close_container(&entry, &var);
                dbus_message_iter_close_container(&dict, &entry);
                dbus_message_iter_close_container(&it, &dict);
                // Nothing is invalidated, but the empty array still has to be opened and closed,
                // or the signal would lack its third argument.
                dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &none);
                dbus_message_iter_close_container(&it, &none);
                // Sending queues the message; what is not written at once goes out with the next
                // round's read_write.
                dbus_connection_send(session_, s, nullptr);
                dbus_message_unref(s);
            }
        }
    }
    // Answers a property question with enabled_ whatever property it names, and GetAddress with
    // the accessibility bus's address. Other messages, such as the bus's own signals, are ignored.
    void on_session(DBusMessage* m) {
        if (dbus_message_is_method_call(m, "org.freedesktop.DBus.Properties", "Get")) {
            {
                std::lock_guard lock(mutex_);
                ++gets_;
                if (drop_gets_ > 0) {
                    --drop_gets_;
                    // Returning without a reply leaves the asker with an open question, as a hung
                    // launcher would, rather than with an error.
                    return;
                }
            }
            DBusMessage* r = dbus_message_new_method_return(m);
            DBusMessageIter it, var;
            dbus_message_iter_init_append(r, &it);
            dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "b", &var);
            dbus_bool_t v = FALSE;
            {
                std::lock_guard lock(mutex_);
                v = enabled_;
            }
            dbus_message_iter_append_basic(&var, DBUS_TYPE_BOOLEAN, &v);
            dbus_message_iter_close_container(&it, &var);
            dbus_connection_send(session_, r, nullptr);
            dbus_message_unref(r);
        } else if (dbus_message_is_method_call(m, "org.a11y.Bus", "GetAddress")) {
            {
                std::lock_guard lock(mutex_);
                // With a count of 2, the first two requests get an error and the third gets the
                // address.
                if (fail_addresses_ > 0) {
                    --fail_addresses_;
                    DBusMessage* e = dbus_message_new_error(m, DBUS_ERROR_FAILED, "the accessibility bus is starting");
                    dbus_connection_send(session_, e, nullptr);
                    dbus_message_unref(e);
                    return;
                }
            }
            DBusMessage* r = dbus_message_new_method_return(m);
            const char* a = a11y_address_.c_str();
            dbus_message_append_args(r, DBUS_TYPE_STRING, &a, DBUS_TYPE_INVALID);
            dbus_connection_send(session_, r, nullptr);
            dbus_message_unref(r);
        }
    }
    // Plays the registry's side of joining: notes who embedded itself and replies with the
    // registry's own reference, a struct of bus name and object path like the one received.
    void on_registry(DBusMessage* m) {
        if (!dbus_message_is_method_call(m, "org.a11y.atspi.Socket", "Embed")) return;
        DBusMessageIter it, st;
        const char* bus = "";
        const char* path = "";
        if (dbus_message_iter_init(m, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRUCT) {
            dbus_message_iter_recurse(&it, &st);
            dbus_message_iter_get_basic(&st, &bus);
            dbus_message_iter_next(&st);
            dbus_message_iter_get_basic(&st, &path);
        }
        {
            std::lock_guard lock(mutex_);
            // The strings read from the message belong to it, so they are copied before the caller
            // releases it. The result reads like ":1.4 /org/a11y/atspi/accessible/root", and the
            // test splits it at the space. A later Embed overwrites the text but still raises the
            // count.
            embedded_ = std::string(bus) + " " + path;
            ++embeds_;
        }
        DBusMessage* r = dbus_message_new_method_return(m);
        dbus_message_iter_init_append(r, &it);
        dbus_message_iter_open_container(&it, DBUS_TYPE_STRUCT, nullptr, &st);
        const char* me = dbus_bus_get_unique_name(registry_);
        const char* root = "/org/a11y/atspi/accessible/root";
        dbus_message_iter_append_basic(&st, DBUS_TYPE_STRING, &me);
        dbus_message_iter_append_basic(&st, DBUS_TYPE_OBJECT_PATH, &root);
        dbus_message_iter_close_container(&it, &st);
        dbus_connection_send(registry_, r, nullptr);
        dbus_message_unref(r);
    }

    // Set before the thread starts and not changed afterwards, so it is read without the mutex.
    std::string a11y_address_;
    DBusConnection* session_ = nullptr;
    DBusConnection* registry_ = nullptr;
    // Guards the flags, counters, queued claims and embedded_, which the test thread and the
    // service thread share.
    std::mutex mutex_;
    bool enabled_ = false, announce_ = false;
    std::string embedded_;
    // Holds bare name pointers, which is enough because the names queued are string literals.
    std::vector<std::pair<DBusConnection*, const char*>> claims_;
    int embeds_ = 0, gets_ = 0, drop_gets_ = 0, fail_addresses_ = 0;
    // Atomic because the loop condition reads it without holding the mutex.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A client on the accessibility bus: blocking calls with their replies read back.
class Client {
public:
    // The bus delivers broadcast signals only to connections with a matching rule. With a null
    // error argument the rules are sent without waiting for a reply; they still precede later
    // calls on this connection, so signals those calls cause are not missed.
    explicit Client(const std::string& a11y) : c_(connect(a11y)) {
        dbus_bus_add_match(c_, "type='signal',interface='org.a11y.atspi.Event.Focus'", nullptr);
        dbus_bus_add_match(c_, "type='signal',interface='org.a11y.atspi.Event.Object'", nullptr);
    }
    ~Client() { drop(c_); }
    // The destination of each call, so it has to be filled in before the first one. The test takes
    // it from what the fake registry recorded.
    std::string app;  // the application's unique name

    // Sends one method call to the application and waits up to 30 s. The caller owns the returned
    // reply. An error reply or a timeout gives null, with the D-Bus error name in last_error.
    // Signals that arrive during the wait stay queued for signals().
    DBusMessage* call(const std::string& path, const char* iface, const char* member,
                      const std::function<void(DBusMessageIter*)>& args = {}) {
        DBusMessage* m = dbus_message_new_method_call(app.c_str(), path.c_str(), iface, member);
        DBusMessageIter it;
        dbus_message_iter_init_append(m, &it);
        if (args) args(&it);
        DBusError err;
        dbus_error_init(&err);
        DBusMessage* r = dbus_connection_send_with_reply_and_block(c_, m, 30'000, &err);
        // Copied before the error is freed, since err.name goes with it. A successful call clears
        // the name of an earlier failure.
        last_error = dbus_error_is_set(&err) ? err.name : "";
        dbus_error_free(&err);
        dbus_message_unref(m);
        return r;
    }
    std::string last_error;

    // Reply readers.
    std::vector<std::pair<std::string, std::string>> children(const std::string& path) {
        std::vector<std::pair<std::string, std::string>> out;
        DBusMessage* r = call(path, "org.a11y.atspi.Accessible", "GetChildren");
        if (!r) return out;
        DBusMessageIter it, arr, st;
        dbus_message_iter_init(r, &it);
        dbus_message_iter_recurse(&it, &arr);
        while (dbus_message_iter_get_arg_type(&arr) == DBUS_TYPE_STRUCT) {
            dbus_message_iter_recurse(&arr, &st);
            const char* bus = nullptr;
            const char* p = nullptr;
            dbus_message_iter_get_basic(&st, &bus);
            dbus_message_iter_next(&st);
            dbus_message_iter_get_basic(&st, &p);
            out.emplace_back(bus, p);
            dbus_message_iter_next(&arr);
        }
        dbus_message_unref(r);
        return out;
    }
    // Reads the first value of a reply and releases the reply, so a call can be passed in
    // directly. A null reply or another type than expected gives T{}, that is 0 or false. T must
    // have the wire type's size, such as dbus_bool_t for a boolean. `variant` unwraps the answer
    // of a property Get first.
    template <class T>
    T basic(DBusMessage* r, int type, bool variant = false) {
        T v{};
        if (!r) return v;
        DBusMessageIter it, inner;
        dbus_message_iter_init(r, &it);
        if (variant) {
            dbus_message_iter_recurse(&it, &inner);
            it = inner;
        }
        if (dbus_message_iter_get_arg_type(&it) == type) dbus_message_iter_get_basic(&it, &v);
        dbus_message_unref(r);
        return v;
    }
    // The two bracketed results keep a failed call and a value of another type apart from an empty
    // string, and show up readably in a failed expectation.
    std::string property_s(const std::string& path, const char* iface, const char* name) {
        const char* v = nullptr;
        DBusMessage* r = get(path, iface, name);
        if (!r) return "<none>";
        DBusMessageIter it, var;
        dbus_message_iter_init(r, &it);
        dbus_message_iter_recurse(&it, &var);
        if (dbus_message_iter_get_arg_type(&var) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&var, &v);
        // The text points into the reply, so it is copied before the reply is released.
        std::string out = v ? v : "<not a string>";
        dbus_message_unref(r);
        return out;
    }
    DBusMessage* get(const std::string& path, const char* iface, const char* name) {
        // Capturing by reference is enough, because call() runs the callback before it returns.
        return call(path, "org.freedesktop.DBus.Properties", "Get", [&](DBusMessageIter* it) {
            dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &iface);
            dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &name);
        });
    }
    std::uint32_t role(const std::string& path) { return basic<dbus_uint32_t>(call(path, "org.a11y.atspi.Accessible", "GetRole"), DBUS_TYPE_UINT32); }
    // The state set arrives as an array of two 32-bit words, low word first. A failed call gives
    // no states at all.
    std::array<std::uint32_t, 2> states(const std::string& path) {
        std::array<std::uint32_t, 2> s{};
        DBusMessage* r = call(path, "org.a11y.atspi.Accessible", "GetState");
        if (!r) return s;
        DBusMessageIter it, arr;
        dbus_message_iter_init(r, &it);
        dbus_message_iter_recurse(&it, &arr);
        for (auto& w : s) {
            dbus_message_iter_get_basic(&arr, &w);
            dbus_message_iter_next(&arr);
        }
        dbus_message_unref(r);
        return s;
    }
    // The attributes arrive as an array of string pairs. Keys and values are copied into the map
    // before the reply that holds them is released.
    std::map<std::string, std::string> attributes(const std::string& path) {
        std::map<std::string, std::string> out;
        DBusMessage* r = call(path, "org.a11y.atspi.Accessible", "GetAttributes");
        if (!r) return out;
        DBusMessageIter it, arr;
        dbus_message_iter_init(r, &it);
        dbus_message_iter_recurse(&it, &arr);
        while (dbus_message_iter_get_arg_type(&arr) == DBUS_TYPE_DICT_ENTRY) {
            DBusMessageIter e;
            dbus_message_iter_recurse(&arr, &e);
            const char *k = nullptr, *v = nullptr;
            dbus_message_iter_get_basic(&e, &k);
            dbus_message_iter_next(&e);
            dbus_message_iter_get_basic(&e, &v);
            out[k] = v;
            dbus_message_iter_next(&arr);
        }
        dbus_message_unref(r);
        return out;
    }
    // State 30 is bit 30 of the first word; state 33 would be bit 1 of the second.
    static bool has(const std::array<std::uint32_t, 2>& s, int state) { return (s[state / 32] >> (state % 32)) & 1; }

    // The signals that arrived, as "member detail detail1 path", read until `enough` holds for
    // them (up to `limit`, for a loaded machine) or, with no `enough`, for `limit`.
    using SignalTest = std::function<bool(const std::vector<std::string>&)>;
    // Consumes what it reads, so a later call sees only signals it has not returned yet, including
    // those queued during blocking calls. `enough` is tested between batches, so the result can
    // hold more than was asked for.
    std::vector<std::string> signals(std::chrono::milliseconds limit, const SignalTest& enough = {}) {
        std::vector<std::string> out;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until && !(enough && enough(out))) {
            dbus_connection_read_write(c_, 20);
            while (DBusMessage* m = dbus_connection_pop_message(c_)) {
                // Skips what else arrives on the connection, such as the bus telling it which name
                // it got.
                if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_SIGNAL &&
                    std::string_view(dbus_message_get_interface(m)).starts_with("org.a11y.atspi.Event")) {
                    // The body of these events begins with a detail string and a 32-bit number. An
                    // empty detail leaves two spaces in the text, as in "Focus  0 /org/...".
                    const char* detail = "";
                    dbus_int32_t d1 = 0;
                    DBusMessageIter it;
                    dbus_message_iter_init(m, &it);
                    dbus_message_iter_get_basic(&it, &detail);
                    dbus_message_iter_next(&it);
                    dbus_message_iter_get_basic(&it, &d1);
                    out.push_back(std::string(dbus_message_get_member(m)) + " " + detail + " " + std::to_string(d1) + " " +
                                  dbus_message_get_path(m));
                }
                dbus_message_unref(m);
            }
        }
        return out;
    }

private:
    DBusConnection* c_;
};

// A small window: a button that counts its clicks into a label, a slider, a text field.
struct Scene {
    int clicks = 0;
    double gain = 30;
    Id apply, slider, field, count;
    void ui(Context& ctx) {
        // Taken before the widgets are built, so a requested value already shows in this frame's
        // node. The slider's id is the one stored by the previous frame.
        if (const auto v = ctx.access_value_request(slider)) gain = *v;
        show_root(ctx, [&](Ui& ui) {
            if (ui.button("Apply").clicked()) ++clicks;
            // The button's response is used up by clicked(), so its id is derived from the parent
            // and the caption instead. The test relies on this being the id under which the button
            // is published.
            apply = ui.id().with("Apply");
            // Built after the button, so the text already includes a click counted in this pass.
            const Response c = ui.label("Applied " + std::to_string(clicks));
            count = c.id;
            const Response s = ui.allocate_exact_size({200, 20}, Sense::click_and_drag(), ui.id().with("gain"));
            slider = s.id;
            ctx.access_node(s.id, [&](AccessNode& n) {
                n.kind = AccessKind::slider;
                n.label = "Gain";
                n.numeric_value = gain;
                // Cut to a whole number: 30 reads "30%".
                n.value_text = std::to_string(int(gain)) + "%";
                n.min_value = 0;
                n.max_value = 100;
            });
            const Response f = ui.allocate_exact_size({200, 20}, Sense::clicks(), ui.id().with("notes"));
            field = f.id;
            ctx.access_node(f.id, [&](AccessNode& n) {
                n.kind = AccessKind::text_edit;
                n.label = "Notes";
                // The ä takes two bytes in UTF-8, so the text has nine characters in ten bytes and
                // tells offsets in characters from offsets in bytes.
                n.text_value = AccessTextValue{"slap b\u00e4ss", std::nullopt, "Type notes"};
                n.caret = 4;
            });
        });
    }
};

class AtspiBus : public ::testing::Test {
protected:
    // Declared before the address so that both daemons are destroyed after it.
    testing::PrivateDaemon session, a11y;
    std::optional<testing::SessionBusAddress> address;
    void SetUp() override {
        if (!session.ok() || !a11y.ok()) GTEST_SKIP() << "dbus-daemon is needed";
        // Made only once both daemons are known to run; a skipped test leaves it empty.
        address.emplace(session.address);
    }
};

// Waits for a state; the bound is only there to end a test that broke, and is generous for a
// machine under heavy load.
template <class F>
bool eventually(F&& f, std::chrono::milliseconds limit = 60s) {
    // Polls every 5 ms, so the condition must bear being evaluated many times. The last try after
    // the deadline covers a thread that slept past it while the state came true.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (f()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return f();
}

// Follows one client through a whole session, and each part builds on the one before: joining,
// reading the tree, acting on the button, setting the slider, reading text, moving focus and
// leaving.
TEST_F(AtspiBus, ServesTheTreeWhileAClientListensAndTurnsRequestsIntoInput) {
    FakeServices services(session.address, a11y.address);
    Context ctx(testing::no_system_fonts());
    // Started after the context whose waker it gets, and so destroyed before it.
    auto bridge = AtspiBridge::start({"Bridge test", "ui-toolkit", ctx.waker()});
    ASSERT_TRUE(bridge);
    Scene scene;
    double t = 0;
    // One frame as the shell runs it: the bridge's requests in, the tree out while listening.
    const auto frame = [&] {
        // Asked once per frame, so that the same answer decides whether a tree is built and
        // whether it is published. If it were asked again after the run, a client arriving in
        // between would get an empty tree.
        const bool on = bridge->listening();
        ctx.set_platform_accessibility(on);
        RawInput raw = testing::at(t += 0.1);
        raw.access_requests = bridge->take_requests();
        FrameOutput out = ctx.run(std::move(raw), [&](Context& c) { scene.ui(c); });
        // 100 and 50 are the window's origin on the screen, which the extents check below adds to
        // the node's rectangle.
        if (on) bridge->publish({out.access, 100, 50, 1, true});
        return out;
    };

    // No client: nothing registers and no tree is built.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(bridge->listening());
    EXPECT_EQ(services.embeds(), 0);
    EXPECT_TRUE(frame().access.nodes.empty());

    services.set_enabled(true);
    ASSERT_TRUE(eventually([&] { return bridge->listening(); }));
    EXPECT_TRUE(ctx.wake_channel()->pending());  // the loop is woken to build the tree
    const std::string embedded = services.embedded();
    ASSERT_TRUE(embedded.ends_with(" /org/a11y/atspi/accessible/root")) << embedded;
    Client client(a11y.address);
    // The part before the space, such as ":1.4", is the unique name the bridge has on the
    // accessibility bus.
    client.app = embedded.substr(0, embedded.find(' '));
    // The first frame with listening on, and so the first tree published.
    frame();

    const std::string root = "/org/a11y/atspi/accessible/root";
    // Roles are compared as the numbers AT-SPI sends on the bus.
    EXPECT_EQ(client.role(root), 75u);
    EXPECT_EQ(client.property_s(root, "org.a11y.atspi.Accessible", "Name"), "Bridge test");
    EXPECT_EQ(client.property_s(root, "org.a11y.atspi.Application", "ToolkitName"), "ui-toolkit");
    // Walk the tree: name and role of everything under the window.
    std::map<std::string, std::pair<std::uint32_t, std::string>> found;  // name → role, path
    std::vector<std::string> todo{root};
    // Waits until the published tree can be read from the bus; the root's one child is the window.
    ASSERT_EQ(eventually([&] { return client.children(root).size() == 1; }), true);
    // Depth first, with the open paths on a stack. The root itself is not recorded, and nodes that
    // share a name keep only the last one visited, so the lookups below use names that are unique
    // in the scene.
    while (!todo.empty()) {
        const std::string p = todo.back();
        todo.pop_back();
        for (const auto& [bus, child] : client.children(p)) {
            EXPECT_EQ(bus, client.app);
            found[client.property_s(child, "org.a11y.atspi.Accessible", "Name")] = {client.role(child), child};
            todo.push_back(child);
        }
    }
    ASSERT_TRUE(found.contains("Apply"));
    EXPECT_EQ(found["Apply"].first, 43u);
    EXPECT_EQ(found["Gain"].first, 51u);
    EXPECT_EQ(found["Notes"].first, 79u);
    EXPECT_EQ(found["Applied 0"].first, 29u);
    const std::string apply = found["Apply"].second, gain = found["Gain"].second, notes = found["Notes"].second;
    // An object path ends in the node's id as 16 hex digits padded with zeros, so id 0xff becomes
    // 00000000000000ff. The buffer has one more byte for the terminator.
    EXPECT_EQ(apply, "/org/a11y/atspi/accessible/" + [&] {
        char b[17];
        std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(scene.apply.value()));
        return std::string(b);
    }());
    const auto st = client.states(apply);
    for (int s : {8, 24, 11, 25, 30}) EXPECT_TRUE(Client::has(st, s)) << s;  // enabled sensitive focusable showing visible
    // Not focused yet; the same state is expected to be set after GrabFocus below.
    EXPECT_FALSE(Client::has(st, 12));

    // Extents on the screen: the window's origin plus the node's rectangle.
    {
        DBusMessage* r = client.call(apply, "org.a11y.atspi.Component", "GetExtents", [](DBusMessageIter* it) {
            dbus_uint32_t screen = 0;
            dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &screen);
        });
        ASSERT_TRUE(r);
        DBusMessageIter it, box;
        dbus_message_iter_init(r, &it);
        dbus_message_iter_recurse(&it, &box);
        // The reply is one struct of four integers: x, y, width and height.
        std::array<dbus_int32_t, 4> v{};
        for (auto& x : v) {
            dbus_message_iter_get_basic(&box, &x);
            dbus_message_iter_next(&box);
        }
        dbus_message_unref(r);
        // Run directly instead of through frame(), since only the node's rectangle is wanted:
        // nothing is published and no request is taken. The tree is still built because the last
        // frame left accessibility on. A node at x 7.6 is expected at 100 + 8 = 108.
        const FrameOutput out = ctx.run(testing::at(t += 0.1), [&](Context& c) { scene.ui(c); });
        const AccessNode* n = out.access.find(scene.apply);
        ASSERT_TRUE(n);
        EXPECT_EQ(v[0], 100 + int(std::lround(n->rect.min.x)));
        EXPECT_EQ(v[1], 50 + int(std::lround(n->rect.min.y)));
        EXPECT_GT(v[2], 0);
        EXPECT_GT(v[3], 0);
    }

    // An action on the button is its click in the next frame.
    EXPECT_TRUE(client.basic<dbus_bool_t>(client.call(apply, "org.a11y.atspi.Action", "DoAction", [](DBusMessageIter* it) {
        dbus_int32_t zero = 0;
        dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &zero);
    }), DBUS_TYPE_BOOLEAN));
    // The reply only says the action was accepted. The click waits in the bridge until a frame
    // takes it, and the wake is the sign that one is due.
    ASSERT_TRUE(eventually([&] { return ctx.wake_channel()->pending(); }));
    EXPECT_EQ(frame().repaint_after, std::optional<double>(0.0));  // the click's effects show in a frame after
    EXPECT_EQ(scene.clicks, 1);
    frame();
    EXPECT_FALSE(client.signals(60s, [](const auto& got) { return !got.empty(); }).empty());  // the label's new name
    // The path was recorded under the old name. The label keeps its id when its text changes, so
    // the same object now answers with the new one.
    EXPECT_TRUE(eventually([&] { return client.property_s(found["Applied 0"].second, "org.a11y.atspi.Accessible", "Name") == "Applied 1"; }));

    // A value set on the slider, kept within its range.
    {
        const char* iface = "org.a11y.atspi.Value";
        const char* name = "CurrentValue";
        DBusMessage* r = client.call(gain, "org.freedesktop.DBus.Properties", "Set", [&](DBusMessageIter* it) {
            DBusMessageIter var;
            // Above the slider's maximum of 100. The scene stores whatever value it is handed, so
            // the 100 expected below shows that the value was limited before it got there.
            double v = 140;
            dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &iface);
            dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &name);
            dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "d", &var);
            dbus_message_iter_append_basic(&var, DBUS_TYPE_DOUBLE, &v);
            dbus_message_iter_close_container(it, &var);
        });
        ASSERT_TRUE(r);
        dbus_message_unref(r);
        ASSERT_TRUE(eventually([&] { return ctx.wake_channel()->pending(); }));
        frame();
        EXPECT_EQ(scene.gain, 100);
        frame();
        // Polled, because the answer comes from the tree the bridge holds, not from the scene.
        EXPECT_TRUE(eventually([&] { return client.basic<double>(client.get(gain, iface, name), DBUS_TYPE_DOUBLE, true) == 100; }));
        EXPECT_EQ(client.basic<double>(client.get(gain, iface, "MaximumValue"), DBUS_TYPE_DOUBLE, true), 100);
        // The step is one event, the value; how it reads is the value's text, not a description
        // (a screen reader would say a changed description as well).
        const std::string value_event = "PropertyChange accessible-value 0 " + gain;
        const auto said = client.signals(60s, [&](const auto& got) { return std::ranges::count(got, value_event) > 0; });
        EXPECT_EQ(std::ranges::count(said, value_event), 1) << ::testing::PrintToString(said);
        EXPECT_EQ(std::ranges::count(said, "PropertyChange accessible-description 0 " + gain), 0);
        // The value's text is offered both as a property and as an attribute; both come from the
        // node's value_text.
        EXPECT_EQ(client.property_s(gain, iface, "Text"), "100%");
        EXPECT_EQ(client.attributes(gain)["valuetext"], "100%");
    }

    // The field's text, caret and words, counted in characters.
    {
        DBusMessage* r = client.call(notes, "org.a11y.atspi.Text", "GetText", [](DBusMessageIter* it) {
            // An end of -1 asks for the text up to its end.
            dbus_int32_t a = 0, b = -1;
            dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &a);
            dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &b);
        });
        ASSERT_TRUE(r);
        const char* whole = nullptr;
        ASSERT_TRUE(dbus_message_get_args(r, nullptr, DBUS_TYPE_STRING, &whole, DBUS_TYPE_INVALID));
        EXPECT_STREQ(whole, "slap b\u00e4ss");
        // Released only after the comparison, since `whole` points into the reply.
        dbus_message_unref(r);
        DBusMessage* w = client.call(notes, "org.a11y.atspi.Text", "GetStringAtOffset", [](DBusMessageIter* it) {
            // Character 7 is the first s after the ä. Its word starts at 5, after "slap" and the
            // space, and ends before 9. Counted in bytes the end would be 10.
            dbus_int32_t at = 7;
            dbus_uint32_t word = 1;
            dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &at);
            dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &word);
        });
        ASSERT_TRUE(w);
        const char* text = nullptr;
        dbus_int32_t a = 0, b = 0;
        ASSERT_TRUE(dbus_message_get_args(w, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INT32, &a, DBUS_TYPE_INT32, &b, DBUS_TYPE_INVALID));
        EXPECT_STREQ(text, "b\u00e4ss");
        EXPECT_EQ(a, 5);
        EXPECT_EQ(b, 9);
        dbus_message_unref(w);
        EXPECT_EQ(client.basic<dbus_int32_t>(client.get(notes, "org.a11y.atspi.Text", "CaretOffset"), DBUS_TYPE_INT32, true), 4);
        EXPECT_EQ(client.basic<dbus_int32_t>(client.get(notes, "org.a11y.atspi.Text", "CharacterCount"), DBUS_TYPE_INT32, true), 9);
    }

    // Focus asked by the client moves in the next frame and arrives as events.
    client.signals(50ms);
    EXPECT_TRUE(client.basic<dbus_bool_t>(client.call(apply, "org.a11y.atspi.Component", "GrabFocus"), DBUS_TYPE_BOOLEAN));
    ASSERT_TRUE(eventually([&] { return ctx.wake_channel()->pending(); }));
    // The request was accepted above, but focus moves only when a frame takes it.
    frame();
    EXPECT_EQ(ctx.focused(), scene.apply);
    // The move is announced twice, as a state change and as a focus event, and the two can arrive
    // in separate batches. Hence the wait for both.
    const auto has_both = [&](const std::vector<std::string>& got) {
        return std::find(got.begin(), got.end(), "StateChanged focused 1 " + apply) != got.end() &&
               std::find(got.begin(), got.end(), "Focus  0 " + apply) != got.end();
    };
    const auto events = client.signals(60s, has_both);
    EXPECT_NE(std::find(events.begin(), events.end(), "StateChanged focused 1 " + apply), events.end()) << ::testing::PrintToString(events);
    EXPECT_NE(std::find(events.begin(), events.end(), "Focus  0 " + apply), events.end());
    EXPECT_TRUE(Client::has(client.states(apply), 12));

    // A label takes no focus.
    EXPECT_FALSE(client.basic<dbus_bool_t>(client.call(found["Applied 0"].second, "org.a11y.atspi.Component", "GrabFocus"),
                                           DBUS_TYPE_BOOLEAN));
    // A path that names nothing.
    EXPECT_FALSE(client.call("/org/a11y/atspi/accessible/00000000000000ff", "org.a11y.atspi.Accessible", "GetRole"));
    EXPECT_EQ(client.last_error, "org.freedesktop.DBus.Error.UnknownObject");

    // The client leaves: no more tree.
    services.set_enabled(false);
    ASSERT_TRUE(eventually([&] { return !bridge->listening(); }));
    EXPECT_TRUE(frame().access.nodes.empty());
    // The frame above published nothing, so the bridge has to let go of its last tree on its own.
    EXPECT_TRUE(eventually([&] { return client.children(root).empty(); }));  // no stale tree either
    // Still the one registration from the start; neither the frames nor the client's leaving added
    // another.
    EXPECT_EQ(services.embeds(), 1);
}

// A bus launcher and registry that start after the window, lose a question and answer one
// with an error, as a freshly started accessibility stack on a loaded machine does: the
// window still joins, once, without being told again, and a window closed while a question
// is unanswered closes.
TEST_F(AtspiBus, JoinsALauncherAndRegistryThatComeLateAndLoseQuestions) {
    {
        // Nothing starts a launcher behind the fake's back: a question to its name before the
        // fake claims it finds nobody.
        DBusConnection* c = connect(session.address);
        DBusError err;
        dbus_error_init(&err);
        DBusMessage* get = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get");
        const char* iface = "org.a11y.Status";
        const char* name = "IsEnabled";
        dbus_message_append_args(get, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
        // Blocking is fine here: this connection belongs to the test thread alone, and the bus
        // itself answers when a name has no owner.
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(c, get, 30'000, &err);
        dbus_message_unref(get);
        EXPECT_EQ(reply, nullptr);
        EXPECT_STREQ(err.name, DBUS_ERROR_SERVICE_UNKNOWN);
        if (reply) dbus_message_unref(reply);
        dbus_error_free(&err);
        drop(c);
    }
    FakeServices services(session.address, a11y.address, true);
    // This and the two counts are set before the launcher's name is queued for claiming, so the
    // first question that reaches the fake already meets them.
    services.set_enabled(true);
    services.drop_status_questions(2);
    services.fail_address_questions(2);
    Context ctx(testing::no_system_fonts());
    // Declared after the services and the context, so it is destroyed while both still exist.
    auto bridge = AtspiBridge::start({"Late stack", "ui-toolkit", ctx.waker()});
    ASSERT_TRUE(bridge);
    // No launcher yet: the status questions fail at once and nothing is asked again until the
    // launcher's name appears.
    services.start_launcher();
    // The launcher answers (after the dropped questions were asked again) and hands out the
    // bus on the third request; the registry is not there yet.
    ASSERT_TRUE(eventually([&] { return services.status_questions() >= 3; }));
    services.start_registry();
    ASSERT_TRUE(eventually([&] { return bridge->listening(); }));
    EXPECT_TRUE(bridge->registered());
    EXPECT_EQ(services.embeds(), 1) << "embedded once";
    EXPECT_TRUE(services.embedded().ends_with(" /org/a11y/atspi/accessible/root")) << services.embedded();

    // A window that closes while the launcher leaves its question unanswered does not wait for it.
    services.drop_status_questions(100);
    auto waiting = AtspiBridge::start({"Closed early", "ui-toolkit", ctx.waker()});
    ASSERT_TRUE(waiting);
    // Read after the start, so the wait ends only when a further question has come in and is left
    // open.
    const int asked = services.status_questions();
    ASSERT_TRUE(eventually([&] { return services.status_questions() > asked; }));
    // Destroys the bridge with its question still open; the test goes on only when that has
    // returned.
    waiting.reset();
}

}  // namespace
}  // namespace ui_toolkit
