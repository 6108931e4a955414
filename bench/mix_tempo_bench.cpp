// Tempo and bar grid of the session, as the harmony job gives them, on the full mixes of the
// note-accuracy songs: another drum part than the grid songs' (kick on 1 and 3, snare on 2 and
// 4, hats in eighths or sixteenths, now and then kicks or floor toms on the off-beats), pianos,
// electric pianos, organs and strings in several rhythms, every General MIDI bass and four
// sound fonts; many of the sets below 90 BPM. Per song: the true and found tempo, the beat
// F-measure of the session grid (bar 1 at the grid origin, beats at the tempo both ways) against
// the true beats, and whether bar 1 lies on a true downbeat.
// MQ_TEMPO_SONGS=name,... measures only the named songs; MQ_TEMPO_RENDERS=dir renders into that
// folder and reuses a song rendered there from the same MIDI.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "codec-core/decode.hpp"
#include "murrel-quindle-engine/service/harmony/harmony_job.hpp"
#include "support/closing_songs.hpp"
#include "support/downbeat_last_songs.hpp"
#include "support/final_songs.hpp"
#include "support/half_time_songs.hpp"
#include "support/last_songs.hpp"
#include "support/muse_last_songs.hpp"
#include "support/octave_fresh_mix_songs.hpp"
#include "support/octave_last_songs.hpp"
#include "support/phase_fresh_songs.hpp"
#include "support/rhythm_final_songs.hpp"
#include "support/rhythm_last_songs.hpp"
#include "support/session_grid_score.hpp"
#include "support/tempo_fresh_songs.hpp"
#include "support/rendered_songs.hpp"

namespace {

using mq_bench::MixSong;

bool wanted(const MixSong& s) {
    const char* list = std::getenv("MQ_TEMPO_SONGS");
    if (!list || !*list) return true;
    const std::string all = std::string(",") + list + ",";
    return all.find("," + s.song.name + ",") != std::string::npos;
}

std::optional<rendered_song::RenderedSong> song_audio(const MixSong& s, const std::filesystem::path& dir, bool reuse) {
    rendered_song::RenderedSong truth;
    const std::string midi = mq_bench::mix_song_midi(s, truth);
    if (reuse) {
        std::ifstream file(dir / (s.song.name + ".mid"), std::ios::binary);
        const std::string kept{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (kept == midi && std::filesystem::exists(dir / (s.song.name + ".wav"))) {
            auto audio = codec_core::audio::decode::decode_audio_file((dir / (s.song.name + ".wav")).string(),
                                                                      codec_core::audio::decode::UNLIMITED_DECODE_LIMITS);
            if (audio) {
                truth.audio = std::move(*audio);
                return truth;
            }
        }
        // A stale render may be a hard link into another cache: unlink it rather than write through.
        std::filesystem::remove(dir / (s.song.name + ".mid"));
        std::filesystem::remove(dir / (s.song.name + ".wav"));
    }
    return mq_bench::render_mix_song(s, dir);
}

void run_set(benchmark::State& state, const std::vector<MixSong>& songs) {
    namespace harmony = murrel_quindle_engine::service::harmony;
    const char* renders = std::getenv("MQ_TEMPO_RENDERS");
    const bool reuse = renders && *renders;
    const auto dir = reuse ? std::filesystem::path(renders)
                           : std::filesystem::temp_directory_path() / ("mix-tempo-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (auto _ : state) {
        int count = 0, tempo_right = 0, grid_good = 0, bar_right = 0;
        std::printf("%-22s %3s %6s %7s %6s %5s\n", "song", "GM", "true", "found", "grid F", "bar1");
        for (const MixSong& s : songs) {
            if (!wanted(s)) continue;
            auto song = song_audio(s, dir, reuse);
            auto result = song ? harmony::run_harmony_analysis(song->audio)
                               : std::expected<harmony::HarmonyAnalysis, std::string>(
                                     std::unexpected(std::string("fluidsynth or a sound font is missing")));
            if (!result) {
                state.SkipWithError(result.error().c_str());
                return;
            }
            // The song's beats: every beat of every bar from the lead-in on, as the MIDI places them.
            const double true_beat = 60.0 / s.song.bpm;
            const double tick = true_beat / 480.0;
            const double lead = std::lround(s.song.lead_in / tick) * tick;
            std::vector<double> beats, downbeats;
            for (int k = 0; k < 4 * s.song.bars; ++k) {
                beats.push_back(lead + k * true_beat);
                if (k % 4 == 0) downbeats.push_back(beats.back());
            }
            const double bpm = result->bpm;
            const auto [f, on_downbeat] = mq_bench::score_session_grid(beats, downbeats, bpm, result->grid_origin_ms);
            const bool right = std::fabs(bpm - s.song.bpm) <= 0.04 * s.song.bpm;
            ++count;
            tempo_right += right;
            grid_good += right && f >= 0.95;
            bar_right += on_downbeat;
            std::printf("%-22s %3d %6.1f %7.2f %6.3f %5s%s\n", s.song.name.c_str(), s.bass_program + 1, s.song.bpm, bpm, f,
                        on_downbeat ? "yes" : "no", right ? "" : "  *tempo");
            std::fflush(stdout);
        }
        std::printf("tempo within 4 %%: %d of %d; grid F >= 0.95: %d of the %d with the tempo right; bar 1 on a downbeat: %d of %d\n",
                    tempo_right, count, grid_good, tempo_right, bar_right, count);
        state.counters["songs"] = count;
        state.counters["tempo_right"] = tempo_right;
        state.counters["grid_good"] = grid_good;
        state.counters["bar1_right"] = bar_right;
    }
    if (!reuse) std::filesystem::remove_all(dir);
}

void BM_MixTempo(benchmark::State& state, const std::vector<MixSong>& (*songs)()) { run_set(state, songs()); }

// The note sets with slow songs among them (named as the note benchmark's functions).
BENCHMARK_CAPTURE(BM_MixTempo, third_fresh, &mq_bench::third_fresh_program_songs)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MixTempo, fifth_fresh, &mq_bench::fifth_fresh_program_songs)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MixTempo, sixth_fresh, &mq_bench::sixth_fresh_program_songs)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MixTempo, seventh_fresh, &mq_bench::seventh_fresh_program_songs)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MixTempo, eighth_fresh, &mq_bench::eighth_fresh_program_songs)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MixTempo, ninth_fresh, &mq_bench::ninth_fresh_program_songs)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MixTempo, tenth_fresh, &mq_bench::tenth_fresh_program_songs)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MixTempo, eleventh_fresh, &mq_bench::eleventh_fresh_program_songs)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MixTempo, twelfth_fresh, &mq_bench::twelfth_fresh_program_songs)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MixTempo, thirteenth_fresh, &mq_bench::thirteenth_fresh_program_songs)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MixTempo, fourteenth_fresh, &mq_bench::fourteenth_fresh_program_songs)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MixTempo, fifteenth_fresh, &mq_bench::fifteenth_fresh_program_songs)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MixTempo, sixteenth_fresh, &mq_bench::sixteenth_fresh_program_songs)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MixTempo, held_roots, &mq_bench::held_roots_under_drums_songs)->Unit(benchmark::kSecond)->Iterations(1);
// The whole-job song bench's closing set (every bass sound under four fonts), its tempo alone.
BENCHMARK_CAPTURE(BM_MixTempo, closing, &mq_bench::closing_songs)->Unit(benchmark::kSecond)->Iterations(1);
// Held out from the hats struck once a tracked beat: every bass sound under four fonts.
BENCHMARK_CAPTURE(BM_MixTempo, octave_fresh, &mq_bench::octave_fresh_mix_songs)->Unit(benchmark::kSecond)->Iterations(1);
// The whole-job song bench's final set, its tempo alone.
BENCHMARK_CAPTURE(BM_MixTempo, final, &mq_bench::final_songs)->Unit(benchmark::kSecond)->Iterations(1);
// Held out from the bar-long bass figure, the kick taking turns, the chords without drums and the
// fastest doubled tempo: every bass sound twice under four fonts.
BENCHMARK_CAPTURE(BM_MixTempo, tempo_fresh, &mq_bench::tempo_fresh_songs)->Unit(benchmark::kSecond)->Iterations(1);
// Held out from the top band's accent over busy kicks and a syncopated bass on the "and"s:
// every bass sound twice under four fonts, off-beat stabs in half of the songs.
BENCHMARK_CAPTURE(BM_MixTempo, phase_fresh, &mq_bench::phase_fresh_songs)->Unit(benchmark::kSecond)->Iterations(1);
// The whole-job song bench's last set, its tempo alone.
BENCHMARK_CAPTURE(BM_MixTempo, last, &mq_bench::last_songs)->Unit(benchmark::kSecond)->Iterations(1);
// Held out from the snare's band once in four tracked beats: every bass sound four times under
// four fonts, half of the songs from 60 to 89 BPM, sixteenth hats and busy kicks in half.
BENCHMARK_CAPTURE(BM_MixTempo, octave_last, &mq_bench::octave_last_songs)->Unit(benchmark::kSecond)->Iterations(1);
// Held out from bar 1 ignoring a low band that tilts the beats against the top band: every bass
// sound twice under four fonts, syncopated and walking lines, off-beat stabs, pickups.
BENCHMARK_CAPTURE(BM_MixTempo, downbeat_last, &mq_bench::downbeat_last_songs)->Unit(benchmark::kSecond)->Iterations(1);
// Half-time grooves, the snare on 3 alone: read at their written tempo, not at half.
BENCHMARK_CAPTURE(BM_MixTempo, half_time, &mq_bench::half_time_songs)->Unit(benchmark::kSecond)->Iterations(1);
// Held out from the snare's band half-way moving grooves tracked on the "and": every bass sound
// four times under four fonts, half of the songs from 60 to 89 BPM, half-time grooves in a quarter.
BENCHMARK_CAPTURE(BM_MixTempo, rhythm_last, &mq_bench::rhythm_last_songs)->Unit(benchmark::kSecond)->Iterations(1);
// Held out from chords of eight tracked beats halving them: every bass sound four
// times under four fonts, half of the songs from 60 to 89 BPM, half-time grooves in a quarter.
BENCHMARK_CAPTURE(BM_MixTempo, rhythm_final, &mq_bench::rhythm_final_songs)->Unit(benchmark::kSecond)->Iterations(1);
// Held out from the snare's ring once in four tracked beats: slow songs under MuseScore above all,
// and fast songs under every font that must keep their tempo.
BENCHMARK_CAPTURE(BM_MixTempo, muse_last, &mq_bench::muse_last_songs)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
