#include "murrel-quindle-engine/domain/note/note_runs.hpp"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace murrel_quindle_engine::domain::note {
namespace {

constexpr std::size_t longest_run = 128;

// A run ends after a note whose id hashes to a multiple of 32: where runs end depends on the
// notes around, not on their places in the list.
bool ends_run(const BassNote& note) { return (std::hash<std::string_view>{}(note.id) & 31u) == 31u; }

}  // namespace

NoteRuns NoteRuns::of(std::span<const BassNote> notes, std::span<const NoteRuns* const> like) {
    // The runs that may be shared, by the id of their first note.
    std::unordered_multimap<std::string_view, const Run*> known;
    for (const NoteRuns* other : like) {
        if (!other) continue;
        for (const Run& run : other->runs_) known.emplace(std::string_view(run->front().id), &run);
    }
    NoteRuns out;
    out.size_ = notes.size();
    std::size_t begin = 0;
    while (begin < notes.size()) {
        std::size_t end = begin;
        while (end < notes.size() && end - begin < longest_run) {
            if (ends_run(notes[end++])) break;
        }
        const std::span<const BassNote> part = notes.subspan(begin, end - begin);
        const Run* same = nullptr;
        const auto [first, last] = known.equal_range(std::string_view(part.front().id));
        for (auto it = first; it != last && !same; ++it)
            if (std::ranges::equal(**it->second, part)) same = it->second;
        out.run_starts_.push_back(begin);
        out.runs_.push_back(same ? *same : std::make_shared<const std::vector<BassNote>>(part.begin(), part.end()));
        begin = end;
    }
    return out;
}

const BassNote& NoteRuns::operator[](std::size_t index) const {
    const auto after = std::upper_bound(run_starts_.begin(), run_starts_.end(), index);
    const auto run = static_cast<std::size_t>(after - run_starts_.begin()) - 1;
    return (*runs_[run])[index - run_starts_[run]];
}

std::vector<BassNote> NoteRuns::to_vector() const {
    std::vector<BassNote> out;
    out.reserve(size_);
    for (const Run& run : runs_) out.insert(out.end(), run->begin(), run->end());
    return out;
}

bool operator==(const NoteRuns& a, const NoteRuns& b) {
    if (a.size_ != b.size_) return false;
    for (std::size_t i = 0; i < a.size_; ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

}  // namespace murrel_quindle_engine::domain::note
