/*
 * Builds a Standard MIDI File in memory from a session view and hands the bytes to
 * write_export_file. A TickMap made once from the cleaned tempo and the grid origin turns
 * milliseconds into ticks for both tracks, so chords and notes stay aligned. The conductor track
 * holds title, tempo, time signature, key and chord markers; the bass track follows only when
 * there are notes. Each track gathers events at absolute ticks, sorts them, then writes the
 * differences between neighbours, which is why sorting must come first.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "base-core/unicode_text.hpp"
#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "murrel-quindle-engine/service/export/midi.hpp"

namespace murrel_quindle_engine::service::exports {

namespace {

constexpr std::string_view kDefaultTitle = "Murrel Quindle";
constexpr std::uint8_t kBassProgram = 33;

struct ChordMarker {
    std::uint32_t tick;
    std::string_view text;
};

struct MidiNoteSpan {
    std::uint32_t start;
    std::uint32_t end;
    std::uint8_t pitch;
    std::uint8_t velocity;
};

struct MidiChannelEvent {
    std::uint32_t tick;
    // Breaks ties on one tick: the note-off goes first, so a repeated pitch is released before it
    // is struck again.
    std::uint8_t order;  // 0 note-off, 1 note-on
    std::uint8_t status;
    std::uint8_t pitch;
    std::uint8_t velocity;
};

// Keeps the tempo finite and positive, since TickMap divides by it. NaN, infinity, zero and
// negatives give 120; 10 becomes 20 and 400 becomes 300.
float effective_tempo(float tempo) {
    return std::isfinite(tempo) && tempo > 0.0f ? std::clamp(tempo, 20.0f, 300.0f) : 120.0f;
}

// At 120 BPM, 500 ms is one beat and so gives kMidiDivision ticks. The clamp comes before the
// cast, as converting an out-of-range double to an integer is undefined.
std::uint32_t ms_to_tick(std::uint64_t ms, float tempo) {
    const double ticks = std::round(static_cast<double>(ms) / 1000.0 * (static_cast<double>(tempo) / 60.0) *
                                    static_cast<double>(kMidiDivision));
    return static_cast<std::uint32_t>(std::clamp(ticks, 0.0, static_cast<double>(kMaxMidiTick)));
}

std::uint32_t clamp_tick(double ticks) {
    return static_cast<std::uint32_t>(std::clamp(std::round(ticks), 0.0, static_cast<double>(kMaxMidiTick)));
}

// Song time to ticks. Without a grid origin one tempo covers the song. With one, the lead-in
// before it becomes a bar of whole beats at a tempo of its own, so that the file's bar lines fall
// on the song's bars while every note keeps its time.
struct TickMap {
    float tempo = 120.0f;
    std::uint64_t origin_ms = 0;
    std::uint32_t lead_beats = 0;  // 0 without an origin
    float lead_tempo = 120.0f;

    TickMap(float song_tempo, std::uint64_t origin) : tempo(song_tempo), origin_ms(origin) {
        if (origin == 0) return;
        const double beat_ms = 60000.0 / static_cast<double>(tempo);
        const double beats = std::round(static_cast<double>(origin) / beat_ms);
        // At least one beat keeps a short lead-in from vanishing, and at most 255 lets the count
        // fit the single numerator byte of the time signature.
        lead_beats = static_cast<std::uint32_t>(std::clamp(beats, 1.0, 255.0));
        // Stretches the whole beats over the exact lead-in. With an origin of 1900 ms at 120 BPM,
        // 3.8 beats round to 4, and the lead tempo becomes 4 * 60000 / 1900, about 126.3 BPM.
        lead_tempo = static_cast<float>(static_cast<double>(lead_beats) * 60000.0 / static_cast<double>(origin));
    }
    std::uint32_t lead_ticks() const { return lead_beats * kMidiDivision; }
    std::uint32_t tick(std::uint64_t ms) const {
        if (lead_beats == 0) return ms_to_tick(ms, tempo);
        const double division = kMidiDivision;
        const double t = static_cast<double>(ms), o = static_cast<double>(origin_ms);
        // Before the origin, time is a plain share of the lead-in: with an origin of 1900 ms and 4
        // lead beats, 950 ms lands on beat 2. Both branches give lead_ticks at the origin, so the
        // map has no jump there.
        if (t < o) return clamp_tick(t / o * static_cast<double>(lead_ticks()));
        return clamp_tick(static_cast<double>(lead_ticks()) + (t - o) / (60000.0 / static_cast<double>(tempo)) * division);
    }
};

// The tempo event carries microseconds per quarter note as three big-endian bytes: 120 BPM is
// 500000, written 07 A1 20.
std::string tempo_bytes(float tempo) {
    const double micros = std::clamp(std::round(60'000'000.0 / static_cast<double>(tempo)), 0.0, 4294967295.0);
    const auto us = static_cast<std::uint32_t>(micros);
    const char bytes[] = {static_cast<char>((us >> 16) & 0xFF), static_cast<char>((us >> 8) & 0xFF),
                          static_cast<char>(us & 0xFF)};
    return std::string(bytes, 3);
}

void append_u32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The length field counts the track's bytes, so the track must be complete, end event included,
// before it is appended.
void append_track(std::string& file, const std::string& track) {
    file += "MTrk";
    append_u32(file, static_cast<std::uint32_t>(track.size()));
    file += track;
}

std::string conductor_track(const domain::session::ExportView& view, const TickMap& map) {
    std::string track;
    const std::string_view title = base_core::text::trim_white_space(view.title);
    write_meta_event(track, 0, 0x03, title.empty() ? kDefaultTitle : title);

    const bool lead_in = map.lead_beats != 0;
    write_meta_event(track, 0, 0x51, tempo_bytes(lead_in ? map.lead_tempo : map.tempo));
    if (lead_in && map.lead_beats != 4) {
        // Numerator, denominator as a power of two (2 means 4), MIDI clocks per click, and 32nd
        // notes per quarter. A lead-in of three beats is thus written as 3/4.
        const char lead_signature[] = {static_cast<char>(map.lead_beats), 2, 0x18, 0x08};
        write_meta_event(track, 0, 0x58, std::string_view(lead_signature, 4));
    } else {
        write_meta_event(track, 0, 0x58, std::string_view("\x04\x02\x18\x08", 4));
    }
    if (view.key) {
        if (const auto key = midi_key_signature(view.key->tonic, view.key->mode)) {
            // The count of sharps is signed: three flats, -3, goes out as the byte FD.
            const char data[] = {static_cast<char>(key->first), static_cast<char>(key->second)};
            write_meta_event(track, 0, 0x59, std::string_view(data, 2));
        }
    }

    // At the origin the song's own tempo and 4/4 take over, before any chord marker there.
    struct MetaEvent {
        std::uint32_t tick;
        std::uint8_t type;
        std::string data;
    };
    std::vector<MetaEvent> events;
    if (lead_in) {
        events.push_back({map.lead_ticks(), 0x51, tempo_bytes(map.tempo)});
        if (map.lead_beats != 4) events.push_back({map.lead_ticks(), 0x58, std::string("\x04\x02\x18\x08", 4)});
    }
    std::vector<ChordMarker> markers;
    for (const auto& region : view.chords) {
        const std::string_view name = region.name();
        // These regions get no marker, so the previous marker stays the latest one in the file
        // until the next named chord.
        if (name.empty() || name == "N") continue;
        markers.push_back({map.tick(region.start_ms), name});
    }
    std::stable_sort(markers.begin(), markers.end(),
                     [](const ChordMarker& a, const ChordMarker& b) { return a.tick < b.tick; });
    for (const ChordMarker& marker : markers) events.push_back({marker.tick, 0x06, std::string(marker.text)});
    // Must be stable: the origin's tempo and signature were pushed first, and so stay ahead of
    // markers on the same tick.
    std::stable_sort(events.begin(), events.end(),
                     [](const MetaEvent& a, const MetaEvent& b) { return a.tick < b.tick; });
    std::uint32_t previous = 0;
    for (const MetaEvent& e : events) {
        write_meta_event(track, e.tick - previous, e.type, e.data);
        previous = e.tick;
    }
    write_meta_event(track, 0, 0x2F, {});
    return track;
}

std::vector<MidiNoteSpan> note_spans(const domain::session::ExportView& view, const TickMap& map) {
    std::vector<MidiNoteSpan> spans;
    spans.reserve(view.notes.size());
    for (const auto& note : view.notes) {
        const std::uint64_t start_ms = domain::note::seconds_to_ms(note.start);
        const std::uint64_t end_ms = domain::note::saturating_add(start_ms, domain::note::seconds_to_ms(note.duration));
        const std::uint32_t start = map.tick(start_ms);
        // Gives each note at least one tick, even when its duration rounds to nothing; otherwise
        // its note-off would sort before its own note-on and the note would hang.
        const std::uint32_t end = std::max(map.tick(end_ms), start + 1);
        // A note-on with velocity 0 means note-off in MIDI, so 0 is raised to 1. The limit of 127
        // keeps data bytes to seven bits, and for the pitch it also keeps the index into `last` in
        // range.
        const std::uint8_t velocity = note.velocity == 0 ? 1 : std::min<std::uint8_t>(note.velocity, 127);
        spans.push_back({start, end, std::min<std::uint8_t>(note.pitch, 127), velocity});
    }
    std::stable_sort(spans.begin(), spans.end(),
                     [](const MidiNoteSpan& a, const MidiNoteSpan& b) { return a.start < b.start; });

    // One sounding note per pitch: a later note cuts an earlier one short, and two notes of one pitch
    // struck on the same tick become one (two note-ons then a note-off would silence both at once).
    std::vector<MidiNoteSpan> kept;
    kept.reserve(spans.size());
    // For each pitch, the index in `kept` of its latest note. As spans come in start order, only
    // that one can still be sounding.
    std::array<std::optional<std::size_t>, 128> last{};
    for (const MidiNoteSpan& span : spans) {
        if (const auto index = last[span.pitch]) {
            MidiNoteSpan& earlier = kept[*index];
            // Two strikes at tick 0, one ending at 480 with velocity 80 and one at 300 with
            // velocity 100, merge into one that ends at 480 with velocity 100.
            if (earlier.start == span.start) {
                earlier.end = std::max(earlier.end, span.end);
                earlier.velocity = std::max(earlier.velocity, span.velocity);
                continue;
            }
            // Notes of one pitch at 0 to 480 and 240 to 720 become 0 to 240 and 240 to 720.
            if (earlier.end > span.start) earlier.end = std::max(earlier.start + 1, span.start);
        }
        last[span.pitch] = kept.size();
        kept.push_back(span);
    }
    return kept;
}

std::string bass_track(const domain::session::ExportView& view, const TickMap& map) {
    std::vector<MidiChannelEvent> events;
    for (const MidiNoteSpan& span : note_spans(view, map)) {
        events.push_back({span.start, 1, 0x90, span.pitch, span.velocity});
        events.push_back({span.end, 0, 0x80, span.pitch, 0});
    }
    std::stable_sort(events.begin(), events.end(), [](const MidiChannelEvent& a, const MidiChannelEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::string track;
    track.reserve(events.size() * 5 + 32);
    write_meta_event(track, 0, 0x03, "Bass");
    // The program change has one data byte and a zero delta, so it takes effect before the first
    // note. The list form keeps the leading NUL, which a C string would end at.
    track.append({'\x00', '\xC0', static_cast<char>(kBassProgram)});
    std::uint32_t previous = 0;
    for (const MidiChannelEvent& e : events) {
        write_vlq(track, e.tick >= previous ? e.tick - previous : 0);
        previous = e.tick;
        track.push_back(static_cast<char>(e.status));
        track.push_back(static_cast<char>(e.pitch));
        track.push_back(static_cast<char>(e.velocity));
    }
    write_meta_event(track, 0, 0x2F, {});
    return track;
}

}  // namespace

std::string build_midi_file(const domain::session::ExportView& view, float tempo_bpm) {
    const float tempo = effective_tempo(tempo_bpm);
    const bool has_notes = !view.notes.empty();
    std::string file = "MThd";
    append_u32(file, 6);
    // Format 1, then the track count, then 0x01E0, 480 ticks per quarter note. The count must
    // match the append_track calls below, and 480 must equal kMidiDivision or all the times scale
    // wrongly.
    file.append({'\x00', '\x01', '\x00', static_cast<char>(has_notes ? 2 : 1), '\x01', '\xE0'});
    const TickMap map(tempo, view.grid_origin_ms);
    append_track(file, conductor_track(view, map));
    if (has_notes) append_track(file, bass_track(view, map));
    return file;
}

ExportResult export_midi_file(const domain::session::ExportView& view, const std::filesystem::path& path,
                              float tempo_bpm) {
    return write_export_file(path, build_midi_file(view, tempo_bpm));
}

}  // namespace murrel_quindle_engine::service::exports
