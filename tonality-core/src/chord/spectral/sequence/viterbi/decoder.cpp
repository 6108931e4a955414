/*
 * Picks one chord candidate from each time step so that the sum of ranking scores and transition
 * terms is as large as possible, using the Viterbi algorithm. Candidates of the previous step are
 * sorted into groups whose members share one transition term, so a current candidate queries a
 * handful of groups instead of every predecessor. Winning scores carry forward in `delta`, winning
 * indices go into `pointers`, and the path is read backwards from the last step. The groups must
 * be emptied and refilled from the previous list before the current list is scored.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "float_math.hpp"
#include "tonality-core/chord/spectral/sequence.hpp"

namespace tonality_core::chord::spectral {
namespace {

constexpr float negative_infinity = -std::numeric_limits<float>::infinity();
constexpr float stay = 0.65f;
constexpr float enter_or_leave = -0.08f;
constexpr float quality_change = -0.03f;

// Quality values at or past the count mean "no chord"; testing this first keeps such values out of
// the `by_chord` index.
bool no_chord(const ChordCandidate& c) noexcept { return static_cast<std::size_t>(c.quality) >= chord_quality_count; }
std::size_t root_of(const ChordCandidate& c) noexcept { return c.root % 12; }
std::uint8_t quality_of(const ChordCandidate& c) noexcept { return static_cast<std::uint8_t>(c.quality); }

float root_change(std::size_t a, std::size_t b) noexcept {
    // Adding 12 before subtracting keeps the unsigned value from wrapping. Roots 11 and 0 give up
    // = 11 and d = 1, about -0.0043; the largest distance, 6, gives -0.026.
    const std::size_t up = (a + 12 - b) % 12;
    const std::size_t d = std::min(up, 12 - up);
    return static_cast<float>(d) / 6.0f * -0.026f;
}

// Prefix record of a transition group: entry k covers its members 0 … k.
struct Entry {
    std::uint32_t member = 0;  // candidate index of member k
    float best = negative_infinity;
    float other = negative_infinity;  // best among members whose quality differs from the best's
    std::uint8_t best_quality = 0;
    std::uint8_t other_quality = 0;
    bool has_other = false;
};

class Group {
public:
    void clear() noexcept { entries_.clear(); }

    // Extends the running maxima by one member, so members must arrive in rising index order and
    // without NaN scores. When a different quality takes the lead, the old best becomes `other`,
    // since nothing outside the new quality beats it. Scores 5, 7, 6 with qualities 0, 1, 0 end
    // with best 7 and other 6.
    void add(std::uint32_t member, float score, std::uint8_t quality) {
        Entry e;
        if (!entries_.empty()) e = entries_.back();
        e.member = member;
        if (entries_.empty()) {
            e.best = score;
            e.best_quality = quality;
        } else if (score > e.best) {
            if (quality != e.best_quality) {
                e.other = e.best;
                e.other_quality = e.best_quality;
                e.has_other = true;
            }
            e.best = score;
            e.best_quality = quality;
        } else if (quality != e.best_quality && (!e.has_other || score > e.other)) {
            e.other = score;
            e.other_quality = quality;
            e.has_other = true;
        }
        entries_.push_back(e);
    }

    // Best admissible score of members 0 … k: all of them, or those not of `excluded`.
    static bool admissible(const Entry& e, int excluded, float& out) noexcept {
        // If the best has the excluded quality, `other` is by construction the maximum of the
        // remaining members. A negative `excluded` turns the filter off.
        if (excluded < 0 || e.best_quality != excluded) {
            out = e.best;
            return true;
        }
        if (!e.has_other) return false;
        out = e.other;
        return true;
    }

    // Offers this group's best transition into a current candidate with emission `emission`.
    void offer(float emission, float transition, int excluded, float& value, std::uint32_t& pointer) const {
        if (entries_.empty()) return;
        float best = 0.0f;
        if (!admissible(entries_.back(), excluded, best)) return;
        const float candidate = (best + emission) + transition;
        // Minus infinity or NaN leaves value and pointer as they were, so a candidate without a
        // usable predecessor keeps minus infinity and pointer 0.
        if (candidate == negative_infinity || candidate != candidate) return;
        if (candidate < value) return;
        // Prefix maxima never decrease, so the first entry reaching the value is its earliest member.
        const auto first = std::partition_point(entries_.begin(), entries_.end(), [&](const Entry& e) {
            float score = 0.0f;
            if (!admissible(e, excluded, score)) return true;
            return !((score + emission) + transition >= candidate);
        });
        const std::uint32_t member = first->member;
        // Equal totals from different groups go to the lower candidate index, which makes the
        // result independent of the order in which groups are offered.
        if (candidate > value || member < pointer) {
            value = candidate;
            pointer = member;
        }
    }

private:
    std::vector<Entry> entries_;
};

// Ties go to the later index here, unlike the predecessor choice, which prefers the earlier one.
std::size_t last_largest(std::span<const float> values) {
    std::size_t best = 0;
    for (std::size_t j = 1; j < values.size(); ++j)
        if (!detail::total_less(values[j], values[best])) best = j;
    return best;
}

}  // namespace

// The scoring loop in `decode_chord_path` applies these same terms group by group, so a change to
// the cases here must be mirrored there.
float chord_transition(const ChordCandidate& from, const ChordCandidate& to) noexcept {
    const bool a = no_chord(from), b = no_chord(to);
    if (a && b) return stay;
    if (a || b) return enter_or_leave;
    if (root_of(from) == root_of(to)) return quality_of(from) == quality_of(to) ? stay : quality_change;
    return root_change(root_of(from), root_of(to));
}

std::vector<std::size_t> decode_chord_path(std::span<const std::vector<ChordCandidate>> lists) {
    // One empty list leaves no complete path, so the result is empty; otherwise it holds one index
    // per list.
    if (lists.empty() || std::any_of(lists.begin(), lists.end(), [](const auto& l) { return l.empty(); })) return {};

    std::vector<float> delta(lists[0].size());
    for (std::size_t j = 0; j < lists[0].size(); ++j) delta[j] = ranking_score(lists[0][j]);
    std::vector<std::vector<std::uint32_t>> pointers(lists.size());
    pointers[0].assign(lists[0].size(), 0);

    Group none;
    std::array<Group, 12> by_root;
    std::array<Group, 12 * chord_quality_count> by_chord;
    std::vector<std::size_t> used_chords;
    std::vector<float> next;

    for (std::size_t t = 1; t < lists.size(); ++t) {
        const std::vector<ChordCandidate>& previous = lists[t - 1];
        none.clear();
        for (Group& g : by_root) g.clear();
        // Only groups filled in the last step are cleared. A chord that occurred twice is listed
        // twice, and clearing it again does nothing.
        for (std::size_t g : used_chords) by_chord[g].clear();
        used_chords.clear();
        for (std::size_t j = 0; j < previous.size(); ++j) {
            // A NaN would break the ordering the prefix search relies on. It can only come from
            // the first list's scores, as `offer` rejects NaN totals.
            if (delta[j] != delta[j]) continue;
            const ChordCandidate& c = previous[j];
            const auto member = static_cast<std::uint32_t>(j);
            if (no_chord(c)) {
                none.add(member, delta[j], 0);
                continue;
            }
            by_root[root_of(c)].add(member, delta[j], quality_of(c));
            const std::size_t g = root_of(c) * chord_quality_count + quality_of(c);
            by_chord[g].add(member, delta[j], quality_of(c));
            used_chords.push_back(g);
        }

        const std::vector<ChordCandidate>& current = lists[t];
        next.assign(current.size(), negative_infinity);
        std::vector<std::uint32_t>& back = pointers[t];
        back.assign(current.size(), 0);
        for (std::size_t i = 0; i < current.size(); ++i) {
            const ChordCandidate& c = current[i];
            const float e = ranking_score(c);
            float& value = next[i];
            std::uint32_t& pointer = back[i];
            if (no_chord(c)) {
                none.offer(e, stay, -1, value, pointer);
                for (const Group& g : by_root) g.offer(e, enter_or_leave, -1, value, pointer);
                continue;
            }
            const std::size_t r = root_of(c);
            // The offers split the predecessors into no chord, same chord, same root with another
            // quality, and other roots. Excluding the current quality from its own root group
            // keeps the same chord out of the quality-change case.
            none.offer(e, enter_or_leave, -1, value, pointer);
            by_chord[r * chord_quality_count + quality_of(c)].offer(e, stay, -1, value, pointer);
            for (std::size_t k = 0; k < 12; ++k) {
                if (k == r)
                    by_root[k].offer(e, quality_change, quality_of(c), value, pointer);
                else
                    by_root[k].offer(e, root_change(k, r), -1, value, pointer);
            }
        }
        delta.swap(next);
    }

    std::vector<std::size_t> path(lists.size());
    path.back() = last_largest(delta);
    // A pointer stored at step t indexes the list of step t - 1, hence the walk from the end.
    for (std::size_t t = lists.size() - 1; t > 0; --t) path[t - 1] = pointers[t][path[t]];
    return path;
}

}  // namespace tonality_core::chord::spectral
