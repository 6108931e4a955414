// Key accuracy on rendered songs (fluidsynth, General MIDI sound font), with a table per song:
// the harmony job's user-facing key and the tempo component's key with its confidence and
// clarity, each scored mir_eval-weighted (1 key, 0.5 fifth above, 0.3 relative, 0.2 parallel).
// - set 0: fourteen songs, half of them minor, several over a major dominant and a loud bass;
// - set 1: ten songs in other keys, tempos, instruments and seeds, kept apart from any tuning.
// - set 2: the transcription benchmarks' eight songs, loops that never come to rest on the tonic.
// MQ_KEY_SONGS=name,name renders only the songs named.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "murrel-quindle-engine/service/harmony/harmony_job.hpp"
#include "support/rendered_songs.hpp"
#include "pcm-core/layout_conversion.hpp"
#include "test-support/rendering/fluidsynth.hpp"
#include "test-support/rendering/key_songs.hpp"
#include "velmora-dsp/analyze.hpp"

namespace {

namespace ks = test_support::rendering::key_songs;
using ks::Bass;
using ks::KeySong;
using Q = ks::Quality;

// The number is the chord root in semitones above the song's tonic: M(7) in C is G major, and M(8)
// in C minor is A flat major. These one-letter helpers keep the progressions below readable as
// chord sequences.
constexpr ks::Step M(int d) { return {d, Q::Major}; }
constexpr ks::Step m(int d) { return {d, Q::Minor}; }
constexpr ks::Step D7(int d) { return {d, Q::Dominant7}; }

// Arguments are positional, with several neighbouring ints, so a swapped pair still compiles. The
// tonic is a pitch class from 0 for C to 11 for B, as in names below.
KeySong song(std::string name, int tonic, bool minor, float bpm, std::vector<ks::Step> progression, int keys, Bass bass,
             int bass_velocity, int lead, std::uint32_t seed) {
    KeySong s;
    s.name = std::move(name);
    s.tonic = tonic;
    s.minor = minor;
    s.bpm = bpm;
    s.progression = std::move(progression);
    s.keys_program = keys;
    s.bass = bass;
    s.bass_velocity = bass_velocity;
    s.lead_program = lead;
    s.seed = seed;
    return s;
}

// Every value other than 1 yields the fourteen songs of set 0; set 2 has to be handled by the
// caller before it gets here.
std::vector<KeySong> song_set(int set) {
    if (set == 1) {
        return {
            song("eb-major", 3, false, 115, {M(0), M(5), m(9), M(7)}, 4, Bass::RootFifth, 100, 71, 901),
            song("a-major", 9, false, 78, {M(0), m(4), M(5), M(7)}, 24, Bass::RootQuarters, 100, -1, 902),
            song("ab-major", 8, false, 126, {M(0), m(9), m(2), D7(7)}, 16, Bass::Walking, 100, -1, 903),
            song("f-minor", 5, true, 100, {m(0), m(5), M(7), m(0)}, 0, Bass::Walking, 118, 65, 904),
            song("c-minor", 0, true, 88, {m(0), M(8), M(10), m(0)}, 48, Bass::LongRoot, 100, -1, 905),
            song("bb-minor", 10, true, 136, {m(0), m(5), D7(7), m(0)}, 25, Bass::Eighths, 118, -1, 906),
            song("e-minor", 4, true, 94, {m(0), m(5), D7(7), M(8)}, 4, Bass::RootFifth, 118, 73, 907),
            song("d-major", 2, false, 150, {M(0), M(5), M(0), M(7)}, 0, Bass::Eighths, 100, -1, 908),
            song("c#-minor", 1, true, 106, {m(0), M(8), m(5), M(7)}, 16, Bass::RootQuarters, 118, -1, 909),
            song("f#-major", 6, false, 118, {M(0), M(5), D7(7), M(0)}, 48, Bass::RootFifth, 100, 71, 910),
        };
    }
    return {
        song("c-major", 0, false, 100, {M(0), M(7), m(9), M(5)}, 0, Bass::RootQuarters, 100, 73, 1),
        song("g-major", 7, false, 120, {M(0), M(5), M(7), M(0)}, 4, Bass::RootFifth, 100, 56, 2),
        song("d-major", 2, false, 92, {M(0), m(9), M(5), M(7)}, 24, Bass::Eighths, 100, -1, 3),
        song("bb-major", 10, false, 108, {M(0), M(5), m(2), D7(7)}, 16, Bass::Walking, 100, 65, 4),
        song("e-major", 4, false, 132, {M(0), M(7), M(5), M(0)}, 48, Bass::RootFifth, 100, -1, 5),
        song("b-major", 11, false, 96, {M(0), M(5), M(7), M(0)}, 0, Bass::RootQuarters, 118, -1, 6),
        song("f-major", 5, false, 86, {M(0), m(2), D7(7), M(0)}, 0, Bass::Walking, 100, -1, 14),
        song("a-minor", 9, true, 96, {m(0), m(5), M(7), m(0)}, 0, Bass::RootQuarters, 118, 73, 7),
        song("e-minor", 4, true, 112, {m(0), M(8), M(3), M(10)}, 4, Bass::Eighths, 100, -1, 8),
        song("d-minor", 2, true, 104, {m(0), m(5), D7(7), m(0)}, 4, Bass::RootFifth, 118, 65, 9),
        song("b-minor", 11, true, 124, {m(0), M(8), m(5), M(7)}, 25, Bass::Walking, 110, -1, 10),
        song("g-minor", 7, true, 90, {m(0), M(10), M(8), M(7)}, 16, Bass::RootFifth, 115, 73, 11),
        song("g#-minor", 8, true, 140, {m(0), m(5), M(7), m(0)}, 48, Bass::Eighths, 118, -1, 12),
        song("f#-minor", 6, true, 84, {m(0), M(10), M(8), D7(7)}, 0, Bass::LongRoot, 118, 56, 13),
    };
}

// Indexed by pitch class and spelled with sharps only, so the song called eb-major, tonic 3,
// appears in the truth column as D#.
const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The match is exact, so a flat spelling or unknown text gives -1, which the caller scores as 0.
int tonic_of(const std::string& name) {
    for (int i = 0; i < 12; ++i) {
        if (name == names[i]) return i;
    }
    return -1;
}

bool wanted(const KeySong& s) {
    const char* list = std::getenv("MQ_KEY_SONGS");
    if (!list || !*list) return true;
    // Commas on both sides make only whole names match. Without them b-minor would also be found
    // inside bb-minor. A list of "a-minor,e-minor" becomes ",a-minor,e-minor,"; a space after a
    // comma would become part of the name and prevent the match.
    const std::string all = std::string(",") + list + ",";
    return all.find("," + s.name + ",") != std::string::npos;
}

// Common form for songs from both sources, holding the true key beside the audio. The tonic must
// stay within 0 to 11 because it indexes names, and audio is empty when rendering failed.
struct Song {
    std::string name;
    int tonic = 0;
    bool minor = false;
    std::optional<pcm_core::AudioBuffer> audio;
};

std::vector<Song> rendered_set(int set, const std::filesystem::path& dir) {
    std::vector<Song> out;
    if (set == 2) {
        for (const auto& spec : mq_bench::accuracy_songs()) {
            Song s{spec.name, spec.tonic, spec.minor, std::nullopt};
            if (auto r = rendered_song::render_song(spec, dir)) s.audio = std::move(r->audio);
            // A song that failed to render is still added, without audio, so the benchmark can
            // stop with an error instead of averaging over a smaller set.
            out.push_back(std::move(s));
        }
        return out;
    }
    for (const KeySong& k : song_set(set)) {
        if (!wanted(k)) continue;
        Song s{k.name, k.tonic, k.minor, std::nullopt};
        if (auto a = test_support::rendering::render_midi(ks::key_song_midi(k), dir, "song", {.gain = 0.6})) s.audio = std::move(*a);
        out.push_back(std::move(s));
    }
    return out;
}

void BM_RenderedKeys(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / ("key-bench-" + std::to_string(::getpid()));
    // Rendering happens before the timed loop, so the reported time covers the two analyses, the
    // downmix and the printing, but not the synthesis.
    std::vector<Song> songs = rendered_set(static_cast<int>(state.range(0)), dir);
    for (auto _ : state) {
        double harmony_sum = 0.0, velmora_sum = 0.0;
        int count = 0, low_confidence = 0, weak = 0;
        std::printf("%-10s %-9s | %-9s %5s %5s | %-9s %5s %6s %6s\n", "song", "truth", "harmony", "conf", "score",
                    "velmora", "score", "conf", "clar");
        for (const Song& s : songs) {
            const auto& audio = s.audio;
            // One song without audio ends the run, since averages over a partial set could not be
            // compared with those of other runs.
            if (!audio) {
                state.SkipWithError("no General MIDI sound font or fluidsynth");
                return;
            }
            const auto harmony = murrel_quindle_engine::service::harmony::run_harmony_analysis(*audio);
            // These defaults stand when the analysis fails or finds no key. The song then scores 0
            // and still counts in the average, so a failure lowers the result rather than
            // vanishing from it.
            std::string h_name = "failed";
            double h_score = 0.0;
            float h_conf = 0.0f;
            if (harmony && harmony->key) {
                const int t = tonic_of(harmony->key->tonic);
                const bool minor = harmony->key->mode == "minor";
                h_name = harmony->key->tonic + (harmony->key->mode == "unknown" ? "?" : minor ? "m" : "");
                h_conf = harmony->key->confidence;
                // An unknown mode scores 0 even if the tonic is right: a result of A with unknown
                // mode is printed as "A?" and earns nothing for a song in A minor.
                if (t >= 0 && harmony->key->mode != "unknown") h_score = ks::weighted_key_score(s.tonic, s.minor, t, minor);
            }
            // Setting the variable to any value, even an empty one, prints each chord with its
            // start in seconds ahead of the song's row; 1500 ms shows as 1.5.
            if (std::getenv("MQ_KEY_CHORDS") && harmony) {
                for (const auto& c : harmony->chords) std::printf(" %s@%.1f", std::string(c.name()).c_str(), static_cast<double>(c.start_ms) / 1000.0);
                std::printf("\n");
            }
            // This analyser gets a mono mix, whereas the harmony job above received the buffer as
            // rendered.
            const pcm_core::AudioBuffer mono = pcm_core::downmix_to_mono(*audio);
            const auto v = velmora_dsp::velmora_analyze(mono.samples, mono.sample_rate, velmora_dsp::velmora_default_config());
            std::string v_name = "failed";
            double v_score = 0.0;
            float v_conf = 0.0f, v_clar = 0.0f;
            if (v) {
                const bool minor = v->key.mode == velmora_dsp::features::key::Mode::Minor;
                // The cast relies on the enumeration running in semitones from C at 0, the order
                // that names and the songs' tonics use.
                const int t = static_cast<int>(v->key.tonic);
                v_name = std::string(names[t % 12]) + (minor ? "m" : "");
                v_score = ks::weighted_key_score(s.tonic, s.minor, t, minor);
                v_conf = v->key_confidence;
                v_clar = v->key_clarity;
                for (const auto& w : v->metadata.warnings) {
                    // Warnings are recognised by their opening words, so rewording that message in
                    // the analyser would silently bring this count to 0.
                    if (w.starts_with("Low key detection confidence")) ++low_confidence;
                }
                // The comparison yields 0 or 1, so this adds one for each weak-tonality flag.
                for (const auto f : v->metadata.flags) weak += f == velmora_dsp::AnalysisFlag::WeakTonality;
            }
            harmony_sum += h_score;
            velmora_sum += v_score;
            ++count;
            std::printf("%-10s %-9s | %-9s %5.2f %5.2f | %-9s %5.2f %6.3f %6.3f\n", s.name.c_str(),
                        (std::string(names[s.tonic]) + (s.minor ? "m" : "")).c_str(), h_name.c_str(), h_conf, h_score,
                        v_name.c_str(), v_score, v_conf, v_clar);
            // Pushes each row out as its song finishes, which matters when the output goes to a
            // pipe or file and would otherwise stay buffered.
            std::fflush(stdout);
        }
        // If the name filter leaves no songs, dividing by 1 prints averages of 0 instead of NaN.
        // Otherwise it is a plain mean: scores of 1 and 0.5 over two songs give 0.75.
        const double n = count > 0 ? count : 1;
        std::printf("harmony weighted %.3f, velmora weighted %.3f over %d songs; low-confidence warnings %d, weak tonality %d\n",
                    harmony_sum / n, velmora_sum / n, count, low_confidence, weak);
        state.counters["harmony_weighted"] = harmony_sum / n;
        state.counters["velmora_weighted"] = velmora_sum / n;
        state.counters["low_confidence_warnings"] = low_confidence;
        state.counters["weak_tonality_flags"] = weak;
    }
    // The analyses work on the audio held in memory, so the directory can go once the loop is
    // done.
    std::filesystem::remove_all(dir);
}
// Each argument selects one song set and is reported as its own benchmark. A single iteration is
// enough for accuracy, and more would print the whole table again.
BENCHMARK(BM_RenderedKeys)->ArgName("set")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
