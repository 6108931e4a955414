#include "tonality-core/key/chord_key.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "float_math.hpp"
#include "tonality-core/chord/spectral/candidates.hpp"

namespace tonality_core::key {
namespace {

using chord::spectral::ChordSegment;
using chord::spectral::TemplateQuality;

constexpr std::uint16_t major_scale = 1u << 0 | 1u << 2 | 1u << 4 | 1u << 5 | 1u << 7 | 1u << 9 | 1u << 11;
constexpr std::uint16_t minor_scale = 1u << 0 | 1u << 2 | 1u << 3 | 1u << 5 | 1u << 7 | 1u << 8 | 1u << 10;

// How much each kind of evidence counts, per share of the song's chord time. Chords outside a
// key's scale count most: the key of chord IV or V shares all but one tone with the song's.
constexpr float scale_weight = 3.0f;
// A chord's tones past the triad, in the scale fit.
constexpr float extension_weight = 0.5f;
constexpr float tonic_chord_weight = 0.6f;
constexpr float tonic_bass_weight = 0.3f;
constexpr float cadence_weight = 0.6f;
constexpr float last_chord_weight = 0.12f;
// A chord the song leaves its loop for, to end on, says more.
constexpr float left_loop_weight = 0.3f;
constexpr float first_chord_weight = 0.15f;
// What the chords must add over the tracked key before they replace it.
constexpr float tracked_key_prior = 0.05f;
// A key the chords choose must fit the song's chroma at least this share as well as the best.
constexpr float least_chroma_fit = 0.8f;
// Less chord time than this share of the song is too little to go on.
constexpr float least_chord_share = 0.25f;
// Among keys the chords leave nearly level (a key and its relative share every chord), the
// better profile fit of the song's chroma counts this much per share of the best fit.
constexpr float profile_weight = 0.5f;
// A repeating progression is a loop when this share of its chords repeats the chord that
// many places before; a loop's last chord is where it was cut, no ending.
constexpr float loop_share = 0.75f;
constexpr std::size_t longest_loop = 8;
// A borrowed chord (a major key's bVII, a minor key's dorian IV) must hold this share of the
// chord time to bring its tone into the key for every chord.
constexpr float borrowed_share = 0.1f;
// A minor key's dorian sixth is only borrowed while the major chord a tone below sounds less
// than this share of its i's time: else that chord is the tonic of the major key all the chords
// belong to (a ii-IV-I-V ending on its ii still gives its I two thirds of the ii's time).
constexpr float dorian_rival_share = 0.6f;
// A key the bass line plays more of its note time outside of, by this share, than its parallel
// key is not the song's (a walking line's approach notes fall outside both now and then).
constexpr float line_outside_margin = 0.1f;

enum class Third { Major, Minor, None };

Third third_of(TemplateQuality q) {
    switch (q) {
        case TemplateQuality::Major:
        case TemplateQuality::Dominant7:
        case TemplateQuality::Major7:
        case TemplateQuality::Add9:
        case TemplateQuality::Major6:
        case TemplateQuality::Dominant9:
        case TemplateQuality::Major9:
        case TemplateQuality::Dominant11:
        case TemplateQuality::Dominant13: return Third::Major;
        case TemplateQuality::Minor:
        case TemplateQuality::Minor7:
        case TemplateQuality::MinorMajor7:
        case TemplateQuality::Minor6:
        case TemplateQuality::Minor9: return Third::Minor;
        default: return Third::None;
    }
}

bool dominant_function(TemplateQuality q) { return third_of(q) == Third::Major || q == TemplateQuality::SevenSus4; }

struct Span {
    std::uint8_t root;
    std::uint8_t bass;
    TemplateQuality quality;
    float weight;
};

bool tonic_chord(const Span& s, std::uint8_t tonic, bool minor) {
    return s.root == tonic && third_of(s.quality) == (minor ? Third::Minor : Third::Major);
}

std::uint8_t degree(std::uint8_t pitch_class, std::uint8_t tonic) {
    return static_cast<std::uint8_t>((pitch_class + 12 - tonic) % 12);
}

// Share of the chord's tones in the key's scale, from -1 (none) to 1 (all). A minor key's
// dominant and leading-tone chords take the raised seventh; a major key that opens on its
// tonic chord may take the major chord on its flat seventh (I-bVII-IV, A-G-A-G): such a
// song rests on its I, not in the key a fifth below where all its chords are diatonic. Likewise
// a minor key that opens on its tonic chord may take the major chord on its fourth (the dorian
// i-IV, Gm7-C): a vamp on its i, not in the key of IV or of its fifth. Where that borrowed
// chord holds a share of the song, its tone is the mode's and belongs to every chord: a
// mixolydian I heard as I7 (E7 for E among D and A) is no dominant of the key a fifth below.
float scale_fit(const Span& s, std::uint8_t tonic, bool minor, bool opens_on_tonic, bool modal, bool two_sixths) {
    const std::uint8_t root_degree = degree(s.root, tonic);
    const bool raised_seventh = minor && (root_degree == 7 || root_degree == 11);
    const bool major_chord = third_of(s.quality) == Third::Major;
    const bool flat_seventh = !minor && opens_on_tonic && (modal || (root_degree == 10 && major_chord));
    // A minor chord on the second holds the dorian sixth as its fifth (Bm's F# in A minor's
    // ii-iv-i-v), a tone minor loops borrow beside chords on the minor sixth (Dm's F); without
    // those the chords lie in the scale of the key a fifth above, whose v that chord is.
    const bool dorian_ii = minor && two_sixths && root_degree == 2 && third_of(s.quality) == Third::Minor;
    const bool dorian_sixth = minor && (dorian_ii || (opens_on_tonic && (modal || (root_degree == 5 && major_chord))));
    float in = 0.0f, all = 0.0f;
    std::size_t count = 0;
    for (const auto& tone : chord::spectral::template_tones(s.quality)) {
        const auto d = static_cast<std::uint8_t>((root_degree + tone.semitone) % 12);
        const bool member = ((minor ? minor_scale : major_scale) >> d & 1u) != 0 || (raised_seventh && d == 11) ||
                            (flat_seventh && d == 10) || (dorian_sixth && d == 9);
        // Tones past the triad are the ones most often misheard (the overtones of its third and
        // fifth), so they count less.
        const float weight = count++ < 3 ? 1.0f : extension_weight;
        in += member ? weight : 0.0f;
        all += weight;
    }
    return all == 0.0f ? 0.0f : 2.0f * in / all - 1.0f;
}


std::size_t key_slot(std::uint8_t tonic, bool minor) { return 2u * tonic + (minor ? 1u : 0u); }

bool same_chord(const Span& a, const Span& b) { return a.root == b.root && third_of(a.quality) == third_of(b.quality); }

enum class Ending { None, CutLoop, LeavesLoop };

// How the chords end: a loop cut anywhere (its last chord only carries it on), a loop left for
// a chord of its own, or no loop at all.
Ending ending_of(std::span<const Span> spans) {
    std::vector<Span> chords;
    for (const Span& s : spans)
        if (chords.empty() || !same_chord(chords.back(), s)) chords.push_back(s);
    for (std::size_t period = 2; period <= longest_loop && 2 * period <= chords.size(); ++period) {
        std::size_t repeats = 0;
        for (std::size_t j = period; j < chords.size(); ++j) repeats += same_chord(chords[j], chords[j - period]);
        const float share = static_cast<float>(repeats) / static_cast<float>(chords.size() - period);
        if (share < loop_share) continue;
        return same_chord(chords.back(), chords[chords.size() - 1 - period]) ? Ending::CutLoop : Ending::LeavesLoop;
    }
    return Ending::None;
}

// The chord the song opens on as a place of rest: its first, unless the song opens with a ii-V-I
// (a minor chord, the major chord a fourth above it, and the chord a fourth above that), whose ii
// and V only approach the I: a ii-V-I-I loop cut anywhere rests on its I, not in its ii's key.
// A chord of less than a second between them is a walking line's passing note.
std::size_t opening_rest(std::span<const Span> spans) {
    constexpr float passing_seconds = 1.0f;
    std::array<std::size_t, 3> first{};
    std::size_t found = 0;
    for (std::size_t i = 0; i < spans.size() && found < first.size(); ++i) {
        if (found > 0 && spans[i].weight < passing_seconds) continue;
        if (found == 0 || !same_chord(spans[first[found - 1]], spans[i])) first[found++] = i;
    }
    if (found < first.size()) return 0;
    const Span &ii = spans[first[0]], &v = spans[first[1]], &i = spans[first[2]];
    const bool approach = third_of(ii.quality) == Third::Minor && dominant_function(v.quality) &&
                          degree(v.root, ii.root) == 5 && degree(i.root, v.root) == 5 && third_of(i.quality) != Third::None;
    return approach ? first[2] : 0;
}

}  // namespace

ChordKeyEvidence chord_key_evidence(std::span<const ChordSegment> chords) {
    std::vector<Span> spans;
    float total = 0.0f;
    for (const ChordSegment& c : chords) {
        if (c.quality == TemplateQuality::NoChord) continue;
        const float seconds = detail::fmax(c.end - c.start, 0.0f);
        // A chord read with little confidence still says something about the scale.
        const float weight = seconds * (0.5f + 0.5f * detail::clamp(c.confidence, 0.0f, 1.0f));
        if (!(weight > 0.0f) || !std::isfinite(weight)) continue;
        const std::uint8_t root = static_cast<std::uint8_t>(c.root % 12);
        spans.push_back({root, c.bass < 12 ? c.bass : root, c.quality, weight});
        total += weight;
    }
    ChordKeyEvidence out;
    out.chord_seconds = total;
    if (spans.empty()) return out;
    const Ending ending = ending_of(spans);
    const Span& opening = spans[opening_rest(spans)];
    const bool cut_loop = ending == Ending::CutLoop;
    const float last_weight = ending == Ending::LeavesLoop ? left_loop_weight : last_chord_weight;
    for (std::uint8_t tonic = 0; tonic < 12; ++tonic) {
        for (const bool minor : {false, true}) {
            float fit = 0.0f, tonic_time = 0.0f, bass_time = 0.0f, cadences = 0.0f;
            float borrowed = 0.0f, own_tonic = 0.0f, major_below = 0.0f, minor_sixth = 0.0f;
            for (const Span& s : spans) {
                std::size_t count = 0;
                for (const auto& tone : chord::spectral::template_tones(s.quality))
                    if (count++ < 3 && (degree(s.root, tonic) + tone.semitone) % 12 == 8) minor_sixth += s.weight;
                if (third_of(s.quality) == Third::Major && degree(s.root, tonic) == (minor ? 5 : 10)) borrowed += s.weight;
                if (tonic_chord(s, tonic, minor)) own_tonic += s.weight;
                if (third_of(s.quality) == Third::Major && degree(s.root, tonic) == 10) major_below += s.weight;
            }
            // A minor loop whose major chord a tone below sounds nearly as long as its i is no
            // dorian vamp: it is that major key's ii-IV-I-V (Em-G-D-A), every chord in its scale,
            // unless the song leaves the loop to end on the i (Gm-Bb-F-C ending on Gm).
            const bool ends_on_tonic = ending == Ending::LeavesLoop && tonic_chord(spans.back(), tonic, minor);
            const bool vamp = !minor || ends_on_tonic || major_below < dorian_rival_share * own_tonic;
            const bool opens_on_tonic = vamp && tonic_chord(spans.front(), tonic, minor);
            const bool modal = vamp && borrowed > borrowed_share * total;
            for (std::size_t i = 0; i < spans.size(); ++i) {
                const Span& s = spans[i];
                fit += scale_weight * s.weight * scale_fit(s, tonic, minor, opens_on_tonic, modal, minor_sixth > borrowed_share * total);
                if (tonic_chord(s, tonic, minor)) tonic_time += s.weight;
                if (s.bass == tonic) bass_time += s.weight;
                if (i > 0 && tonic_chord(s, tonic, minor) && degree(spans[i - 1].root, tonic) == 7 &&
                    dominant_function(spans[i - 1].quality)) {
                    cadences += std::min(s.weight, spans[i - 1].weight);
                }
            }
            // The tonic chord's time counts less the more there is of it: a loop dwelling on
            // VII half the time is not in VII's key for it.
            float score = (fit + tonic_bass_weight * bass_time + cadence_weight * cadences) / total +
                          tonic_chord_weight * std::sqrt(tonic_time / total);
            if (!cut_loop && tonic_chord(spans.back(), tonic, minor)) score += last_weight;
            // A cut loop's opening is the only place it says where it rests.
            if (tonic_chord(opening, tonic, minor))
                score += first_chord_weight + (cut_loop ? last_chord_weight : 0.0f);
            out.score[key_slot(tonic, minor)] = score;
        }
    }
    return out;
}

namespace {

// The share of the bass line's note time outside the pitch classes the song's chords use in
// each key (its scale, a minor key's raised seventh, a mode's borrowed tone); none without notes.
std::optional<std::array<float, 24>> line_outside_keys(const std::array<float, 12>& line,
                                                       std::span<const ChordSegment> chords) {
    float total = 0.0f;
    for (const float v : line) total += detail::fmax(v, 0.0f);
    if (!(total > 0.0f)) return std::nullopt;
    std::array<float, 24> outside{};
    for (std::size_t k = 0; k < 24; ++k) {
        const KeyEstimate key{{}, 0.0f, k % 2 == 0 ? KeyMode::Major : KeyMode::Minor, static_cast<std::uint8_t>(k / 2)};
        const chord::spectral::KeyScale scale = key_scale(key, chords);
        for (std::size_t p = 0; p < 12; ++p)
            if (!scale[p]) outside[k] += detail::fmax(line[p], 0.0f) / total;
    }
    return outside;
}

}  // namespace

KeyEstimate settle_song_key(const KeyEstimate& tracked, std::span<const KeySegment> segments,
                            std::span<const ChordSegment> chords, const std::array<float, 12>& song_chroma,
                            const std::array<float, 12>& bass_line) {
    const ChordKeyEvidence evidence = chord_key_evidence(chords);
    float song_seconds = 0.0f;
    for (const ChordSegment& c : chords) song_seconds = detail::fmax(song_seconds, c.end);
    if (!(evidence.chord_seconds > least_chord_share * song_seconds) || evidence.chord_seconds <= 0.0f) return tracked;

    // The chords choose only among keys the song's chroma fits nearly as well as its best key:
    // chords misread as other qualities must not carry the song off to a key its notes deny.
    std::array<float, 24> fits{};
    float best_fit = 0.0f;
    for (std::size_t k = 0; k < 24; ++k) {
        fits[k] = key_profile_score(song_chroma, static_cast<std::uint8_t>(k / 2), k % 2 == 0 ? KeyMode::Major : KeyMode::Minor);
        best_fit = detail::fmax(best_fit, fits[k]);
    }
    std::array<float, 24> score = evidence.score;
    for (std::size_t k = 0; k < 24; ++k)
        if (best_fit > 0.0f) score[k] += profile_weight * (fits[k] / best_fit - 1.0f);
    std::optional<std::size_t> best;
    for (std::size_t k = 0; k < 24; ++k) {
        if (fits[k] < least_chroma_fit * best_fit) continue;
        if (!best || score[k] > score[*best]) best = k;
    }
    // A key whose scale the bass line plays against much more than its parallel key's gives way
    // to that key: a bright bass's partials sound a major third over every root (a line alone
    // reads its chords major), but its own notes play the mode (G and B over E is E minor).
    const auto outside = line_outside_keys(bass_line, chords);
    std::array<bool, 24> played{};
    played.fill(true);
    if (outside)
        for (std::size_t k = 0; k < 24; ++k) played[k] = (*outside)[k] <= (*outside)[k ^ 1u] + line_outside_margin;
    if (best && !played[*best] && fits[*best ^ 1u] >= least_chroma_fit * best_fit) best = *best ^ 1u;
    if (!best) return tracked;
    const auto tonic = static_cast<std::uint8_t>(*best / 2);
    const KeyMode mode = *best % 2 == 0 ? KeyMode::Major : KeyMode::Minor;
    if (has_key(tracked.mode) && played[key_slot(tracked.tonic, tracked.mode == KeyMode::Minor)]) {
        const float kept = score[key_slot(tracked.tonic, tracked.mode == KeyMode::Minor)];
        if (score[*best] <= kept + tracked_key_prior) return tracked;
    }
    // The confidence the windows gave the new key, when any gave it one.
    bool found = false;
    float confidence = 0.0f;
    for (const KeySegment& s : segments) {
        if (s.tonic != tonic || s.mode != mode) continue;
        confidence = found ? detail::fmax(confidence, s.confidence) : s.confidence;
        found = true;
    }
    return KeyEstimate{tracked.method, found ? confidence : tracked.confidence, mode, tonic};
}

DominantResolutions dominant_resolutions(const KeyEstimate& key, std::span<const ChordSegment> chords) {
    DominantResolutions out;
    if (!has_key(key.mode)) return out;
    const bool minor = key.mode == KeyMode::Minor;
    const ChordSegment* previous = nullptr;
    float confidence = 0.0f;
    for (const ChordSegment& c : chords) {
        if (c.quality == TemplateQuality::NoChord) continue;
        const Span now{static_cast<std::uint8_t>(c.root % 12), 0, c.quality, 0.0f};
        if (previous && tonic_chord(now, key.tonic, minor) &&
            degree(static_cast<std::uint8_t>(previous->root % 12), key.tonic) == 7 && dominant_function(previous->quality)) {
            ++out.count;
            confidence += 0.5f * (detail::clamp(previous->confidence, 0.0f, 1.0f) + detail::clamp(c.confidence, 0.0f, 1.0f));
        }
        previous = &c;
    }
    if (out.count > 0) out.confidence = confidence / static_cast<float>(out.count);
    return out;
}

float primary_chords_confidence(const KeyEstimate& key, std::span<const ChordSegment> chords) {
    // Each primary chord holds this share of the chord time, and the chords off the key's scale
    // no more than the other share.
    constexpr float least_share = 0.1f, most_outside = 0.1f;
    if (!has_key(key.mode)) return 0.0f;
    const bool minor = key.mode == KeyMode::Minor;
    const chord::spectral::KeyScale scale = key_scale(key, chords);
    std::array<float, 3> seconds{}, confidence{};
    float total = 0.0f, outside = 0.0f;
    for (const ChordSegment& c : chords) {
        if (c.quality == TemplateQuality::NoChord) continue;
        const float length = detail::fmax(c.end - c.start, 0.0f);
        total += length;
        std::size_t count = 0;
        bool in = true;
        for (const auto& tone : chord::spectral::template_tones(c.quality))
            if (count++ < 3) in = in && scale[(c.root + tone.semitone) % 12];
        if (!in) outside += length;
        const std::uint8_t d = degree(static_cast<std::uint8_t>(c.root % 12), key.tonic);
        const Third third = third_of(c.quality);
        const std::size_t slot = d == 0 ? 0 : d == 5 ? 1 : d == 7 ? 2 : 3;
        if (slot == 3) continue;
        // The dominant may be major in either mode; the tonic and subdominant take the mode's third.
        const bool fits = slot == 2 ? third == Third::Major || (minor && third == Third::Minor)
                                    : third == (minor ? Third::Minor : Third::Major);
        if (!fits) continue;
        seconds[slot] += length;
        confidence[slot] += length * detail::clamp(c.confidence, 0.0f, 1.0f);
    }
    if (!(total > 0.0f) || outside > most_outside * total) return 0.0f;
    float mean = 0.0f;
    for (std::size_t i = 0; i < 3; ++i) {
        if (seconds[i] < least_share * total) return 0.0f;
        mean += confidence[i] / seconds[i] / 3.0f;
    }
    return mean;
}

chord::spectral::KeyScale key_scale(const KeyEstimate& key, std::span<const ChordSegment> chords) {
    chord::spectral::KeyScale scale;
    scale.fill(true);
    if (!has_key(key.mode)) return scale;
    const bool minor = key.mode == KeyMode::Minor;
    // The borrowed chord (a major key's bVII, a minor key's dorian IV or ii) and the chords whose triad
    // holds the tone it replaces (the major seventh under V, iii and vii°; the minor sixth under
    // VI, iv and ii°).
    float total = 0.0f, borrowed = 0.0f, replaced = 0.0f;
    const std::uint8_t replaced_degree = minor ? 8 : 11;
    for (const ChordSegment& c : chords) {
        if (c.quality == TemplateQuality::NoChord) continue;
        const float seconds = detail::fmax(c.end - c.start, 0.0f);
        total += seconds;
        const std::uint8_t d = degree(static_cast<std::uint8_t>(c.root % 12), key.tonic);
        if (third_of(c.quality) == Third::Major && d == (minor ? 5 : 10)) borrowed += seconds;
        // A minor key's dorian ii holds the borrowed sixth as its fifth (Em's B over D minor).
        if (minor && third_of(c.quality) == Third::Minor && d == 2) borrowed += seconds;
        std::size_t count = 0;
        for (const auto& tone : chord::spectral::template_tones(c.quality))
            if (count++ < 3 && (d + tone.semitone) % 12 == replaced_degree) replaced += seconds;
    }
    const std::uint16_t mask = minor ? minor_scale : major_scale;
    for (std::uint8_t d = 0; d < 12; ++d) scale[(key.tonic + d) % 12] = (mask >> d & 1u) != 0;
    if (minor) scale[(key.tonic + 11) % 12] = true;
    // A mode's borrowed tone replaces the one beside it unless a chord of the song holds that
    // one too: E mixolydian's I takes D, not D#, for its seventh.
    if (borrowed > borrowed_share * total) {
        scale[(key.tonic + (minor ? 9 : 10)) % 12] = true;
        if (!(replaced > borrowed_share * total)) scale[(key.tonic + replaced_degree) % 12] = false;
    }
    return scale;
}

}  // namespace tonality_core::key
