// A two-hour project with 60,000 notes: the open through the engine worker until the session
// arrives, the synth lane render alone, and the heap a 16 MiB project document takes while it
// is parsed (peak_heap_mb, counted by this program's allocator hooks).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>

#include "murrel-quindle-engine/domain/session/conversion.hpp"
#include "murrel-quindle-engine/domain/session/note_render.hpp"
#include "murrel-quindle-engine/infra/bundle/reader.hpp"
#include "murrel-quindle-engine/infra/bundle/writer.hpp"
#include "murrel-quindle-engine/service/worker/engine_worker.hpp"
#include "pcm-core/sparse_lane.hpp"
#include "playback-core/player_track/track_source.hpp"
#include "support/resident_memory.hpp"
#include "view_songs.hpp"

extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* pointer);
}

namespace {

std::atomic<std::size_t> heap_now{0};
std::atomic<std::size_t> heap_peak{0};

void note_alloc(void* p) {
    if (!p) return;
    const std::size_t now = heap_now.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = heap_peak.load();
    while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
    }
}
void note_free(void* p) {
    if (p) heap_now.fetch_sub(malloc_usable_size(p));
}

}  // namespace

void* operator new(std::size_t n) {
    void* p = __libc_malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    note_alloc(p);
    return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
    note_free(p);
    __libc_free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

namespace fs = std::filesystem;
using namespace murrel_quindle_engine;
namespace worker = murrel_quindle_engine::service::worker;

constexpr std::size_t note_count = 60000;

// The most the heap grew by above where it stood while `run` ran (what it kept included).
template <class Run>
double heap_growth_of(Run run) {
    const std::size_t before = heap_now.load();
    heap_peak.store(before);
    run();
    return static_cast<double>(heap_peak.load() - before);
}
constexpr std::uint64_t song_ms = 7200000;

domain::session::Session big_session(std::size_t notes) {
    auto s = murrel_quindle::views::songs::make_song(notes, song_ms, 1800);
    s.waveform_overview.clear();
    s.waveform_levels.clear();
    s.audio_metadata.reset();
    return s;
}

// A folder of this run's own, removed at the end.
struct Folder {
    fs::path path;
    Folder() {
        std::string name = (fs::temp_directory_path() / "mq-big-open-XXXXXX").string();
        if (::mkdtemp(name.data())) path = name;
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

struct Taker {
    std::mutex mutex;
    std::condition_variable woken;
    std::uint64_t wakes = 0;
    void wake() {
        {
            std::lock_guard lock(mutex);
            ++wakes;
        }
        woken.notify_one();
    }
    // Events until the first that is not progress; true when it was the opened project.
    template <class Want>
    bool take_until(worker::EngineWorker& w) {
        for (;;) {
            std::uint64_t seen;
            {
                std::lock_guard lock(mutex);
                seen = wakes;
            }
            while (auto event = worker::receive_engine_event(w))
                if (!std::holds_alternative<worker::JobProgress>(*event)) return std::holds_alternative<Want>(*event);
            std::unique_lock lock(mutex);
            woken.wait(lock, [&] { return wakes != seen; });
        }
    }
};

// From the request to the opened session in the application's hands.
void BM_OpenBigBundle(benchmark::State& state) {
    Folder dir;
    // The notes alone, as a project made from a tab holds them: with its tracks and tab the
    // document of 60,000 notes would pass the size a project may have.
    auto document = domain::session::session_to_document(big_session(note_count));
    document.project.tracks.clear();
    document.project.bass_tab.reset();
    auto saved = infra::bundle::save_project_bundle((dir.path / "big.murq").string(), document, {});
    if (!saved) return state.SkipWithError(saved.error().c_str());
    state.counters["bundle_kb"] = static_cast<double>(fs::file_size(saved->first)) / 1024.0;
    Taker taker;
    auto w = worker::start_engine_worker([&] { taker.wake(); });
    std::uint64_t serial = 0;
    for (auto _ : state) {
        worker::OpenBundle job;
        job.project_path = saved->first;
        job.ticket = {1, ++serial};
        if (!worker::submit_engine_job(*w, std::move(job))) return state.SkipWithError("refused");
        if (!taker.take_until<worker::BundleOpened>(*w)) return state.SkipWithError("the open failed");
    }
}
BENCHMARK(BM_OpenBigBundle)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_RenderBigSynthLane(benchmark::State& state) {
    const auto session = big_session(note_count);
    for (auto _ : state)
        benchmark::DoNotOptimize(domain::session::render_notes_lane(session.notes, domain::session::session_end_ms(session)));
}
BENCHMARK(BM_RenderBigSynthLane)->Unit(benchmark::kMillisecond)->Iterations(1);

using mq_bench::status_mib;

// The most the resident size rose over where it stood while `run` ran (from the process's
// high-water mark, reset first).
template <class Run>
double resident_peak_over(Run run) {
    ::malloc_trim(0);
    const double before = status_mib("VmRSS");
    mq_bench::reset_peak_resident();
    run();
    return status_mib("VmHWM") - before;
}

// Where the synth lane of the 60,000 notes takes memory: its render (the lane itself), played
// at its own rate and at 48 kHz, and saved as the bundle's song. Each peak is over what was
// resident before; lane_mib is what the lane's parts hold.
void BM_BigSynthLaneMemory(benchmark::State& state) {
    const auto session = big_session(note_count);
    Folder dir;
    auto document = domain::session::session_to_document(session);
    document.project.tracks.clear();
    document.project.bass_tab.reset();
    for (auto _ : state) {
        std::optional<pcm_core::SharedAudioBuffer> lane;
        state.counters["render_mib"] = resident_peak_over([&] {
            lane = pcm_core::share_sparse_lane(
                *domain::session::render_notes_lane(session.notes, domain::session::session_end_ms(session)));
        });
        state.counters["lane_mib"] = static_cast<double>(pcm_core::held_samples(*lane->sparse_lane())) * sizeof(float) / (1 << 20);
        for (const std::uint32_t rate : {44100u, 48000u}) {
            state.counters["play_" + std::to_string(rate) + "_mib"] = resident_peak_over([&] {
                auto track = playback_core::player_track::source::build_shared_track(std::nullopt, *lane, rate);
                if (!track) state.SkipWithError("no track");
                benchmark::DoNotOptimize(track);
            });
        }
        // Two hours of stereo WAV pass the size a bundle's entry may have: refused before any
        // of it is written. The first hour is saved.
        const auto save = [&](const pcm_core::SharedAudioBuffer& audio) {
            return resident_peak_over([&] {
                infra::bundle::BundleMedia media;
                media.source = infra::bundle::InMemorySource{audio, "synth lane.wav"};
                auto saved = infra::bundle::save_project_bundle((dir.path / "lane.murq").string(), document, std::move(media));
                if (saved) state.counters["hour_bundle_mib"] = static_cast<double>(fs::file_size(saved->first)) / (1 << 20);
            });
        };
        state.counters["save_refused_mib"] = save(*lane);
        lane.reset();
        std::vector<domain::note::BassNote> first_hour;
        for (const auto& n : session.notes)
            if (n.start_ms < 3'600'000) first_hour.push_back(n);
        const auto hour = pcm_core::share_sparse_lane(*domain::session::render_notes_lane(first_hour, 3'600'000));
        state.counters["save_hour_mib"] = save(hour);
    }
}
BENCHMARK(BM_BigSynthLaneMemory)->Unit(benchmark::kSecond)->Iterations(1);

// The document text without the white space between tokens, as another tool may write it.
std::string without_blanks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            escaped = !escaped && c == '\\';
            if (c == '"' && !escaped) in_string = false;
        } else if (c == ' ' || c == '\n') {
            continue;
        } else if (c == '"') {
            in_string = true;
        }
        out += c;
    }
    return out;
}

std::string document_text(std::size_t notes, bool compact) {
    std::string text = domain::session::write_project_document(domain::session::session_to_document(big_session(notes)));
    return compact ? without_blanks(text) : text;
}

// The notes whose document is just under 16 MiB, the most a project may hold.
std::size_t sixteen_mib_notes(bool compact) {
    std::size_t notes = 20000;
    for (int round = 0; round < 3; ++round) notes = notes * ((std::size_t{16} << 20) - 8192) / document_text(notes, compact).size();
    return notes;
}

// That document parsed into the record the open converts. Arg: 1 without white space.
void BM_ParseSixteenMiBDocument(benchmark::State& state) {
    const bool compact = state.range(0) == 1;
    const std::size_t notes = sixteen_mib_notes(compact);
    const std::string text = document_text(notes, compact);
    state.counters["document_mb"] = static_cast<double>(text.size()) / (1 << 20);
    state.counters["notes"] = static_cast<double>(notes);
    double peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, heap_growth_of([&] {
            auto document = infra::bundle::parse_project_document(text);
            if (!document) state.SkipWithError("the document did not parse");
            benchmark::DoNotOptimize(document);
        }));
    }
    state.counters["peak_heap_mb"] = peak / (1 << 20);
}
BENCHMARK(BM_ParseSixteenMiBDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same document in a bundle, read, parsed and turned into the session the window shows.
void BM_OpenSixteenMiBProject(benchmark::State& state) {
    Folder dir;
    std::string saved_path;
    {
        const auto document = domain::session::session_to_document(big_session(sixteen_mib_notes(false)));
        auto saved = infra::bundle::save_project_bundle((dir.path / "big.murq").string(), document, {});
        if (!saved) return state.SkipWithError(saved.error().c_str());
        saved_path = saved->first;
    }
    double peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, heap_growth_of([&] {
            auto opened = infra::bundle::open_project(saved_path);
            if (!opened) return state.SkipWithError("the project did not open");
            auto session = domain::session::document_to_session(std::move(opened->document));
            benchmark::DoNotOptimize(session);
        }));
    }
    state.counters["peak_heap_mb"] = peak / (1 << 20);
}
BENCHMARK(BM_OpenSixteenMiBProject)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
