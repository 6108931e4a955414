/*
 * Checks the plain functions behind the deck bar and the mixer, which turn numbers or a session
 * into labels, flags, segment indexes and sizes, with no drawing involved. Table tests put rows on
 * both sides of a threshold. The tests on transport, loop and preset availability change a session
 * step by step instead, so later expectations rely on fields set earlier.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "murrel-quindle/views/deck/bar.hpp"
#include "murrel-quindle/views/deck/mixer.hpp"
#include "view_fixtures.hpp"

namespace {

using namespace murrel_quindle::views;
using murrel_quindle::views::testing::note;
using murrel_quindle::views::testing::song;
namespace sess = murrel_quindle_engine::domain::session;

TEST(DeckBar, WidthClasses) {
    struct Case {
        float w;
        bool compact, very;
    };
    // 1420 still gets the full layout and 1190 is still not very compact; one less crosses each
    // limit. Very compact comes together with compact, not instead of it.
    for (const Case c : {Case{1420, false, false}, Case{1419, true, false}, Case{1190, true, false}, Case{1189, true, true},
                         Case{956, true, true}}) {
        const auto k = deck_classes(c.w);
        EXPECT_EQ(k.compact, c.compact) << c.w;
        EXPECT_EQ(k.very_compact, c.very) << c.w;
    }
}

TEST(DeckBar, SpeedPitchLabelAndZoom) {
    struct Case {
        double speed;
        float pitch;
        const char* label;
    };
    // Pitch is rounded before the label decides whether to show it, so 0.4 disappears while 0.5
    // becomes +1. NaN in both gives 0% and no pitch part.
    const Case cases[] = {{0.85, -2, "85% -2"}, {1.0, 0, "100%"}, {1.0, 3, "100% +3"}, {0.75, -2, "75% -2"},
                          {1.0, 0.4f, "100%"},  {1.0, 0.5f, "100% +1"}, {std::nan(""), std::nanf(""), "0%"}};
    for (const auto& c : cases) EXPECT_EQ(speed_pitch_label(c.speed, c.pitch), c.label);
    // Zoom is held between 1 and 48, so a step at either end changes nothing; elsewhere a step
    // multiplies or divides by 1.35.
    EXPECT_FLOAT_EQ(zoom_in_value(48), 48);
    EXPECT_FLOAT_EQ(zoom_out_value(1), 1);
    EXPECT_FLOAT_EQ(zoom_in_value(2), 2 * 1.35f);
    EXPECT_FLOAT_EQ(zoom_out_value(2), 2 / 1.35f);
    EXPECT_EQ(zoom_label(1), "1.0\u00D7");
    EXPECT_EQ(zoom_label(1.35f), "1.4\u00D7");
}

TEST(DeckBar, SegmentsTransportAndJump) {
    // An index out of range falls back to a fixed segment: 7 gives the first tuning, 9 the third
    // grid.
    EXPECT_EQ(tuning_segment(2), 2u);
    EXPECT_EQ(tuning_segment(7), 0u);
    EXPECT_EQ(grid_segment(0), 0u);
    EXPECT_EQ(grid_segment(9), 2u);  // "1/16"

    // Either notes or audio is enough to enable the transport.
    sess::Session empty;
    EXPECT_FALSE(transport_enabled(empty));
    sess::Session notes_only;
    notes_only.notes.push_back(note("note-1", 0, 100, 40));
    EXPECT_TRUE(transport_enabled(notes_only));
    EXPECT_TRUE(transport_enabled(song(10000)));

    sess::Session s = song(10000);
    // 2 means no loop region, 0 a region that is switched off, 1 one that is on. The jump goes to
    // the region's start just in the last case, otherwise to 0.
    EXPECT_EQ(loop_state(s), 2);
    EXPECT_EQ(jump_target(s), 0u);
    s.loop_region = sess::LoopRegion{2000, 4000, false};
    EXPECT_EQ(loop_state(s), 0);
    EXPECT_EQ(jump_target(s), 0u);
    s.loop_region->enabled = true;
    EXPECT_EQ(loop_state(s), 1);
    EXPECT_EQ(jump_target(s), 2000u);
}

// In each pair the first flag mutes the lane and the second solos it.
sess::Session lanes(bool bm, bool bs, bool km, bool ks, bool ym, bool ys) {
    sess::Session s;
    s.bass_lane = {1, bm, bs};
    s.backing_lane = {1, km, ks};
    s.synth_lane = {1, ym, ys};
    return s;
}

TEST(Mixer, PresetFromLanes) {
    struct Case {
        bool bm, bs, km, ks, ym, ys;
        std::optional<std::uint8_t> preset;
    };
    // A preset needs its exact flags, not merely the same audible result: soloing the bass without
    // also muting the backing matches none.
    const Case cases[] = {
        {false, false, false, false, true, false, 0},   // original
        {true, false, false, false, true, false, 1},    // no bass
        {true, false, false, false, false, false, 2},   // backing + synth
        {false, true, true, false, true, false, 3},     // bass solo
        {true, false, true, false, false, true, 4},     // synth only
        {true, false, false, true, false, false, std::nullopt},  // bass muted, backing soloed
        {true, false, true, false, false, false, std::nullopt},  // bass and backing muted
        {false, false, false, false, false, false, std::nullopt},  // everything plays
        {false, true, false, false, true, false, std::nullopt},  // bass soloed but backing on
    };
    for (const auto& c : cases)
        EXPECT_EQ(selected_mix_preset(lanes(c.bm, c.bs, c.km, c.ks, c.ym, c.ys)), c.preset)
            << c.bm << c.bs << c.km << c.ks << c.ym << c.ys;
}

TEST(Mixer, PresetSegmentsNeedAudioStemsAndNotes) {
    sess::Session none;
    // Audio enables the first preset, notes add the last, and stems add the three between.
    EXPECT_EQ(mix_preset_enabled(none), (std::array<bool, 5>{false, false, false, false, false}));
    sess::Session audio = song(5000);
    EXPECT_EQ(mix_preset_enabled(audio), (std::array<bool, 5>{true, false, false, false, false}));
    audio.notes.push_back(note("note-1", 0, 100, 40));
    EXPECT_EQ(mix_preset_enabled(audio), (std::array<bool, 5>{true, false, false, false, true}));
    audio.has_stems = true;
    EXPECT_EQ(mix_preset_enabled(audio), (std::array<bool, 5>{true, true, true, true, true}));
}

TEST(Mixer, StripRowSizes) {
    struct Case {
        float w, h, content;
        float gap, strip;
        bool compact, tall;
    };
    // Four strips share the width left by three gaps: (364 - 3 * 5) / 4 = 87.25, and at the
    // minimum width (256 - 3 * 4) / 4 = 61. Only the narrow rows shrink the gap; short content or
    // a low row sets compact alone. A compact row is not tall even at height 300.
    const Case cases[] = {
        {364, 300, 340, 5, 87.25f, false, true},
        {335, 300, 340, 4, 80.75f, true, false},   // narrow: compact
        {364, 300, 207, 5, 87.25f, true, false},   // short content: compact
        {364, 155, 340, 5, 87.25f, true, false},   // low row: compact
        {364, 169, 340, 5, 87.25f, false, false},  // no icons under 170
        {364, 170, 340, 5, 87.25f, false, true},
        {100, 50, 100, 4, 61, true, false},        // held at 256 x 116
    };
    for (const auto& c : cases) {
        const auto m = mixer_row_metrics(c.w, c.h, c.content);
        EXPECT_FLOAT_EQ(m.gap, c.gap) << c.w << " " << c.h;
        EXPECT_FLOAT_EQ(m.strip_width, c.strip) << c.w;
        EXPECT_EQ(m.compact, c.compact) << c.w << " " << c.h << " " << c.content;
        EXPECT_EQ(m.tall, c.tall) << c.h;
    }
}

TEST(Mixer, LevelsAndBadge) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Strips 0 to 2 read entries 4 to 6, so these hold the out-of-range values.
    const std::array<float, 7> lv{0.1f, 0.4f, 0.1f, 0.6f, 1.7f, -0.5f, nan};
    EXPECT_FLOAT_EQ(strip_level(lv, 0), 1.0f);  // above 1 shows full
    EXPECT_FLOAT_EQ(strip_level(lv, 1), 0.0f);  // negative empty
    EXPECT_FLOAT_EQ(strip_level(lv, 2), 0.0f);  // NaN empty
    EXPECT_FLOAT_EQ(strip_level(lv, 3), 0.6f);  // master: larger of 1 and 3
    // A NaN on one side must not hide the other side's level.
    const std::array<float, 7> left_nan{0, nan, 0, 0.3f, 0, 0, 0};
    EXPECT_FLOAT_EQ(strip_level(left_nan, 3), 0.3f);
    EXPECT_TRUE(master_badge_lit(1.0f));
    EXPECT_TRUE(master_badge_lit(1.01f));
    EXPECT_FALSE(master_badge_lit(1.02f));
}

}  // namespace
