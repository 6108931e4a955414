#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "../../../../bench/support/closing_songs.hpp"
#include "../../../../bench/support/final_songs.hpp"
#include "../../../../bench/support/octave_fresh_mix_songs.hpp"
#include "../../../../bench/support/rendered_songs.hpp"
#include "murrel-quindle-engine/service/harmony/harmony_job.hpp"

namespace {

using SongSet = const std::vector<mq_bench::MixSong>& (*)();

struct Analysed {
    const mq_bench::MixSong* song = nullptr;
    murrel_quindle_engine::service::harmony::HarmonyAnalysis analysis;
};

// The named song of `set` rendered into `dir` and analysed as the harmony job does; nothing when
// its sound font is missing or it fails (the failure is reported).
std::optional<Analysed> analysed(const char* name, SongSet set, const std::filesystem::path& dir) {
    const auto& songs = set();
    const auto it = std::find_if(songs.begin(), songs.end(), [&](const mq_bench::MixSong& s) { return s.song.name == name; });
    if (it == songs.end()) {
        ADD_FAILURE() << "no song " << name;
        return std::nullopt;
    }
    if (!std::filesystem::exists(it->sound_font)) return std::nullopt;
    auto truth = mq_bench::render_mix_song(*it, dir);
    if (!truth) {
        ADD_FAILURE() << "rendering failed";
        return std::nullopt;
    }
    auto analysis = murrel_quindle_engine::service::harmony::run_harmony_analysis(truth->audio);
    if (!analysis) {
        ADD_FAILURE() << analysis.error();
        return std::nullopt;
    }
    return Analysed{&*it, std::move(*analysis)};
}

// Songs of the note-accuracy sets whose grid sat on the "and" with the tempo right (every bar
// line on the off-beat, bar 1 half a beat late), each labelled with what it has. Their drums
// never swing or push: the true beats are the bars' quarters from the lead-in on.
TEST(SessionGridMixSongs, FormerlyOnTheAnd) {
    struct Case {
        const char* name;
        const char* has;
        SongSet set;
    };
    const Case cases[] = {
        {"s19b33-opl3", "110 BPM, FM drums, kicks on every \"and\"",
         &mq_bench::fifteenth_fresh_program_songs},
        {"s17b33-opl3", "140 BPM, FM drums, no busy kicks", &mq_bench::thirteenth_fresh_program_songs},
        {"s20b36-opl3", "136 BPM read 68 and doubled onto the \"and\"s", &mq_bench::sixteenth_fresh_program_songs},
        {"s20b34-timgm", "136 BPM, TimGM6mb, kicks on every \"and\"", &mq_bench::sixteenth_fresh_program_songs},
    };
    onnx_core::testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.has);
        const auto got = analysed(c.name, c.set, dir.path());
        if (!got) continue;
        const mq_bench::MixSong* it = got->song;
        const auto* analysis = &got->analysis;
        const double bpm = it->song.bpm, beat = 60.0 / bpm;
        EXPECT_NEAR(analysis->bpm, bpm, 0.04 * bpm);
        const double period = 60.0 / analysis->bpm, origin = analysis->grid_origin_ms / 1000.0;
        int on_grid = 0, on_downbeat = 0;
        for (int k = 0; k < 4 * it->song.bars; ++k) {
            const double t = it->song.lead_in + k * beat;
            on_grid += std::fabs(origin + std::round((t - origin) / period) * period - t) <= 0.07;
            if (k % 4 == 0) on_downbeat += std::fabs(t - origin) <= 0.07;
        }
        EXPECT_GE(on_grid, 4 * it->song.bars * 95 / 100);
        EXPECT_EQ(on_downbeat, 1) << "origin " << origin << " s";
    }
}

struct TempoCase {
    const char* name;
    const char* was;
    SongSet set;
};

// Each song of `cases` keeps its own tempo as the harmony job reads it.
void expect_their_tempo(std::span<const TempoCase> cases) {
    onnx_core::testing::TempDir dir;
    for (const TempoCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.was);
        const auto got = analysed(c.name, c.set, dir.path());
        if (!got) continue;
        EXPECT_NEAR(got->analysis.bpm, got->song->song.bpm, 0.04 * got->song->song.bpm);
    }
}

// Slow songs of the note sets read at twice their tempo, their eighth hats taken for beats while
// the bass and the keys kept the off-beats as busy as the beats, each labelled with what it read;
// and the fast FM song nearest that rule's limit, whose soft hats on the "and" lie under a loud
// crack. Each must keep its own tempo.
TEST(SessionGridMixSongs, SlowSongsFormerlyReadDouble) {
    const TempoCase cases[] = {
        {"s11a38-timgm", "62 BPM read 124", &mq_bench::seventh_fresh_program_songs},
        {"s12a35-muse", "58 BPM read 116", &mq_bench::eighth_fresh_program_songs},
        {"s15a36-fluid", "73 BPM read 146", &mq_bench::eleventh_fresh_program_songs},
        {"s19a37-muse", "90 BPM read 180", &mq_bench::fifteenth_fresh_program_songs},
        {"s21a36-timgm", "74 BPM, held roots under the drums, read 148", &mq_bench::held_roots_under_drums_songs},
        {"z38-opl3-179", "179 BPM, FM hats on the \"and\" well under the crack: kept", &mq_bench::closing_songs},
    };
    expect_their_tempo(cases);
}

// Songs read at half or twice their tempo by the octave rules, each labelled with what it read
// and the cue that misled it: a bar-long bass figure taken for a kick once in four beats, still
// chroma over held roots under a kick taking turns on 1 and 3, and eighth notes with busy kicks
// between the beats of a song just above 90 BPM doubling it past 180.
TEST(SessionGridMixSongs, SongsFormerlyReadHalfOrDouble) {
    const TempoCase cases[] = {
        {"f34-fluid-143", "143 BPM, a slapped sixteenth line's bar-long figure: read 71.5", &mq_bench::final_songs},
        {"s12b36-muse", "120 BPM, eighths between the beats, the low band's period of four beats: read 60",
         &mq_bench::eighth_fresh_program_songs},
        {"q35-muse-165", "165 BPM, the low band's period of four beats: read 82.5", &mq_bench::octave_fresh_mix_songs},
        {"f35-muse-159", "159 BPM, held roots under a kick on 1 and 3, the chroma still between: read 79.5",
         &mq_bench::final_songs},
        {"s15b33-timgm", "169 BPM, a kick on 1 and 3, the chroma still between: read 84.5",
         &mq_bench::eleventh_fresh_program_songs},
        {"s19a36-timgm", "94 BPM, eighths and busy kicks between the beats: read 188", &mq_bench::fifteenth_fresh_program_songs},
        {"s17a38-timgm", "93 BPM, the same: read 186", &mq_bench::thirteenth_fresh_program_songs},
        {"s20a35-muse", "92 BPM, the same: read 184", &mq_bench::sixteenth_fresh_program_songs},
    };
    expect_their_tempo(cases);
}

}  // namespace
