#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support::rendering {

// How a track is laid out as a file.
struct MidiLayout {
    std::uint16_t format = 0;  // 0, or 1 for a type-1 file of this one track
    std::uint16_t ticks_per_quarter = 480;
    bool running_status = false;  // leave out a channel message's status byte when it repeats
};

// One track of timed messages, written as a standard MIDI file. The messages go in tick order;
// at one tick the tempo, program and pitch-bend changes come first, then the note-offs, then the note-ons,
// each kind in the order it was added. Channels, keys and velocities out of range throw
// std::invalid_argument.
class MidiTrack {
public:
    void tempo(std::uint32_t tick, std::uint32_t micros_per_quarter);
    void program(std::uint32_t tick, int channel, int program);
    // A pitch bend, -8192 to 8191 about the centre (a synth's usual range is two semitones);
    // at its tick it goes before the note-ons, so a note can start bent.
    void pitch_bend(std::uint32_t tick, int channel, int bend);
    // A note-on at `start` and its note-off at `end`, later than `start` (a note-off at the same
    // tick would go first and leave the note sounding).
    void note(std::uint32_t start, std::uint32_t end, int channel, int key, int velocity, int release_velocity = 0);

    // The whole file: header, the track, its end-of-track.
    std::string file(const MidiLayout& layout = {}) const;

private:
    struct Message {
        std::uint32_t tick;
        int rank;  // 0 tempo, program and bend, 1 note-off, 2 note-on
        std::string bytes;
    };
    std::vector<Message> messages_;
};

}  // namespace test_support::rendering
