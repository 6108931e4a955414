/*
 * Draws the rhythm notation below a measure's staff: stems first, then flags for short notes
 * standing alone and beams for short notes sharing a beat. Grouping compares neighbours only, so
 * the marks must arrive in order of position.
 */
#include <cmath>

#include "engrave-core/tab/bass/renderer.hpp"

namespace engrave_core::tab::bass {

namespace {

constexpr float kRhythmGray = 0.2f;

}  // namespace

// Sorts a length in beats into five classes by its lower bound: 0.75 gives 3 and 0.25 gives 4.
// Kinds 3 and 4 are the ones that get flags or beams.
std::uint8_t rhythm_kind(float d) {
    if (d >= 4.0f) return 0;
    if (d >= 2.0f) return 1;
    if (d >= 1.0f) return 2;
    if (d >= 0.5f) return 3;
    return 4;  // NaN lands here too
}

// Here y is the bottom line of the staff. Kind 0 gets no stem, and kind 1 a short one.
void draw_rhythm_line(TabPageWriter& writer, const std::vector<RhythmMark>& marks, float y) {
    for (const RhythmMark& mark : marks) {
        if (mark.kind == 1) draw_tab_line(writer, mark.x, y - 2.0f, mark.x, y - 11.0f, kRhythmGray, 0.6f);
        else if (mark.kind >= 2) draw_tab_line(writer, mark.x, y - 2.0f, mark.x, y - 20.0f, kRhythmGray, 0.6f);
    }
    // The small offset keeps a position just under a beat, such as 1.99995, in beat 2 instead of
    // beat 1.
    auto beat_of = [](const RhythmMark& m) { return std::floor(m.position + 0.0001f); };
    std::size_t i = 0;
    while (i < marks.size()) {
        // A longer note has no beam and also ends any group before it.
        if (marks[i].kind < 3) {
            ++i;
            continue;
        }
        const float beat = beat_of(marks[i]);
        std::size_t end = i + 1;
        while (end < marks.size() && marks[end].kind >= 3 && beat_of(marks[end]) == beat) ++end;
        if (end - i == 1) {
            const RhythmMark& m = marks[i];
            draw_tab_line(writer, m.x, y - 20.0f, m.x + 4.0f, y - 14.0f, kRhythmGray, 1.2f);
            if (m.kind == 4) draw_tab_line(writer, m.x, y - 16.0f, m.x + 4.0f, y - 10.0f, kRhythmGray, 1.2f);
        } else {
            draw_tab_line(writer, marks[i].x, y - 20.0f, marks[end - 1].x, y - 20.0f, kRhythmGray, 2.2f);
            for (std::size_t k = i; k < end; ++k) {
                if (marks[k].kind != 4) continue;
                // The second beam joins neighbouring marks of kind 4. One with no such neighbour
                // gets a 3.5 point stub, pointing left if it closes the group and right otherwise:
                // kinds 3, 4 put the stub to the left of the second stem.
                const bool next_is_16th = k + 1 < end && marks[k + 1].kind == 4;
                const bool prev_is_16th = k > i && marks[k - 1].kind == 4;
                if (next_is_16th) {
                    draw_tab_line(writer, marks[k].x, y - 16.0f, marks[k + 1].x, y - 16.0f, kRhythmGray, 1.8f);
                } else if (!prev_is_16th) {
                    const float to = k + 1 == end ? marks[k].x - 3.5f : marks[k].x + 3.5f;
                    draw_tab_line(writer, marks[k].x, y - 16.0f, to, y - 16.0f, kRhythmGray, 1.8f);
                }
            }
        }
        i = end;
    }
}

}  // namespace engrave_core::tab::bass
