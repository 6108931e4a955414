/*
 * Lays out the rows of measures down the pages. The row plan says how many measures each row
 * takes; for each row the staff, the TAB letters and the string names are drawn, then the measures
 * from left to right. The chord in effect is carried from measure to measure and across rows, so
 * measures have to be rendered once each and in order. Notes are placed by their beat position
 * within the measure.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "engrave-core/tab/bass/renderer.hpp"
#include "engrave-core/tab/bass/rows.hpp"

namespace engrave_core::tab::bass {

namespace {

constexpr float kFretCharWidth = 5.4f;  // 9 pt Courier-Bold, 0.6 em

// Positions closer than this count as the same.
constexpr float kSamePosition = 0.001f;  // beats
constexpr float kMeasureNumberDrop = 29.0f;

// The chord names a measure prints: only where the chord changes from the one sounding, and at
// the start of a system the one sounding there, so every system can be read on its own. Of
// chords at one position only the last one counts.
std::vector<TabChord> chords_to_print(const TabMeasure& measure, std::string& sounding, bool system_start) {
    std::vector<TabChord> at(measure.chords.begin(), measure.chords.end());
    // The sort must be stable: among equal positions the chord listed last has to stay last, as
    // that is the one kept below.
    std::stable_sort(at.begin(), at.end(), [](const TabChord& a, const TabChord& b) { return a.position < b.position; });
    std::vector<TabChord> out;
    if (system_start && !sounding.empty() && (at.empty() || at.front().position >= kSamePosition))
        out.push_back(TabChord{sounding, 0.0f});  // nothing at the downbeat: what sounds from before
    for (std::size_t i = 0; i < at.size(); ++i) {
        // With G at 0 and Am at 0.0005, G is passed over and never becomes the sounding chord.
        if (i + 1 < at.size() && at[i + 1].position - at[i].position < kSamePosition) continue;
        // A no-chord entry prints nothing but ends the sounding chord, so G, no chord, G prints G
        // both times.
        if (at[i].name == kNoChord) {
            sounding.clear();
            continue;
        }
        const bool opens_system = system_start && at[i].position < kSamePosition;
        if (at[i].name != sounding || opens_system) out.push_back(at[i]);
        sounding = at[i].name;
    }
    return out;
}

// Here x0 is the left bar line and top the y of the highest string line. The call updates sounding
// for the next measure.
void render_measure(TabPageWriter& writer, const TabMeasure& measure, float x0, float width, bool first, float top,
                    float staff_height, float beats, bool last_in_row, bool system_start, std::string& sounding) {
    const BassTabDocument& doc = *writer.document;
    const std::uint64_t strings = writer.string_count;
    const float reserve = first ? kTimeSignatureReserve : 0.0f;
    // Keeps the note area positive when padding and time signature use up a narrow measure.
    const float area = std::max(width - kMeasurePadding - reserve, 1.0f);
    // Maps a beat position to x in proportion: in a measure of 4 beats, position 2 lands halfway
    // across the area.
    auto x_of = [&](float p) { return x0 + 8.0f + reserve + p / beats * area; };

    float chord_y = top + 4.0f;
    // A label takes the line just above the staff, so the chord names move up 12 points to clear
    // it.
    if (measure.label) {
        draw_tab_text(writer, *measure.label, x0, top + 4.0f, "F2", 9.5f, 0.0f);
        chord_y = top + 16.0f;
    }
    for (const TabChord& chord : chords_to_print(measure, sounding, system_start)) {
        draw_tab_text(writer, chord.name, x_of(chord.position), chord_y, "F2", 8.5f, 0.0f);
    }
    if (first) {
        draw_tab_text(writer, std::to_string(doc.beats_per_measure), x0 + 4.0f, top - 0.25f * staff_height - 5.5f,
                      "F2", 13.0f, 0.0f);
        draw_tab_text(writer, std::to_string(doc.beat_unit), x0 + 4.0f, top - 0.75f * staff_height - 5.5f, "F2",
                      13.0f, 0.0f);
    }
    draw_tab_line(writer, x0, top + 0.5f, x0, top - staff_height - 0.5f, 0.3f, 0.6f);
    // Measures draw only their left bar line, which also closes the one before; the last in the
    // row needs its own right one.
    if (last_in_row) {
        draw_tab_line(writer, x0 + width, top + 0.5f, x0 + width, top - staff_height - 0.5f, 0.3f, 0.6f);
    }
    // Below the rhythm line, whose stems, flags and beams reach down to 21.1 points under the staff.
    draw_tab_text(writer, std::to_string(measure.number), x0 + 2.0f, top - staff_height - kMeasureNumberDrop, "F1", 7.5f,
                  0.45f);

    for (const TabNote& note : measure.notes) {
        // Skips strings the tuning does not have. It also keeps the unsigned subtraction below
        // from wrapping.
        if (note.string_number == 0 || note.string_number > strings) continue;
        // String 1 is the lowest line: with 4 strings it lies 3 spacings under the top, and string
        // 4 on the top line.
        const float line_y = top - kStringSpacing * static_cast<float>(strings - note.string_number);
        const std::string fret = std::to_string(note.fret);
        const float w = static_cast<float>(fret.size()) * kFretCharWidth;
        const float cx = x_of(note.position);
        // Centres the fret number on its position but holds it 1.5 points inside the bar lines;
        // the left limit wins if both cannot be met. With x0 = 100, width 100 and one digit, the
        // start stays between 101.5 and 193.1.
        const float t = std::min(std::max(x0 + 1.5f, x0 + width - w - 1.5f), std::max(x0 + 1.5f, cx - w / 2.0f));
        // Blanks the string line behind the number, so it has to be drawn after the staff and
        // before the digits.
        draw_white_rect(writer, t - 1.0f, line_y - 3.42f, w + 2.0f, 7.65f);
        draw_tab_text(writer, fret, t, line_y - 3.15f, "F4", 9.0f, 0.0f);
        const std::string_view mark = tab_mark_text(note.mark);
        if (!mark.empty()) draw_tab_text(writer, mark, t, line_y + 4.95f, "F1", 6.5f, 0.0f);
    }

    draw_rhythm_line(writer, rhythm_marks(measure, strings, x_of), top - staff_height);
}

}  // namespace

void render_tab_rows(TabPageWriter& writer) {
    const BassTabDocument& doc = *writer.document;
    // Positions are divided by this, so it must not be zero.
    const float beats = std::max(static_cast<float>(doc.beats_per_measure), 1.0f);
    const std::uint64_t strings = writer.string_count;
    // Four strings span three spacings. The zero case keeps strings - 1 from wrapping around.
    const float staff_height = strings == 0 ? 0.0f : static_cast<float>(strings - 1) * kStringSpacing;
    const RowPlan plan = plan_row_breaks(doc.measures, beats);
    std::size_t r0 = 0;
    std::string sounding;  // the chord in effect
    for (const std::size_t n : plan) {
        float& c = writer.cursor;
        // The check comes before anything of the row is drawn, so a row is never split over two
        // pages. It uses the same height that the cursor moves down afterwards.
        if (c - (staff_height + 50.0f) < kPageBottom) {
            writer.pages.emplace_back();
            c = kPageTop;
        }
        // Leaves 26 points above the staff for labels and chord names.
        const float top = c - 26.0f;
        for (std::uint64_t j = 0; j < strings; ++j) {
            const float y = top - kStringSpacing * static_cast<float>(j);
            draw_tab_line(writer, kRowLeftMargin, y, kRowRightMargin, y, 0.72f, 0.4f);
        }
        const float tab_y[] = {top - 0.2f * staff_height - 4.5f, top - 0.5f * staff_height - 4.5f,
                               top - 0.8f * staff_height - 4.5f};
        const char* tab_letters[] = {"T", "A", "B"};
        for (int k = 0; k < 3; ++k) draw_tab_text(writer, tab_letters[k], 36.0f, tab_y[k], "F2", 10.0f, 0.0f);
        for (std::uint64_t j = 0; j < strings; ++j) {
            // The tuning starts at string 1, the bottom line, so it is read backwards from the
            // top.
            const auto& pitch = doc.tuning[strings - 1 - j];
            draw_tab_text(writer, pitch_class_name(pitch.first), 24.0f,
                          top - kStringSpacing * static_cast<float>(j) - 2.975f, "F1", 7.0f, 0.0f);
        }
        // Measures in a row share its width equally; the plan never yields a count of zero.
        const float width = kRowWidth / static_cast<float>(n);
        for (std::size_t k = 0; k < n; ++k) {
            const float x0 = kRowLeft + static_cast<float>(k) * width;
            render_measure(writer, doc.measures[r0 + k], x0, width, r0 == 0 && k == 0, top, staff_height, beats,
                           k + 1 == n, k == 0, sounding);
        }
        c -= staff_height + 50.0f;
        r0 += n;
    }
}

}  // namespace engrave_core::tab::bass
