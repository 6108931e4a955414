/*
 * Compares the bytes MidiTrack writes, as whole files or slices, with lists spelled out by hand.
 * The tests add events to a track, call file(), and check how they come out sorted, timed and
 * encoded. The slices start at offset 22, where the 14-byte header chunk and 8-byte track header
 * end and the first delta time begins. The last test checks that rejected values leave no event
 * behind.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "test-support/rendering/midi_track.hpp"

namespace {

using test_support::rendering::MidiLayout;
using test_support::rendering::MidiTrack;

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    // Taking ints lets the lists hold values from 0x80 up without a narrowing error, and push_back
    // keeps zero bytes that would end a C string.
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// Two overlapping notes, one ending where the next starts, added out of order.
MidiTrack two_bar_track() {
    MidiTrack t;
    t.note(200, 400, 0, 40, 100);
    t.note(0, 200, 0, 28, 90, 64);
    t.tempo(0, 500000);
    t.program(0, 0, 33);
    return t;
}

TEST(MidiTrack, WritesTicksInOrderWithSetupFirstAndNoteOffsBeforeNoteOns) {
    // The default layout is format 0, one track, 480 ticks per quarter note (0x01e0). The length
    // 32 covers the events and the end-of-track. A delta of 200 is 1 × 128 + 72, hence 0x81 0x48.
    const std::string want = bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0,  //
                                    'M', 'T', 'r', 'k', 0, 0, 0, 32,                        //
                                    0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20,               // tempo 500000
                                    0x00, 0xc0, 33,                                         //
                                    0x00, 0x90, 28, 90,                                     //
                                    0x81, 0x48, 0x80, 28, 64,                               // 200 ticks on
                                    0x00, 0x90, 40, 100,                                    //
                                    0x81, 0x48, 0x80, 40, 0,                                //
                                    0x00, 0xff, 0x2f, 0x00});
    EXPECT_EQ(two_bar_track().file(), want);
}

TEST(MidiTrack, RunningStatusAndTypeOneHeader) {
    MidiTrack t;
    t.tempo(0, 600000);
    t.note(0, 960, 0, 40, 80);
    t.note(0, 960, 0, 47, 81);
    t.note(0, 1920, 1, 60, 70);
    // A delta of 960 is 7 × 128 + 64, so 0x87 0x40. The status byte returns whenever it changes,
    // here for channel 1 and for the first note-off.
    const std::string want = bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xc0,  //
                                    'M', 'T', 'r', 'k', 0, 0, 0, 35,                        //
                                    0x00, 0xff, 0x51, 0x03, 0x09, 0x27, 0xc0,               //
                                    0x00, 0x90, 40, 80,                                     //
                                    0x00, 47, 81,                                           // same status left out
                                    0x00, 0x91, 60, 70,                                     //
                                    0x87, 0x40, 0x80, 40, 0,                                //
                                    0x00, 47, 0,                                            //
                                    0x87, 0x40, 0x81, 60, 0,                                //
                                    0x00, 0xff, 0x2f, 0x00});
    EXPECT_EQ(t.file(MidiLayout{1, 960, true}), want);
}

TEST(MidiTrack, EqualKindsAtOneTickKeepTheOrderTheyWereAddedIn) {
    MidiTrack t;
    t.program(0, 0, 33);
    t.tempo(0, 500000);
    t.program(0, 1, 0);
    const std::string file = t.file();
    // Program (3 bytes), tempo (7) and program (3) make 13: the two kinds rank equally, so the
    // tempo is not moved ahead.
    EXPECT_EQ(file.substr(22, 13), bytes({0x00, 0xc0, 33, 0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20, 0x00, 0xc1, 0}));
}

TEST(MidiTrack, PitchBendsGoBeforeTheNoteOnOfTheirTickAsSevenBitHalves) {
    MidiTrack t;
    t.note(0, 100, 3, 40, 90);
    t.pitch_bend(0, 3, -4096);
    t.pitch_bend(50, 3, 8191);
    t.pitch_bend(100, 3, 0);
    const std::string file = t.file();
    // A bend is stored as value + 8192, low seven bits first: -4096 becomes 4096 = 32 × 128, so
    // 0x00 0x20, and 8191 becomes 16383, so 0x7f 0x7f. The repeated 0xe3 shows that the default
    // layout does not leave out an equal status.
    EXPECT_EQ(file.substr(22, 20), bytes({0x00, 0xe3, 0x00, 0x20,   // 4096 over the floor
                                          0x00, 0x93, 40, 90,       //
                                          0x32, 0xe3, 0x7f, 0x7f,   //
                                          0x32, 0xe3, 0x00, 0x40,   // the centre, before the note-off
                                          0x00, 0x83, 40, 0}));
    EXPECT_THROW(t.pitch_bend(0, 0, 8192), std::invalid_argument);
    EXPECT_THROW(t.pitch_bend(0, 0, -8193), std::invalid_argument);
}

TEST(MidiTrack, LongDeltasTakeSeveralBytes) {
    MidiTrack t;
    // This is 2^21, the first delta too large for the 21 bits of three bytes, so it takes four.
    t.note(0x200000, 0x200001, 9, 36, 110);
    const std::string file = t.file();
    EXPECT_EQ(file.substr(22, 7), bytes({0x81, 0x80, 0x80, 0x00, 0x99, 36, 110}));
}

TEST(MidiTrack, RejectsValuesOutOfRange) {
    MidiTrack t;
    EXPECT_THROW(t.note(0, 10, 16, 40, 100), std::invalid_argument);
    EXPECT_THROW(t.note(0, 10, 0, 128, 100), std::invalid_argument);
    EXPECT_THROW(t.note(0, 10, 0, 40, -1), std::invalid_argument);
    EXPECT_THROW(t.note(10, 9, 0, 40, 100), std::invalid_argument);
    EXPECT_THROW(t.note(10, 10, 0, 40, 100), std::invalid_argument);  // its note-off would go first
    EXPECT_THROW(t.note(0, 10, 0, 40, 100, 200), std::invalid_argument);
    EXPECT_THROW(t.program(0, 0, 128), std::invalid_argument);
    EXPECT_THROW(t.tempo(0, 0x1000000), std::invalid_argument);
    EXPECT_EQ(t.file().size(), 26u);  // header, track header and end-of-track only
}

}  // namespace
