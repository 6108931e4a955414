// The application as a user meets it, under Xvfb with software GL: launch to the first frame
// (beside a bare SDL2 + OpenGL 3.3 window with the same attributes, started the same way in
// the same run: the reference; with the driver's shader cache filled by an earlier start and
// empty, as at a user's first start) and to the startup dialog, "open" to notes shown for a 4-minute
// rendered song (no separation model), frames drawn while idle, and the peak and settled
// resident memory with a 4, 10 and 30-minute song transcribed, and closing the window during a
// transcription. Each run starts the real program with a UI script and reads the times from
// its log.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/window_script.hpp"
#include "test-support/rendering/fluidsynth.hpp"
#include "test-support/rendering/midi_track.hpp"

namespace {

namespace fs = std::filesystem;
namespace rendering = test_support::rendering;
namespace window = mq_bench::window;

const window::RunFolder run_folder("mq-app-window-bench");
const fs::path& work = run_folder.path();

// A song of `minutes` minutes at 112 BPM: bass root and fifth, piano chords, drums.
fs::path song(int minutes) {
    const fs::path wav = work / ("song-" + std::to_string(minutes) + ".wav");
    if (fs::exists(wav)) return wav;
    fs::create_directories(work);
    rendering::MidiTrack t;
    t.tempo(0, static_cast<std::uint32_t>(60e6 / 112));
    t.program(0, 0, 33);
    const int roots[] = {45, 41, 48, 43};
    const std::uint32_t q = 480, bars = static_cast<std::uint32_t>(minutes * 112 / 4);
    for (std::uint32_t b = 0; b < bars; ++b)
        for (std::uint32_t i = 0; i < 4; ++i) {
            const std::uint32_t at = (b * 4 + i) * q;
            t.note(at, at + q - 40, 0, roots[b % 4] + (i % 2 ? 7 : 0), 100);
            t.note(at, at + 60, 9, 42, 60);
            if (i % 2 == 0) t.note(at, at + 60, 9, 36, 100);
            else t.note(at, at + 60, 9, 38, 90);
            if (i == 0) t.note(at, at + 4 * q - 20, 1, roots[b % 4] + 12, 70);
        }
    const fs::path mid = work / ("song-" + std::to_string(minutes) + ".mid");
    std::ofstream(mid, std::ios::binary) << t.file();
    rendering::FluidsynthSettings s;
    s.gain = 0.6;
    if (!rendering::run_fluidsynth(mid, wav, s)) return {};
    return wav;
}

using window::Result;
using window::number_after;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1.0 : v[v.size() / 2];
}

// The software GL driver keeps what it compiled in a cache on disk (by default in the user's
// cache folder): every start after the first finds the program's shaders there. The launches
// measure both kinds of start, each with a cache folder of the bench's own: "warm" shares one
// that a first launch filled, "cold" gets an empty one, as on a user's very first start.
const fs::path warm_shader_cache = work / "shader-cache";

fs::path cold_shader_cache() {
    static int launches = 0;
    const fs::path dir = work / "cold-shader-cache" / std::to_string(++launches);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The bare window under xvfb-run as the program runs: what it printed.
std::string run_bare_window(const fs::path& shader_cache) {
    fs::create_directories(work / "run");
    const fs::path out = work / "run/bare.txt";
    fs::remove(out);
    std::vector<std::string> args = {"xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", BARE_WINDOW_PROGRAM};
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env = window::environment_with({"MESA_SHADER_CACHE_DIR=" + shader_cache.string()});
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "xvfb-run", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {};
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program under xvfb-run with `script` and the file-dialog answers; the log it wrote.
Result run(const std::string& script, const std::vector<std::string>& answers,
           const fs::path& shader_cache = warm_shader_cache) {
    return window::run(work, MURREL_QUINDLE_PROGRAM, script, answers, {"MESA_SHADER_CACHE_DIR=" + shader_cache.string()});
}

// Program (warm and cold shader cache) and bare window alternate, fifteen rounds; the
// counters are medians.
void BM_LaunchToStartupDialog(benchmark::State& state) {
    std::vector<double> first, bare, dialog, with_xvfb, idle, cpu, bare_cpu, cold, cold_cpu, faults, bare_faults;
    const auto from_start = [](const std::string& log) {
        // From the process's own start (xvfb-run's server start-up is not the program's).
        return number_after(log, "first_frame_epoch_ms ") - number_after(log, "process_start_epoch_ms ");
    };
    const std::string script = "wait_for 10 Try Groove\nidle 2\n";
    // Fills the warm cache as a user's first start would.
    run(script, {});
    for (auto _ : state) {
        for (int round = 0; round < 15; ++round) {
            std::string reference;
            Result r, c;
            // The order turns each round, so no one kind always follows another.
            switch (round % 3) {
                case 0:
                    r = run(script, {});
                    reference = run_bare_window(warm_shader_cache);
                    c = run(script, {}, cold_shader_cache());
                    break;
                case 1:
                    reference = run_bare_window(warm_shader_cache);
                    c = run(script, {}, cold_shader_cache());
                    r = run(script, {});
                    break;
                default:
                    c = run(script, {}, cold_shader_cache());
                    r = run(script, {});
                    reference = run_bare_window(warm_shader_cache);
                    break;
            }
            first.push_back(from_start(r.log));
            bare.push_back(from_start(reference));
            cold.push_back(from_start(c.log));
            cold_cpu.push_back(number_after(c.log, "first_frame_cpu_ms "));
            // CPU time to the first frame (all threads): far steadier than the wall time on a
            // loaded machine.
            cpu.push_back(number_after(r.log, "first_frame_cpu_ms "));
            bare_cpu.push_back(number_after(reference, "first_frame_cpu_ms "));
            // Every page first touched costs tens of microseconds on a virtual machine.
            faults.push_back(number_after(r.log, "first_frame_page_faults "));
            bare_faults.push_back(number_after(reference, "first_frame_page_faults "));
            with_xvfb.push_back(number_after(r.log, "first_frame_epoch_ms ") - double(r.started_ms));
            dialog.push_back(first.back() + number_after(r.log, "wait_for "));
            idle.push_back(number_after(r.log, "idle "));
        }
        state.SetIterationTime(median(first) / 1000);
    }
    state.counters["first_frame_ms"] = median(first);
    state.counters["bare_window_first_frame_ms"] = median(bare);
    state.counters["first_frame_ratio"] = median(first) / median(bare);
    state.counters["first_frame_cpu_ms"] = median(cpu);
    state.counters["bare_window_cpu_ms"] = median(bare_cpu);
    state.counters["first_frame_cpu_ratio"] = median(cpu) / median(bare_cpu);
    state.counters["first_frame_page_faults"] = median(faults);
    state.counters["bare_window_page_faults"] = median(bare_faults);
    state.counters["cold_cache_first_frame_ms"] = median(cold);
    state.counters["cold_cache_first_frame_ratio"] = median(cold) / median(bare);
    state.counters["cold_cache_first_frame_cpu_ms"] = median(cold_cpu);
    state.counters["with_xvfb_start_ms"] = median(with_xvfb);
    state.counters["startup_dialog_ms"] = median(dialog);
    state.counters["idle_frames_2s"] = median(idle);
}
BENCHMARK(BM_LaunchToStartupDialog)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OpenToNotesFourMinutes(benchmark::State& state) {
    const fs::path wav = song(4);
    if (wav.empty()) {
        state.SkipWithError("fluidsynth could not render the song");
        return;
    }
    for (auto _ : state) {
        const Result r = run("wait_for 10 Try Groove\nclick_named Open Audio\nwait_for 600 Transcribed\n", {wav.string()});
        const auto at = r.log.find("ms: Transcribed");
        const auto line = r.log.rfind("wait_for ", at);
        const double ms = at == std::string::npos ? -1 : std::stod(r.log.substr(line + 9));
        state.counters["open_to_notes_s"] = ms / 1000;
        state.counters["x_real_time"] = ms / 1000 / 240;
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(BM_OpenToNotesFourMinutes)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Closing the window while a transcription runs: from the close to the program's end (the
// worker cancels the job and stops), the aim being under 2 s.
void BM_CloseDuringTranscription(benchmark::State& state) {
    const fs::path wav = song(4);
    if (wav.empty()) {
        state.SkipWithError("fluidsynth could not render the song");
        return;
    }
    for (auto _ : state) {
        const Result r = run("wait_for 10 Try Groove\nclick_named Open Audio\nwait_for 120 Detecting bass notes\nclose\n",
                             {wav.string()});
        const double ms = number_after(r.log, "app_closed_epoch_ms ") - number_after(r.log, "script_end_epoch_ms ");
        state.counters["close_to_end_ms"] = ms;
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(BM_CloseDuringTranscription)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Open, transcribe, then three idle seconds: the peak over the run and what stays resident.
void BM_SongTranscribedMemory(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    const fs::path wav = song(minutes);
    if (wav.empty()) {
        state.SkipWithError("fluidsynth could not render the song");
        return;
    }
    for (auto _ : state) {
        const Result r = run("wait_for 10 Try Groove\nclick_named Open Audio\nwait_for " + std::to_string(minutes * 300) +
                                 " Transcribed\nidle 3\n",
                             {wav.string()});
        if (r.log.find("ms: Transcribed") == std::string::npos) {
            state.SkipWithError("the song was not transcribed");
            return;
        }
        // The largest process of the run: the program (Xvfb stays far smaller).
        state.counters["peak_rss_mib"] = double(r.max_rss_kib) / 1024;
        state.counters["peak_mib_per_min"] = double(r.max_rss_kib) / 1024 / minutes;
        state.counters["settled_rss_mib"] = number_after(r.log, "script_end_rss_kib ") / 1024;
    }
}
BENCHMARK(BM_SongTranscribedMemory)->ArgName("minutes")->Arg(4)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
