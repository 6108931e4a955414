#include "tonality-core/chord/spectral/song_chords.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "float_math.hpp"

namespace tonality_core::chord::spectral {
namespace {

struct Tone {
    std::uint8_t semitone;
    float weight;
};

struct SongTemplate {
    TemplateQuality quality;
    std::array<Tone, 4> tones;
    std::size_t count;
    float prior;  // what the quality costs before any evidence
};

// Sevenths weigh a little less than the triad tones, so a triad whose overtones touch the
// seventh stays a triad. Diminished and sus chords pay before they win: their tones are a
// triad's with one moved, and a bass on the fifth makes any triad look like a sus chord.
constexpr std::array<SongTemplate, 8> templates{{
    {TemplateQuality::Major, {{{0, 1.0f}, {4, 1.0f}, {7, 1.0f}, {0, 0.0f}}}, 3, 0.0f},
    {TemplateQuality::Minor, {{{0, 1.0f}, {3, 1.0f}, {7, 1.0f}, {0, 0.0f}}}, 3, 0.0f},
    {TemplateQuality::Dominant7, {{{0, 1.0f}, {4, 1.0f}, {7, 1.0f}, {10, 0.8f}}}, 4, -0.01f},
    {TemplateQuality::Major7, {{{0, 1.0f}, {4, 1.0f}, {7, 1.0f}, {11, 0.8f}}}, 4, -0.01f},
    {TemplateQuality::Minor7, {{{0, 1.0f}, {3, 1.0f}, {7, 1.0f}, {10, 0.8f}}}, 4, -0.01f},
    {TemplateQuality::Diminished, {{{0, 1.0f}, {3, 1.0f}, {6, 1.0f}, {0, 0.0f}}}, 3, -0.05f},
    {TemplateQuality::Sus4, {{{0, 1.0f}, {5, 1.0f}, {7, 1.0f}, {0, 0.0f}}}, 3, -0.15f},
    {TemplateQuality::Sus2, {{{0, 1.0f}, {2, 1.0f}, {7, 1.0f}, {0, 0.0f}}}, 3, -0.15f},
}};

constexpr std::size_t chord_states = 12 * templates.size();
constexpr std::size_t silence = chord_states;  // the one "no chord" state
// What a change of chord costs, against per-frame scores of about 0 to 1.3: where the chroma
// above the bass changes (a new chord struck) it is cheap; where it stays, a bass line walking
// through the chord's neighbours must not change it.
constexpr float cheap_change = 0.3f;
constexpr float dear_change = 2.5f;
// Chroma this far from the frames before (1 - cosine) is a new chord.
constexpr float new_chord_distance = 0.25f;
constexpr std::size_t novelty_span = 2;  // frames compared on either side
// A chord struck again: its chroma this much louder than just before, as a share.
constexpr float struck_rise = 0.6f;
// A change the decoder puts near a clear strike moves onto it, when one lies this close. A
// strike farther off must be the clearer by more: in a fast song with a stab on every "and"
// every frame or two is a clear strike, and the clearest within reach may lie two beats away.
constexpr std::size_t snap_frames = 8;
constexpr float clear_onset = 0.5f;
constexpr float snap_distance_price = 0.3f;  // at the farthest reach
// A chord rings out: its chroma counts less as it fades below the typical level nearby, down
// to nothing at this share, and it is read in full above the second.
constexpr float faded_share = 0.3f;
constexpr float clear_share = 0.8f;
constexpr std::size_t nearby_frames = 20;
// A side steadier than the middle by this much takes half the treble more.
constexpr float steadier_side = 0.2f;
// How much the bass's pitch counts: the root, the fifth (which lines alternate with the root
// as much as they play it), the chord's other tones, a tone outside it.
constexpr float bass_root_weight = 0.35f;
constexpr float bass_fifth_weight = 0.3f;
constexpr float bass_tone_weight = 0.08f;
constexpr float bass_outside_weight = -0.2f;
// Frames quieter than both of these are silence: an absolute floor, and a share of the level
// the song's louder frames reach.
constexpr float silence_floor = 0.0003f;
constexpr float silence_share = 0.02f;
// Where the chroma's strongest three pitch classes stand out this little, over the two seconds
// either side, nothing tonal sounds (a drum kit, noise): no chord, as in silence. The span is
// long enough that a tom fill's ringing pitch does not make a chord.
constexpr float toneless_concentration = 0.45f;
constexpr std::size_t toneless_span = 20;
// Where a transcribed bass line sounds through most of that span, its notes among the three
// strongest pitch classes above the bass register most of that time, the chroma may stand out
// less: a distorted guitar's and a slap bass's partials spread it. A drum kit's kick and toms,
// transcribed as notes, leave no such trace above them.
constexpr float noted_toneless_concentration = 0.3f;
constexpr float noted_share = 0.5f;
// A bass note still names the root this long after it stops.
constexpr float bass_hold_seconds = 1.0f;
// Frames either side whose bass a frame shares (a second either way).
constexpr std::size_t bass_spread_frames = 10;
// A bass holding one pitch class for this share of a second, after another held one.
constexpr float held_bass_share = 0.8f;
constexpr std::size_t held_bass_frames = 10;
// A chord tone other than the root takes the bass of the name when it holds this share.
constexpr float slash_share = 0.6f;
// A bright bass's upper harmonics land in the register the chords are read in: the third and
// sixth a fifth above it, the fifth a major third above, the seventh a minor seventh above.
// These shares of the treble at the bass's own pitch class (its octaves) are taken off them,
// so a minor chord over its root stays minor, a triad does not turn into a dominant seventh
// and a walking line's passing notes do not bring their own fifths.
constexpr float fifth_harmonic_share = 0.35f;
constexpr float seventh_harmonic_share = 0.1f;
constexpr float third_harmonic_share = 0.3f;
// The fifth harmonic is taken off only where a minor third sounds beside it, at this share of
// the treble at the bass's pitch class or more.
constexpr float minor_third_share = 0.25f;
// The transcribed line around a note plays its minor third, not its major one, for this share
// of the time.
constexpr float line_third_share = 0.08f;
constexpr std::size_t line_mode_frames = 20;  // two seconds either way
// The treble holds nothing but a note's partials where its octaves, fifths, major third, minor
// seventh and ninth hold this share of it.
constexpr float own_partials_share = 0.9f;
// Where the line plays the minor third, the major third above it is taken off up to this share.
constexpr float line_fifth_harmonic_share = 0.6f;
// A chord whose root sounds neither in the bass nor in the treble (below this share of the
// frame's strongest pitch class) is read from its other tones: a triad over its third would
// otherwise pass for a seventh chord a third lower with the bass as its fifth.
constexpr float root_present_share = 0.3f;
constexpr float missing_root_price = 0.25f;

// A chord no longer than a second or so whose treble one of its neighbours fits as well (to
// this margin) is the bass passing through: a walking line's approach note is no change. Up to
// a second and a half (two beats of a slow song, a bar of a fast one) the neighbour must fit
// the treble clearly better: chords a bar long share two tones with the next (Bb and Dm).
constexpr std::size_t passing_frames = 10, longest_passing_frames = 15;
constexpr float passing_margin = 0.02f, long_passing_margin = -0.05f;

// A chord's new third is struck when, within this many frames of the change, it sounds this
// many times as loud as it did under the chord before.
constexpr std::size_t third_strike_frames = 5;
constexpr float third_struck_rise = 1.5f;
// The minor reading stands where its third sounded at this share of the major third's peak
// under it, or more (a bright bass's fifth partial can outsound a chord's own third).
constexpr float minor_third_heard = 0.5f;

// What each of a chord's tones outside the song's key costs (a seventh half of it), against
// per-frame scores of about 0 to 1.3.
constexpr float outside_key_price = 0.08f;

using Bass = std::array<float, 12>;

std::uint8_t root_of(std::size_t state) { return static_cast<std::uint8_t>(state / templates.size()); }
const SongTemplate& template_of(std::size_t state) { return templates[state % templates.size()]; }

// Cosine of the chroma (of squared length `cc`) and the template. The third's third harmonic
// lands a fifth above it, on the major seventh of a major chord and the minor seventh of a minor
// one, as much as the fifth's lands on the ninth (an organ's quint drawbar puts it near the
// third's own level): that much of the class is the triad's own and leaves the chroma for the
// triad's reading and its seventh chord's alike, so a seventh counts only for what it holds
// beyond it. A distorted guitar's partials and intermodulation lift every pitch class the chord
// does not hold to the frame's `background`, the seventh's among them.
// The background against the triad's tones: up to the first a clean instrument's, from the
// second on a distorted one's floor.
constexpr float clean_spread = 0.25f, spread_floor = 0.4f;

bool major_or_minor(const SongTemplate& t) {
    return t.tones[2].semitone == 7 && (t.tones[1].semitone == 3 || t.tones[1].semitone == 4);
}

float treble_fit(const std::array<float, 12>& chroma, float cc, float background, std::uint8_t root,
                 const SongTemplate& t) {
    // Only the third of a major or minor triad has its fifth on one of the sevenths read here.
    const bool triad_third = major_or_minor(t);
    const std::size_t third = (root + t.tones[1].semitone) % 12, above_third = (third + 7) % 12;
    const float fifth = chroma[(root + 7) % 12];
    const float share = fifth > 0.0f ? detail::clamp(chroma[(root + 2) % 12] / fifth, 0.0f, 1.0f) : 0.0f;
    const float harmonic = triad_third ? share * chroma[third] : 0.0f;
    const float held = chroma[above_third];
    // A seventh that sounds has a fifth of its own, on the class a fifth above it, where a
    // triad's timbre puts nothing: as far as that shows (half the fifth the timbre would give it
    // is plain enough), the class is no harmonic of the triad's.
    const bool seventh_read = t.count == 4 && (root + t.tones[3].semitone) % 12 == above_third;
    const float expected = share * held;
    const float own = expected > 0.0f ? detail::clamp(2.0f * chroma[(above_third + 7) % 12] / expected, 0.0f, 1.0f) : 1.0f;
    const float beyond = detail::fmax(held - harmonic * (seventh_read ? 1.0f : 1.0f - own), 0.0f);
    cc += beyond * beyond - held * held;
    float dot = 0.0f, tt = 0.0f;
    for (std::size_t k = 0; k < t.count; ++k) {
        float value = chroma[(root + t.tones[k].semitone) % 12];
        if (k == 3) {
            // The floor counts where it is one: a clean piano's walking line and melody leave a
            // little in every class, a distorted guitar lifts them to near its chord's own level.
            float triad = 0.0f;
            for (std::size_t j = 0; j < 3; ++j) triad += chroma[(root + t.tones[j].semitone) % 12] / 3.0f;
            const float spread = triad > 0.0f ? background / triad : 0.0f;
            const float floor = background * detail::clamp((spread - clean_spread) / (spread_floor - clean_spread), 0.0f, 1.0f);
            // The floor lies under every class the triad leaves out, and stays there as it does
            // for the triad's reading.
            value = detail::fmax(value - detail::fmax(seventh_read ? harmonic : 0.0f, floor), 0.0f);
        }
        dot += t.tones[k].weight * value;
        tt += t.tones[k].weight * t.tones[k].weight;
    }
    return cc > 0.0f ? dot / std::sqrt(cc * tt) : 0.0f;
}

// What a pitch class no chord tone holds typically shows in a frame: the median of its chroma
// (a chord and a seventh take four of the twelve classes at most).
float chroma_background(std::array<float, 12> chroma) {
    std::nth_element(chroma.begin(), chroma.begin() + 6, chroma.end());
    const float upper = chroma[6];
    const float lower = *std::max_element(chroma.begin(), chroma.begin() + 6);
    return 0.5f * (upper + lower);
}

float outside_key(const KeyScale& scale, std::uint8_t root, const SongTemplate& t) {
    float outside = 0.0f;
    for (std::size_t k = 0; k < t.count; ++k)
        if (!scale[(root + t.tones[k].semitone) % 12]) outside += k < 3 ? 1.0f : 0.5f;
    return outside;
}

float bass_fit(const Bass& bass, std::uint8_t root, const SongTemplate& t) {
    // A seventh in the bass says no more for the seventh chord than for its triad: the
    // neighbouring chords' roots spread into it (E under F#m's bar between two of E) as walking
    // lines pass through it. So a triad counts the sevenths its own seventh chords take as tones.
    std::array<bool, 12> member{};
    for (std::size_t k = 0; k < t.count; ++k) member[(root + t.tones[k].semitone) % 12] = true;
    if (t.count == 3 && major_or_minor(t)) {
        member[(root + 10) % 12] = true;
        if (t.tones[1].semitone == 4) member[(root + 11) % 12] = true;
    }
    float fit = 0.0f;
    for (std::uint8_t p = 0; p < 12; ++p) {
        if (bass[p] <= 0.0f) continue;
        const bool fifth = p == (root + 7) % 12 && member[p];
        fit += bass[p] * (p == root ? bass_root_weight : fifth ? bass_fifth_weight
                                                       : member[p] ? bass_tone_weight : bass_outside_weight);
    }
    return fit;
}

struct Treble {
    std::array<float, 12> chroma{};
    float level = 0.0f;
};

// How alike each frame's chroma is to the next one's, on average: chords hold for beats, the
// overtones of a moving bass line do not.
float steadiness(std::span<const FrameEvidence> frames, bool side) {
    float sum = 0.0f;
    std::size_t count = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const auto& a = side ? frames[i - 1].side_treble : frames[i - 1].treble;
        const auto& b = side ? frames[i].side_treble : frames[i].treble;
        float dot = 0.0f, aa = 0.0f, bb = 0.0f;
        for (std::size_t p = 0; p < 12; ++p) {
            dot += a[p] * b[p];
            aa += a[p] * a[p];
            bb += b[p] * b[p];
        }
        if (!(aa > 0.0f && bb > 0.0f)) continue;
        sum += dot / std::sqrt(aa * bb);
        ++count;
    }
    return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

// The chords are read above the bass register. Bass and kick sit in the middle of most mixes,
// so the side often holds the chords alone: it takes a larger share the steadier it is than
// the middle, all of it when the middle holds little more than a bass line's overtones.
std::vector<Treble> treble_of(std::span<const FrameEvidence> frames) {
    const float mid = steadiness(frames, false), side = steadiness(frames, true);
    const float share = side > 0.0f ? detail::clamp(0.5f + (side - mid) / steadier_side, 0.0f, 1.0f) : 0.0f;
    std::vector<Treble> out(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const FrameEvidence& f = frames[i];
        float sum = 0.0f;
        for (std::size_t p = 0; p < 12; ++p) {
            out[i].chroma[p] = (1.0f - share) * f.treble[p] + share * f.side_treble[p];
            sum += out[i].chroma[p];
        }
        if (sum > 0.0f) {
            for (float& v : out[i].chroma) v /= sum;
        } else {
            out[i].chroma = f.chroma;
        }
        out[i].level = (1.0f - share) * f.treble_level + share * f.side_treble_level;
    }
    return out;
}

void normalize(Bass& bass) {
    float sum = 0.0f;
    for (const float v : bass) sum += v;
    if (sum > 0.0f)
        for (float& v : bass) v /= sum;
}

// The treble without what the bass's upper harmonics put in it. `line` is the bass line around
// each frame (the notes of the second either way).
void remove_bass_harmonics(std::vector<Treble>& treble, const std::vector<Bass>& bass, const std::vector<Bass>& line) {
    for (std::size_t i = 0; i < treble.size(); ++i) {
        std::array<float, 12>& chroma = treble[i].chroma;
        const std::array<float, 12> before = chroma;
        for (std::size_t p = 0; p < 12; ++p) {
            if (bass[i][p] <= 0.0f) continue;
            const float octaves = bass[i][p] * before[p];
            // Only against a minor third that sounds: a major chord's soft third, alone, stays.
            // Where the treble holds no more than the note's own partials (a bass line alone, a
            // chord rung out) the line itself may play it (G and B over E): then the major third
            // the treble shows is the note's fifth harmonic.
            float partials = 0.0f;
            for (const std::size_t d : {0u, 2u, 4u, 7u, 10u}) partials += before[(p + d) % 12];
            const bool line_minor = bass[i][p] >= 0.5f && partials >= own_partials_share &&
                                    line[i][(p + 3) % 12] >= line_third_share &&
                                    line[i][(p + 3) % 12] > line[i][(p + 4) % 12];
            const float minor_third = line_minor ? 1.0f
                                      : before[p] > 0.0f ? before[(p + 3) % 12] / (minor_third_share * before[p])
                                                         : 0.0f;
            chroma[(p + 4) % 12] -= (line_minor ? line_fifth_harmonic_share : fifth_harmonic_share) * octaves *
                                    detail::clamp(minor_third, 0.0f, 1.0f);
            chroma[(p + 10) % 12] -= seventh_harmonic_share * octaves;
            chroma[(p + 7) % 12] -= third_harmonic_share * octaves;
        }
        for (float& v : chroma) v = detail::fmax(v, 0.0f);
        normalize(chroma);
    }
}

// Each frame's bass: the notes sounding in it, or the last one for a while after it ends, each
// counting as much as it sounds like a bass line (sum at most 1).
std::vector<Bass> frame_bass(std::span<const FrameEvidence> frames, std::span<const BassNoteEvidence> notes) {
    std::vector<Bass> out(frames.size());
    if (notes.empty()) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            out[i] = frames[i].bass;
            normalize(out[i]);
        }
        return out;
    }
    // The latest note that ended shortly before each frame, for frames where none sounds.
    std::vector<float> held_start(frames.size(), -1.0f);
    std::vector<const BassNoteEvidence*> held(frames.size(), nullptr);
    std::vector<float> sounding(frames.size(), 0.0f);
    for (const BassNoteEvidence& n : notes) {
        if (!(n.end > n.start)) continue;
        const auto first = std::lower_bound(frames.begin(), frames.end(), n.start,
                                            [](const FrameEvidence& f, float t) { return f.end <= t; });
        for (auto f = first; f != frames.end() && f->time < n.end + bass_hold_seconds; ++f) {
            const auto i = static_cast<std::size_t>(f - frames.begin());
            if (detail::fmin(f->end, n.end) > detail::fmax(f->time, n.start)) {
                out[i][n.pitch_class % 12] += detail::clamp(n.weight, 0.0f, 1.0f);
                sounding[i] += 1.0f;
            } else if (n.start > held_start[i]) {
                held_start[i] = n.start;
                held[i] = &n;
            }
        }
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (sounding[i] > 0.0f) {
            for (float& v : out[i]) v /= sounding[i];
        } else if (held[i]) {
            out[i][held[i]->pitch_class % 12] = detail::clamp(held[i]->weight, 0.0f, 1.0f);
        }
    }
    return out;
}

// Each frame's bass as the mean over two seconds around it of the frames that have one: a walking
// line passes through the chord's third and its neighbours, but the root and fifth are what it
// keeps coming back to.
std::vector<Bass> spread_bass(const std::vector<Bass>& bass, std::size_t reach = bass_spread_frames) {
    const std::size_t n = bass.size();
    std::vector<float> total(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i)
        for (const float v : bass[i]) total[i] += v;
    std::vector<Bass> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t first = i > reach ? i - reach : 0;
        const std::size_t last = std::min(n - 1, i + reach);
        float with_bass = 0.0f;
        for (std::size_t k = first; k <= last; ++k) {
            if (!(total[k] > 0.0f)) continue;
            // Nearer frames count more, so a change of root still shows where it happens.
            const float w = static_cast<float>(reach + 1 - (k > i ? k - i : i - k));
            with_bass += w;
            for (std::size_t p = 0; p < 12; ++p) out[i][p] += w * bass[k][p];
        }
        if (with_bass > 0.0f)
            for (float& v : out[i]) v /= with_bass;
    }
    return out;
}

// The pitch class that holds `held_bass_share` of the bass over frames [first, last), if any.
std::optional<std::size_t> held_bass(const std::vector<Bass>& bass, std::size_t first, std::size_t last) {
    Bass sum{};
    float total = 0.0f;
    for (std::size_t k = first; k < last; ++k)
        for (std::size_t p = 0; p < 12; ++p) sum[p] += bass[k][p], total += bass[k][p];
    const auto top = static_cast<std::size_t>(std::max_element(sum.begin(), sum.end()) - sum.begin());
    if (!(total > 0.0f) || sum[top] < held_bass_share * total) return std::nullopt;
    return top;
}

// Where the bass settles on a new note for a while: a chord can change there even when the
// treble stays (C6 and Am7 share their tones). A walking line settles nowhere.
std::vector<bool> bass_moves(const std::vector<Bass>& bass) {
    const std::size_t n = bass.size();
    std::vector<bool> out(n, false);
    for (std::size_t i = held_bass_frames; i + held_bass_frames <= n; ++i) {
        const auto before = held_bass(bass, i - held_bass_frames, i);
        const auto after = held_bass(bass, i, i + held_bass_frames);
        out[i] = before && after && *before != *after;
    }
    return out;
}

// Each change of the path moves onto the clearest strike near it, without passing the changes
// beside it: a bass line that reaches the next root early leads the decoder a little ahead of
// the chord. Silence lies where the level says; moving its edges onto a strike would stretch a
// tenth of a second of quiet at a bar line over the beats around it.
void snap_to_onsets(std::vector<std::size_t>& path, std::span<const float> onset, std::size_t silent_state) {
    const std::size_t n = path.size();
    std::vector<std::size_t> changes;
    for (std::size_t i = 1; i < n; ++i)
        if (path[i] != path[i - 1]) changes.push_back(i);
    for (std::size_t c = 0; c < changes.size(); ++c) {
        const std::size_t at = changes[c];
        if (path[at - 1] == silent_state || path[at] == silent_state) continue;
        const std::size_t low = std::max(c > 0 ? changes[c - 1] + 1 : 1, at > snap_frames ? at - snap_frames : 1);
        const std::size_t high = std::min(c + 1 < changes.size() ? changes[c + 1] - 1 : n - 1, at + snap_frames);
        const auto reached = [&](std::size_t k) {
            const auto distance = static_cast<float>(k > at ? k - at : at - k);
            return onset[k] - snap_distance_price * distance / static_cast<float>(snap_frames);
        };
        std::size_t best = at;
        for (std::size_t k = low; k <= high; ++k)
            if (reached(k) > reached(best)) best = k;
        if (best == at || onset[best] < clear_onset) continue;
        const std::size_t before = path[at - 1], after = path[at];
        for (std::size_t k = std::min(at, best); k < std::max(at, best); ++k) path[k] = best > at ? before : after;
        changes[c] = best;
    }
}

// Quiet between two chords is no rest a player reads: notes that stop just before the bar line
// (as some FM sounds do), or a sparse piano's chord that has rung out before the next is struck.
// The chord before rings on through it; a longer silence, or a stretch where nothing tonal
// sounds, stays no chord.
void bridge_short_silences(std::vector<std::size_t>& path, const std::vector<bool>& quiet, std::size_t silent_state) {
    constexpr std::size_t longest_bridged = 15;  // frames
    for (std::size_t i = 1; i < path.size();) {
        if (path[i] != silent_state || path[i - 1] == silent_state) {
            ++i;
            continue;
        }
        std::size_t j = i;
        bool all_quiet = true;
        for (; j < path.size() && path[j] == silent_state; ++j) all_quiet = all_quiet && quiet[j];
        if (j < path.size() && j - i <= longest_bridged && all_quiet)
            for (std::size_t k = i; k < j; ++k) path[k] = path[i - 1];
        i = j;
    }
}

// Short chords the treble does not ask for go to the neighbour it fits best.
bool holds_tone(std::size_t state, std::size_t pitch_class) {
    const SongTemplate& t = template_of(state);
    for (std::size_t k = 0; k < t.count; ++k)
        if ((root_of(state) + t.tones[k].semitone) % 12 == pitch_class) return true;
    return false;
}

struct LineEvidence {
    std::span<const FrameEvidence> frames;
    std::span<const BassNoteEvidence> notes;
    const std::vector<Bass>& bass;  // each frame's sounding notes
};

// The pitch class of the one transcribed note that sounds through most of frames [first, last),
// if one does: a walking line's note, struck once, where a line that strikes it again (eighths,
// a root held for two beats) lies under a chord of its own.
std::optional<std::size_t> lone_note(const LineEvidence& line, std::size_t first, std::size_t last) {
    const auto held = held_bass(line.bass, first, last);
    if (!held) return std::nullopt;
    const float from = line.frames[first].time, to = line.frames[last - 1].end;
    std::size_t struck = 0;
    for (const BassNoteEvidence& n : line.notes)
        struck += n.pitch_class % 12 == *held && detail::fmin(n.end, to) - detail::fmax(n.start, from) > 0.1f;
    return struck == 1 ? held : std::nullopt;
}

void drop_passing_chords(std::vector<std::size_t>& path,
                         const std::vector<std::array<float, chord_states + 1>>& treble,
                         const LineEvidence* line) {
    struct Run {
        std::size_t first, last, state;  // frames [first, last)
    };
    std::vector<Run> runs;
    for (std::size_t i = 0; i < path.size();) {
        std::size_t j = i;
        while (j < path.size() && path[j] == path[i]) ++j;
        runs.push_back({i, j, path[i]});
        i = j;
    }
    const auto fit = [&](const Run& r, std::size_t state) {
        float sum = 0.0f;
        for (std::size_t k = r.first; k < r.last; ++k) sum += treble[k][state];
        return sum / static_cast<float>(r.last - r.first);
    };
    for (std::size_t r = 1; r + 1 < runs.size(); ++r) {
        Run& run = runs[r];
        const std::size_t before = runs[r - 1].state, after = runs[r + 1].state;
        const std::size_t length = run.last - run.first;
        if (length > longest_passing_frames || run.state == silence || before == silence || after == silence) continue;
        // A bright walking line's note puts its own major triad above it: a beat named after the
        // note it stands on, a tone of the chord beside it or a half step from the next root, is
        // that chord's (Em G B A# under a bar of Em).
        if (line && length <= passing_frames) {
            const auto note = lone_note(*line, run.first, run.last);
            if (note && *note == root_of(run.state)) {
                const auto step = [&](std::size_t state) {
                    const std::size_t d = (root_of(state) + 12 - *note) % 12;
                    return d == 1 || d == 11;
                };
                const bool left_tone = holds_tone(before, *note), right_tone = holds_tone(after, *note);
                if (left_tone || right_tone || step(after)) {
                    run.state = left_tone || !right_tone ? before : after;
                    for (std::size_t k = run.first; k < run.last; ++k) path[k] = run.state;
                    continue;
                }
            }
        }
        const float margin = length > passing_frames ? long_passing_margin : passing_margin;
        const float own = fit(run, run.state), left = fit(run, before), right = fit(run, after);
        if (std::max(left, right) < own - margin) continue;
        run.state = left >= right ? before : after;
        for (std::size_t k = run.first; k < run.last; ++k) path[k] = run.state;
    }
}

// The class a state's third stands on, for a major or minor triad and their sevenths.
std::optional<std::size_t> third_class(std::size_t state) {
    if (state == silence) return std::nullopt;
    switch (template_of(state).quality) {
        case TemplateQuality::Major:
        case TemplateQuality::Dominant7:
            return (root_of(state) + 4u) % 12u;
        case TemplateQuality::Minor:
        case TemplateQuality::Minor7:
            return (root_of(state) + 3u) % 12u;
        default:
            return std::nullopt;
    }
}

// Whether `b` is `a` with its minor third made major (a minor chord and its major, a minor
// seventh and its dominant seventh).
bool third_raised(std::size_t a, std::size_t b) {
    if (a == b || root_of(a) != root_of(b)) return false;
    const auto x = third_class(a), y = third_class(b);
    if (!x || !y || (*x + 1) % 12 != *y) return false;
    const TemplateQuality p = template_of(a).quality, q = template_of(b).quality;
    const bool seventh_a = p == TemplateQuality::Dominant7 || p == TemplateQuality::Minor7;
    const bool seventh_b = q == TemplateQuality::Dominant7 || q == TemplateQuality::Minor7;
    return seventh_a == seventh_b;
}

// Where the run of one state that starts at `first` ends.
std::size_t run_end(const std::vector<std::size_t>& path, std::size_t first) {
    std::size_t end = first;
    while (end < path.size() && path[end] == path[first]) ++end;
    return end;
}

// A minor chord does not turn major while it rings unless its major third is struck: where a
// chord instrument fades over a bass line, its third goes first, and the bass's own partials
// (its fifth harmonic a major third above the root) are read in its place. A major reading
// whose third sounds no louder than it did under the minor chord before keeps that chord, if
// the minor third sounded there at half that or more. (The bass's partials hold no minor third: a
// major chord read minor is another fault.)
void keep_struck_quality(std::vector<std::size_t>& path, const std::vector<Treble>& treble) {
    struct Run {
        std::size_t first, last;  // frames [first, last)
    };
    const auto energy = [&](std::size_t k, std::size_t pitch_class) {
        return treble[k].chroma[pitch_class] * treble[k].level;
    };
    const auto loudest = [&](Run r, std::size_t pitch_class) {
        float most = 0.0f;
        for (std::size_t k = r.first; k < r.last; ++k) most = detail::fmax(most, energy(k, pitch_class));
        return most;
    };
    std::size_t i = 0;
    while (i < path.size()) {
        const std::size_t j = run_end(path, i), k = run_end(path, j);
        if (j == path.size() || !third_raised(path[i], path[j])) {
            i = j;
            continue;
        }
        const Run before{i, j};
        const std::size_t own = *third_class(path[i]), other = *third_class(path[j]);
        float struck = 0.0f;
        for (std::size_t f = j; f < std::min(k, j + third_strike_frames); ++f) struck = detail::fmax(struck, energy(f, other));
        const float earlier = loudest(before, other);
        if (struck <= third_struck_rise * earlier && loudest(before, own) >= minor_third_heard * earlier) {
            for (std::size_t f = j; f < k; ++f) path[f] = path[i];
            continue;  // the merged run is looked at again with the one after it
        }
        i = j;
    }
}

// A major chord over its own root whose third is the bass's: a bright bass's fifth partial, two
// octaves and a major third above the note, can outsound a guitar's or piano's minor third for
// whole bars, and every frame between strikes reads major. Two moments show the chord's own
// third: its strikes, where the chord instrument is loudest against the bass's sustained
// partials, and the notes where the line leaves the root for the fifth, whose partials hold
// neither third. Where either shows the minor third plainly over the major one, the chord is
// minor. A major chord's own third sounds there as everywhere.
constexpr std::size_t third_run_frames = 5;      // a run shorter is left as it is
constexpr float struck_level_share = 0.8f;       // of the run's loudest frame: a strike
constexpr float struck_minor_margin = 1.2f;      // the minor third over the major at the strikes
constexpr float off_root_minor_margin = 2.0f;    // ... where the line plays the fifth
constexpr float off_root_minor_floor = 0.03f;    // the minor third's mean share there, at least
constexpr std::size_t off_root_frames = 3;       // frames on the fifth needed
// The fifth's own 13th partial lands on the chord's minor third; its 9th, on the sixth, sounds
// louder. A minor third below this share of the sixth may be the bass's alone.
constexpr float fifths_ninth_share = 0.8f;
constexpr float on_note_share = 0.5f;            // of the frame's bass on one note
void keep_chords_own_third(std::vector<std::size_t>& path, const std::vector<Treble>& heard,
                           const std::vector<Bass>& bass) {
    std::size_t i = 0;
    while (i < path.size()) {
        const std::size_t j = run_end(path, i);
        const std::size_t state = path[i];
        const TemplateQuality q = state == silence ? TemplateQuality::NoChord : template_of(state).quality;
        if (j - i < third_run_frames || (q != TemplateQuality::Major && q != TemplateQuality::Dominant7)) {
            i = j;
            continue;
        }
        const std::size_t root = root_of(state), fifth = (root + 7) % 12;
        const std::size_t minor = (root + 3) % 12, major = (root + 4) % 12;
        float loudest = 0.0f;
        std::size_t on_root = 0, on_fifth = 0;
        for (std::size_t f = i; f < j; ++f) {
            on_fifth += bass[f][fifth] >= on_note_share;
            if (bass[f][root] < on_note_share) continue;
            loudest = detail::fmax(loudest, heard[f].level);
            ++on_root;
        }
        // The bass must stand on the chord's root a good part of the run (its fifth the rest):
        // only there does its partial fake the third.
        if (3 * on_root < j - i || 2 * (on_root + on_fifth) < j - i) {
            i = j;
            continue;
        }
        float struck_minor = 0.0f, struck_major = 0.0f, off_minor = 0.0f, off_major = 0.0f, off_ninth = 0.0f;
        std::size_t off = 0;
        for (std::size_t f = i; f < j; ++f) {
            const auto& c = heard[f].chroma;
            if (bass[f][root] >= on_note_share && heard[f].level >= struck_level_share * loudest) {
                struck_minor += c[minor] * heard[f].level;
                struck_major += c[major] * heard[f].level;
            } else if (bass[f][fifth] >= on_note_share) {
                off_minor += c[minor];
                off_major += c[major];
                off_ninth += c[(fifth + 2) % 12];
                ++off;
            }
        }
        const bool struck = loudest > 0.0f && struck_minor > struck_minor_margin * struck_major;
        const bool off_root = off >= off_root_frames && off_minor > off_root_minor_margin * off_major &&
                              off_minor >= off_root_minor_floor * static_cast<float>(off) &&
                              off_minor > fifths_ninth_share * off_ninth;
        if (struck || off_root) {
            const TemplateQuality own = q == TemplateQuality::Major ? TemplateQuality::Minor : TemplateQuality::Minor7;
            const auto t = std::find_if(templates.begin(), templates.end(), [&](const SongTemplate& x) { return x.quality == own; });
            const std::size_t minor_state = root * templates.size() + static_cast<std::size_t>(t - templates.begin());
            for (std::size_t f = i; f < j; ++f) path[f] = minor_state;
        }
        i = j;
    }
}

// A major chord named after the bass note it stands on, where the chord above has faded: a
// bright bass's octaves, fifth and major third are that note's own major triad (G under the tail
// of a bar of E, on the way to A). What the treble holds beside the note's own root and fifth
// says which chord still rings; where that is clearly the chord before, the run is its tail. A
// note of the chord before is no walk away from it (C6 over A, then over C, is Am7 then C).
constexpr float own_note_share = 0.6f;  // of the run's bass on the one note
constexpr float fading_margin = 0.3f;   // the chord before fits that much better
void keep_fading_chord(std::vector<std::size_t>& path, const std::vector<Treble>& treble,
                       const std::vector<Bass>& bass) {
    const auto masked_fit = [&](std::size_t first, std::size_t last, std::size_t note, std::size_t state) {
        const SongTemplate& t = template_of(state);
        float sum = 0.0f;
        for (std::size_t k = first; k < last; ++k) {
            std::array<float, 12> chroma = treble[k].chroma;
            chroma[note] = chroma[(note + 7) % 12] = 0.0f;
            float dot = 0.0f, cc = 0.0f, tt = 0.0f;
            for (const float v : chroma) cc += v * v;
            for (std::size_t j = 0; j < t.count; ++j) {
                dot += t.tones[j].weight * chroma[(root_of(state) + t.tones[j].semitone) % 12];
                tt += t.tones[j].weight * t.tones[j].weight;
            }
            sum += cc > 0.0f ? dot / std::sqrt(cc * tt) : 0.0f;
        }
        return sum / static_cast<float>(last - first);
    };
    std::size_t i = 0;
    while (i < path.size()) {
        const std::size_t j = run_end(path, i), k = run_end(path, j);
        if (j == path.size() || path[i] == silence || path[j] == silence || k - j > passing_frames ||
            template_of(path[j]).quality != TemplateQuality::Major) {
            i = j;
            continue;
        }
        Bass sum{};
        float total = 0.0f;
        for (std::size_t f = j; f < k; ++f)
            for (std::size_t p = 0; p < 12; ++p) sum[p] += bass[f][p], total += bass[f][p];
        const std::size_t note = root_of(path[j]);
        if (!(total > 0.0f) || sum[note] < own_note_share * total || holds_tone(path[i], note) ||
            masked_fit(j, k, note, path[i]) < masked_fit(j, k, note, path[j]) + fading_margin) {
            i = j;
            continue;
        }
        for (std::size_t f = j; f < k; ++f) path[f] = path[i];
    }
}

// A chord struck over a walking line and left to ring down to a fraction of its level: what is
// left above the bass is the line's own partials, and the decoder named each note after them
// (Dm, then Em, G and B under a piano's Dm decayed to a tenth). A run that stays this far below
// the loudest frame of the chord before, within a few seconds of it, is that chord ringing on.
// A line alone has no louder strike above it.
constexpr float rung_level_share = 0.25f;
constexpr std::size_t rung_reach_frames = 30;
void keep_rung_chord(std::vector<std::size_t>& path, const std::vector<Treble>& treble) {
    std::size_t i = 0;
    while (i < path.size()) {
        const std::size_t j = run_end(path, i), k = run_end(path, j);
        if (j == path.size() || path[i] == silence || path[j] == silence || k - j > rung_reach_frames) {
            i = j;
            continue;
        }
        std::size_t loudest = i;
        for (std::size_t f = i; f < j; ++f)
            if (treble[f].level > treble[loudest].level) loudest = f;
        // The run's second loudest frame: its first may still be the strike's tail.
        float most = 0.0f, level = 0.0f;
        for (std::size_t f = j; f < k; ++f) {
            const float v = treble[f].level;
            level = detail::fmax(level, detail::fmin(v, most));
            most = detail::fmax(most, v);
        }
        if (k - j == 1) level = most;
        const float strike = treble[loudest].level;
        if (j - loudest > rung_reach_frames || !(strike > 0.0f) || !(level <= rung_level_share * strike)) {
            i = j;
            continue;
        }
        // The merged run is looked at again with the one after it; its loudest frame stays the strike.
        for (std::size_t f = j; f < k; ++f) path[f] = path[i];
    }
}

}  // namespace

std::vector<ChordSegment> decode_song_chords(std::span<const FrameEvidence> frames, float duration,
                                             std::span<const BassNoteEvidence> notes, const KeyScale* scale) {
    if (frames.empty()) return {};
    constexpr float impossible = -std::numeric_limits<float>::infinity();
    const std::vector<Bass> sounding_bass = frame_bass(frames, notes);
    const std::vector<Bass> bass = spread_bass(sounding_bass);
    std::vector<Treble> treble_chroma = treble_of(frames);
    const std::vector<Treble> heard = treble_chroma;  // with the bass's partials
    remove_bass_harmonics(treble_chroma, sounding_bass,
                          notes.empty() ? std::vector<Bass>(frames.size()) : spread_bass(sounding_bass, line_mode_frames));
    const std::size_t n = frames.size();

    // Silence is quiet against the song itself: a soft piano ringing out still holds its chord.
    std::vector<float> levels;
    levels.reserve(n);
    for (const FrameEvidence& f : frames) levels.push_back(f.rms);
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(n * 9 / 10), levels.end());
    const float loud = levels[n * 9 / 10];
    const float silent = detail::fmax(silence_floor, silence_share * loud);

    // How clearly each frame's chroma speaks, against the typical level within two seconds.
    std::vector<float> clarity(n, 0.0f);
    std::vector<float> nearby;
    for (std::size_t i = 0; i < n; ++i) {
        nearby.clear();
        for (std::size_t k = i > nearby_frames ? i - nearby_frames : 0; k < std::min(n, i + nearby_frames + 1); ++k)
            nearby.push_back(treble_chroma[k].level);
        const auto middle = nearby.begin() + static_cast<std::ptrdiff_t>(nearby.size() / 2);
        std::nth_element(nearby.begin(), middle, nearby.end());
        const float share = *middle > 0.0f ? treble_chroma[i].level / *middle : 1.0f;
        clarity[i] = detail::clamp((share - faded_share) / (clear_share - faded_share), 0.0f, 1.0f);
    }

    // How much each frame's chroma gathers on a few pitch classes, as the median nearby.
    std::vector<float> concentration(n);
    for (std::size_t i = 0; i < n; ++i) concentration[i] = chroma_concentration(frames[i].chroma, frames[i].rms);
    std::vector<bool> toneless(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t first = i > toneless_span ? i - toneless_span : 0, last = std::min(n, i + toneless_span + 1);
        nearby.assign(concentration.begin() + static_cast<std::ptrdiff_t>(first),
                      concentration.begin() + static_cast<std::ptrdiff_t>(last));
        const auto middle = nearby.begin() + static_cast<std::ptrdiff_t>(nearby.size() / 2);
        std::nth_element(nearby.begin(), middle, nearby.end());
        std::size_t noted = 0, heard = 0;
        for (std::size_t k = first; k < last && !notes.empty(); ++k) {
            const Bass& b = sounding_bass[k];
            const auto note = static_cast<std::size_t>(std::max_element(b.begin(), b.end()) - b.begin());
            if (!(b[note] > 0.0f)) continue;
            ++noted;
            const auto& chroma = treble_chroma[k].chroma;
            heard += std::count_if(chroma.begin(), chroma.end(), [&](float v) { return v > chroma[note]; }) < 3;
        }
        const float span = static_cast<float>(last - first);
        const bool line = static_cast<float>(noted) >= noted_share * span && static_cast<float>(heard) >= noted_share * span;
        toneless[i] = *middle < (line ? noted_toneless_concentration : toneless_concentration);
    }

    // Scores per frame and state; a silent or toneless frame holds only "no chord", any other
    // only chords.
    std::vector<std::array<float, chord_states + 1>> scores(n);
    std::vector<std::array<float, chord_states + 1>> treble(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto& s = scores[i];
        s.fill(impossible);
        if (frames[i].rms < silent || toneless[i]) {
            s[silence] = 0.0f;
            continue;
        }
        const std::array<float, 12>& chroma = treble_chroma[i].chroma;
        float cc = 0.0f, strongest = 0.0f;
        for (const float v : chroma) cc += v * v, strongest = detail::fmax(strongest, v);
        const float background = chroma_background(chroma);
        for (std::size_t k = 0; k < chord_states; ++k) {
            const SongTemplate& t = template_of(k);
            const std::uint8_t root = root_of(k);
            treble[i][k] = treble_fit(chroma, cc, background, root, t);
            const float heard = strongest > 0.0f ? chroma[root] / strongest : 0.0f;
            const float present = detail::fmax(heard, bass[i][root]) / root_present_share;
            const float missing = missing_root_price * detail::clamp(1.0f - present, 0.0f, 1.0f);
            s[k] = clarity[i] * treble[i][k] + bass_fit(bass[i], root, t) + t.prior - missing -
                   (scale ? outside_key_price * outside_key(*scale, root, t) : 0.0f);
        }
    }

    // How clearly a new chord is struck at each frame: the chroma moved from the frames just
    // before it, or grew much louder than they were.
    std::vector<float> onset(n, 0.0f);
    for (std::size_t i = novelty_span; i + novelty_span <= n; ++i) {
        // A frame with nothing above the bass register holds the whole range's chroma instead (the
        // bass's): beside the treble of its neighbours it would look like a new chord.
        bool any_treble = false;
        for (std::size_t k = i - novelty_span; k < i + novelty_span; ++k)
            any_treble = any_treble || treble_chroma[k].level > 0.0f;
        const auto counted = [&](const Treble& t) { return !any_treble || t.level > 0.0f; };
        std::array<float, 12> before{}, after{};
        for (std::size_t k = 0; k < novelty_span; ++k) {
            const Treble& b = treble_chroma[i - 1 - k];
            const Treble& a = treble_chroma[i + k];
            for (std::size_t p = 0; p < 12; ++p) {
                before[p] += counted(b) ? b.chroma[p] : 0.0f;
                after[p] += counted(a) ? a.chroma[p] : 0.0f;
            }
        }
        float dot = 0.0f, bb = 0.0f, aa = 0.0f;
        for (std::size_t p = 0; p < 12; ++p) {
            dot += before[p] * after[p];
            bb += before[p] * before[p];
            aa += after[p] * after[p];
        }
        const float distance = aa > 0.0f && bb > 0.0f ? 1.0f - dot / std::sqrt(aa * bb) : 1.0f;
        const float clear = detail::fmin(clarity[i], clarity[i + 1 < n ? i + 1 : i]);
        const float earlier = detail::fmax(treble_chroma[i - 1].level, treble_chroma[i - 2].level);
        const float rise = earlier > 0.0f ? treble_chroma[i].level / earlier - 1.0f : 0.0f;
        onset[i] = detail::clamp(detail::fmax(distance / new_chord_distance, rise / struck_rise), 0.0f, 1.0f) * clear;
    }
    const std::vector<bool> new_root = bass_moves(sounding_bass);
    std::vector<float> change(n);
    for (std::size_t i = 0; i < n; ++i)
        change[i] = dear_change + (cheap_change - dear_change) * (new_root[i] ? 1.0f : onset[i]);

    // Viterbi: staying is free, a change costs what the frame's novelty says.
    std::vector<std::array<std::uint16_t, chord_states + 1>> from(n);
    std::array<float, chord_states + 1> value = scores[0];
    for (std::size_t i = 1; i < n; ++i) {
        const auto leader = static_cast<std::size_t>(std::max_element(value.begin(), value.end()) - value.begin());
        const float switched = value[leader] - change[i];
        std::array<float, chord_states + 1> next{};
        for (std::size_t k = 0; k <= chord_states; ++k) {
            if (scores[i][k] == impossible) {
                next[k] = impossible;
                from[i][k] = static_cast<std::uint16_t>(leader);
                continue;
            }
            const bool stay = value[k] >= switched;
            next[k] = (stay ? value[k] : switched) + scores[i][k];
            from[i][k] = static_cast<std::uint16_t>(stay ? k : leader);
        }
        value = next;
    }
    std::vector<std::size_t> path(n);
    path[n - 1] = static_cast<std::size_t>(std::max_element(value.begin(), value.end()) - value.begin());
    for (std::size_t i = n - 1; i > 0; --i) path[i - 1] = from[i][path[i]];

    snap_to_onsets(path, onset, silence);
    std::vector<bool> quiet(n);
    for (std::size_t i = 0; i < n; ++i) quiet[i] = frames[i].rms < silent;
    bridge_short_silences(path, quiet, silence);
    const LineEvidence line{frames, notes, sounding_bass};
    drop_passing_chords(path, treble, notes.empty() ? nullptr : &line);
    keep_fading_chord(path, treble_chroma, sounding_bass);
    keep_rung_chord(path, treble_chroma);
    keep_struck_quality(path, heard);
    keep_chords_own_third(path, heard, sounding_bass);

    std::vector<ChordSegment> segments;
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i;
        while (j < n && path[j] == path[i]) ++j;
        ChordSegment seg;
        seg.method = nnls_method;
        seg.start = i == 0 ? 0.0f : 0.5f * (frames[i - 1].time + frames[i].time);
        seg.end = j == n ? duration : 0.5f * (frames[j - 1].time + frames[j].time);
        const std::size_t state = path[i];
        if (state != silence) {
            const SongTemplate& t = template_of(state);
            seg.root = root_of(state);
            seg.quality = t.quality;
            Bass share{};
            float fit = 0.0f;
            for (std::size_t k = i; k < j; ++k) {
                fit += treble[k][state];
                for (std::size_t p = 0; p < 12; ++p) share[p] += bass[k][p];
            }
            seg.confidence = detail::clamp(fit / static_cast<float>(j - i), 0.0f, 1.0f);
            normalize(share);
            seg.bass = seg.root;
            for (std::size_t k = 1; k < t.count; ++k) {
                const auto tone = static_cast<std::uint8_t>((seg.root + t.tones[k].semitone) % 12);
                if (share[tone] > slash_share) seg.bass = tone;
            }
        } else {
            seg.quality = TemplateQuality::NoChord;
            seg.bass = no_bass;
        }
        segments.push_back(std::move(seg));
        i = j;
    }
    return segments;
}

}  // namespace tonality_core::chord::spectral
