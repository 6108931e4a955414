// Tempo and beat accuracy of analyze_tempo on rendered songs (fluidsynth, General MIDI sound
// font), with a table per song on stdout:
// - BM_GrooveSongs: twelve 8-bar songs at 100-150 BPM with eighth hats, bass in root eighths,
//   syncopated sixteenths or a walking line, seeded humanising, some after a lead-in;
// - BM_TempoSweep: 60-180 BPM (170 and 176 too; MQ_SWEEP_TEMPOS=66,170 for a few) x four keys x
//   eighth / sixteenth hats, counting the songs whose
//   tempo reads within 2 % and the mean beat F-measure;
// - BM_FreshSweep (MQ_SWEEP_TEMPOS too): songs no setting was tuned on: 63-171 BPM x the keys of F, G, A and E flat x
//   a straight groove (TR-808 kit, picked bass in root eighths) and a shuffle (jazz kit,
//   fretless walking bass), with seeded humanising and some lead-ins;
// - BM_LongLoop: a generated 124 BPM drum loop of 2.5 to 15 minutes, beat F and mean offset.
// With MQ_AUBIO_COMPARE set, each groove song is also written to a WAV file and its beats taken
// from `aubio beat` (Debian aubio-tools) for comparison.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bpm-core/tempo.hpp"
#include "codec-core/wav.hpp"
#include "support/beat_scoring.hpp"
#include "support/rendered_song.hpp"
#include "test_signals.hpp"

namespace {

using bpm_test::SongPlan;
using Bass = SongPlan::Bass;

const bpm_test::Triad C{60, 64, 67}, D{62, 66, 69}, E{64, 68, 71}, F{65, 69, 72}, G{67, 71, 74}, A{69, 73, 76},
    Bb{58, 62, 65}, Bm{59, 62, 66}, Eb{63, 67, 70}, Em{64, 67, 71}, Am{69, 72, 76}, Dm{62, 65, 69};

struct Scored {
    float bpm = 0.0f;
    double f = 0.0;
};

Scored score(const bpm_test::RenderedSong& song) {
    auto r = bpm_core::analyze_tempo(song.audio, {55.0f, 190.0f});
    if (!r) return {};
    std::vector<double> grid;
    for (const auto& b : r->beats) grid.push_back(b.time);
    return {r->bpm, bpm_test::score_beats(song.beats, grid).f_measure};
}

// Beat times `aubio beat` prints, one a line; empty when it cannot run.
std::vector<double> aubio_beats(const pcm_core::AudioBuffer& audio) {
    const auto dir = std::filesystem::temp_directory_path() / ("beat-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto wav = dir / "song.wav", out = dir / "beats.txt";
    std::vector<double> beats;
    if (codec_core::export_wav(wav.string(), audio)) {
        std::fflush(stdout);  // the child must not print the table's buffered lines again
        const pid_t pid = fork();
        if (pid == 0) {
            if (!std::freopen(out.c_str(), "w", stdout)) _exit(127);
            execlp("aubio", "aubio", "beat", wav.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        std::ifstream in(out);
        for (double t; in >> t;) beats.push_back(t);
    }
    std::filesystem::remove_all(dir);
    return beats;
}

SongPlan groove(float bpm, Bass bass, std::uint32_t seed, float lead_in, std::vector<bpm_test::Triad> chords) {
    SongPlan p;
    p.bpm = bpm;
    p.bars = 8;
    p.bass = bass;
    p.seed = seed;
    p.lead_in = lead_in;
    p.chords = std::move(chords);
    return p;
}

const char* bass_name(Bass b) {
    switch (b) {
        case Bass::Quarters: return "quarters";
        case Bass::RootEighths: return "root eighths";
        case Bass::SyncopatedSixteenths: return "syncopated 16ths";
        case Bass::Walking: return "walking";
    }
    return "";
}

// Two sets of twelve: the second has seeds, tempos and lead-ins no setting was tuned on.
std::vector<SongPlan> groove_set(int set) {
    if (set == 1) {
        return {
            groove(103.0f, Bass::SyncopatedSixteenths, 101, 0.9f, {E, A, Bm, E}),
            groove(104.0f, Bass::RootEighths, 102, 0.0f, {Dm, Bb, C, Dm}),
            groove(112.0f, Bass::Walking, 103, 1.1f, {Bb, Eb, F, Bb}),
            groove(117.0f, Bass::RootEighths, 104, 0.0f, {G, Em, C, D}),
            groove(121.0f, Bass::SyncopatedSixteenths, 105, 2.6f, {C, F, G, C}),
            groove(125.0f, Bass::RootEighths, 106, 0.0f, {Am, F, C, G}),
            groove(129.0f, Bass::Walking, 107, 0.0f, {D, G, A, D}),
            groove(133.0f, Bass::SyncopatedSixteenths, 108, 0.6f, {F, Bb, C, F}),
            groove(138.0f, Bass::RootEighths, 109, 1.9f, {A, D, E, A}),
            groove(141.0f, Bass::SyncopatedSixteenths, 110, 0.0f, {Em, C, G, D}),
            groove(146.0f, Bass::Walking, 111, 0.3f, {Bm, G, D, A}),
            groove(150.0f, Bass::RootEighths, 112, 0.0f, {C, Am, F, G}),
        };
    }
    return {
        groove(101.0f, Bass::RootEighths, 11, 0.0f, {C, F, G, C}),
        groove(106.0f, Bass::SyncopatedSixteenths, 12, 1.3f, {Am, Dm, E, Am}),
        groove(109.0f, Bass::Walking, 13, 0.0f, {G, C, D, G}),
        groove(114.0f, Bass::SyncopatedSixteenths, 14, 0.0f, {D, G, A, D}),
        groove(118.0f, Bass::RootEighths, 15, 2.2f, {Em, C, G, D}),
        groove(123.0f, Bass::Walking, 16, 0.7f, {F, Bb, C, F}),
        groove(127.0f, Bass::SyncopatedSixteenths, 17, 0.0f, {A, D, E, A}),
        groove(131.0f, Bass::RootEighths, 18, 0.0f, {Bm, G, D, A}),
        groove(136.0f, Bass::SyncopatedSixteenths, 19, 1.7f, {E, A, Bm, E}),
        groove(139.0f, Bass::Walking, 20, 0.0f, {C, Am, F, G}),
        groove(144.0f, Bass::RootEighths, 21, 0.4f, {Dm, Bb, C, Dm}),
        groove(149.0f, Bass::SyncopatedSixteenths, 22, 0.0f, {G, Em, C, D}),
    };
}

void BM_GrooveSongs(benchmark::State& state) {
    const std::vector<SongPlan> songs = groove_set(static_cast<int>(state.range(0)));
    const bool with_aubio = std::getenv("MQ_AUBIO_COMPARE") != nullptr;
    for (auto _ : state) {
        double sum = 0.0, aubio_sum = 0.0;
        int tempo_right = 0;
        std::printf("%6s %-17s %6s %8s %7s%s\n", "BPM", "bass", "lead", "read", "beat F", with_aubio ? "  aubio F" : "");
        for (const SongPlan& p : songs) {
            const auto song = bpm_test::render_song(p);
            if (!song) {
                state.SkipWithError("no General MIDI sound font or fluidsynth");
                return;
            }
            const Scored s = score(*song);
            sum += s.f;
            tempo_right += std::fabs(s.bpm - p.bpm) <= 0.02f * p.bpm;
            std::printf("%6.0f %-17s %6.1f %8.2f %7.3f", p.bpm, bass_name(p.bass), p.lead_in, s.bpm, s.f);
            if (with_aubio) {
                const double f = bpm_test::score_beats(song->beats, aubio_beats(song->audio)).f_measure;
                aubio_sum += f;
                std::printf("  %7.3f", f);
            }
            std::printf("\n");
        }
        const double n = static_cast<double>(songs.size());
        std::printf("mean beat F %.3f, tempo right %d of %zu%s\n", sum / n, tempo_right, songs.size(),
                    with_aubio ? (", aubio mean F " + std::to_string(aubio_sum / n)).c_str() : "");
        state.counters["mean_beat_F"] = sum / n;
        state.counters["tempo_right"] = tempo_right;
        if (with_aubio) state.counters["aubio_mean_beat_F"] = aubio_sum / n;
    }
}
BENCHMARK(BM_GrooveSongs)->ArgName("set")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

// The sweep's tempos, or those MQ_SWEEP_TEMPOS lists (comma-separated) to look at a few.
std::vector<int> sweep_tempos() {
    std::vector<int> out;
    if (const char* list = std::getenv("MQ_SWEEP_TEMPOS")) {
        for (const char* p = list; *p;) {
            char* end = nullptr;
            const long v = std::strtol(p, &end, 10);
            if (end == p) break;
            out.push_back(static_cast<int>(v));
            p = *end == ',' ? end + 1 : end;
        }
    }
    if (out.empty()) out = {60, 66, 72, 78, 84, 90, 96, 102, 108, 114, 120, 126, 132, 138, 144, 150, 156, 162, 168, 170, 176, 180};
    return out;
}

// One cell of a sweep table per song: the tempo read and the beat F-measure.
struct SweepTally {
    int right = 0;
    int count = 0;
    double sum = 0.0;

    // False when the song cannot be rendered (the benchmark is skipped).
    bool add(const SongPlan& p, benchmark::State& state) {
        const auto song = bpm_test::render_song(p);
        if (!song) {
            state.SkipWithError("no General MIDI sound font or fluidsynth");
            return false;
        }
        const Scored s = score(*song);
        const bool ok = std::fabs(s.bpm - p.bpm) <= 0.02f * p.bpm;
        right += ok;
        ++count;
        sum += s.f;
        std::printf(" %6.1f %5.2f%s", s.bpm, s.f, ok ? " " : "*");
        return true;
    }

    void report(benchmark::State& state) const {
        std::printf("tempo right %d of %d, mean beat F %.3f (* tempo off by more than 2 %%)\n", right, count,
                    sum / count);
        state.counters["tempo_right"] = right;
        state.counters["songs"] = count;
        state.counters["mean_beat_F"] = sum / count;
    }
};

void BM_TempoSweep(benchmark::State& state) {
    const std::vector<std::pair<const char*, std::vector<bpm_test::Triad>>> keys{
        {"C", {C, F, G, C}}, {"D", {D, G, A, D}}, {"E", {E, A, Bm, E}}, {"Bb", {Bb, Eb, F, Bb}}};
    for (auto _ : state) {
        SweepTally tally;
        std::printf("%6s", "BPM");
        for (const auto& [name, chords] : keys) {
            for (int hats : {2, 4}) std::printf(" %4s/%-2d      ", name, hats == 2 ? 8 : 16);
        }
        std::printf("\n");
        for (int bpm : sweep_tempos()) {
            std::printf("%6d", bpm);
            for (const auto& [name, chords] : keys) {
                for (int hats : {2, 4}) {
                    SongPlan p;
                    p.bpm = static_cast<float>(bpm);
                    p.bars = 8;
                    p.hats_per_beat = hats;
                    p.chords = chords;
                    if (!tally.add(p, state)) return;
                }
            }
            std::printf("\n");
        }
        tally.report(state);
    }
}
BENCHMARK(BM_TempoSweep)->Unit(benchmark::kSecond)->Iterations(1);

void BM_FreshSweep(benchmark::State& state) {
    const std::vector<std::pair<const char*, std::vector<bpm_test::Triad>>> keys{
        {"F", {F, Bb, C, F}}, {"G", {G, C, D, G}}, {"A", {A, D, E, A}}, {"Eb", {Eb, {56, 60, 63}, Bb, Eb}}};
    std::vector<int> tempos = {63, 75, 87, 99, 111, 123, 135, 147, 159, 171};
    if (std::getenv("MQ_SWEEP_TEMPOS")) tempos = sweep_tempos();
    for (auto _ : state) {
        SweepTally tally;
        std::printf("%6s", "BPM");
        for (const auto& [name, chords] : keys) std::printf(" %4s/straight %4s/shuffle ", name, name);
        std::printf("\n");
        for (int bpm : tempos) {
            std::printf("%6d", bpm);
            for (std::size_t k = 0; k < keys.size(); ++k) {
                for (bool shuffle : {false, true}) {
                    SongPlan p;
                    p.bpm = static_cast<float>(bpm);
                    p.bars = 8;
                    p.chords = keys[k].second;
                    p.seed = static_cast<std::uint32_t>(300 + bpm * 4 + static_cast<int>(k));
                    p.lead_in = (bpm + static_cast<int>(k)) % 3 == 0 ? 0.8f : 0.0f;
                    p.shuffle = shuffle;
                    p.drum_kit = shuffle ? 32 : 25;
                    p.bass_program = shuffle ? 35 : 34;
                    p.bass = shuffle ? Bass::Walking : Bass::RootEighths;
                    if (!tally.add(p, state)) return;
                }
            }
            std::printf("\n");
        }
        tally.report(state);
    }
}
BENCHMARK(BM_FreshSweep)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

namespace {

// The generated 124 BPM drum loop (kick, snare, eighth hats) at 2.5 to 15 minutes: every beat
// must stay on the beat however long the song.
void BM_LongLoop(benchmark::State& state) {
    const float seconds = static_cast<float>(state.range(0));
    const float bpm = 124.0f;
    std::vector<float> mono = velmora_test::drum_loop(bpm, seconds);
    pcm_core::AudioBuffer audio;
    audio.layout = pcm_core::Mono{};
    audio.sample_rate = 44100;
    audio.samples = std::move(mono);
    std::vector<double> truth;
    for (double t = 0.0; t < seconds - 0.1; t += 60.0 / bpm) truth.push_back(t);
    for (auto _ : state) {
        auto r = bpm_core::analyze_tempo(audio, {70.0f, 180.0f});
        if (!r) {
            state.SkipWithError(r.error().c_str());
            return;
        }
        std::vector<double> grid;
        double offset = 0.0;
        for (const auto& b : r->beats) {
            grid.push_back(b.time);
            offset += std::remainder(b.time, 60.0 / bpm);
        }
        state.counters["bpm"] = r->bpm;
        state.counters["beat_F"] = bpm_test::score_beats(truth, grid).f_measure;
        state.counters["mean_offset_ms"] = grid.empty() ? 0.0 : 1000.0 * offset / static_cast<double>(grid.size());
    }
}
BENCHMARK(BM_LongLoop)->ArgName("seconds")->Arg(150)->Arg(300)->Arg(450)->Arg(600)->Arg(900)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
