// Tempo and bar grid of the session, as the harmony job gives them and the timeline draws them
// (bar 1 at the grid origin, beats at the tempo both ways), on rendered songs from 60 to 180 BPM:
// half of them below 90, eighth and sixteenth hats, off-beat stabs, every General MIDI bass,
// three sound fonts, pickups of one or two beats, and 3-minute songs. Per song: the true and
// found tempo, the beat F-measure of the session grid against the true beats, and whether bar 1
// lies on a true downbeat.
// - BM_TuningSet, BM_SecondTuningSet: the songs the tempo decision and the downbeat choice were
//   worked out on (the second was first measured as a fresh set, then its misses were mended);
// - BM_ThirdTuningSet: drum patterns (kick on every beat, busy kicks, side stick), swing and
//   chords of two bars, also tuned on;
// - BM_FreshSet: 26 songs of other tempos, seeds and combinations, measured once the rules were
//   set;
// - BM_TwoBarChords: fast songs with chords of two bars, where the harmony looks like that of a
//   slow song at twice the tempo;
// - BM_ThirdFreshSet: 26 songs of other tempos and seeds, many with two-bar chords and busy
//   kicks, measured once, then tuned on (a walk that slid off the beat);
// - BM_FourthFreshSet: 26 more of the same kinds, measured once after the follower's last change;
// - BM_FifthSet: the FM sound font beside the others (tuned on); BM_SixthFreshSet: made after
//   that and measured once (its 164 BPM shuffle tuned on since);
// - BM_LightSwing: swing of 0.58 to 0.64, where the grid sat on the swung "and" (tuned on);
//   BM_SeventhFreshSet: made after that and measured once (its 98 BPM shuffle and 169 BPM
//   walking line tuned on since);
// - BM_EighthFreshSet: made after the backbeat and eighth-note rules and measured once (its 68
//   BPM busy-kick song tuned on since);
// - BM_NinthFreshSet: made after the walking-line and still off-beat rules, measured once; two of
//   its songs have no drums (its 152 and 159 BPM busy-kick songs tuned on since);
// - BM_TenthFreshSet: made after the strike-profile and busy-kick rules, measured once;
// - BM_EleventhFreshSet: made after the backbeat's weight in bar 1 was set, measured once;
// - BM_OctaveFreshSet: made after the kick's period settled the octave, measured once;
// - BM_SecondOctaveFreshSet: made after the snare's period joined it, measured once;
// - BM_TwelfthGridSet: made after the slid walks and the beats on the "and" were mended, measured
//   once;
// - BM_NearThresholds: the grooves whose tempo octave lies nearest the rules' limits, at
//   neighbouring tempi, under every font, with and without hats;
// - BM_SyncopatedProbe, BM_OffbeatProbe: syncopated lines at 100 to 120 BPM, the second under
//   busy kicks and off-beat stabs (tuned on); BM_DiscoProbe: open hi-hats on every "and" over a
//   kick on every beat (tuned on);
// - BM_MixNoteSongs/16 to /21: the songs of those note-accuracy sets, drums never swung or pushed.
// MQ_GRID_SONGS=name,... renders only the named songs; MQ_GRID_KEEP keeps the rendered files;
// MQ_GRID_RENDERS=dir renders into that folder and reuses a song rendered there from the same MIDI.
// MQ_GRID_TRACE=1 prints the tempo analysis' own beats against the true ones.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bpm-core/tempo.hpp"
#include "codec-core/decode.hpp"
#include "murrel-quindle-engine/service/harmony/grid_origin.hpp"
#include "murrel-quindle-engine/service/harmony/harmony_job.hpp"
#include "test-support/rendering/grid_songs.hpp"
#include "support/beat_scoring.hpp"
#include "support/session_grid_score.hpp"
#include "support/rendered_songs.hpp"

namespace {

namespace grid = test_support::rendering::grid;
using grid::Comp;
using grid::Figure;
using grid::GridSong;

constexpr const char* fluid = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr const char* timgm = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* musescore = "/usr/share/sounds/sf3/MuseScore_General.sf3";
constexpr const char* opl3 = "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2";

const char* font_name(const std::string& path) {
    if (path == timgm) return "TimGM6mb";
    if (path == musescore) return "MuseScore";
    if (path == opl3) return "OPL3";
    return "FluidR3";
}

// One song per tempo, the other choices turning over at different rates so that every figure,
// accompaniment, hat rate, bass and pickup meets several tempos.
// `varied` also turns over the drum pattern, swing and chords of two bars.
std::vector<GridSong> make_set(const char* label, const std::vector<float>& tempos, std::uint32_t seed,
                               const std::vector<const char*>& fonts, const std::vector<std::size_t>& long_songs, int offset,
                               bool varied = false) {
    const Figure figures[] = {Figure::RootEighths, Figure::Syncopated, Figure::RootFifthQuarters, Figure::LongRoots,
                              Figure::Walking};
    const Comp comps[] = {Comp::Held, Comp::OffbeatStabs, Comp::HalfBar};
    const std::vector<std::vector<int>> progressions = {{0, 5, 7, 0}, {9, 5, 0, 7}, {2, 7, 9, 2}, {4, 9, 11, 4}, {7, 0, 2, 7}};
    std::vector<GridSong> out;
    for (std::size_t i = 0; i < tempos.size(); ++i) {
        const std::size_t k = i + static_cast<std::size_t>(offset);
        GridSong s;
        s.bpm = tempos[i];
        s.hats_per_beat = k % 2 == 0 ? 2 : 4;
        s.figure = figures[k % 5];
        s.comp = comps[(k / 2) % 3];
        s.bass_program = 32 + static_cast<int>((k * 3) % 7);
        s.pickup_beats = static_cast<int>((k / 3) % 3);
        s.lead_in = (k % 4) == 1 ? 0.7f : 0.0f;
        s.seed = seed + static_cast<std::uint32_t>(i);
        s.sound_font = fonts[k % fonts.size()];
        s.roots = progressions[(k / 5) % progressions.size()];
        if (varied) {
            const grid::Drums drums[] = {grid::Drums::Backbeat, grid::Drums::BusyKick, grid::Drums::FourOnTheFloor,
                                         grid::Drums::Rimshot};
            s.drums = drums[(k / 3) % 4];
            s.swing = k % 5 == 2 ? 0.62f : k % 7 == 3 ? 2.0f / 3.0f : 0.5f;
            s.bars_per_chord = k % 6 == 4 ? 2 : 1;
        }
        const bool long_song = std::find(long_songs.begin(), long_songs.end(), i) != long_songs.end();
        s.bars = long_song ? static_cast<int>(std::lround(180.0 * s.bpm / 240.0)) : 12;
        char name[96];
        std::snprintf(name, sizeof name, "%s-%03.0f-%s%s", label, s.bpm, font_name(s.sound_font), long_song ? "-3min" : "");
        s.name = name;
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<GridSong> tuning_set() {
    return make_set("tune", {60, 64, 68, 72, 76, 80, 84, 88, 62, 70, 78, 86, 96, 104, 112, 120, 128, 136, 144, 152, 160, 168, 176, 180},
                    101, {fluid, timgm}, {3, 17}, 0);
}

// Once the first fresh set; its three misses were then worked on, so it is a tuning set now.
std::vector<GridSong> second_tuning_set() {
    return make_set("fresh", {61, 65, 67, 71, 73, 77, 79, 82, 85, 87, 89, 63, 93, 99, 107, 115, 123, 131, 139, 147, 155, 163, 171, 178},
                    701, {fluid, timgm, musescore}, {2, 8, 19}, 3);
}

// Drum patterns, swing and two-bar chords.
std::vector<GridSong> third_tuning_set() {
    return make_set("tune3", {58, 62, 66, 69, 74, 75, 81, 83, 86, 88, 64, 72, 95, 102, 110, 118, 126, 134, 142, 150, 158, 166, 174, 181},
                    301, {fluid, timgm, musescore}, {1, 7, 20}, 5, true);
}

bool wanted(const GridSong& s) {
    const char* list = std::getenv("MQ_GRID_SONGS");
    if (!list || !*list) return true;
    const std::string all = std::string(",") + list + ",";
    return all.find("," + s.name + ",") != std::string::npos;
}

const char* figure_name(Figure f) {
    switch (f) {
        case Figure::RootEighths: return "eighths";
        case Figure::RootFifthQuarters: return "quarters";
        case Figure::Syncopated: return "syncop";
        case Figure::LongRoots: return "long";
        case Figure::Walking: return "walking";
    }
    return "";
}

const char* drums_name(const GridSong& s) {
    switch (s.drums) {
        case grid::Drums::Backbeat: return s.swing > 0.5f ? "back-sw" : "backbeat";
        case grid::Drums::FourOnTheFloor: return s.swing > 0.5f ? "four-sw" : "four";
        case grid::Drums::BusyKick: return s.swing > 0.5f ? "busy-sw" : "busy";
        case grid::Drums::Rimshot: return s.swing > 0.5f ? "rim-sw" : "rim";
        case grid::Drums::None: return "none";
        case grid::Drums::Disco: return s.swing > 0.5f ? "disco-sw" : "disco";
    }
    return "";
}

const char* comp_name(Comp c) {
    switch (c) {
        case Comp::Held: return "held";
        case Comp::HalfBar: return "half-bar";
        case Comp::OffbeatStabs: return "stabs";
    }
    return "";
}

// The song as rendered before into `dir` from the same MIDI, when it is there.
std::optional<grid::GridTruth> rendered_before(const GridSong& s, const std::filesystem::path& dir) {
    grid::GridTruth truth;
    const std::string midi = grid::grid_song_midi(s, truth);
    std::ifstream file(dir / (s.name + ".mid"), std::ios::binary);
    const std::string kept{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (kept != midi || !std::filesystem::exists(dir / (s.name + ".wav"))) return std::nullopt;
    auto audio = codec_core::audio::decode::decode_audio_file((dir / (s.name + ".wav")).string(),
                                                              codec_core::audio::decode::UNLIMITED_DECODE_LIMITS);
    if (!audio) return std::nullopt;
    truth.audio = std::move(*audio);
    return truth;
}

// The session grid as the timeline draws it (bar 1 at the origin, beats at the tempo both ways)
// over the span of the music, against the true beats and downbeats.
mq_bench::SessionGridScore score_grid(const murrel_quindle_engine::service::harmony::HarmonyAnalysis& result,
                                      const std::vector<double>& beats, const std::vector<double>& downbeats) {
    return mq_bench::score_session_grid(beats, downbeats, result.bpm, result.grid_origin_ms);
}

// The tempo analysis' own beats against the true ones: per tracked beat, how far it lies from the
// nearest true beat (ms), in rows of sixteen, to see where a grid drifts or sits on the "and".
void trace_tracked_beats(const grid::GridTruth& song) {
    constexpr bpm_core::BpmRange range{55.0f, 190.0f};
    auto tempo = bpm_core::analyze_tempo(song.audio, range);
    if (!tempo) return;
    std::printf("    tracked %.3f BPM, %zu beats, %zu downbeats (first %.3f)", tempo->bpm, tempo->beats.size(),
                tempo->downbeats.size(), tempo->downbeats.empty() ? -1.0 : tempo->downbeats.front());
    for (std::size_t i = 0; i < tempo->beats.size(); ++i) {
        const double t = tempo->beats[i].time;
        double best = 1e9;
        for (double b : song.beats)
            if (std::fabs(t - b) < std::fabs(best)) best = t - b;
        if (i % 16 == 0) std::printf("\n    %7.2f s:", t);
        std::printf(" %+4.0f", 1000.0 * best);
    }
    std::printf("\n");
    const auto g = murrel_quindle_engine::service::harmony::session_grid(*tempo);
    std::printf("    session grid of these beats: %.3f BPM, origin %.3f\n", g.bpm, g.origin_ms / 1000.0);
}

void run_set(benchmark::State& state, const std::vector<GridSong>& songs) {
    namespace harmony = murrel_quindle_engine::service::harmony;
    const char* renders = std::getenv("MQ_GRID_RENDERS");
    const bool reuse = renders && *renders;
    const auto dir = reuse ? std::filesystem::path(renders)
                           : std::filesystem::temp_directory_path() / ("session-grid-bench-" + std::to_string(::getpid()));
    for (auto _ : state) {
        int count = 0, tempo_right = 0, grid_good = 0, bar_right = 0, right_count = 0;
        struct Tally {
            int n = 0, tempo = 0, grid = 0, bar1 = 0;
            double f = 0;
        };
        std::map<std::string, Tally> fonts;
        std::printf("%-24s %-8s %-8s %-8s %-5s %3s %4s %6s %7s %6s %5s\n", "song", "figure", "comp", "drums", "hats", "GM",
                    "pick", "true", "found", "grid F", "bar1");
        for (const GridSong& s : songs) {
            if (!wanted(s)) continue;
            auto song = reuse ? rendered_before(s, dir) : std::nullopt;
            if (!song) song = grid::render_grid_song(s, dir);
            if (!song) {
                state.SkipWithError("fluidsynth or a sound font is missing");
                return;
            }
            auto result = harmony::run_harmony_analysis(song->audio);
            if (!result) {
                state.SkipWithError(result.error().c_str());
                return;
            }
            const double bpm = result->bpm;
            const double origin = static_cast<double>(result->grid_origin_ms) / 1000.0;
            const auto [f, on_downbeat] = score_grid(*result, song->beats, song->downbeats);
            const bool right = std::fabs(bpm - s.bpm) <= 0.04 * s.bpm;
            ++count;
            tempo_right += right;
            right_count += right;
            grid_good += right && f >= 0.95;
            bar_right += on_downbeat;
            Tally& t = fonts[font_name(s.sound_font)];
            ++t.n, t.tempo += right, t.grid += right && f >= 0.95, t.bar1 += on_downbeat, t.f += f;
            std::printf("%-24s %-8s %-8s %-8s %-5s %3d %4d %6.1f %7.2f %6.3f %5s%s\n", s.name.c_str(), figure_name(s.figure),
                        s.bars_per_chord > 1 ? "2-bar" : comp_name(s.comp), drums_name(s), s.hats_per_beat == 2 ? "8ths" : "16ths", s.bass_program + 1, s.pickup_beats,
                        s.bpm, bpm, f, on_downbeat ? "yes" : "no", right ? "" : "  *tempo");
            if (std::getenv("MQ_GRID_DUMP"))
                std::printf("    origin %.3f, first true beat %.3f, first true downbeat %.3f\n", origin, song->beats.front(),
                            song->downbeats.front());
            if (std::getenv("MQ_GRID_TRACE")) trace_tracked_beats(*song);
            if (std::getenv("MQ_GRID_DUMP")) {
                std::printf("   ");
                for (const auto& r : result->chords)
                    std::printf(" %s@%.2f", std::string(r.name()).c_str(), static_cast<double>(r.start_ms) / 1000.0);
                std::printf("\n");
            }
            std::fflush(stdout);
        }
        std::printf("tempo within 4 %%: %d of %d; grid F >= 0.95: %d of the %d with the tempo right; bar 1 on a downbeat: %d of %d\n",
                    tempo_right, count, grid_good, right_count, bar_right, count);
        for (const auto& [font, t] : fonts)
            std::printf("  %-9s %2d songs: tempo within 4 %% %d, beat F %.3f (>= 0.95 on %d of the %d right), bar 1 on a "
                        "downbeat %d\n",
                        font.c_str(), t.n, t.tempo, t.f / t.n, t.grid, t.tempo, t.bar1);
        state.counters["songs"] = count;
        state.counters["tempo_right"] = tempo_right;
        state.counters["grid_good"] = grid_good;
        state.counters["bar1_right"] = bar_right;
    }
    if (!std::getenv("MQ_GRID_KEEP") && !reuse) std::filesystem::remove_all(dir);
}

// Measured once, after the tuning above: other tempos, seeds and combinations.
std::vector<GridSong> fresh_set() {
    return make_set("fresh2",
                    {60, 64, 67, 70, 72, 74, 77, 79, 82, 84, 86, 88, 89, 92, 98, 105, 113, 121, 129, 137, 145, 153, 161, 169, 175, 180},
                    901, {timgm, musescore, fluid}, {2, 9, 17, 23}, 7, true);
}

// Fast songs whose chords last two bars, as a slow song's last one at twice the tempo: the
// tempo then rests on the drums alone.
std::vector<GridSong> two_bar_chords_set() {
    auto songs = make_set("two-bar", {112, 124, 132, 140, 148, 156, 164, 172}, 1201, {fluid, timgm, musescore}, {}, 11, true);
    for (GridSong& s : songs) s.bars_per_chord = 2;
    return songs;
}

// Measured once, after the follower's anchor and period limit were set: other tempos and seeds,
// chords of two bars in every other song and the busy kicks under a syncopated bass in every
// fourth. Its 3-minute 141 BPM song then showed the walk sliding off the beat, which was
// mended, so this is a tuning set now.
std::vector<GridSong> third_fresh_set() {
    auto songs = make_set("fresh3",
                          {60, 62, 65, 68, 71, 73, 75, 78, 80, 83, 85, 87, 89, 94, 101, 108, 116, 124, 133, 141, 149, 157, 165, 172,
                           177, 180},
                          1501, {musescore, fluid, timgm}, {4, 11, 19, 24}, 13, true);
    for (std::size_t i = 0; i < songs.size(); ++i) {
        if (i % 2 == 1) songs[i].bars_per_chord = 2;
        if (i % 4 == 3) songs[i].drums = grid::Drums::BusyKick, songs[i].figure = Figure::Syncopated;
    }
    return songs;
}

// Measured once, after the follower chose the lock's grid over a walk that slid: the same kinds
// of song with other tempos, seeds and turns.
std::vector<GridSong> fourth_fresh_set() {
    auto songs = make_set("fresh4",
                          {61, 64, 66, 69, 70, 72, 74, 77, 79, 82, 84, 86, 88, 92, 97, 104, 111, 119, 127, 136, 144, 153, 160, 168,
                           175, 179},
                          2101, {fluid, timgm, musescore}, {2, 9, 16, 22}, 17, true);
    for (std::size_t i = 0; i < songs.size(); ++i) {
        if (i % 2 == 0) songs[i].bars_per_chord = 2;
        if (i % 4 == 1) songs[i].drums = grid::Drums::BusyKick, songs[i].figure = Figure::Syncopated;
    }
    return songs;
}

// This round's tuning set: the FM sound font beside the three sample fonts, the same kinds of
// song with other tempos, seeds and turns.
std::vector<GridSong> fifth_set() {
    auto songs = make_set("fifth",
                          {60, 63, 66, 68, 71, 73, 76, 78, 81, 83, 85, 87, 90, 96, 103, 109, 117, 125, 134, 142, 151, 159, 167,
                           173, 178, 180},
                          2701, {opl3, fluid, timgm, musescore}, {3, 12, 21}, 19, true);
    for (std::size_t i = 0; i < songs.size(); ++i) {
        if (i % 3 == 1) songs[i].bars_per_chord = 2;
        if (i % 4 == 2) songs[i].drums = grid::Drums::BusyKick, songs[i].figure = Figure::Syncopated;
    }
    return songs;
}

// Measured once, after this round's tuning: other tempos, seeds and turns, the FM font too.
std::vector<GridSong> sixth_fresh_set() {
    auto songs = make_set("fresh6",
                          {61, 62, 65, 67, 70, 72, 75, 77, 79, 82, 84, 86, 89, 93, 100, 107, 114, 122, 131, 139, 147, 156, 164,
                           171, 176, 179},
                          3301, {timgm, opl3, musescore, fluid}, {5, 14, 23}, 23, true);
    for (std::size_t i = 0; i < songs.size(); ++i) {
        if (i % 3 == 2) songs[i].bars_per_chord = 2;
        if (i % 4 == 0) songs[i].drums = grid::Drums::BusyKick, songs[i].figure = Figure::Syncopated;
    }
    return songs;
}

// Swing lighter than a shuffle (the "and" at 0.58 to 0.64 of the beat), where a grid on the
// swung "and" once stayed there: tuned on.
std::vector<GridSong> light_swing_set() {
    auto songs = make_set("swing", {62, 66, 70, 74, 78, 84, 92, 104, 116, 128, 140, 152, 164, 172}, 3901,
                          {opl3, fluid, timgm, musescore}, {}, 29, true);
    const float swings[] = {0.62f, 0.58f, 0.64f, 0.6f};
    for (std::size_t i = 0; i < songs.size(); ++i) songs[i].swing = swings[i % 4];
    return songs;
}

// Made after this round's tuning (passing chords, strikes once a bar, a lighter swing) and
// measured once: other tempos, seeds and turns over all four fonts, swing from 0.58 to a
// shuffle in every third song.
std::vector<GridSong> seventh_fresh_set() {
    auto songs = make_set("fresh7",
                          {60, 63, 64, 67, 69, 71, 73, 76, 78, 80, 83, 85, 88, 91, 98, 106, 113, 121, 129, 137, 146, 154, 162,
                           169, 174, 180},
                          4401, {musescore, opl3, fluid, timgm}, {4, 13, 22}, 31, true);
    const float swings[] = {0.58f, 0.62f, 2.0f / 3.0f, 0.6f, 0.64f};
    for (std::size_t i = 0; i < songs.size(); ++i) {
        if (i % 3 == 1) songs[i].swing = swings[(i / 3) % 5];
        if (i % 4 == 3) songs[i].bars_per_chord = 2;
        if (i % 5 == 0) songs[i].drums = grid::Drums::BusyKick, songs[i].figure = Figure::Syncopated;
    }
    return songs;
}

// Made after this round's tuning (a shuffle's backbeat a third of a beat on, eighth notes between
// the beats of a fast song) and measured once: other tempos, seeds and turns over all four
// fonts, swing from 0.58 to a shuffle in every third song, two-bar chords in every fourth and
// busy kicks under a syncopated bass in every fifth.
std::vector<GridSong> eighth_fresh_set() {
    auto songs = make_set("eighth",
                          {61, 62, 66, 68, 70, 74, 75, 79, 81, 84, 86, 87, 89, 95, 103, 110, 117, 124, 132, 141, 148, 157,
                           165, 171, 177, 179},
                          5101, {timgm, fluid, opl3, musescore}, {6, 15, 24}, 37, true);
    const float swings[] = {2.0f / 3.0f, 0.6f, 0.58f, 0.64f, 0.62f};
    for (std::size_t i = 0; i < songs.size(); ++i) {
        if (i % 3 == 2) songs[i].swing = swings[(i / 3) % 5];
        if (i % 4 == 1) songs[i].bars_per_chord = 2;
        if (i % 5 == 3) songs[i].drums = grid::Drums::BusyKick, songs[i].figure = Figure::Syncopated;
    }
    return songs;
}

// Made after the walking-line, still off-beat and strike-period rules and measured once: other
// tempos, seeds and turns over all four fonts, swing from 0.58 to a shuffle in every third song,
// walking lines under two-bar chords in every fourth, busy kicks under a syncopated bass in every
// fifth, and two songs without drums.
std::vector<GridSong> ninth_fresh_set() {
    auto songs = make_set("ninth",
                          {60, 63, 65, 67, 69, 71, 72, 76, 78, 80, 82, 85, 88, 91, 99, 106, 114, 123, 130, 138, 145, 152,
                           159, 166, 172, 178},
                          6101, {fluid, musescore, timgm, opl3}, {5, 14, 23}, 41, true);
    const float swings[] = {0.62f, 2.0f / 3.0f, 0.58f, 0.64f, 0.6f};
    for (std::size_t i = 0; i < songs.size(); ++i) {
        if (i % 3 == 0) songs[i].swing = swings[(i / 3) % 5];
        if (i % 4 == 2) songs[i].bars_per_chord = 2, songs[i].figure = Figure::Walking;
        if (i % 5 == 1) songs[i].drums = grid::Drums::BusyKick, songs[i].figure = Figure::Syncopated;
        if (i == 8 || i == 19) songs[i].drums = grid::Drums::None;
    }
    return songs;
}

// Made after the strike-profile, bass-in-eighths and busy-kick rules and measured once: other
// tempos, seeds and turns over all four fonts, swing from 0.58 to a shuffle in every third song,
// walking lines in every fifth (under two-bar chords in every other one of those), busy kicks
// under a syncopated bass in every fourth and off-beat stabs in every seventh besides the usual
// turn of the accompaniment.
std::vector<GridSong> tenth_fresh_set() {
    auto songs = make_set("tenth",
                          {60, 61, 63, 66, 68, 70, 73, 75, 77, 80, 83, 86, 89, 94, 102, 109, 116, 125, 133, 140, 148, 155,
                           162, 168, 174, 179},
                          7301, {opl3, timgm, fluid, musescore}, {2, 11, 19}, 53, true);
    const float swings[] = {0.6f, 0.64f, 2.0f / 3.0f, 0.58f, 0.62f};
    for (std::size_t i = 0; i < songs.size(); ++i) {
        if (i % 3 == 1) songs[i].swing = swings[(i / 3) % 5];
        if (i % 5 == 2) songs[i].figure = Figure::Walking, songs[i].bars_per_chord = i % 2 == 0 ? 2 : 1;
        if (i % 4 == 3) songs[i].drums = grid::Drums::BusyKick, songs[i].figure = Figure::Syncopated;
        if (i % 7 == 5) songs[i].comp = Comp::OffbeatStabs;
    }
    return songs;
}

// Made after the backbeat's weight in bar 1 was set and measured once: other tempos, seeds and
// turns over all four fonts, 13 of 26 below 90 BPM, pickups of one or two beats in two songs of
// three, swing from 0.58 to a shuffle in every third song, busy kicks under a syncopated bass in
// every fourth, walking lines under two-bar chords in every fifth, off-beat stabs in every third
// besides the usual turn, and two 3-minute songs.
std::vector<GridSong> eleventh_fresh_set() {
    auto songs = make_set("eleventh",
                          {60, 62, 64, 67, 69, 71, 74, 76, 79, 81, 84, 87, 89, 93, 101, 108, 115, 122, 129, 136, 143, 150,
                           157, 164, 171, 177},
                          8101, {musescore, fluid, opl3, timgm}, {6, 18}, 59, true);
    const float swings[] = {0.62f, 2.0f / 3.0f, 0.58f, 0.64f, 0.6f};
    for (std::size_t i = 0; i < songs.size(); ++i) {
        if (i % 3 == 2) songs[i].swing = swings[(i / 3) % 5];
        if (i % 5 == 1) songs[i].figure = Figure::Walking, songs[i].bars_per_chord = 2;
        if (i % 4 == 0) songs[i].drums = grid::Drums::BusyKick, songs[i].figure = Figure::Syncopated;
        if (i % 3 == 0) songs[i].comp = Comp::OffbeatStabs;
    }
    return songs;
}

// The later fresh sets' own turns: swing from `swings` in every `swing_every`-th song (at
// `swing_at`), off-beat stabs in every third (at `stabs_at`), busy kicks under a syncopated bass
// in every fourth (at `busy_at`), two-bar chords in every fifth (at `two_bar_at`), and song
// `undrummed` without drums.
struct Turns {
    std::array<float, 5> swings;
    std::size_t swing_every, swing_at, stabs_at, busy_at, two_bar_at, undrummed;
};

std::vector<GridSong> turned_over(std::vector<GridSong> songs, const Turns& t) {
    for (std::size_t i = 0; i < songs.size(); ++i) {
        songs[i].swing = i % t.swing_every == t.swing_at ? t.swings[(i / t.swing_every) % t.swings.size()] : 0.5f;
        if (i % 3 == t.stabs_at) songs[i].comp = Comp::OffbeatStabs;
        if (i % 4 == t.busy_at) songs[i].drums = grid::Drums::BusyKick, songs[i].figure = Figure::Syncopated;
        if (i % 5 == t.two_bar_at) songs[i].bars_per_chord = 2;
        if (i == t.undrummed) songs[i].drums = grid::Drums::None;
    }
    return songs;
}

// Made after a walk that slid off the lock took the lock's grid, the session grid became the line
// holding most beats and beats weaker in the top band than half-way between them moved onto the
// "and", and measured once: other tempos, seeds and turns over all four fonts,
// 13 of 26 below 90 BPM, pickups of one or two beats in two songs of three, swing from 0.58 to a
// shuffle in every third song (a kick on every beat under a shuffle in some), syncopated lines in
// every fourth (under busy kicks in every other one of those), walking lines under two-bar chords
// in every fifth, and three 3-minute songs.
std::vector<GridSong> twelfth_grid_set() {
    auto songs = make_set("twelfth",
                          {61, 63, 65, 66, 68, 70, 72, 74, 77, 79, 82, 85, 88, 92, 97, 106, 111, 119, 126, 132, 139, 146,
                           153, 161, 167, 176},
                          9701, {fluid, opl3, musescore, timgm}, {4, 12, 21}, 71, true);
    const float swings[] = {2.0f / 3.0f, 0.58f, 0.62f, 0.6f, 0.64f};
    for (std::size_t i = 0; i < songs.size(); ++i) {
        if (i % 3 == 0) songs[i].swing = swings[(i / 3) % 5];
        if (i % 6 == 0) songs[i].drums = grid::Drums::FourOnTheFloor;
        if (i % 4 == 1) songs[i].figure = Figure::Syncopated;
        if (i % 8 == 1) songs[i].drums = grid::Drums::BusyKick;
        if (i % 5 == 3) songs[i].figure = Figure::Walking, songs[i].bars_per_chord = 2;
    }
    return songs;
}

// Made after the kick's period was taken as a tempo cue and measured once: other tempos, seeds
// and turns over all four fonts, 14 of 28 below 90 BPM, eighth and sixteenth hats, off-beat
// stabs in every third song besides the usual turn, busy kicks under a syncopated bass in every
// fourth, two-bar chords in every fifth, swing from 0.58 to a shuffle in every sixth, one song
// without drums and two 3-minute songs.
std::vector<GridSong> octave_fresh_set() {
    return turned_over(make_set("octave",
                                {60, 61, 63, 65, 68, 70, 72, 73, 77, 79, 80, 83, 86, 88, 92, 97, 105, 111, 119, 126, 135,
                                 141, 147, 154, 161, 167, 172, 178},
                                9301, {fluid, opl3, timgm, musescore}, {7, 20}, 67, true),
                       {{0.58f, 2.0f / 3.0f, 0.62f, 0.6f, 0.64f}, 6, 5, 1, 2, 3, 12});
}

// Made after the snare's period joined the kick's in the tempo octave and measured once: again
// other tempos, seeds and turns, half the songs below 90 BPM, swing in every seventh, one song
// without drums.
std::vector<GridSong> second_octave_fresh_set() {
    return turned_over(make_set("octave2",
                                {59, 62, 64, 66, 67, 69, 71, 74, 76, 78, 81, 84, 85, 89, 94, 99, 103, 109, 116, 123, 131,
                                 138, 145, 151, 158, 164, 171, 176},
                                4417, {musescore, timgm, opl3, fluid}, {4, 17}, 83, true),
                       {{0.6f, 0.64f, 2.0f / 3.0f, 0.58f, 0.62f}, 7, 4, 2, 1, 0, 19});
}

// Made after hats struck once a tracked beat joined the tempo octave's cues and measured once:
// other tempos, seeds and turns over all four fonts, 15 of 30 below 90 BPM, eighth and sixteenth
// hats, off-beat stabs in every third song, busy kicks under a syncopated bass in every fourth,
// two-bar chords in every fifth, swing in every seventh, three songs without drums and two
// 3-minute songs.
std::vector<GridSong> third_octave_fresh_set() {
    auto songs = turned_over(make_set("octave3",
                                      {58, 60, 63, 64, 66, 69, 71, 73, 75, 78, 80, 82, 84, 87, 89, 93, 98, 104, 113, 121, 128,
                                       134, 142, 149, 155, 162, 168, 173, 177, 180},
                                      6607, {timgm, fluid, musescore, opl3}, {9, 23}, 29, true),
                             {{0.62f, 0.58f, 2.0f / 3.0f, 0.64f, 0.6f}, 7, 5, 2, 0, 1, 6});
    songs[14].drums = grid::Drums::None;
    songs[25].drums = grid::Drums::None;
    return songs;
}

// Made after the snare's period came to need a top band that strikes like drums at all, and
// measured once: other tempos, seeds and turns over all four fonts, 14 of 28 below 90 BPM, six
// songs without drums, stabs in every third song, busy kicks in every fourth, two-bar chords in
// every fifth, swing in every seventh, two 3-minute songs.
std::vector<GridSong> fourth_octave_fresh_set() {
    auto songs = turned_over(make_set("octave4",
                                      {59, 61, 62, 65, 67, 68, 70, 72, 74, 76, 79, 83, 86, 88, 91, 96, 102, 108, 117, 125,
                                       132, 139, 146, 152, 159, 165, 171, 178},
                                      8219, {opl3, musescore, fluid, timgm}, {5, 18}, 41, true),
                             {{0.58f, 0.64f, 0.62f, 2.0f / 3.0f, 0.6f}, 7, 3, 0, 2, 4, 3});
    for (std::size_t i : {8u, 12u, 19u, 23u, 26u}) songs[i].drums = grid::Drums::None;
    return songs;
}

// The grooves whose tempo octave rests nearest the rules' limits, each at neighbouring tempi,
// under every font, with eighth hats and without hats: a syncopated bass under busy kicks and
// two-bar chords (the third fresh set's 78, read at 156 before), the same nearer 148 with
// sixteenth hats, and a bass in root eighths under off-beat stabs near 158. None may change octave.
std::vector<GridSong> near_threshold_set() {
    std::vector<GridSong> out;
    const char* fonts[] = {fluid, timgm, musescore, opl3};
    auto add = [&](float bpm, Figure figure, grid::Drums drums, int hats, int bars_per_chord, std::uint32_t seed, std::size_t f) {
        GridSong s;
        s.bpm = bpm, s.bars = 12, s.figure = figure, s.comp = Comp::OffbeatStabs, s.hats_per_beat = hats;
        s.bass_program = 36, s.pickup_beats = 0, s.lead_in = 0.0f, s.sound_font = fonts[f], s.seed = seed;
        s.roots = {7, 0, 2, 7}, s.drums = drums, s.swing = 0.5f, s.bars_per_chord = bars_per_chord;
        char name[96];
        std::snprintf(name, sizeof name, "near-%03.0f-%s-%dh", s.bpm, font_name(s.sound_font), hats);
        s.name = name;
        out.push_back(std::move(s));
    };
    for (float bpm : {74.0f, 78.0f, 82.0f})
        for (std::size_t f = 0; f < 4; ++f)
            for (int hats : {2, 0}) add(bpm, Figure::Syncopated, grid::Drums::BusyKick, hats, 2, 1508, f);
    for (float bpm : {144.0f, 148.0f, 152.0f})
        for (std::size_t f = 0; f < 4; ++f) add(bpm, Figure::Syncopated, grid::Drums::BusyKick, 4, 2, 1608, f);
    for (float bpm : {154.0f, 158.0f, 162.0f})
        for (std::size_t f = 0; f < 4; ++f) add(bpm, Figure::RootEighths, grid::Drums::Backbeat, 2, 1, 1708, f);
    return out;
}

// Syncopated lines at 100 to 120 BPM under every font and drum pattern, where the grid once sat on
// the "and" (bar 1 half a beat late): a probe for the beats' phase, tuned on.
std::vector<GridSong> syncopated_probe_set() {
    auto songs = make_set("syncop", {100, 102, 104, 106, 108, 109, 110, 111, 112, 113, 114, 116, 118, 120, 105, 115}, 9301,
                          {fluid, timgm, musescore, opl3}, {}, 61, true);
    for (std::size_t i = 0; i < songs.size(); ++i) {
        songs[i].figure = Figure::Syncopated;
        if (i % 3 == 0) songs[i].comp = Comp::OffbeatStabs;
    }
    return songs;
}

// The same lines under busy kicks and off-beat stabs in every song, the "and"s struck hardest.
std::vector<GridSong> offbeat_probe_set() {
    auto songs = make_set("offbeat", {101, 103, 105, 107, 109, 110, 111, 112, 113, 115, 117, 119, 108, 110, 114, 106}, 9501,
                          {opl3, musescore, timgm, fluid}, {}, 67, true);
    for (std::size_t i = 0; i < songs.size(); ++i) {
        songs[i].figure = Figure::Syncopated, songs[i].comp = Comp::OffbeatStabs;
        songs[i].drums = i % 4 == 3 ? grid::Drums::Backbeat : grid::Drums::BusyKick;
        songs[i].name += i >= 12 ? "-b" : "";
    }
    return songs;
}

// The songs of the note-accuracy sets 16 to 21 of mix_note_accuracy_bench (state.range(0)), whose
// drums never swing or push: kick and snare on the beats under hats, the busy kicks of some on
// every "and", floor toms on the sixteenths of others; no pickups, 8 or 10 bars.
using MixSet = const std::vector<mq_bench::MixSong>& (*)();
constexpr MixSet mix_note_sets[] = {&mq_bench::twelfth_fresh_program_songs,    &mq_bench::thirteenth_fresh_program_songs,
                                    &mq_bench::fourteenth_fresh_program_songs, &mq_bench::fifteenth_fresh_program_songs,
                                    &mq_bench::sixteenth_fresh_program_songs,  &mq_bench::held_roots_under_drums_songs};

void BM_MixNoteSongs(benchmark::State& state) {
    namespace harmony = murrel_quindle_engine::service::harmony;
    const auto& songs = mix_note_sets[static_cast<std::size_t>(state.range(0) - 16)]();
    const char* renders = std::getenv("MQ_GRID_RENDERS");
    const bool reuse = renders && *renders;
    const auto dir = reuse ? std::filesystem::path(renders)
                           : std::filesystem::temp_directory_path() / ("session-grid-bench-" + std::to_string(::getpid()));
    for (auto _ : state) {
        int count = 0, tempo_right = 0, grid_good = 0, bar_right = 0, settled_right = 0;
        std::printf("%-24s %3s %5s %6s %7s %6s %5s %5s\n", "song", "GM", "busy", "true", "found", "grid F", "bar1", "notes");
        for (const mq_bench::MixSong& s : songs) {
            const char* list = std::getenv("MQ_GRID_SONGS");
            if (list && *list && (std::string(",") + list + ",").find("," + s.song.name + ",") == std::string::npos) continue;
            rendered_song::RenderedSong truth;
            const std::string midi = mq_bench::mix_song_midi(s, truth);
            std::optional<pcm_core::AudioBuffer> audio;
            if (reuse) {
                std::ifstream file(dir / (s.song.name + ".mid"), std::ios::binary);
                const std::string kept{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
                if (kept == midi && std::filesystem::exists(dir / (s.song.name + ".wav"))) {
                    auto decoded = codec_core::audio::decode::decode_audio_file(
                        (dir / (s.song.name + ".wav")).string(), codec_core::audio::decode::UNLIMITED_DECODE_LIMITS);
                    if (decoded) audio = std::move(*decoded);
                }
            }
            if (!audio) {
                auto rendered = mq_bench::render_mix_song(s, dir);
                if (!rendered) {
                    state.SkipWithError("fluidsynth or a sound font is missing");
                    return;
                }
                audio = std::move(rendered->audio);
            }
            const double beat = 60.0 / s.song.bpm;
            std::vector<double> beats, downbeats;
            for (int k = 0; k < 4 * s.song.bars; ++k) {
                beats.push_back(s.song.lead_in + k * beat);
                if (k % 4 == 0) downbeats.push_back(beats.back());
            }
            harmony::HarmonyEvidence evidence;
            auto result = harmony::run_harmony_analysis(*audio, nullptr, &evidence);
            if (!result) {
                state.SkipWithError(result.error().c_str());
                return;
            }
            const auto [f, on_downbeat] = score_grid(*result, beats, downbeats);
            // The job then reads the chords again with the bass notes, which may move bar 1: the
            // true notes stand for a transcription without a fault.
            std::vector<murrel_quindle_engine::domain::note::BassNote> notes;
            for (const auto& n : truth.bass) {
                murrel_quindle_engine::domain::note::BassNote note;
                note.id = "note-" + std::to_string(notes.size() + 1);
                note.start_ms = static_cast<std::uint64_t>(std::llround(n.start * 1000.0));
                note.end_ms = static_cast<std::uint64_t>(std::llround(n.end * 1000.0));
                note.pitch = n.pitch, note.velocity = 100, note.confidence = 0.9f;
                notes.push_back(std::move(note));
            }
            harmony::settle_with_bass_notes(*result, evidence, notes);
            const bool settled_on_downbeat = score_grid(*result, beats, downbeats).on_downbeat;
            const bool right = std::fabs(result->bpm - s.song.bpm) <= 0.04 * s.song.bpm;
            ++count, tempo_right += right, grid_good += right && f >= 0.95, bar_right += on_downbeat;
            settled_right += settled_on_downbeat;
            std::printf("%-24s %3d %5s %6.1f %7.2f %6.3f %5s %5s%s\n", s.song.name.c_str(), s.bass_program + 1,
                        s.busy_kick ? "kick" : s.busy_toms ? "toms" : "", s.song.bpm, result->bpm, f, on_downbeat ? "yes" : "no",
                        settled_on_downbeat ? "yes" : "no", right ? "" : "  *tempo");
            if (std::getenv("MQ_GRID_DUMP"))
                std::printf("    origin %.3f, first true downbeat %.3f\n", result->grid_origin_ms / 1000.0, downbeats.front());
            if (std::getenv("MQ_GRID_TRACE")) trace_tracked_beats(grid::GridTruth{std::move(*audio), beats, downbeats});
            std::fflush(stdout);
        }
        std::printf("tempo within 4 %%: %d of %d; grid F >= 0.95: %d of the %d with the tempo right; bar 1 on a downbeat: %d of %d, "
                    "after the bass notes %d\n",
                    tempo_right, count, grid_good, tempo_right, bar_right, count, settled_right);
        state.counters["bar1_with_notes"] = settled_right;
        state.counters["songs"] = count;
        state.counters["tempo_right"] = tempo_right;
        state.counters["grid_good"] = grid_good;
        state.counters["bar1_right"] = bar_right;
    }
    if (!std::getenv("MQ_GRID_KEEP") && !reuse) std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MixNoteSongs)->DenseRange(16, 21)->Unit(benchmark::kSecond)->Iterations(1);

// Open hi-hats on every "and" over a kick on every beat: the top band strikes harder between the
// beats than on them, and the beats must stay on the kick.
std::vector<GridSong> disco_probe_set() {
    auto songs = make_set("disco", {96, 104, 112, 116, 120, 124, 128, 132, 100, 108, 118, 126}, 9901,
                          {fluid, timgm, musescore, opl3}, {}, 73, true);
    for (std::size_t i = 0; i < songs.size(); ++i) {
        songs[i].drums = grid::Drums::Disco, songs[i].swing = 0.5f;
        if (i % 3 == 0) songs[i].comp = Comp::OffbeatStabs;
        if (i % 4 == 1) songs[i].figure = Figure::RootEighths;
    }
    return songs;
}

void BM_TuningSet(benchmark::State& state) { run_set(state, tuning_set()); }
BENCHMARK(BM_TuningSet)->Unit(benchmark::kSecond)->Iterations(1);

void BM_SecondTuningSet(benchmark::State& state) { run_set(state, second_tuning_set()); }
BENCHMARK(BM_SecondTuningSet)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ThirdTuningSet(benchmark::State& state) { run_set(state, third_tuning_set()); }
BENCHMARK(BM_ThirdTuningSet)->Unit(benchmark::kSecond)->Iterations(1);

void BM_FreshSet(benchmark::State& state) { run_set(state, fresh_set()); }
BENCHMARK(BM_FreshSet)->Unit(benchmark::kSecond)->Iterations(1);

void BM_TwoBarChords(benchmark::State& state) { run_set(state, two_bar_chords_set()); }
BENCHMARK(BM_TwoBarChords)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ThirdFreshSet(benchmark::State& state) { run_set(state, third_fresh_set()); }
BENCHMARK(BM_ThirdFreshSet)->Unit(benchmark::kSecond)->Iterations(1);

void BM_FourthFreshSet(benchmark::State& state) { run_set(state, fourth_fresh_set()); }
BENCHMARK(BM_FourthFreshSet)->Unit(benchmark::kSecond)->Iterations(1);

void BM_FifthSet(benchmark::State& state) { run_set(state, fifth_set()); }
BENCHMARK(BM_FifthSet)->Unit(benchmark::kSecond)->Iterations(1);

void BM_SixthFreshSet(benchmark::State& state) { run_set(state, sixth_fresh_set()); }
BENCHMARK(BM_SixthFreshSet)->Unit(benchmark::kSecond)->Iterations(1);

void BM_LightSwing(benchmark::State& state) { run_set(state, light_swing_set()); }
BENCHMARK(BM_LightSwing)->Unit(benchmark::kSecond)->Iterations(1);

void BM_SeventhFreshSet(benchmark::State& state) { run_set(state, seventh_fresh_set()); }
BENCHMARK(BM_SeventhFreshSet)->Unit(benchmark::kSecond)->Iterations(1);

void BM_EighthFreshSet(benchmark::State& state) { run_set(state, eighth_fresh_set()); }
BENCHMARK(BM_EighthFreshSet)->Unit(benchmark::kSecond)->Iterations(1);

void BM_NinthFreshSet(benchmark::State& state) { run_set(state, ninth_fresh_set()); }
BENCHMARK(BM_NinthFreshSet)->Unit(benchmark::kSecond)->Iterations(1);

void BM_TenthFreshSet(benchmark::State& state) { run_set(state, tenth_fresh_set()); }
BENCHMARK(BM_TenthFreshSet)->Unit(benchmark::kSecond)->Iterations(1);

void BM_EleventhFreshSet(benchmark::State& state) { run_set(state, eleventh_fresh_set()); }
BENCHMARK(BM_EleventhFreshSet)->Unit(benchmark::kSecond)->Iterations(1);

void BM_OctaveFreshSet(benchmark::State& state) { run_set(state, octave_fresh_set()); }
BENCHMARK(BM_OctaveFreshSet)->Unit(benchmark::kSecond)->Iterations(1);

void BM_SecondOctaveFreshSet(benchmark::State& state) { run_set(state, second_octave_fresh_set()); }
BENCHMARK(BM_SecondOctaveFreshSet)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ThirdOctaveFreshSet(benchmark::State& state) { run_set(state, third_octave_fresh_set()); }
BENCHMARK(BM_ThirdOctaveFreshSet)->Unit(benchmark::kSecond)->Iterations(1);

void BM_FourthOctaveFreshSet(benchmark::State& state) { run_set(state, fourth_octave_fresh_set()); }
BENCHMARK(BM_FourthOctaveFreshSet)->Unit(benchmark::kSecond)->Iterations(1);

void BM_TwelfthGridSet(benchmark::State& state) { run_set(state, twelfth_grid_set()); }
BENCHMARK(BM_TwelfthGridSet)->Unit(benchmark::kSecond)->Iterations(1);

void BM_NearThresholds(benchmark::State& state) { run_set(state, near_threshold_set()); }
BENCHMARK(BM_NearThresholds)->Unit(benchmark::kSecond)->Iterations(1);

void BM_SyncopatedProbe(benchmark::State& state) { run_set(state, syncopated_probe_set()); }
BENCHMARK(BM_SyncopatedProbe)->Unit(benchmark::kSecond)->Iterations(1);

void BM_DiscoProbe(benchmark::State& state) { run_set(state, disco_probe_set()); }
BENCHMARK(BM_DiscoProbe)->Unit(benchmark::kSecond)->Iterations(1);

void BM_OffbeatProbe(benchmark::State& state) { run_set(state, offbeat_probe_set()); }
BENCHMARK(BM_OffbeatProbe)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
