// Memory over a long working session in the real window (under Xvfb, software GL), read by
// the UI script's "memory" lines: resident size settled after each step and the peak of each
// step. Song after song (five songs transcribed one after another, then the demo), a long
// edit session (550 edits, undo and redo, whole-line transposes and quantize on a 10-minute
// song), playing with loops, speed, pitch, auditions and the mix, saving a bundle of a song,
// exporting each kind and reopening the bundle, and an hour-long song opened.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/window_script.hpp"

namespace {

namespace fs = std::filesystem;
namespace window = mq_bench::window;

const window::RunFolder run_folder("mq-session-memory-bench");
const fs::path& work = run_folder.path();

window::Result run(const std::string& script, const std::vector<std::string>& answers,
                   const std::vector<std::string>& extra = {}) {
    return window::run(work, MURREL_QUINDLE_PROGRAM, script, answers, extra);
}

// After a transcription: its toast gone, the window idle.
const std::string settle = "idle 8\nwait_gone 30 Transcribed\nidle 2\n";

bool logged_all(benchmark::State& state, const window::Result& r, const std::string& last) {
    if (r.log.find("memory " + last + " ") != std::string::npos) return true;
    state.SkipWithError(("the script stopped early: " + r.log.substr(r.log.size() > 400 ? r.log.size() - 400 : 0)).c_str());
    return false;
}

void BM_SongAfterSong(benchmark::State& state) {
    const std::vector<fs::path> songs = {window::song(work, 3, 100, 33, 33), window::song(work, 3.5, 120, 36, 34),
                                         window::song(work, 4, 90, 31, 32), window::song(work, 3, 140, 35, 35),
                                         window::song(work, 4.5, 110, 38, 33)};
    std::vector<std::string> answers;
    for (const fs::path& s : songs) {
        if (s.empty()) return state.SkipWithError("fluidsynth could not render the songs");
        answers.push_back(s.string());
    }
    std::string script = "wait_for 30 Try Groove\nidle 1\nmemory start reset\nclick_named Open Audio\nwait_for 900 Transcribed\n" +
                         settle + "memory song1 reset\n";
    for (int i = 2; i <= 5; ++i)
        script += "key o ctrl\nwait_for 30 Discard Changes\nclick_named Discard Changes\nwait_for 900 Transcribed\n" +
                  settle + "memory song" + std::to_string(i) + " reset\n";
    script += "click_named File\nwait_for 15 Load Built-in Studio Groove\nclick_named Load Built-in Studio Groove\n"
              "wait_for 30 Discard Changes\nclick_named Discard Changes\nwait_for 120 Midnight Pocket Groove\nidle 8\n"
              "memory demo reset\n";
    for (auto _ : state) {
        const window::Result r = run(script, answers);
        if (!logged_all(state, r, "demo")) return;
        const auto m = window::memory_lines(r.log);
        for (int i = 1; i <= 5; ++i) state.counters["song" + std::to_string(i) + "_settled_mib"] = m.at("song" + std::to_string(i)).rss_mib;
        state.counters["demo_settled_mib"] = m.at("demo").rss_mib;
        state.counters["start_mib"] = m.at("start").rss_mib;
        state.counters["fifth_over_first_mib"] = m.at("song5").rss_mib - m.at("song1").rss_mib;
        // Each line's reset starts the high-water mark afresh, the one the process leaves with
        // too: the session's peak is the highest of the steps'.
        double peak = 0;
        for (const auto& [label, step] : m) peak = std::max(peak, step.peak_mib);
        state.counters["peak_mib"] = peak;
    }
}
BENCHMARK(BM_SongAfterSong)->Iterations(1)->Unit(benchmark::kSecond);

// 200 single-note edits (nudges and transposes), 100 undos, 50 redos, then the whole line
// transposed 100 times with a quantize every tenth, 60 undos and 30 redos.
std::string edit_session_script(int minutes) {
    std::string s = "wait_for 30 Try Groove\nclick_named Open Audio\nwait_for " + std::to_string(minutes * 300) +
                    " Transcribed\n" + settle + "memory transcribed reset\nkey home\nframes 2\n";
    const char* single[] = {"key right", "key up alt", "key left", "key down alt"};
    for (int i = 0; i < 200; ++i) s += std::string("key right ctrl\n") + single[i % 4] + "\n";
    s += "frames 1\nmemory single_edits reset\n";
    for (int i = 0; i < 100; ++i) s += "key z ctrl\n";
    for (int i = 0; i < 50; ++i) s += "key y ctrl\n";
    s += "frames 1\nmemory undo_redo reset\nkey a ctrl\n";
    for (int i = 0; i < 100; ++i) {
        s += i % 2 == 0 ? "key up alt\n" : "key down alt\n";
        if (i % 10 == 9) s += "key q\n";
    }
    s += "frames 1\nmemory whole_line reset\n";
    for (int i = 0; i < 60; ++i) s += "key z ctrl\n";
    for (int i = 0; i < 30; ++i) s += "key y ctrl\n";
    s += "key escape\nidle 3\nmemory settled reset\n";
    return s;
}

void BM_LongEditSession(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    const fs::path wav = window::song(work, minutes, 112, 33, 33);
    if (wav.empty()) return state.SkipWithError("fluidsynth could not render the song");
    for (auto _ : state) {
        const window::Result r = run(edit_session_script(minutes), {wav.string()});
        if (!logged_all(state, r, "settled")) return;
        const auto m = window::memory_lines(r.log);
        const double base = m.at("transcribed").rss_mib;
        state.counters["transcribed_mib"] = base;
        state.counters["after_single_edits_mib"] = m.at("single_edits").rss_mib - base;
        state.counters["after_undo_redo_mib"] = m.at("undo_redo").rss_mib - base;
        state.counters["after_whole_line_mib"] = m.at("whole_line").rss_mib - base;
        state.counters["settled_growth_mib"] = m.at("settled").rss_mib - base;
    }
}
BENCHMARK(BM_LongEditSession)->ArgName("minutes")->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

// Play a looped stretch at each speed and pitch, solo and mute the lanes, step through notes
// (each one auditioned), jump to the end and back: six rounds on a 3-minute song.
std::string playback_script() {
    std::string s = "wait_for 30 Try Groove\nclick_named Open Audio\nwait_for 900 Transcribed\n" + settle +
                    "memory transcribed reset\nkey home\nkey space\nidle 5\nmemory first_play reset\n";
    const auto menu = [](const std::string& sub, const std::string& item) {
        return "click_named Playback\nwait_for 10 " + sub + "\nclick_named " + sub + "\nwait_for 10 " + item +
               "\nclick_named " + item + "\nframes 2\n";
    };
    const char* speeds[] = {"0.75×", "0.50×", "1.25×", "1.50×", "0.85×", "1.00×"};
    const char* pitches[] = {"+2 st", "-4 st", "+6 st", "-1 st", "0 st", "+1 st"};
    for (int round = 0; round < 6; ++round) {
        s += "key bracketleft\nidle 1.5\nkey bracketright\nidle 2\n";
        s += menu("Playback Speed", speeds[round]) + "idle 1.5\n" + menu("Pitch Transpose", pitches[round]) + "idle 1.5\n";
        for (const char* lane : {"Mute Synth", "Solo Synth"})
            s += std::string("click_named ") + lane + "\nidle 0.5\nclick_named " + lane + "\n";
        s += "key l\nidle 1\n";
        for (int i = 0; i < 10; ++i) s += "key right ctrl\nframes 3\n";
        s += "key end\nidle 0.5\nkey home\nidle 1\nmemory round" + std::to_string(round) + " reset\n";
    }
    return s + "key space\nidle 3\nmemory paused reset\n";
}

void BM_PlaybackSession(benchmark::State& state) {
    const fs::path wav = window::song(work, 3, 100, 33, 33);
    if (wav.empty()) return state.SkipWithError("fluidsynth could not render the song");
    for (auto _ : state) {
        const window::Result r = run(playback_script(), {wav.string()});
        if (!logged_all(state, r, "paused")) return;
        const auto m = window::memory_lines(r.log);
        state.counters["transcribed_mib"] = m.at("transcribed").rss_mib;
        state.counters["first_play_mib"] = m.at("first_play").rss_mib;
        state.counters["round1_mib"] = m.at("round0").rss_mib;
        state.counters["round6_mib"] = m.at("round5").rss_mib;
        state.counters["growth_round1_to_6_mib"] = m.at("round5").rss_mib - m.at("round0").rss_mib;
        state.counters["paused_mib"] = m.at("paused").rss_mib;
    }
}
BENCHMARK(BM_PlaybackSession)->Iterations(1)->Unit(benchmark::kSecond);

// A song at `rate` transcribed, played and paused: what playing holds over the session.
void playing_at_rate(benchmark::State& state, const std::vector<std::string>& extra) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    const fs::path wav = window::song(work, 3, 100, 33, 33, rate);
    if (wav.empty()) return state.SkipWithError("fluidsynth could not render the song");
    const std::string s = "wait_for 30 Try Groove\nclick_named Open Audio\nwait_for 900 Transcribed\n" + settle +
                          "memory transcribed reset\nkey space\nidle 6\nmemory playing reset\nkey space\nidle 3\n"
                          "memory paused reset\n";
    for (auto _ : state) {
        const window::Result r = run(s, {wav.string()}, extra);
        if (!logged_all(state, r, "paused")) return;
        const auto m = window::memory_lines(r.log);
        state.counters["transcribed_mib"] = m.at("transcribed").rss_mib;
        state.counters["playing_over_mib"] = m.at("playing").rss_mib - m.at("transcribed").rss_mib;
        state.counters["paused_over_mib"] = m.at("paused").rss_mib - m.at("transcribed").rss_mib;
    }
}

// A 48 kHz song with its stems (the build's stand-in separation model): the stems come at
// the model's 44.1 kHz, so playing resamples them once, at the start, into whole-song copies at
// the song's rate that stay while the player lives. Against the same song at 44.1 kHz, read in place.
void BM_PlayingStemsAtAnotherRate(benchmark::State& state) {
    const fs::path models = fs::path(MURREL_QUINDLE_PROGRAM).parent_path().parent_path() / "test-models";
    playing_at_rate(state, {"MURREL_QUINDLE_BASS_MODEL=" + (models / "htdemucs_ft_bass.onnx").string(),
                            "CORVANE_SOFTWARE_CREPE_ONNX=" + (models / "crepe_full.onnx").string()});
}
BENCHMARK(BM_PlayingStemsAtAnotherRate)->ArgName("rate")->Arg(44100)->Arg(48000)->Iterations(1)->Unit(benchmark::kSecond);

// The same song without stems (no separation model): the output runs at the song's rate and
// the synth lane, rendered at 44.1 kHz, is resampled into a copy at 48 kHz, one channel.
void BM_PlayingSynthLaneAtAnotherRate(benchmark::State& state) { playing_at_rate(state, {}); }
BENCHMARK(BM_PlayingSynthLaneAtAnotherRate)->ArgName("rate")->Arg(44100)->Arg(48000)->Iterations(1)->Unit(benchmark::kSecond);

// Save a bundle of the transcribed song, export each kind, reopen the bundle: each flow's peak
// above what was resident before it, against the song's decoded size. Separation runs with
// the build's stand-in models, so the stems exist.
void BM_BundleAndExports(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    const fs::path wav = window::song(work, minutes, 112, 33, 33);
    if (wav.empty()) return state.SkipWithError("fluidsynth could not render the song");
    const fs::path out = work / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    std::string s = "wait_for 30 Try Groove\nclick_named Open Audio\nwait_for " + std::to_string(minutes * 400) +
                    " Transcribed\n" + settle + "memory transcribed reset\nkey s ctrl shift\nwait_for 900 Saved song.murq\n"
                    "idle 8\nwait_gone 30 Saved\nmemory save reset\n";
    std::vector<std::string> answers = {wav.string(), (out / "song.murq").string()};
    const std::pair<const char*, const char*> kinds[] = {{"Isolated Bass Stem (.wav)", "bass_wav"},
                                                         {"No-Bass Backing Track (.wav)", "backing_wav"},
                                                         {"MIDI Bass Track (.mid)", "midi"},
                                                         {"Print-Ready Bass Tab PDF (.pdf)", "pdf"},
                                                         {"Plain Text Tab & Notes (.txt)", "text"}};
    for (const auto& [row, name] : kinds) {
        // Each row's button is named after the format it writes.
        s += std::string("key e ctrl\nwait_for 30 Export ") + row + "\nidle 0.6\nclick_named Export " + row +
             "\nwait_for 900 Exported\nidle 7\nwait_gone 30 Exported\nmemory " + name + " reset\n";
        answers.push_back((out / name).string());
    }
    s += "key o ctrl shift\nwait_for 900 Loaded\nidle 8\nwait_gone 30 Loaded\nmemory reopen reset\n";
    answers.push_back((out / "song.murq").string());
    const fs::path models = fs::path(MURREL_QUINDLE_PROGRAM).parent_path().parent_path() / "test-models";
    for (auto _ : state) {
        const window::Result r =
            run(s, answers, {"MURREL_QUINDLE_BASS_MODEL=" + (models / "htdemucs_ft_bass.onnx").string(),
                             "CORVANE_SOFTWARE_CREPE_ONNX=" + (models / "crepe_full.onnx").string()});
        if (!logged_all(state, r, "reopen")) return;
        const auto m = window::memory_lines(r.log);
        const double song_mib = double(fs::file_size(wav)) / 1048576 * 2;  // 16-bit file, float samples
        state.counters["song_decoded_mib"] = song_mib;
        state.counters["transcribed_mib"] = m.at("transcribed").rss_mib;
        double before = m.at("transcribed").rss_mib;
        for (const char* flow : {"save", "bass_wav", "backing_wav", "midi", "pdf", "text", "reopen"}) {
            const window::Memory& f = m.at(flow);
            state.counters[std::string(flow) + "_peak_over_mib"] = f.peak_mib - before;
            before = f.rss_mib;
        }
        state.counters["reopened_mib"] = m.at("reopen").rss_mib;
        fs::remove_all(out);
    }
}
BENCHMARK(BM_BundleAndExports)->ArgName("minutes")->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

// A song of half an hour, an hour or just under two hours (the longest the session opens; the
// rendered song rings on a few seconds past its bars, so 120 would be refused) opened and
// transcribed, or refused: the peak, what stays, and which it was.
void BM_LongSongOpened(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    const fs::path wav = window::song(work, minutes, 112, 33, 33);
    if (wav.empty()) return state.SkipWithError("fluidsynth could not render the song");
    for (auto _ : state) {
        const window::Result r = run("wait_for 30 Try Groove\nmemory start reset\nclick_named Open Audio\nwait_for " +
                                         std::to_string(minutes * 300) + " Transcribed\n" + settle + "memory settled\n",
                                     {wav.string()});
        const auto m = window::memory_lines(r.log);
        state.counters["transcribed"] = m.contains("settled") ? 1 : 0;
        state.counters["song_decoded_mib"] = double(fs::file_size(wav)) / 1048576 * 2;
        state.counters["peak_mib"] = double(r.max_rss_kib) / 1024;
        if (m.contains("settled")) state.counters["settled_mib"] = m.at("settled").rss_mib;
    }
}
BENCHMARK(BM_LongSongOpened)->ArgName("minutes")->Arg(30)->Arg(60)->Arg(119)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
