/*
 * Steadies the bass under a held chord so that brief flickers don't read as inversions. The
 * segments are cut into runs of one touching chord, and each run into stretches of one bass.
 * Stretches that last long enough, or whose bass returns often enough, keep it; the others take a
 * neighbour's. Only the bass field changes.
 */
#include <array>

#include "float_math.hpp"
#include "tonality-core/chord/spectral/sequence.hpp"

namespace tonality_core::chord::spectral {
namespace {

struct Stretch {
    std::size_t first = 0;
    std::size_t last = 0;  // inclusive
    std::uint8_t bass = no_bass;
    float duration = 0.0f;
};

bool named_bass(std::uint8_t bass) { return bass < no_bass; }

void stabilize_run(std::vector<ChordSegment>& segments, std::size_t first, std::size_t last, float x) {
    const float e = detail::fmax(x, 0.4f);
    const float b = detail::fmax(x, detail::fmin(0.5f * (segments[last].end - segments[first].start), 0.75f));

    std::vector<Stretch> stretches;
    for (std::size_t i = first; i <= last; ++i) {
        if (stretches.empty() || segments[i].bass != stretches.back().bass)
            stretches.push_back({i, i, segments[i].bass, 0.0f});
        else
            stretches.back().last = i;
    }
    std::array<float, 12> totals{};
    for (Stretch& s : stretches) {
        s.duration = segments[s.last].end - segments[s.first].start;
        // The small slack absorbs rounding in differences of frame times, which may fall just
        // under the bound.
        if (named_bass(s.bass) && s.duration + 0.0001f >= e) totals[s.bass] += s.duration;
    }
    const auto strong = [&](const Stretch& s) {
        return s.duration + 0.0001f >= b ||
               (named_bass(s.bass) && s.duration + 0.0001f >= e && totals[s.bass] + 0.0001f >= 0.75f);
    };
    // Weak stretches at the start borrow from the first strong one, later ones from the last
    // strong one before them. If none is strong, the whole run ends with no_bass.
    std::uint8_t carry = no_bass;
    for (const Stretch& s : stretches)
        if (strong(s)) {
            carry = s.bass;
            break;
        }
    for (const Stretch& s : stretches) {
        if (strong(s)) {
            carry = s.bass;
            continue;
        }
        for (std::size_t i = s.first; i <= s.last; ++i) segments[i].bass = carry;
    }
}

}  // namespace

void stabilize_bass(std::vector<ChordSegment>& segments, float x) {
    std::size_t i = 0;
    while (i < segments.size()) {
        if (segments[i].quality == TemplateQuality::NoChord) {
            ++i;
            continue;
        }
        std::size_t last = i;
        while (last + 1 < segments.size() && segments[last + 1].root == segments[i].root &&
               segments[last + 1].quality == segments[i].quality && segments[last + 1].start <= segments[last].end)
            ++last;
        stabilize_run(segments, i, last, x);
        i = last + 1;
    }
}

}  // namespace tonality_core::chord::spectral
