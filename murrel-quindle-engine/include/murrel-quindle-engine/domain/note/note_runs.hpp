#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"

namespace murrel_quindle_engine::domain::note {

// A frozen copy of a note list, kept in runs of neighbouring notes that copies made from
// nearly the same list share: an edit of one note costs the undo history the run holding it,
// not the whole list again. Runs end where a note's id says so (about every 32 notes, at
// most 128), so a note added, removed or moved changes only the runs around it.
class NoteRuns {
public:
    using Run = std::shared_ptr<const std::vector<BassNote>>;

    NoteRuns() = default;
    // A copy of `notes`; each run equal to a run of one of `like` is that run, not a copy.
    static NoteRuns of(std::span<const BassNote> notes, std::span<const NoteRuns* const> like = {});

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const BassNote& operator[](std::size_t index) const;
    std::vector<BassNote> to_vector() const;
    std::span<const Run> runs() const noexcept { return runs_; }

    friend bool operator==(const NoteRuns& a, const NoteRuns& b);

private:
    std::vector<Run> runs_;
    std::vector<std::size_t> run_starts_;  // index of each run's first note
    std::size_t size_ = 0;
};

}  // namespace murrel_quindle_engine::domain::note
