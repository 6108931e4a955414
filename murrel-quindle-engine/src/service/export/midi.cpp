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
    std::uint8_t order;  // 0 note-off, 1 note-on
    std::uint8_t status;
    std::uint8_t pitch;
    std::uint8_t velocity;
};

float effective_tempo(float tempo) {
    return std::isfinite(tempo) && tempo > 0.0f ? std::clamp(tempo, 20.0f, 300.0f) : 120.0f;
}

std::uint32_t ms_to_tick(std::uint64_t ms, float tempo) {
    const double ticks = std::round(static_cast<double>(ms) / 1000.0 * (static_cast<double>(tempo) / 60.0) *
                                    static_cast<double>(kMidiDivision));
    return static_cast<std::uint32_t>(std::clamp(ticks, 0.0, static_cast<double>(kMaxMidiTick)));
}

void append_u32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void append_track(std::string& file, const std::string& track) {
    file += "MTrk";
    append_u32(file, static_cast<std::uint32_t>(track.size()));
    file += track;
}

std::string conductor_track(const domain::session::ExportView& view, float tempo) {
    std::string track;
    const std::string_view title = base_core::text::trim_white_space(view.title);
    write_meta_event(track, 0, 0x03, title.empty() ? kDefaultTitle : title);

    const double micros = std::clamp(std::round(60'000'000.0 / static_cast<double>(tempo)), 0.0, 4294967295.0);
    const auto us = static_cast<std::uint32_t>(micros);
    const char tempo_bytes[] = {static_cast<char>((us >> 16) & 0xFF), static_cast<char>((us >> 8) & 0xFF),
                                static_cast<char>(us & 0xFF)};
    write_meta_event(track, 0, 0x51, std::string_view(tempo_bytes, 3));
    write_meta_event(track, 0, 0x58, std::string_view("\x04\x02\x18\x08", 4));
    if (view.key) {
        if (const auto key = midi_key_signature(view.key->tonic, view.key->mode)) {
            const char data[] = {static_cast<char>(key->first), static_cast<char>(key->second)};
            write_meta_event(track, 0, 0x59, std::string_view(data, 2));
        }
    }

    std::vector<ChordMarker> markers;
    for (const auto& region : view.chords) {
        const std::string_view name = region.name();
        if (name.empty() || name == "N") continue;
        markers.push_back({ms_to_tick(region.start_ms, tempo), name});
    }
    std::stable_sort(markers.begin(), markers.end(),
                     [](const ChordMarker& a, const ChordMarker& b) { return a.tick < b.tick; });
    std::uint32_t previous = 0;
    for (const ChordMarker& marker : markers) {
        write_meta_event(track, marker.tick - previous, 0x06, marker.text);
        previous = marker.tick;
    }
    write_meta_event(track, 0, 0x2F, {});
    return track;
}

std::vector<MidiNoteSpan> note_spans(const domain::session::ExportView& view, float tempo) {
    std::vector<MidiNoteSpan> spans;
    spans.reserve(view.notes.size());
    for (const auto& note : view.notes) {
        const std::uint64_t start_ms = domain::note::seconds_to_ms(note.start);
        const std::uint64_t end_ms = domain::note::saturating_add(start_ms, domain::note::seconds_to_ms(note.duration));
        const std::uint32_t start = ms_to_tick(start_ms, tempo);
        const std::uint32_t end = std::max(ms_to_tick(end_ms, tempo), start + 1);
        const std::uint8_t velocity = note.velocity == 0 ? 1 : std::min<std::uint8_t>(note.velocity, 127);
        spans.push_back({start, end, std::min<std::uint8_t>(note.pitch, 127), velocity});
    }
    std::stable_sort(spans.begin(), spans.end(),
                     [](const MidiNoteSpan& a, const MidiNoteSpan& b) { return a.start < b.start; });

    // One sounding note per pitch: a later note cuts an earlier one short, and two notes of one pitch
    // struck on the same tick become one (two note-ons then a note-off would silence both at once).
    std::vector<MidiNoteSpan> kept;
    kept.reserve(spans.size());
    std::array<std::optional<std::size_t>, 128> last{};
    for (const MidiNoteSpan& span : spans) {
        if (const auto index = last[span.pitch]) {
            MidiNoteSpan& earlier = kept[*index];
            if (earlier.start == span.start) {
                earlier.end = std::max(earlier.end, span.end);
                earlier.velocity = std::max(earlier.velocity, span.velocity);
                continue;
            }
            if (earlier.end > span.start) earlier.end = std::max(earlier.start + 1, span.start);
        }
        last[span.pitch] = kept.size();
        kept.push_back(span);
    }
    return kept;
}

std::string bass_track(const domain::session::ExportView& view, float tempo) {
    std::vector<MidiChannelEvent> events;
    for (const MidiNoteSpan& span : note_spans(view, tempo)) {
        events.push_back({span.start, 1, 0x90, span.pitch, span.velocity});
        events.push_back({span.end, 0, 0x80, span.pitch, 0});
    }
    std::stable_sort(events.begin(), events.end(), [](const MidiChannelEvent& a, const MidiChannelEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::string track;
    track.reserve(events.size() * 5 + 32);
    write_meta_event(track, 0, 0x03, "Bass");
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
    file.append({'\x00', '\x01', '\x00', static_cast<char>(has_notes ? 2 : 1), '\x01', '\xE0'});
    append_track(file, conductor_track(view, tempo));
    if (has_notes) append_track(file, bass_track(view, tempo));
    return file;
}

ExportResult export_midi_file(const domain::session::ExportView& view, const std::filesystem::path& path,
                              float tempo_bpm) {
    return write_export_file(path, build_midi_file(view, tempo_bpm));
}

}  // namespace murrel_quindle_engine::service::exports
