/*
 * Condenses one frame's session into a StatusDisplayModel and derives from it the texts, colours
 * and panel positions of the header. build_status_model runs first and settles the current chord,
 * note, key, tempo and bar; the text functions then only format what it chose. The model keeps a
 * pointer to the FrameView, so the view must outlive it, and timecode_status_row needs that
 * pointer to be set. Level and tempo helpers handle NaN explicitly because plain comparisons would
 * let it through.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "murrel-quindle-engine/domain/harmony/labels.hpp"
#include "murrel-quindle/views/dock/inspector.hpp"
#include "murrel-quindle/views/timeline/colors.hpp"
#include "murrel-quindle/views/workbench/header.hpp"
#include "murrel-quindle/views/workbench/number_text.hpp"
#include "zelo-kit/primitives/numeric.hpp"

namespace murrel_quindle::views {

namespace {
namespace harmony = murrel_quindle_engine::domain::harmony;
namespace sess = murrel_quindle_engine::domain::session;

constexpr Color32 idle_accent = hex(0x14B8A6);

std::string fixed(double v, unsigned decimals) { return zelo_kit::primitives::format_number_text(v, decimals, "", false); }

std::int32_t round_saturating(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    // Both int32 limits are exact as doubles, so these comparisons keep the cast below in range;
    // infinities end up at the limits too.
    if (r <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (r >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(r);
}

}  // namespace

StatusDisplayOptions header_strip_options(float available_height, Color32 accent, float brightness) {
    StatusDisplayOptions o;
    o.secondary_glow = hex(0x6366F1);
    // workbench_regions switches between the same two heights at the same 680 limit, so a change
    // here belongs there as well.
    const bool low = available_height < 680;
    o.height = low ? 66 : 72;
    o.padding_y = low ? 6 : 7;
    o.accent = accent;
    o.brightness = brightness;
    return o;
}

float status_brightness(bool playing, const std::array<float, 7>& levels) {
    // Turning NaN into minus infinity lets the other channel win the max. If both are NaN the
    // level ends as minus infinity, which the next step maps to 0.
    const auto side = [](float v) { return std::isnan(v) ? -std::numeric_limits<float>::infinity() : v; };
    float level = std::max(side(levels[0]), side(levels[2]));
    level = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : (level > 0 ? 1.0f : 0.0f);
    // While playing, brightness runs from 0.34 in silence to 1.0 at full level; a level of 0.5
    // gives 0.67. When stopped it ignores the level.
    const float b = playing ? 0.34f + 0.66f * level : 0.18f;
    return std::isfinite(b) ? std::clamp(b, 0.0f, 1.0f) : 0.25f;
}

StatusDisplayModel build_status_model(const FrameView& view, Color32 palette_accent) {
    const sess::Session& s = view.session;
    StatusDisplayModel m;
    m.view = &view;
    m.position = s.playback.position_ms;
    const std::uint64_t end = view.extent ? view.extent->end_ms : sess::session_end_ms(s);
    const bool playing = s.playback.status == 1;

    const auto labels = chord_labels(s, end);
    std::optional<std::size_t> cur;
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (labels[i].current) {
            cur = i;
            break;
        }
    if (cur) m.current_chord = labels[*cur];
    // With a current chord the next one is simply the following label. Without one, or when it is
    // the last label, the search takes the first label that starts after the position.
    if (cur && *cur + 1 < labels.size()) {
        m.next_chord = labels[*cur + 1];
    } else {
        for (const auto& l : labels)
            if (l.start_ms > m.position) {
                m.next_chord = l;
                break;
            }
    }

    const NoteWindow at = note_window(s.notes, view.note_reach, m.position, m.position);
    // Walks the window backwards, so among overlapping notes the one with the highest index wins.
    // The test sees i before the decrement and the body after it, which keeps an empty window or a
    // first index of 0 from wrapping.
    for (std::size_t i = at.last; i-- > at.first;)
        if (s.notes[i].start_ms <= m.position && m.position < s.notes[i].end_ms) {
            m.active_note = s.notes[i];
            break;
        }
    if (!m.active_note)
        if (const BassNote* n = inspected_note(view)) m.active_note = *n;

    m.has_content = s.audio_metadata.has_value() || !s.notes.empty();
    m.key_label = harmony::transposed_key_label(harmony::resolve_song_key(s.chords, s.key_signature), s.pitch_shift);
    // The finite check covers infinity, and the lower limit is exclusive: exactly 20 is invalid.
    // bpm is filled in only when this holds, so readers must check tempo_valid first.
    m.tempo_valid = s.tempo_bpm && std::isfinite(*s.tempo_bpm) && *s.tempo_bpm > 20;
    if (m.tempo_valid) m.bpm = *s.tempo_bpm;
    m.timecode = format_time_tenths(m.position);
    // The end time is hidden without audio or notes, even though a value for it exists.
    m.end_text = m.has_content ? format_time_tenths(end) : "\u2014";
    const auto bb = sess::bar_beat_at(s, m.position);
    m.bar = bb.bar;
    m.beat = bb.beat;
    m.sixteenth = bb.sixteenth;
    m.accent = playing ? palette_accent : idle_accent;
    return m;
}

const char* tuning_name(std::uint8_t tuning) {
    switch (tuning) {
        case 1: return "D A D G";
        case 2: return "B E A D G";
        default: return "E A D G";
    }
}

// Strings count from the highest, so index 0 is G, the reverse of the order in tuning_name. Index
// 3 is E in standard tuning and D in tuning 1, and only tuning 2 has an index 4. Other indexes
// give a question mark.
const char* tuning_string_letter(std::uint8_t tuning, std::uint64_t string) {
    static constexpr const char* standard[] = {"G", "D", "A", "E"};
    static constexpr const char* drop[] = {"G", "D", "A", "D"};
    static constexpr const char* five[] = {"G", "D", "A", "E", "B"};
    if (tuning == 2) return string < 5 ? five[string] : "?";
    if (tuning == 1) return string < 4 ? drop[string] : "?";
    return string < 4 ? standard[string] : "?";
}

StatusPanels status_panel_layout(Rect c) {
    // The 54 is the three gaps of 18 between four panels. A plate 1054 wide leaves 1000, split
    // into 310, 240, 270 and 180.
    const float w = std::max(c.width() - 54, 400.0f);
    const float wn = std::clamp(0.31f * w, 200.0f, 360.0f);
    const float wh = std::clamp(0.24f * w, 160.0f, 290.0f);
    const float wo = std::clamp(0.18f * w, 128.0f, 200.0f);
    // The third panel takes what the other three leave; wo serves only to reserve room for the
    // last one.
    const float wt = std::max(w - wn - wh - wo, 165.0f);
    StatusPanels p{};
    p.nx0 = c.min.x;
    p.nx1 = c.min.x + wn;
    p.hx = p.nx1 + 18;
    p.hx1 = p.hx + wh;
    p.tx = p.hx1 + 18;
    p.tx1 = p.tx + wt;
    p.ox = p.tx1 + 18;
    // The last panel runs to the plate's right edge rather than using wo, so it absorbs whatever
    // the clamps added or removed, down to 90.
    p.ox1 = p.ox + std::max(c.max.x - p.ox, 90.0f);
    p.harmony_width = wh;
    return p;
}

std::string note_detail_text(const murrel_quindle_engine::domain::note::BassNote& n, std::uint8_t tuning) {
    return std::string(tuning_string_letter(tuning, n.string)) + "\u00B7" + std::to_string(unsigned(n.fret)) + "  " +
           format_frequency_hz(midi_pitch_frequency(n.pitch));
}

std::string chord_row_text(const StatusDisplayModel& m, Locale locale) {
    if (!m.current_chord) return {};
    std::string t = m.current_chord->display_text;
    if (m.next_chord)
        t += "  \u2192  " + view_text(locale, "oled.next") + " " + m.next_chord->display_text;
    else
        t += "  \u00B7  " + view_text(locale, "oled.end");
    return t;
}

float chord_progress(const ChordLabel& c, std::uint64_t position) {
    const std::uint64_t done = position > c.start_ms ? position - c.start_ms : 0;
    // Computing the length as at least 1 avoids dividing by zero for an empty or reversed chord.
    // From 1000 to 3000, position 1500 gives 0.25; positions before the start give 0.
    const std::uint64_t len = std::max<std::uint64_t>(c.end_ms > c.start_ms ? c.end_ms - c.start_ms : 0, 1);
    return std::min(float(double(done) / double(len)), 1.0f);
}

std::string pitch_shift_text(float pitch_shift, std::uint8_t tuning) {
    // The shift is shown in whole semitones, so 0.4 rounds to 0 and leaves only the tuning name.
    const std::int32_t s = round_saturating(double(pitch_shift));
    if (s == 0) return tuning_name(tuning);
    // to_string already writes the minus sign, so only the plus is added by hand.
    return (s > 0 ? "+" : "") + std::to_string(s) + " st \u00B7 " + tuning_name(tuning);
}

TempoTexts tempo_texts(bool valid, float bpm, double speed) {
    TempoTexts t;
    // The tolerance is half of the last digit shown, so a speed that would print as 1.00 is not
    // highlighted.
    t.accent = std::abs(speed - 1.0) > 0.005;
    if (!valid) {
        t.big = "\u2014";
        t.small = "BPM";
        return t;
    }
    // The large figure is the tempo as heard: 120 at speed 0.75 shows 90, with the original tempo
    // and factor in small text.
    t.big = fixed(double(bpm * float(speed)), 0);
    t.small = t.accent ? fixed(bpm, 0) + " \u00D7 " + fixed(speed, 2) + "\u00D7" : "BPM \u00B7 1.00\u00D7";
    return t;
}

StatusRow timecode_status_row(const StatusDisplayModel& m, Locale locale) {
    const auto& s = m.view->session;
    // An enabled loop takes over the row, whether or not there is content.
    if (s.loop_region && s.loop_region->enabled)
        return {"A/B " + format_time_tenths(s.loop_region->start_ms) + " \u2192 " + format_time_tenths(s.loop_region->end_ms),
                hex(0xF5B441)};
    if (m.has_content) {
        // The bar before bar 1 is a pickup: a bassist counts its beats, there is no bar 00.
        std::string where = view_text(locale, "timeline.pickup");
        if (m.bar != 0) {
            // Widening before the negation keeps the lowest value of a narrower type from
            // overflowing. The sign is put back after padding, so bar -3 reads "-03".
            std::string bar = std::to_string(m.bar < 0 ? -static_cast<std::int64_t>(m.bar) : m.bar);
            if (bar.size() < 2) bar = "0" + bar;
            if (m.bar < 0) bar = "-" + bar;
            where = view_text(locale, "dock.col_bar") + " " + bar;
        }
        return {where + " \u00B7 " + std::to_string(m.beat) + "." + std::to_string(m.sixteenth) + "  \u00B7  " +
                    view_text(locale, "oled.ready"),
                hex(0xC4D0E0)};
    }
    return {view_text(locale, "oled.ready"), hex(0x8E9AAE)};
}

Color32 meter_segment_color(int i, float body, float peak) {
    // Each of the 16 segments is judged at its midpoint. Segments 0 to 11 get the lowest zone's
    // colour, 12 and 13 the middle one and 14 and 15 the top one.
    const float t = (float(i) + 0.5f) / 16;
    const Color32 zone = t > 0.88f ? hex(0xF43F5E) : t > 0.72f ? hex(0xF5A623) : hex(0x2DD4BF);
    // NaN becomes -1, below every midpoint, so it lights nothing.
    const auto clamp01 = [](float v) { return std::isnan(v) ? -1.0f : std::clamp(v, 0.0f, 1.0f); };
    if (clamp01(body) >= t) return zone;
    // Segments above the body but within the peak show the zone colour dimmed.
    if (clamp01(peak) >= t) return linear_mul(zone, 0.45f);
    return hex(0x1C222E);
}

std::string peak_readout(const std::array<float, 7>& levels, Locale locale) {
    const float a = levels[1], b = levels[3];
    // A NaN channel is ignored in favour of the other; if both are NaN the peak is 0, which
    // format_gain_db prints as minus infinity.
    const float peak = std::isnan(a) ? (std::isnan(b) ? 0.0f : b) : (std::isnan(b) ? a : std::max(a, b));
    return view_text(locale, "oled.peak") + "  " + format_gain_db(peak);
}

}  // namespace murrel_quindle::views
