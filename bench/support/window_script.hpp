#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "test-support/rendering/fluidsynth.hpp"
#include "test-support/rendering/midi_track.hpp"

extern char** environ;

// The real program under xvfb-run driven by a UI script, for benchmarks of what a user meets
// in the window: the script, the file-dialog answers, the log it wrote.
namespace mq_bench::window {

namespace fs = std::filesystem;

// A fresh folder of this run's own under the system's temporary folder, removed with
// everything in it when the run ends: two runs at once never share songs, scripts or logs.
class RunFolder {
public:
    explicit RunFolder(const std::string& prefix) {
        std::string name = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(name.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "cannot make a folder for the run");
        path_ = name;
    }
    ~RunFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const fs::path& path() const noexcept { return path_; }

private:
    fs::path path_;
};

struct Result {
    std::string log;
    long long started_ms = 0;
    long max_rss_kib = 0;  // the largest process of the run: the program (Xvfb stays far smaller)
    bool exited_cleanly = false;
};

inline long long now_epoch_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// This process's environment without the variables `extra` sets, then `extra`.
inline std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        bool replaced = false;
        for (const std::string& x : extra)
            if (v.starts_with(x.substr(0, x.find('=') + 1))) replaced = true;
        if (!replaced) env.push_back(*e);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Runs `program` under xvfb-run in `work`/run with the script and answers; `extra` adds or
// replaces environment variables.
inline Result run(const fs::path& work, const std::string& program, const std::string& script,
                  const std::vector<std::string>& answers, const std::vector<std::string>& extra = {}) {
    const fs::path dir = work / "run";
    fs::create_directories(dir);
    std::ofstream(dir / "script.txt") << script;
    std::ofstream a(dir / "answers.txt");
    for (const auto& line : answers) a << line << "\n";
    a.close();
    fs::remove(dir / "log.txt");
    std::vector<std::string> vars = {"XDG_CONFIG_HOME=" + (work / "config").string(),
                                     "MURREL_QUINDLE_UI_SCRIPT=" + (dir / "script.txt").string(),
                                     "MURREL_QUINDLE_DIALOG_ANSWERS=" + (dir / "answers.txt").string(),
                                     "MURREL_QUINDLE_AUDIO_OUTPUT=null"};
    vars.insert(vars.end(), extra.begin(), extra.end());
    std::vector<std::string> env = environment_with(vars);
    std::vector<std::string> args = {"xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", program};
    std::vector<char*> argv, envp;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    Result r;
    r.started_ms = now_epoch_ms();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xvfb-run", nullptr, nullptr, argv.data(), envp.data()) != 0) return r;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.exited_cleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    r.max_rss_kib = children.ru_maxrss;
    std::ifstream log(dir / "log.txt");
    r.log.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    return r;
}

inline double number_after(const std::string& log, const std::string& key) {
    const auto at = log.find(key);
    return at == std::string::npos ? -1 : std::stod(log.substr(at + key.size()));
}

// What the script's "memory LABEL" lines logged, by label, in MiB.
struct Memory {
    double rss_mib = -1;
    double peak_mib = -1;  // since the previous "memory ... reset"
};
inline std::map<std::string, Memory> memory_lines(const std::string& log) {
    std::map<std::string, Memory> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string op, label, rss_key, hwm_key;
        long rss = -1, hwm = -1;
        if (!(words >> op >> label >> rss_key >> rss >> hwm_key >> hwm) || op != "memory") continue;
        out[label] = {double(rss) / 1024, double(hwm) / 1024};
    }
    return out;
}

// A rendered song of `minutes` minutes: bass on `program` in eighths over a four-chord loop
// from `root`, a piano chord per bar and drums; cached in `work` by its name.
inline fs::path song(const fs::path& work, double minutes, int bpm, int root, int program,
                     std::uint32_t sample_rate = 44100) {
    const std::string name = "song-" + std::to_string(int(minutes * 60)) + "s-" + std::to_string(bpm) + "-" +
                             std::to_string(root) + "-" + std::to_string(program) +
                             (sample_rate == 44100 ? "" : "-" + std::to_string(sample_rate));
    const fs::path wav = work / (name + ".wav");
    if (fs::exists(wav)) return wav;
    fs::create_directories(work);
    test_support::rendering::MidiTrack t;
    t.tempo(0, static_cast<std::uint32_t>(60e6 / bpm));
    t.program(0, 0, program);
    const int steps[] = {0, 5, 7, 3}, line[] = {0, 0, 7, 12, 0, 5, 7, 3};
    const std::uint32_t q = 480, bars = static_cast<std::uint32_t>(minutes * bpm / 4);
    for (std::uint32_t b = 0; b < bars; ++b) {
        const int chord = root + steps[b % 4];
        for (std::uint32_t i = 0; i < 8; ++i) {
            const std::uint32_t at = (b * 8 + i) * q / 2;
            if ((b + i) % 5 != 4) t.note(at, at + q / 2 - 30, 0, chord + line[(b + i) % 8], 90 + int(i % 3) * 12);
            t.note(at, at + 60, 9, 42, 60);
            if (i % 4 == 0) t.note(at, at + 60, 9, 36, 100);
            if (i % 4 == 2) t.note(at, at + 60, 9, 38, 90);
        }
        for (int third : {12, 16, 19}) t.note(b * 4 * q, b * 4 * q + 4 * q - 20, 1, chord + 12 + third, 70);
    }
    const fs::path mid = work / (name + ".mid");
    std::ofstream(mid, std::ios::binary) << t.file();
    test_support::rendering::FluidsynthSettings s;
    s.gain = 0.6;
    s.sample_rate = sample_rate;
    if (!test_support::rendering::run_fluidsynth(mid, wav, s)) return {};
    return wav;
}

}  // namespace mq_bench::window
