#include "murrel-quindle/state/window.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "murrel-quindle/state/app.hpp"
#include "ui-toolkit-gallery/gallery.hpp"

namespace murrel_quindle::state::window {

namespace {

// Test hook: MURREL_QUINDLE_UI_SCRIPT names a script of the toolkit's gallery form; the window
// runs it instead of waiting for a user, writes its screenshots and "log.txt" beside it, and
// closes when it ends.
constexpr const char* script_variable = "MURREL_QUINDLE_UI_SCRIPT";

long long epoch_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// When this process started (ms since the epoch), from its start tick counted since boot;
// -1 when /proc does not tell. The boot clock gives the distance back from now: /proc/stat's
// boot time is whole seconds and would put the start up to a second early.
long long process_start_epoch_ms() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) {
            timespec boot{};
            if (::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return -1;
            const long ticks = ::sysconf(_SC_CLK_TCK);
            const long long started_ms = std::stoll(field) * 1000 / (ticks > 0 ? ticks : 100);
            const long long boot_ms = static_cast<long long>(boot.tv_sec) * 1000 + boot.tv_nsec / 1000000;
            return epoch_ms() - (boot_ms - started_ms);
        }
    return -1;
}

// The names of the process's threads other than the calling one.
std::vector<std::string> other_thread_names() {
    std::vector<std::string> names;
    std::error_code ec;
    const std::string self = std::to_string(::gettid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        if (task.path().filename() == self) continue;
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

}  // namespace

ui_toolkit::ShellOptions window_options(std::optional<ui_toolkit::ShellOptions::Icon> icon) {
    ui_toolkit::ShellOptions options;
    options.title = std::string(product_name);
    options.width = window_width;
    options.height = window_height;
    options.min_width = window_min_width;
    options.min_height = window_min_height;
    options.app_id = std::string(app_identifier);
    options.icon = std::move(icon);
    options.frameless = true;  // the window draws its own title bar
    // A session ending or Ctrl+C in a terminal ends the program at once; nothing is saved or asked.
    options.end_on_signals = true;
    return options;
}

std::expected<void, std::string> run_app(std::optional<std::string> start_path) {
    auto shell = ui_toolkit::Shell::open(window_options(std::nullopt));
    if (!shell) return std::unexpected(shell.error().message);
    // The engine worker and the playhead ticker wake the window through it.
    const WakeCallback wake = (*shell)->context().waker();
    const char* script_path = std::getenv(script_variable);
    if (!script_path || !*script_path) {
        MurrelApp app((*shell)->context(), wake, std::move(start_path));
        (*shell)->run(app);
        return {};
    }
    const std::filesystem::path script_file(script_path);
    const std::filesystem::path out = script_file.parent_path();
    std::vector<std::string> log;
    {
        std::ifstream script(script_file);
        (*shell)->context().set_accessibility(true);
        MurrelApp app((*shell)->context(), wake, std::move(start_path));
        (*shell)->frame(app);
        log.push_back("first_frame_epoch_ms " + std::to_string(epoch_ms()));
        log.push_back("process_start_epoch_ms " + std::to_string(process_start_epoch_ms()));
        ui_toolkit::gallery::run_script(**shell, app, script, out, log);
        log.push_back(std::string("window_closed ") + ((*shell)->close_requested() ? "1" : "0"));
        if ((*shell)->ended_by_signal()) log.push_back("ended_by_signal 1");
        log.push_back("title " + app.state().window_title);
        log.push_back("script_end_epoch_ms " + std::to_string(epoch_ms()));
    }
    // The app is gone: its worker stopped and its jobs were cancelled.
    log.push_back("app_closed_epoch_ms " + std::to_string(epoch_ms()));
    std::string threads = "threads_left";
    for (const std::string& name : other_thread_names()) threads += " [" + name + "]";
    log.push_back(threads);
    std::ofstream file(out / "log.txt");
    for (const std::string& line : log) file << line << '\n';
    return {};
}

}  // namespace murrel_quindle::state::window
