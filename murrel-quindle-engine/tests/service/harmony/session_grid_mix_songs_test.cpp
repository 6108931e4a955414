#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../../../../bench/support/closing_songs.hpp"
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

// Slow songs of the note sets read at twice their tempo, their eighth hats taken for beats while
// the bass and the keys kept the off-beats as busy as the beats, each labelled with what it read;
// and the fast FM song nearest that rule's limit, whose soft hats on the "and" lie under a loud
// crack. Each must keep its own tempo.
TEST(SessionGridMixSongs, SlowSongsFormerlyReadDouble) {
    struct Case {
        const char* name;
        const char* was;
        SongSet set;
    };
    const Case cases[] = {
        {"s11a38-timgm", "62 BPM read 124", &mq_bench::seventh_fresh_program_songs},
        {"s12a35-muse", "58 BPM read 116", &mq_bench::eighth_fresh_program_songs},
        {"s15a36-fluid", "73 BPM read 146", &mq_bench::eleventh_fresh_program_songs},
        {"s19a37-muse", "90 BPM read 180", &mq_bench::fifteenth_fresh_program_songs},
        {"s21a36-timgm", "74 BPM, held roots under the drums, read 148", &mq_bench::held_roots_under_drums_songs},
        {"z38-opl3-179", "179 BPM, FM hats on the \"and\" well under the crack: kept", &mq_bench::closing_songs},
    };
    onnx_core::testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.was);
        const auto got = analysed(c.name, c.set, dir.path());
        if (!got) continue;
        const mq_bench::MixSong* it = got->song;
        const auto* analysis = &got->analysis;
        EXPECT_NEAR(analysis->bpm, it->song.bpm, 0.04 * it->song.bpm);
    }
}

}  // namespace
