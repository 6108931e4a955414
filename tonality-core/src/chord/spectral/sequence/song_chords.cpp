#include "tonality-core/chord/spectral/song_chords.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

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
// A change the decoder puts near a clear strike moves onto it, when one lies this close.
constexpr std::size_t snap_frames = 8;
constexpr float clear_onset = 0.5f;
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
// A bass note still names the root this long after it stops.
constexpr float bass_hold_seconds = 1.0f;
constexpr float held_bass_weight = 0.5f;
// Frames either side whose bass a frame shares.
constexpr std::size_t bass_spread_frames = 5;
// A chord tone other than the root takes the bass of the name when it holds this share.
constexpr float slash_share = 0.6f;

using Bass = std::array<float, 12>;

std::uint8_t root_of(std::size_t state) { return static_cast<std::uint8_t>(state / templates.size()); }
const SongTemplate& template_of(std::size_t state) { return templates[state % templates.size()]; }

// Cosine of the chroma (of squared length `cc`) and the template.
float treble_fit(const std::array<float, 12>& chroma, float cc, std::uint8_t root, const SongTemplate& t) {
    float dot = 0.0f, tt = 0.0f;
    for (std::size_t k = 0; k < t.count; ++k) {
        dot += t.tones[k].weight * chroma[(root + t.tones[k].semitone) % 12];
        tt += t.tones[k].weight * t.tones[k].weight;
    }
    return cc > 0.0f ? dot / std::sqrt(cc * tt) : 0.0f;
}

float bass_fit(const Bass& bass, std::uint8_t root, const SongTemplate& t) {
    std::array<bool, 12> member{};
    for (std::size_t k = 0; k < t.count; ++k) member[(root + t.tones[k].semitone) % 12] = true;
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

// Each frame's bass: the notes sounding in it, or the last one for a while after it ends.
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
    std::vector<int> held_pitch(frames.size(), -1);
    for (const BassNoteEvidence& n : notes) {
        if (!(n.end > n.start)) continue;
        const auto first = std::lower_bound(frames.begin(), frames.end(), n.start,
                                            [](const FrameEvidence& f, float t) { return f.end <= t; });
        for (auto f = first; f != frames.end() && f->time < n.end + bass_hold_seconds; ++f) {
            const auto i = static_cast<std::size_t>(f - frames.begin());
            if (detail::fmin(f->end, n.end) > detail::fmax(f->time, n.start)) {
                out[i][n.pitch_class % 12] += 1.0f;
            } else if (n.start > held_start[i]) {
                held_start[i] = n.start;
                held_pitch[i] = n.pitch_class % 12;
            }
        }
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const bool sounding = std::any_of(out[i].begin(), out[i].end(), [](float v) { return v > 0.0f; });
        if (!sounding && held_pitch[i] >= 0) out[i][static_cast<std::size_t>(held_pitch[i])] = held_bass_weight;
    }
    for (Bass& b : out) normalize(b);
    return out;
}

// Each frame's bass as the mean over a second around it: a walking line passes through the
// chord's third and its neighbours, but the root and fifth are what it keeps coming back to.
std::vector<Bass> spread_bass(const std::vector<Bass>& bass) {
    const std::size_t n = bass.size();
    std::vector<Bass> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t first = i > bass_spread_frames ? i - bass_spread_frames : 0;
        const std::size_t last = std::min(n - 1, i + bass_spread_frames);
        for (std::size_t k = first; k <= last; ++k)
            for (std::size_t p = 0; p < 12; ++p) out[i][p] += bass[k][p];
        normalize(out[i]);
    }
    return out;
}

// Each change of the path moves onto the clearest strike near it, without passing the changes
// beside it: a bass line that reaches the next root early leads the decoder a little ahead of
// the chord.
void snap_to_onsets(std::vector<std::size_t>& path, std::span<const float> onset) {
    const std::size_t n = path.size();
    std::vector<std::size_t> changes;
    for (std::size_t i = 1; i < n; ++i)
        if (path[i] != path[i - 1]) changes.push_back(i);
    for (std::size_t c = 0; c < changes.size(); ++c) {
        const std::size_t at = changes[c];
        const std::size_t low = std::max(c > 0 ? changes[c - 1] + 1 : 1, at > snap_frames ? at - snap_frames : 1);
        const std::size_t high = std::min(c + 1 < changes.size() ? changes[c + 1] - 1 : n - 1, at + snap_frames);
        std::size_t best = at;
        for (std::size_t k = low; k <= high; ++k)
            if (onset[k] > onset[best]) best = k;
        if (best == at || onset[best] < clear_onset || onset[best] <= onset[at]) continue;
        const std::size_t before = path[at - 1], after = path[at];
        for (std::size_t k = std::min(at, best); k < std::max(at, best); ++k) path[k] = best > at ? before : after;
        changes[c] = best;
    }
}

}  // namespace

std::vector<ChordSegment> decode_song_chords(std::span<const FrameEvidence> frames, float duration,
                                             std::span<const BassNoteEvidence> notes) {
    if (frames.empty()) return {};
    constexpr float impossible = -std::numeric_limits<float>::infinity();
    const std::vector<Bass> bass = spread_bass(frame_bass(frames, notes));
    const std::vector<Treble> treble_chroma = treble_of(frames);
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

    // Scores per frame and state; a silent frame holds only "no chord", any other only chords.
    std::vector<std::array<float, chord_states + 1>> scores(n);
    std::vector<std::array<float, chord_states + 1>> treble(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto& s = scores[i];
        s.fill(impossible);
        if (frames[i].rms < silent) {
            s[silence] = 0.0f;
            continue;
        }
        const std::array<float, 12>& chroma = treble_chroma[i].chroma;
        float cc = 0.0f;
        for (const float v : chroma) cc += v * v;
        for (std::size_t k = 0; k < chord_states; ++k) {
            const SongTemplate& t = template_of(k);
            treble[i][k] = treble_fit(chroma, cc, root_of(k), t);
            s[k] = clarity[i] * treble[i][k] + bass_fit(bass[i], root_of(k), t) + t.prior;
        }
    }

    // How clearly a new chord is struck at each frame: the chroma moved from the frames just
    // before it, or grew much louder than they were.
    std::vector<float> onset(n, 0.0f);
    for (std::size_t i = novelty_span; i + novelty_span <= n; ++i) {
        std::array<float, 12> before{}, after{};
        for (std::size_t k = 0; k < novelty_span; ++k)
            for (std::size_t p = 0; p < 12; ++p) {
                before[p] += treble_chroma[i - 1 - k].chroma[p];
                after[p] += treble_chroma[i + k].chroma[p];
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
    std::vector<float> change(n);
    for (std::size_t i = 0; i < n; ++i) change[i] = dear_change + (cheap_change - dear_change) * onset[i];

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

    snap_to_onsets(path, onset);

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
