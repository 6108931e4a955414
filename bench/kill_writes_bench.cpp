#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "murrel-quindle-engine/domain/session/conversion.hpp"
#include "murrel-quindle-engine/infra/bundle/reader.hpp"
#include "murrel-quindle-engine/infra/bundle/writer.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "murrel-quindle-engine/infra/decode/demo.hpp"
#include "murrel-quindle-engine/service/export/midi.hpp"
#include "murrel-quindle-engine/service/export/pdf_tab.hpp"
#include "murrel-quindle-engine/service/export/text_review.hpp"

// A writer killed (SIGKILL) at a random moment while it saves the project and exports every
// format over and over into one folder: afterwards each target is either absent (never
// written yet) or whole, and no temporary file is left. Counters: runs, broken files, files
// left by the kills (each counted once), and those still there once the next writer has swept
// the folder.
// MQ_KILL_RUNS sets the number of kills (default 1000).
namespace {

namespace fs = std::filesystem;
namespace engine = murrel_quindle_engine;
namespace bundle = engine::infra::bundle;
namespace exports = engine::service::exports;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

pcm_core::AudioBuffer tone(std::size_t frames) {
    pcm_core::AudioBuffer b{pcm_core::Stereo{}, std::vector<float>(2 * frames), 44100, false};
    for (std::size_t i = 0; i < b.samples.size(); ++i) b.samples[i] = static_cast<float>((i % 200) / 400.0);
    return b;
}

struct Work {
    engine::domain::session::MurrelProjectDocument document;
    engine::domain::session::ExportView view;
    pcm_core::AudioBuffer stem = tone(44100);
};

// One round of every write; false at the first failure.
bool write_all(const Work& w, const fs::path& dir) {
    bundle::BundleMedia media{pcm_core::share_audio_buffer(tone(22050)), pcm_core::share_audio_buffer(tone(22050)), bundle::InMemorySource{pcm_core::share_audio_buffer(tone(44100)), "Groove"}};
    if (!bundle::save_project_bundle((dir / "song.murq").string(), w.document, std::move(media))) return false;
    if (!exports::export_midi_file(w.view, dir / "song.mid", w.view.tempo_bpm)) return false;
    if (!exports::export_tab_pdf(w.view, dir / "song-tab.pdf", 2)) return false;
    if (!exports::export_text_review(w.view, dir / "song-tab.txt")) return false;
    return engine::infra::decode::write_stem_wav((dir / "song-bass.wav").string(), w.stem).has_value();
}

const std::set<std::string> targets = {"song.murq", "song.mid", "song-tab.pdf", "song-tab.txt", "song-bass.wav"};

// Adds the files that are none of the targets to `seen` (a file left by one kill stays until
// a later writer sweeps it, so it is counted once); new names are printed. The count now.
std::size_t litter(const fs::path& dir, std::set<std::string>& seen) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (targets.contains(name)) continue;
        ++n;
        if (seen.insert(name).second) std::fprintf(stderr, "left: %s\n", name.c_str());
    }
    return n;
}

void BM_KillDuringSavesAndExports(benchmark::State& state) {
    const char* env = std::getenv("MQ_KILL_RUNS");
    const int runs = env ? std::max(1, std::atoi(env)) : 1000;
    const fs::path dir = fs::temp_directory_path() / ("mq-kill-writes-" + std::to_string(::getpid()));
    const fs::path good = dir / "good";
    const fs::path work = dir / "work";
    Work w;
    const auto session = engine::infra::decode::build_demo_groove();
    w.document = engine::domain::session::session_to_document(session);
    w.view = engine::domain::session::build_export_view(session);

    for (auto _ : state) {
        fs::remove_all(dir);
        fs::create_directories(good);
        fs::create_directories(work);
        if (!write_all(w, good)) {
            state.SkipWithError("a plain round of writes failed");
            return;
        }
        // Deterministic exports compare byte for byte; the bundle is opened and verified.
        std::map<std::string, std::string> expected;
        for (const std::string name : {"song.mid", "song-tab.pdf", "song-tab.txt", "song-bass.wav"}) {
            expected[name] = read_file(good / name);
        }
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> delay_us(0, 60000);
        std::size_t broken = 0, killed_mid_write = 0;
        std::set<std::string> left;
        for (int run = 0; run < runs; ++run) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                for (;;) write_all(w, work);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            killed_mid_write += WIFSIGNALED(status) ? 1 : 0;
            for (const auto& [name, bytes] : expected) {
                if (fs::exists(work / name) && read_file(work / name) != bytes) ++broken;
            }
            if (fs::exists(work / "song.murq")) {
                auto opened = bundle::open_project_file((work / "song.murq").string());
                if (!opened || !opened->bundle || !bundle::decode_bundle_audio(*opened->bundle)) ++broken;
            }
            litter(work, left);
        }
        // A killed writer's named temporary goes with the next write once it is unlocked and
        // a few seconds old.
        std::this_thread::sleep_for(std::chrono::seconds(6));
        const bool swept = write_all(w, work);
        state.counters["runs"] = runs;
        state.counters["killed"] = static_cast<double>(killed_mid_write);
        state.counters["broken_files"] = static_cast<double>(broken);
        state.counters["litter_after_kills"] = static_cast<double>(left.size());
        std::set<std::string> remaining;
        state.counters["litter_after_sweep"] = swept ? static_cast<double>(litter(work, remaining)) : -1.0;
    }
    fs::remove_all(dir);
}

BENCHMARK(BM_KillDuringSavesAndExports)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
