/*
 * Builds a one-track MIDI file in two stages. The adding methods check their values and encode
 * each message at once, so a bad value throws where it is added. file() then sorts the messages,
 * turns absolute ticks into gaps and puts the chunk headers in front. It leaves the stored
 * messages as they were, so one track can be written several times with different layouts.
 */
#include "test-support/rendering/midi_track.hpp"

#include <algorithm>
#include <stdexcept>

namespace test_support::rendering {
namespace {

// The top bit marks a status byte in MIDI, so data must fit in seven bits.
char data_byte(int value, const char* what) {
    if (value < 0 || value > 127) throw std::invalid_argument(std::string("MIDI ") + what + " out of range");
    return static_cast<char>(value);
}

// The kind fills the upper four bits and the channel the lower four: 0x90 on channel 9 gives 0x99.
char status_byte(int kind, int channel) {
    if (channel < 0 || channel > 15) throw std::invalid_argument("MIDI channel out of range");
    return static_cast<char>(kind | channel);
}

// MIDI files store numbers high byte first, whatever the host's order; put_u32 does the same.
void put_u16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v >> 8));
    s.push_back(static_cast<char>(v & 0xff));
}

void put_u32(std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A variable-length quantity: seven bits a byte, most significant first.
void put_var(std::string& s, std::uint32_t v) {
    // Five groups of seven bits cover all 32. They are collected lowest first and pushed in
    // reverse: 480 is 3 * 128 + 96, collected as 60 83 and written as 83 60 in hex.
    char buf[5];
    int n = 0;
    buf[n++] = static_cast<char>(v & 0x7f);
    while ((v >>= 7) != 0) buf[n++] = static_cast<char>(0x80 | (v & 0x7f));
    while (n > 0) s.push_back(buf[--n]);
}

}  // namespace

void MidiTrack::tempo(std::uint32_t tick, std::uint32_t micros_per_quarter) {
    // The tempo event has three bytes for the value: 500000 is written as 07 a1 20 in hex.
    if (micros_per_quarter == 0 || micros_per_quarter > 0xffffff) throw std::invalid_argument("MIDI tempo out of range");
    messages_.push_back({tick, 0,
                         {'\xff', '\x51', '\x03', static_cast<char>(micros_per_quarter >> 16),
                          static_cast<char>(micros_per_quarter >> 8), static_cast<char>(micros_per_quarter)}});
}

void MidiTrack::program(std::uint32_t tick, int channel, int program) {
    messages_.push_back({tick, 0, {status_byte(0xc0, channel), data_byte(program, "program")}});
}

void MidiTrack::pitch_bend(std::uint32_t tick, int channel, int bend) {
    if (bend < -8192 || bend > 8191) throw std::invalid_argument("MIDI pitch bend out of range");
    // The shift makes the value unsigned, 0 to 16383, sent low seven bits first: a bend of 0
    // becomes 8192, bytes 00 40 in hex.
    const int value = bend + 8192;
    messages_.push_back({tick, 0, {status_byte(0xe0, channel), static_cast<char>(value & 0x7f), static_cast<char>(value >> 7)}});
}

void MidiTrack::note(std::uint32_t start, std::uint32_t end, int channel, int key, int velocity, int release_velocity) {
    if (end <= start) throw std::invalid_argument("MIDI note does not end after it starts");
    // Every byte is checked before the first push, so an argument out of range cannot leave a
    // note-on without its note-off.
    const char on = status_byte(0x90, channel), off = status_byte(0x80, channel), k = data_byte(key, "key");
    const char v = data_byte(velocity, "velocity"), release = data_byte(release_velocity, "velocity");
    messages_.push_back({start, 2, {on, k, v}});
    messages_.push_back({end, 1, {off, k, release}});
}

std::string MidiTrack::file(const MidiLayout& layout) const {
    std::vector<const Message*> order;
    order.reserve(messages_.size());
    for (const Message& m : messages_) order.push_back(&m);
    // The sort must be stable to keep the adding order within a tick and rank. A note ending at
    // 960 is released before the same key is struck again at 960.
    std::stable_sort(order.begin(), order.end(), [](const Message* a, const Message* b) {
        return a->tick != b->tick ? a->tick < b->tick : a->rank < b->rank;
    });
    std::string track;
    std::uint32_t now = 0;
    char running = 0;
    for (const Message* m : order) {
        // Sorted ticks keep this unsigned difference from wrapping.
        put_var(track, m->tick - now);
        now = m->tick;
        const char status = m->bytes.front();
        // Without the cast, a signed char would make 0xff negative and a tempo event would pass as
        // a channel message.
        const bool channel_message = static_cast<unsigned char>(status) < 0xf0;
        track.append(layout.running_status && channel_message && status == running ? m->bytes.substr(1) : m->bytes);
        // A meta event cancels running status, so the next channel message writes its status byte
        // again; 0 matches no channel status.
        running = channel_message ? status : 0;
    }
    // The explicit length is needed because the literal starts with a zero byte; the header
    // literal below needs it too.
    track.append("\x00\xff\x2f\x00", 4);

    std::string file("MThd\x00\x00\x00\x06", 8);
    put_u16(file, layout.format);
    put_u16(file, 1);
    put_u16(file, layout.ticks_per_quarter);
    file += "MTrk";
    // The length counts the end-of-track event, so it can only be written once the track is
    // complete.
    put_u32(file, static_cast<std::uint32_t>(track.size()));
    return file + track;
}

}  // namespace test_support::rendering
