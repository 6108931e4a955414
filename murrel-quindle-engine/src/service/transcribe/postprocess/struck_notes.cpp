/*
 * Merges strikes into a note list: a note sounding when a strike starts is cut there, strikes may
 * be cut at the next note, and the result is ordered by start.
 */
#include "murrel-quindle-engine/service/transcribe/postprocess/struck_notes.hpp"

#include <algorithm>

namespace murrel_quindle_engine::service::transcribe::postprocess {

using domain::note::TimedNote;

std::vector<TimedNote> with_struck_notes(std::vector<TimedNote> notes, std::vector<TimedNote> strikes,
                                         bool end_at_next) {
    if (strikes.empty()) return notes;
    // A note from 1.0 s lasting 0.8 s keeps 0.5 s under a strike at 1.5 s.
    for (TimedNote& n : notes)
        for (const TimedNote& s : strikes)
            if (n.start < s.start && s.start < n.start + n.duration) n.duration = s.start - n.start;
    if (end_at_next)
        for (TimedNote& s : strikes)
            for (const TimedNote& n : notes)
                if (s.start < n.start && n.start < s.start + s.duration) s.duration = n.start - s.start;
    notes.insert(notes.end(), strikes.begin(), strikes.end());
    std::ranges::stable_sort(notes, {}, &TimedNote::start);
    return notes;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
