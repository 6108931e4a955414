/*
 * Tests the file dialogs along each route that can answer them: scripted answers, a zenity or
 * kdialog program, and the desktop portal on D-Bus. The helpers build a small false desktop around
 * the code under test, with environment variables swapped for the length of a scope, shell scripts
 * in a scratch directory that stand in for dialog programs, and a private bus with a thread that
 * plays the portal. Results have three outcomes that the tests keep apart: a path, an empty
 * optional for a cancelled dialog, and an error. Environment guards have to be in place before the
 * dialog that depends on them is opened.
 */
#include <dbus/dbus.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <chrono>
#include <thread>

#include "murrel-quindle/state/file_dialogs/backends.hpp"
#include "murrel-quindle/state/file_dialogs/file_dialogs.hpp"
#include "test-support/tied_child.hpp"

namespace {

using namespace murrel_quindle::state::file_dialogs;
namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        // The old value is copied because the pointer from getenv may no longer be valid after the
        // setenv below. A variable that was not set leaves old_ empty, so the destructor removes
        // it again instead of setting it to an empty string.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Held as a bare pointer, so the name must outlive the guard; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

// The process id keeps test runs at the same time apart, and the name keeps tests within a run
// apart, as in mq-dialogs-4242/script. What an earlier use left there is deleted first, so the
// directory starts empty.
fs::path scratch(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("mq-dialogs-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(FileDialogs, EachDialogShowsItsTitleNameAndOneFilter) {
    FileDialogs dialogs = FileDialogs::scripted({});
    // With no scripted answers every dialog here counts as cancelled, yet its request is still
    // recorded. The outer value() says the dialog worked; the empty optional inside says nothing
    // was chosen.
    EXPECT_EQ(open_audio_dialog(dialogs).value(), std::nullopt);
    (void)open_project_dialog(dialogs);
    (void)save_project_dialog(dialogs, "groove.murq");
    (void)export_pdf_dialog(dialogs, "groove-tab.pdf");
    (void)export_wav_dialog(dialogs, export_bass_wav_title, "groove-bass.wav");
    (void)export_wav_dialog(dialogs, export_backing_wav_title, "groove-no-bass.wav");
    (void)export_midi_dialog(dialogs, "groove.mid");
    (void)export_text_dialog(dialogs, "groove-tab.txt");
    using K = DialogKind;
    // Compared as a whole, so the order must match the calls above. Opening a project accepts murq
    // and json, while saving offers murq alone.
    const std::vector<DialogRequest> expected{
        {K::open, "Open Audio File", std::nullopt, {"Audio", {"mp3", "wav", "flac", "m4a", "ogg"}}},
        {K::open, "Open Murrel Quindle Project", std::nullopt, {"Murrel Quindle Project", {"murq", "json"}}},
        {K::save, "Save Murrel Quindle Project", "groove.murq", {"Murrel Quindle Project", {"murq"}}},
        {K::save, "Export Bass Tablature PDF", "groove-tab.pdf", {"PDF Document", {"pdf"}}},
        {K::save, "Export Isolated Bass WAV", "groove-bass.wav", {"WAV Audio", {"wav"}}},
        {K::save, "Export No-Bass Backing WAV", "groove-no-bass.wav", {"WAV Audio", {"wav"}}},
        {K::save, "Export MIDI Bass Track", "groove.mid", {"MIDI File", {"mid", "midi"}}},
        {K::save, "Export Plain Text Review", "groove-tab.txt", {"Text File", {"txt"}}},
    };
    EXPECT_EQ(dialogs.shown(), expected);
}

TEST(FileDialogs, ScriptedAnswersComeInOrderAndThenCancel) {
    // Four lines give three answers: the carriage return is dropped, the blank line is skipped,
    // "cancel" becomes an empty optional, and the last line counts without a newline. The space
    // inside "x y" stays.
    EXPECT_EQ(parse_scripted_answers("/a/song.wav\r\n\ncancel\n/b/x y.murq"),
              (std::vector<std::optional<std::string>>{"/a/song.wav", std::nullopt, "/b/x y.murq"}));
    const fs::path dir = scratch("script");
    // The temporary stream is closed at the end of this statement, so the answers are on disk
    // before from_environment() is called.
    std::ofstream(dir / "answers") << "/songs/take 1.wav\ncancel\n";
    ScopedEnv env(answers_variable, (dir / "answers").string());
    FileDialogs dialogs = FileDialogs::from_environment();
    EXPECT_EQ(open_audio_dialog(dialogs).value(), fs::path("/songs/take 1.wav"));
    EXPECT_EQ(open_project_dialog(dialogs).value(), std::nullopt);
    EXPECT_EQ(save_project_dialog(dialogs, "a.murq").value(), std::nullopt);  // ran out
    EXPECT_EQ(dialogs.shown().size(), 3u);
}

TEST(FileDialogs, DialogProgramArguments) {
    // The list starts with the program's own name, as argv does. Each extension is given in lower
    // and upper case, so mp3 becomes *.mp3 *.MP3.
    EXPECT_EQ(backends::zenity_arguments(open_audio_request()),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=Open Audio File",
                                        "--file-filter=Audio | *.mp3 *.MP3 *.wav *.WAV *.flac *.FLAC *.m4a *.M4A *.ogg *.OGG"}));
    EXPECT_EQ(backends::zenity_arguments(save_project_request("My Song.murq")),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=Save Murrel Quindle Project", "--save",
                                        "--confirm-overwrite", "--filename=My Song.murq",
                                        "--file-filter=Murrel Quindle Project | *.murq *.MURQ"}));
    // kdialog takes the patterns before the bar and the label after it, the reverse of zenity's
    // filter.
    EXPECT_EQ(backends::kdialog_arguments(export_midi_request("a.mid")),
              (std::vector<std::string>{"kdialog", "--title", "Export MIDI Bass Track", "--getsavefilename", "a.mid",
                                        "*.mid *.MID *.midi *.MIDI|MIDI File"}));
    EXPECT_EQ(backends::kdialog_arguments(open_project_request()).at(4), ":murrel-quindle");
    // A song or project named like an option stays a file name.
    EXPECT_EQ(backends::kdialog_arguments(save_project_request("-rf.murq")).at(4), "./-rf.murq");
    // Here the name is joined to --filename=, so its leading dash cannot start an option and no
    // "./" is added. kdialog gets the name as an argument of its own, which is why it needs the
    // prefix.
    EXPECT_EQ(backends::zenity_arguments(save_project_request("-rf.murq")).at(5), "--filename=-rf.murq");
}

TEST(FileDialogs, FileUrisBecomePaths) {
    // Percent escapes are decoded byte by byte: %20 gives a space and %23 gives #. Further down,
    // three escapes together form one UTF-8 character.
    EXPECT_EQ(backends::path_of_file_uri("file:///home/ana/My%20Songs/take%231.wav"),
              fs::path("/home/ana/My Songs/take#1.wav"));
    EXPECT_EQ(backends::path_of_file_uri("file://localhost/tmp/a.murq"), fs::path("/tmp/a.murq"));
    EXPECT_EQ(backends::path_of_file_uri("file:///tmp/%E6%AD%8C.wav"), fs::path("/tmp/\xE6\xAD\x8C.wav"));
    // A percent sign without two hex digits after it is kept as it is.
    EXPECT_EQ(backends::path_of_file_uri("file:///tmp/100%"), fs::path("/tmp/100%"));
    // Another scheme, or a host other than localhost, yields no path at all.
    EXPECT_EQ(backends::path_of_file_uri("smb://server/share/a.wav"), std::nullopt);
    EXPECT_EQ(backends::path_of_file_uri("file://otherhost/a.wav"), std::nullopt);
}

// A stand-in dialog program on PATH: prints the answer it is given and exits with a code.
void fake_program(const fs::path& dir, const std::string& name, const std::string& body) {
    const fs::path p = dir / name;
    // Opening the file truncates it, so a second call with the same name replaces the program for
    // the dialogs that follow.
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
}

TEST(FileDialogs, DialogProgramsAnswerCancelFailOrAreMissing) {
    const fs::path dir = scratch("programs");
    // With PATH reduced to the scratch directory, an installed zenity or kdialog cannot be found.
    // The scripts must therefore keep to what the shell has built in, such as printf and echo.
    ScopedEnv path("PATH", dir.string());
    ScopedEnv display("DISPLAY", ":99");
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
    // The answers variable must be unset, or from_environment() would take scripted answers and
    // start no program.
    ScopedEnv script(answers_variable, std::nullopt);

    // Nothing installed: the user is told what to install.
    FileDialogs dialogs = FileDialogs::from_environment();
    auto none = open_audio_dialog(dialogs);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().message(), no_dialog_available);

    // zenity answers; its arguments arrive untouched (no shell splits them).
    fake_program(dir, "zenity",
                 "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + (dir / "args").string() + "'\n"
                 "echo 'Gtk-Message: mapped without a transient parent' >&2\n"
                 "printf '/music/it'\"'\"'s $(odd).wav\\n'");
    auto chosen = open_audio_dialog(dialogs);
    ASSERT_TRUE(chosen.has_value());
    // The quote, the spaces and $(odd) come back literally, the final newline is removed, and the
    // message on stderr does not become part of the path.
    EXPECT_EQ(*chosen, fs::path("/music/it's $(odd).wav"));
    std::ifstream args(dir / "args");
    std::string first, second, third;
    std::getline(args, first);
    std::getline(args, second);
    std::getline(args, third);
    EXPECT_EQ(first, "--file-selection");
    // The filter holds spaces, a bar and asterisks but fills one line of the file, which shows
    // that it arrived as a single argument. The second line, the title, is read to get past it.
    EXPECT_EQ(third, "--file-filter=Audio | *.mp3 *.MP3 *.wav *.WAV *.flac *.FLAC *.m4a *.M4A *.ogg *.OGG");

    // Status 1 with no output means the user cancelled, so the result is an empty optional; status
    // 5 below is an error that names the program and the status.
    fake_program(dir, "zenity", "exit 1");
    EXPECT_EQ(open_audio_dialog(dialogs).value(), std::nullopt);

    fake_program(dir, "zenity", "exit 5");
    auto failed = open_audio_dialog(dialogs);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), "File dialog failed: zenity exited with status 5");

    // On KDE kdialog comes first.
    fake_program(dir, "kdialog", "echo /kde/pick.murq");
    // The same dialogs object was made while the desktop was GNOME, so this also shows that the
    // desktop is looked up when a dialog opens. The zenity script still exits with 5 and would
    // give an error if it were asked.
    ScopedEnv kde("XDG_CURRENT_DESKTOP", "KDE");
    EXPECT_EQ(open_project_dialog(dialogs).value(), fs::path("/kde/pick.murq"));

    // Without a display no dialog program is started.
    ScopedEnv no_display("DISPLAY", std::nullopt);
    ScopedEnv no_wayland("WAYLAND_DISPLAY", std::nullopt);
    auto headless = open_audio_dialog(dialogs);
    ASSERT_FALSE(headless.has_value());
    EXPECT_EQ(headless.error().message(), no_dialog_available);
}

// A private session bus with a stand-in portal that answers one request.
class FakePortal {
public:
    // Starts the bus, reads its address, then starts the serving thread, in that order because
    // serve() connects to address_. If a step fails, ready_ stays or becomes false and the test
    // decides whether to skip or fail.
    explicit FakePortal(std::uint32_t response, std::string uri) : response_(response), uri_(std::move(uri)) {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        // Ends with the test even when the test crashes.
        daemon_ = test_support::process::spawn_tied_child({"dbus-daemon", "--session", "--nofork", "--print-address=1"},
                                                          {}, fds[1]);
        ready_ = daemon_ > 0;
        ::close(fds[1]);
        char buffer[512];
        std::string line;
        // Reads up to the first newline, not to the end of the stream, because a running daemon
        // can keep its end open. The parent has closed its own write end, so a daemon that exits
        // early ends the loop instead of blocking it.
        while (ready_ && line.find('\n') == std::string::npos) {
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, std::size_t(n));
        }
        ::close(fds[0]);
        address_ = line.substr(0, line.find('\n'));
        ready_ = ready_ && !address_.empty();
        if (ready_) thread_ = std::thread([this] { serve(); });
        // The name must be owned before a dialog looks for the portal.
        for (int i = 0; ready_ && !named_ && i < 500; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ready_ = ready_ && named_;
    }
    // The thread is told to stop and joined while the bus still runs, so serve() can close its
    // connection first. Destroying a thread that is still joinable would end the process.
    ~FakePortal() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        test_support::process::stop_tied_child(daemon_);
    }
    bool ready() const { return ready_; }
    const std::string& address() const { return address_; }
    // answer() fills these before it sends anything, so they are set by the time the dialog has
    // its result.
    std::string method, title, current_name;

private:
    void serve() {
        DBusError err;
        dbus_error_init(&err);
        // A private connection is not shared with other libdbus users in this process, and only
        // such a connection may be closed explicitly, as is done at the end of serve().
        DBusConnection* bus = dbus_connection_open_private(address_.c_str(), &err);
        if (!bus || !dbus_bus_register(bus, &err)) return;
        dbus_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0, &err);
        named_ = true;
        // The 50 ms timeout bounds how long a set stop_ goes unnoticed while the bus is quiet.
        while (!stop_ && dbus_connection_read_write(bus, 50)) {
            while (DBusMessage* msg = dbus_connection_pop_message(bus)) {
                // The interface of a method call may be null, and a string_view must not be built
                // from null, hence the empty string.
                if (dbus_message_get_type(msg) == DBUS_MESSAGE_TYPE_METHOD_CALL &&
                    std::string_view(dbus_message_get_interface(msg) ? dbus_message_get_interface(msg) : "") ==
                        "org.freedesktop.portal.FileChooser")
                    answer(bus, msg);
                dbus_message_unref(msg);
            }
        }
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        dbus_error_free(&err);
    }
    // The call carries a parent window, a title and a dictionary of options. The first is stepped
    // over, the second is kept, and the third is searched for the token and the suggested name.
    void answer(DBusConnection* bus, DBusMessage* call) {
        method = dbus_message_get_member(call);
        DBusMessageIter it, options;
        dbus_message_iter_init(call, &it);
        dbus_message_iter_next(&it);
        const char* t = nullptr;
        dbus_message_iter_get_basic(&it, &t);
        title = t;
        dbus_message_iter_next(&it);
        dbus_message_iter_recurse(&it, &options);
        std::string token;
        while (dbus_message_iter_get_arg_type(&options) == DBUS_TYPE_DICT_ENTRY) {
            DBusMessageIter entry, variant;
            dbus_message_iter_recurse(&options, &entry);
            const char* key = nullptr;
            dbus_message_iter_get_basic(&entry, &key);
            dbus_message_iter_next(&entry);
            dbus_message_iter_recurse(&entry, &variant);
            // Options of other types are passed over, since reading a container as a basic value
            // is not allowed.
            if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRING) {
                const char* value = nullptr;
                dbus_message_iter_get_basic(&variant, &value);
                if (std::string_view(key) == "handle_token") token = value;
                if (std::string_view(key) == "current_name") current_name = value;
            }
            dbus_message_iter_next(&options);
        }
        // The request path follows the portal convention, which lets the caller work it out
        // beforehand: sender ":1.42" loses its colon and becomes "1_42", followed by the caller's
        // token.
        std::string sender = dbus_message_get_sender(call) + 1;
        for (char& c : sender) c = c == '.' ? '_' : c;
        const std::string handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
        DBusMessage* reply = dbus_message_new_method_return(call);
        const char* h = handle.c_str();
        dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &h, DBUS_TYPE_INVALID);
        dbus_connection_send(bus, reply, nullptr);
        // Sending takes its own reference, so this one can be released at once.
        dbus_message_unref(reply);

        DBusMessage* signal = dbus_message_new_signal(h, "org.freedesktop.portal.Request", "Response");
        DBusMessageIter args, results, entry, variant, uris;
        dbus_message_iter_init_append(signal, &args);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &response_);
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &results);
        // Without a URI the dictionary is still opened and closed, only empty, so the signal keeps
        // its signature of a number and a dictionary.
        if (!uri_.empty()) {
            dbus_message_iter_open_container(&results, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            const char* key = "uris";
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
            dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
            dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &uris);
            const char* u = uri_.c_str();
            dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &u);
            // Containers are closed from the inside out: string array, variant, entry, then the
            // dictionary.
            dbus_message_iter_close_container(&variant, &uris);
            dbus_message_iter_close_container(&entry, &variant);
            dbus_message_iter_close_container(&results, &entry);
        }
        dbus_message_iter_close_container(&args, &results);
        dbus_connection_send(bus, signal, nullptr);
        dbus_message_unref(signal);
        // Sending only queues the messages; the flush writes them out.
        dbus_connection_flush(bus);
    }

    std::uint32_t response_;
    std::string uri_;
    pid_t daemon_ = -1;
    bool ready_ = false;
    std::string address_;
    // Set by the test's thread and read by the serving thread; named_ goes the other way.
    std::atomic<bool> stop_{false};
    std::atomic<bool> named_{false};
    std::thread thread_;
};

TEST(FileDialogs, DesktopPortalChoosesSavesAndCancels) {
    ScopedEnv script(answers_variable, std::nullopt);
    {
        FakePortal portal(0, "file:///home/ana/My%20Song.murq");
        // Only this first block skips. Once a bus has started here, a failure to start one in the
        // later blocks is a real failure.
        if (!portal.ready()) GTEST_SKIP() << "dbus-daemon is not available";
        // Declared after the portal, so the old address is back before the private bus is stopped.
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", portal.address());
        FileDialogs dialogs = FileDialogs::from_environment();
        auto chosen = save_project_dialog(dialogs, "My Song.murq");
        ASSERT_TRUE(chosen.has_value()) << chosen.error().message();
        EXPECT_EQ(*chosen, fs::path("/home/ana/My Song.murq"));
        EXPECT_EQ(portal.method, "SaveFile");
        EXPECT_EQ(portal.title, "Save Murrel Quindle Project");
        EXPECT_EQ(portal.current_name, "My Song.murq");
    }
    {
        // Response 1 is the portal's code for a cancelled request, which must come out as an empty
        // optional and not as an error.
        FakePortal portal(1, "");
        ASSERT_TRUE(portal.ready()) << "address: " << portal.address();
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", portal.address());
        FileDialogs dialogs = FileDialogs::from_environment();
        auto cancelled = open_audio_dialog(dialogs);
        ASSERT_TRUE(cancelled.has_value()) << cancelled.error().message();
        EXPECT_EQ(*cancelled, std::nullopt);
        EXPECT_EQ(portal.method, "OpenFile");
    }
    {
        // Response 0 reports success, but the chosen place has no local path, so the dialog must
        // give an error and not pass for cancelled.
        FakePortal portal(0, "sftp://host/a.wav");
        ASSERT_TRUE(portal.ready()) << "address: " << portal.address();
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", portal.address());
        FileDialogs dialogs = FileDialogs::from_environment();
        auto remote = open_audio_dialog(dialogs);
        ASSERT_FALSE(remote.has_value());
        EXPECT_EQ(remote.error().message(),
                  "File dialog failed: the chosen location is not a local file: sftp://host/a.wav");
    }
}

}  // namespace
