#include "murrel-quindle/state/window.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "base-core/process_start.hpp"
#include "base-core/startup_heap.hpp"
#include "murrel-quindle/state/app.hpp"
#include "ui-toolkit-gallery/gallery.hpp"

namespace murrel_quindle::state::window {

namespace {

// Test hook: MURREL_QUINDLE_UI_SCRIPT names a script of the toolkit's gallery form; the window
// runs it instead of waiting for a user, writes its screenshots and "log.txt" beside it, and
// closes when it ends.
constexpr const char* script_variable = "MURREL_QUINDLE_UI_SCRIPT";

// This process's resident memory in KiB (VmRSS), or -1.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = -1;
            status >> kib;
            return kib;
        }
    }
    return -1;
}

// More than the main thread's heap grows by up to the first frame (about 23 MiB), under the
// 32 MiB the allocator serves from its heap.
constexpr std::size_t startup_heap_bytes = std::size_t{30} << 20;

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
    // What the window's start-up allocates lands on large pages where the system offers them.
    base_core::memory::prepare_heap_in_large_pages(startup_heap_bytes);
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
        log.push_back("first_frame_epoch_ms " + std::to_string(base_core::process::epoch_ms()));
        log.push_back("first_frame_cpu_ms " + std::to_string(base_core::process::cpu_ms()));
        log.push_back("first_frame_page_faults " + std::to_string(base_core::process::page_faults()));
        log.push_back("process_start_epoch_ms " + std::to_string(base_core::process::start_epoch_ms()));
        ui_toolkit::gallery::run_script(**shell, app, script, out, log);
        log.push_back(std::string("window_closed ") + ((*shell)->close_requested() ? "1" : "0"));
        if ((*shell)->ended_by_signal()) log.push_back("ended_by_signal 1");
        log.push_back("title " + app.state().window_title);
        log.push_back("script_end_epoch_ms " + std::to_string(base_core::process::epoch_ms()));
        log.push_back("script_end_rss_kib " + std::to_string(resident_kib()));
    }
    // The app is gone: its worker stopped and its jobs were cancelled.
    log.push_back("app_closed_epoch_ms " + std::to_string(base_core::process::epoch_ms()));
    std::string threads = "threads_left";
    for (const std::string& name : other_thread_names()) threads += " [" + name + "]";
    log.push_back(threads);
    std::ofstream file(out / "log.txt");
    for (const std::string& line : log) file << line << '\n';
    return {};
}

}  // namespace murrel_quindle::state::window
