#pragma once

#include <cmath>
#include <limits>
#include <map>

namespace engrave_core::tab::bass {

template <class XOf>
std::vector<RhythmMark> rhythm_marks(const TabMeasure& measure, std::uint64_t string_count, XOf x_of) {
    struct Onset {
        float position;
        float shortest;
    };
    std::map<std::int32_t, Onset> onsets;
    for (const TabNote& note : measure.notes) {
        if (note.string_number == 0 || note.string_number > string_count) continue;
        const float scaled = std::round(note.position * 128.0f);
        std::int32_t key = 0;
        if (std::isnan(scaled)) key = 0;
        else if (scaled >= 2147483647.0f) key = std::numeric_limits<std::int32_t>::max();
        else if (scaled <= -2147483648.0f) key = std::numeric_limits<std::int32_t>::min();
        else key = static_cast<std::int32_t>(scaled);
        auto [it, inserted] = onsets.try_emplace(key, Onset{note.position, note.duration});
        if (!inserted && note.duration < it->second.shortest) it->second.shortest = note.duration;
    }
    std::vector<RhythmMark> marks;
    marks.reserve(onsets.size());
    for (const auto& [key, onset] : onsets) {
        marks.push_back(RhythmMark{onset.position, x_of(onset.position), rhythm_kind(onset.shortest)});
    }
    return marks;
}

}  // namespace engrave_core::tab::bass
