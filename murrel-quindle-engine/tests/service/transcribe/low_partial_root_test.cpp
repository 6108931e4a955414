#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/low_partial_root.hpp"
#include "pluck_audio.hpp"

// A note read at a partial of a lower bass note (its third harmonic, or 1.5 times an octave
// pop's fundamental) moves down to it, on tones made here.
namespace {

using namespace murrel_quindle_engine::service::transcribe;
using murrel_quindle_engine::domain::note::TimedNote;
using transcribe_testing::Pluck;
using transcribe_testing::plucks;

TEST(MoveDownToLowPartialRoot, OnlyWhereTheLowerNoteHoldsTheReadPitchAsItsPartial) {
    // The note read at C3 (48) from 500 ms; the case says what sounded.
    struct Case {
        const char* what;
        std::initializer_list<Pluck> tones;
        std::vector<TimedNote> notes;
        std::uint8_t lowest;
        int expected;
    };
    const TimedNote read{0.5, 0.3, 48, 100};
    const std::initializer_list<Pluck> fm_f1 = {
        {0.5, 1.2, 29, 0.12, 1.5, 1}, {0.5, 1.2, 41, 0.2, 1.5, 1}, {0.5, 1.2, 48, 0.3, 1.5, 1}, {0.5, 1.2, 53, 0.1, 1.5, 1}};
    const Case cases[] = {
        // An FM synth's F1: the fundamental weak, the third harmonic strongest.
        {"F1 heard at its third harmonic", fm_f1, {read}, 28, 29},
        {"F2 with a faint partial at 1.5 times it", {{0.5, 1.2, 41, 0.3, 1.5}, {0.5, 1.2, 48, 0.03, 1.5, 1}}, {read}, 28, 41},
        {"C3 itself", {{0.5, 1.2, 48, 0.3, 1.5}}, {read}, 28, 48},
        {"C3 with F2 as loud beside it", {{0.5, 1.2, 48, 0.3, 1.5}, {0.5, 1.2, 41, 0.3, 1.5}}, {read}, 28, 48},
        {"C3 over C2 (the octave below)", {{0.5, 1.2, 36, 0.3, 1.5}}, {read}, 28, 48},
        {"the same F1 found already", fm_f1, {{0.45, 0.6, 29, 100}, read}, 28, 48},
        {"the same F1 under the lowest pitch read", fm_f1, {read}, 30, 48},
        {"the same F1 read short", fm_f1, {{0.5, 0.06, 48, 100}}, 28, 48},
    };
    for (const Case& c : cases) {
        const auto audio = plucks(c.tones, 0.0, 1.6);
        const auto out = postprocess::move_down_to_low_partial_root(c.notes, audio, c.lowest);
        ASSERT_EQ(out.size(), c.notes.size()) << c.what;
        EXPECT_EQ(int{out.back().pitch}, c.expected) << c.what;
        EXPECT_DOUBLE_EQ(out.back().start, c.notes.back().start) << c.what;
        EXPECT_DOUBLE_EQ(out.back().duration, c.notes.back().duration) << c.what;
    }
}

}  // namespace
