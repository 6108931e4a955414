#include "velmora-dsp/features/beat_tracking/meter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "features/beat_tracking/compressed.hpp"
#include "features/beat_tracking/four_beat_parts.hpp"
#include "features/positive_part.hpp"

namespace velmora_dsp::features::beat_tracking::meter {

namespace {

constexpr double low_hz = 150.0, mid_hz = 5000.0, chroma_low_hz = 250.0, chroma_high_hz = 2000.0;
constexpr double crack_low_hz = 6500.0, crack_high_hz = 8000.0;
constexpr std::size_t high_stride = 4;

// Alternate beats are off-beats when they lack the kick and the snare's noise (weaker in the low
// and top bands both) and strike the middle band far weaker than the others; or when they strike
// it somewhat weaker while the chords change only every eight beats, and neither their low nor
// their top band is clearly stronger (as the kick's or the snare's beats of a fast song are).
// Sixteenth hats strike the top band and a syncopated bass or a pushed kick the low band on the
// off-beats as well, so off-beats often match the beats in one of those two bands.
constexpr double off_beat_bands = 0.95, no_drum_bands = 1.1;
constexpr double clear_alternation = 0.65, weak_alternation = 0.85, eight_beat_bars = 0.62;
// Below this harmonic change the chroma does not hear the chords at all (a quiet pad under loud
// drums and bass); without chords to go by, off-beats must lack the drums plainly, since a kick
// under a loud bass line barely shows in the bands.
constexpr double audible_change = 0.05, bare_off_beat_bands = 0.7;
// Half-way between the beats this share of the low and middle bands on them: eighth notes
// between quarter-note beats (a bass in eighths at 140), not the sixteenths of a doubled reading;
// the chords' eight-beat bars are then two-bar chords of a fast song.
constexpr double eighths_between = 0.6;
// The chroma's step from each beat to the next, on the weaker beats against the stronger (the
// upper quartile of each): a line that takes a new note on every beat (a walking bass in
// quarters under chords of two bars, fast) steps this much more on the weaker beats than on
// the stronger, where a slow song's eighth notes or stabs at twice its tempo step no more
// (1.06 at most over the tuning sets, a walking line 1.57 and more), so the chords alone do not
// halve it.
constexpr double walking_steps = 1.3;
// Weaker beats whose chroma plainly stays put (median step this share of the stronger beats' or
// less, the upper quartile that share) are off-beats once the chords keep even loosely to eight
// beats: a syncopated bass under busy kicks, the chords lasting two bars of a slow song.
constexpr double still_median = 0.6, still_upper = 0.8, loose_eight_beat_bars = 0.5;
// Chords keeping to eight tracked beats this strictly (a slow song's bar tracked at twice its
// tempo; a fast song's chords of one bar read 0.22 at most) halve the beats where hats are heard
// and every other tracked beat strikes the low and the top band weaker (see off_beat_bands: no
// kick and no snare of its own) and eighth notes do not fill the space between them (see
// eighths_between), however hard they strike the middle band: off-beat stabs, busy kicks or a
// bass on the "and"s keep the middle band even (0.89-0.98 on slow songs so read at twice their
// tempo, 0.87-0.97 in their chords, 0.42-0.59 half-way; a fast syncopated line under busy kicks
// and chords of two bars read 0.92 in its chords and 0.75 half-way).
constexpr double strict_eight_beat_bars = 0.85;
// Chords keeping to eight tracked beats at least this loosely let the kick's period halve them;
// a fast song's chords of one bar read 0.22 at most, slow songs' at twice their tempo 0.39 and
// up.
constexpr double kick_eight_beat_bars = 0.3;
// The low band's part repeating every four tracked beats this share of its mean or more, and this
// many times the part repeating every two, is a kick once in four beats: none of the 300 rendered
// grid songs read at their own tempo (four sound fonts) reaches both, 29 of the 93 read at twice
// it do. A bass root or the keys' strike on beat 1 alone gives a part every four beats too, mostly
// beside the kick's alternation every two (4 of about 540 note-set mixes at their own tempo reach
// both; the chords are asked as well).
constexpr double kick_four_beat_share = 0.75, kick_over_two_beat = 3.0;
// The top band's part repeating every four tracked beats this share of its mean or more is the
// snare's noise once in four beats: 0.46 at most on the 667 grid songs and note-set mixes read at
// their own tempo, 0.7 and up on a share of those read at twice it (the FM font's kick too soft
// for the low band to tell).
constexpr double snare_four_beat_share = 0.7;
// The snare's band (see FrameAccents::crack) at one tracked beat of four this share of its mean
// above the next strongest, two tracked beats after the chords change: the snare on 2 and 4 of
// a song read at twice its tempo, where busy kicks, sixteenth hats and a bass in eighths make its
// "and"s strike the broader bands like its beats. Of the 734 grid songs and mixes read at their
// own tempo that could halve, 26 have the band's strongest beat so placed, 0.24 at most above the
// rest; 15 of the 32 slow songs no other cue halved read 0.29 and up so placed (the snare's noise
// of the softer fonts, plainest under TimGM), as do 203 of all 387 readings at twice the tempo. A
// crash on beat 1 stands alone as well, on the chords' beat.
constexpr double snare_alone = 0.28;
// Some fonts' snares barely stand out in any band's rises under sixteenth hats, busy kicks and
// stabs, but their noise rings on: the top band's level this long (seconds) after a tracked beat,
// at one tracked beat of four this share of its mean above the next strongest, two beats from
// the chords' change, halves the beats where the chords keep at least loosely to eight of them
// (see loose_eight_beat_bars). Slow songs so read at twice their tempo stand out 0.13 to 1.7;
// the songs read at their own tempo whose chords keep so to eight beats 0.13 at most, and that
// one not two beats from the chords' change.
constexpr double ring_delay = 0.116, ring_alone = 0.1;
// The chords' beat for the ring: the beat of four where they change most, or one changing nearly
// as much (a slow song's chords change on its beat 1, every eighth tracked beat, and now and then
// the tracked beat after it changes as much in the chroma).
constexpr double ring_chords_near = 0.95;
// A half-time groove (the snare on 3 alone) rings once in four beats as well, and repeated chords
// can keep its bars to eight beats as loosely; but its chords change on beat 1 of every four
// tracked beats: there at least this many times the other three beats' mean (1.87 and up on
// those the ring would halve), on slow songs read at twice their tempo 1.6 at most.
constexpr double ring_bar_chords = 1.7;
// The snare's band (see FrameAccents::crack) on the ring's parity of the tracked beats at least
// this share of its strikes on the other: the ringing snare's own crack (1.07 and up on the slow
// songs it halved). A fast song's side stick on 2 and 4 under something ringing on 3 cracks on
// the other parity (0.58).
constexpr double ring_own_crack = 1.0;
// The chords' beat for it: the harmonic change there more than this many times the other three
// beats' mean (1.2 and up on those 15 songs; chords struck once a bar without drums, tracked at
// eleven beats a bar, change alike on every beat: 1.02).
constexpr double chords_beat_above = 1.1;
// Between the tracked beats (a third to two thirds of the way) the top band strikes below this
// share of its strikes on them: 0.28 and up on the 1100 rendered songs and mixes read at their
// own tempo (0.43 and up but for one FM song at 179 BPM), 0.07-0.23 on those read at twice it
// with eighth hats.
constexpr double hats_between_beats = 0.25;
// The top band's part every two tracked beats this share of its mean or more, its part every four
// below this share of that: a crack on every other beat (on none of those songs: 0.8 and up only
// beside a part every four of at least a fifth of it).
constexpr double crack_every_other = 0.8, crack_alone = 0.2;
// Hats or a snare heard at all: the top band rises over the song at least this share of the
// middle band's (0.43 and up on those songs, 0.59 and up on those the snare's period halves, a
// click track 0.31, a walking line under held keys without drums 0.12).
constexpr double hats_heard = 0.4;
// Off-beats of a bass in eighths strike the top band below this share of the beats'.
constexpr double bass_only_top_band = 0.7;
// Off-beats under busy kicks: the low band up to this share of the beats', the top band below
// this share.
constexpr double busy_low_band = 1.3, busy_top_band = 0.9, busy_steps = 1.2;
// Between the beats nearly as much kick and snare as on them: the beats may be every other one.
constexpr double doubling_above = 0.9;
// Between the beats a little less kick and snare than on them (a fast song's snare softer than
// its kick), and the chroma stepping on those points at least `walking_steps` times as much as on
// the beats (its upper quartile): the line takes a new note there as often, and the beats are
// every other one (fast songs read half from the start: 0.71-0.87 here and 1.9 and up; slow songs
// whose "and"s strike as hard step 0.66 at most there).
constexpr double doubling_walking_above = 0.7;
// The fastest tempo the strikes between the beats double a reading to: a song of 92 BPM with
// eighth notes in the bass and busy kicks strikes as hard half-way, and read 184 (the range asked
// for may reach further, for a reading that lies just outside it and the line through its beats).
constexpr float fastest_doubled_bpm = 180.0f;
// The low band's part every two tracked beats at this share of its mean or more: the kick (or
// the bass with it) plainly strikes every other tracked beat, as it does on 1 and 3 of a song read
// at its own tempo. Off-beats under busy kicks, which the chroma's still steps halve, strike the
// low band about as hard as the beats (0.0-0.95 on those songs; 1.3 and 2.8 on held roots and a
// syncopated line at 159 and 169 BPM that the still chroma halved).
constexpr double kick_takes_turns = 1.0;
// Between the beats this much more kick and snare than on them: the beats sit on the "and"
// (unless they are every other beat).
constexpr double shift_above = 1.3;
// Somewhere 0.3 to 0.42 of the way to the next beat this much of the drums on the beats, and
// that many times what lies half and two thirds of the way: the beats sit on a swung "and"
// (a shuffle puts the beat a third of the way on, a lighter swing of 0.62 at 0.38).
constexpr double swung_and_above = 0.45, swing_contrast = 2.0;
// A shuffle's off-beat stabs and bass on the swung "and" can outweigh the beats in every band;
// the backbeat then tells them apart: strikes a third of the way on that plainly hold the kick
// on one beat of two and the snare's (or side stick's) crack on the other, half as plainly again
// as the tracked ones do, are the beats.
constexpr double backbeat_strikes_above = 0.3, clear_backbeat = 0.4, backbeat_contrast = 1.5;
// Where the strikes between the beats peak, to a fiftieth of a beat: a swing puts the "and"
// late in the beat, so a peak before half-way means the beats found are the swung "and" and the
// peak the beat. Heard plainly (this share of the beats' own strikes and this many times what
// lies half-way) it moves the beats even when the two lie close (a swing of 0.58 puts the beat
// 0.42 on, a few frames from half-way); a straight "and" peaks at half-way and moves nothing.
constexpr double latest_swung_beat = 0.46, earliest_swung_beat = 0.28;
// Beats tracked on every other off-beat of a song twice as fast (stabs and a bass in eighths on
// the "and"s, 158 read at 79): a quarter and three quarters of the way the low and middle bands
// strike at least this share of the beats', and the top band (the snare's noise, the hats'
// accent) this many times harder than on the beats. The beats are then those quarter points.
constexpr double quarter_strikes = 0.75, quarter_top_above = 1.25;
// Beats whose top band (the hats' accent on the beat, the snare's noise on 2 and 4) strikes
// this many times weaker than half-way between them, while the backbeat is heard there at least
// as plainly, sit on the "and": kicks on every "and" or stabs there can outweigh the beats in the
// lower bands (a 110 BPM groove under FM drums had every beat on the "and"). Grooves tracked on
// their beats read 1.06 at most, on the "and" 1.11 and more; open hi-hats on every "and" strike
// the top band harder there too, but the snare's backbeat stays on the beats.
constexpr double and_top_above = 1.08;
// Both parities of the beats strike the low band at least this share of its strikes half-way:
// a kick on every beat (1.15 and up under open hats on every "and"). Grooves tracked on the "and"
// whose busy kicks or syncopated bass took turns there more plainly than the kick and a soft
// snare on the beats read 0.31 to 0.95: one parity of them meets little more than the hats and
// the bass's passing notes (two more, at 1.07 and 1.09, stay on the "and").
constexpr double kick_every_beat = 1.0;
// Where that low band says a kick strikes every beat, the snare's band (see FrameAccents::crack)
// still tells a backbeat moved onto the "and" from open hats there: its stronger parity half-way
// between the beats at least this many times its stronger parity on them, while the top band
// there stays below `open_hats_above` times its strikes on the beats. Grooves tracked on the
// "and" read 1.19-1.56 in the snare's band and 1.11-1.26 in the top band; open hats on every
// "and" blaze at 2.04-2.84 in the top band, or (the FM font's) strike the snare's band 0.7 at
// most as hard half-way.
constexpr double snare_band_on_and = 1.1, open_hats_above = 1.6;

// The bars' backbeat (see bar_backbeat): the drums weigh in full from this contrast on and less
// below it, down to nothing where they strike every beat alike; from the second on (the songs
// whose chords rightly moved bar 1 a beat read 0.14 at most, a backbeat under a busy kick 0.40)
// they set which two beats of four begin the bars whatever the chords read.
constexpr double plain_backbeat = 0.1, clear_backbeat_parity = 0.25;
constexpr std::array<float, 7> swung_beat_fractions{0.30f, 1.0f / 3.0f, 0.34f, 0.36f, 0.38f, 0.40f, 0.42f};

}  // namespace

AccentCurves::AccentCurves(std::uint64_t bins, std::uint64_t frame_size, std::uint32_t sample_rate) {
    const double bin_hz = frame_size > 0 ? static_cast<double>(sample_rate) / static_cast<double>(frame_size) : 0.0;
    used_ = static_cast<std::size_t>(bins);
    auto bin_of = [&](double hz) {
        return bin_hz > 0.0 ? std::min<std::size_t>(used_, static_cast<std::size_t>(hz / bin_hz) + 1) : used_;
    };
    low_end_ = bin_of(low_hz);
    mid_end_ = bin_of(mid_hz);
    crack_from_ = bin_of(crack_low_hz);
    crack_to_ = bin_of(crack_high_hz);
    std::vector<std::int8_t> pitch_class(used_, -1);  // -1 outside the chroma range
    for (std::size_t b = 1; b < used_ && bin_hz > 0.0; ++b) {
        const double hz = static_cast<double>(b) * bin_hz;
        if (hz < chroma_low_hz || hz > chroma_high_hz) continue;
        const long semitone = std::lround(12.0 * std::log2(hz / 440.0)) + 9;  // 0 for C
        pitch_class[b] = static_cast<std::int8_t>(((semitone % 12) + 12) % 12);
    }
    // Only the bins the walk reads: below the top band, and every fourth in it.
    for (std::size_t b = 0; b < used_; b += b < mid_end_ ? 1 : high_stride) {
        if (pitch_class[b] >= 0) chroma_bins_.push_back({b, static_cast<std::size_t>(pitch_class[b])});
    }
    previous_.assign(used_, 0.0f);
}

void AccentCurves::add(std::span<const float> frame) {
    FrameAccents a;
    const std::size_t n = std::min(used_, frame.size());
    const std::size_t low_end = std::min(low_end_, n), mid_end = std::min(mid_end_, n);
    // Every bin below the top band, compressed as one run. The top band only tells a noise
    // burst from none: every fourth of its bins will do, gathered into a run of their own.
    current_.resize(used_);
    compressed_magnitudes(frame.data(), mid_end, current_.data());
    top_.clear();
    for (std::size_t b = mid_end; b < n; b += high_stride) top_.push_back(frame[b]);
    compressed_magnitudes(top_.data(), top_.size(), top_.data());
    for (std::size_t b = mid_end, i = 0; b < n; b += high_stride, ++i) current_[b] = top_[i];
    for (const float v : top_) a.ring += v;
    // The snare's band: the top band's bins in it, read before the walk below moves them on.
    if (started_) {
        for (std::size_t b = mid_end; b < std::min(crack_to_, n); b += high_stride)
            if (b >= crack_from_) a.crack += positive_part(current_[b] - previous_[b]);
    }
    // Each band's rises in a register of its own, bins ascending: the order of one walk.
    const auto rises = [&](std::size_t from, std::size_t to, std::size_t step) {
        float sum = 0.0f;
        for (std::size_t b = from; b < to; b += step) {
            if (started_) sum += positive_part(current_[b] - previous_[b]);
            previous_[b] = current_[b];
        }
        return sum;
    };
    a.low = rises(0, low_end, 1);
    a.mid = rises(low_end, mid_end, 1);
    a.high = rises(mid_end, n, high_stride);
    for (const auto& [b, pitch_class] : chroma_bins_) {
        if (b < n) a.chroma[pitch_class] += positive_part(frame[b]);
    }
    for (float* v : {&a.low, &a.mid, &a.high, &a.crack, &a.ring})
        if (!std::isfinite(*v)) *v = 0.0f;
    for (float& v : a.chroma)
        if (!std::isfinite(v)) v = 0.0f;
    started_ = true;
    front_ = mid_end;
    frames_.push_back(a);
}

namespace {

struct Bands {
    double low = 0.0, mid = 0.0, high = 0.0;
    double crack = 0.0;
    double ring = 0.0;
};

class Reader {
public:
    Reader(std::span<const FrameAccents> frames, FrameClock clock) : frames_(frames), clock_(clock) {
        for (const FrameAccents& f : frames) {
            mean_.low += f.low, mean_.mid += f.mid, mean_.high += f.high;
            mean_.crack += f.crack;
            mean_.ring += f.ring;
        }
        const double n = std::max<double>(1.0, static_cast<double>(frames.size()));
        for (double* v : {&mean_.low, &mean_.mid, &mean_.high, &mean_.crack, &mean_.ring}) *v = *v / n + 1e-9;
    }

    // The top band's rises over the song against the middle band's: hats and snares strike far
    // above 5 kHz, a click, a bass or keys barely.
    double top_over_middle() const { return mean_.high / mean_.mid; }

    double frame_of(double t) const {
        return (t * clock_.sample_rate - static_cast<double>(clock_.centre)) / static_cast<double>(clock_.hop);
    }

    // The largest rise of each band within two frames of `t`, against the band's mean.
    Bands at(double t) const {
        Bands out;
        if (frames_.empty()) return out;
        const long q = std::lround(frame_of(t));
        const long last = static_cast<long>(frames_.size()) - 1;
        for (long k = std::max(0L, q - 2); k <= std::min(last, q + 2); ++k) {
            const FrameAccents& f = frames_[static_cast<std::size_t>(k)];
            out.low = std::max(out.low, static_cast<double>(f.low));
            out.mid = std::max(out.mid, static_cast<double>(f.mid));
            out.high = std::max(out.high, static_cast<double>(f.high));
            out.crack = std::max(out.crack, static_cast<double>(f.crack));
        }
        out.low /= mean_.low, out.mid /= mean_.mid, out.high /= mean_.high, out.crack /= mean_.crack;
        return out;
    }

    // The top band's level a snare's ring after `t` (see ring_delay), against its mean.
    double ring_after(double t) const {
        const long q = std::lround(frame_of(t + ring_delay));
        if (q < 0 || q >= static_cast<long>(frames_.size())) return 0.0;
        return frames_[static_cast<std::size_t>(q)].ring / mean_.ring;
    }

    // The three bands' rises of the frame nearest `t`, each against its mean, summed.
    double rise(double t) const {
        const long q = std::lround(frame_of(t));
        if (frames_.empty() || q < 0 || q >= static_cast<long>(frames_.size())) return 0.0;
        const FrameAccents& f = frames_[static_cast<std::size_t>(q)];
        return f.low / mean_.low + f.mid / mean_.mid + f.high / mean_.high;
    }

    // Pitch-class profile of the frames from `from` to `to` (seconds), summing to 1 (or all 0).
    std::array<double, 12> chroma(double from, double to) const {
        std::array<double, 12> out{};
        if (frames_.empty()) return out;
        const long a = std::max(0L, static_cast<long>(std::ceil(frame_of(from))));
        const long b = std::min(static_cast<long>(frames_.size()), static_cast<long>(std::ceil(frame_of(to))));
        for (long k = a; k < b; ++k)
            for (std::size_t c = 0; c < 12; ++c) out[c] += frames_[static_cast<std::size_t>(k)].chroma[c];
        const double sum = std::accumulate(out.begin(), out.end(), 0.0);
        if (sum > 1e-12)
            for (double& v : out) v /= sum;
        return out;
    }

private:
    std::span<const FrameAccents> frames_;
    FrameClock clock_;
    Bands mean_;
};

// Beats of a list, every other one from `parity` on.
std::vector<float> every_other(std::span<const float> beats, std::size_t parity) {
    std::vector<float> out;
    for (std::size_t i = parity; i < beats.size(); i += 2) out.push_back(beats[i]);
    return out;
}

std::vector<float> with_midpoints(std::span<const float> beats) {
    std::vector<float> out;
    for (std::size_t i = 0; i < beats.size(); ++i) {
        out.push_back(beats[i]);
        if (i + 1 < beats.size()) out.push_back(0.5f * (beats[i] + beats[i + 1]));
    }
    return out;
}

// The points `fraction` of the way from each beat to the next.
std::vector<float> between(std::span<const float> beats, float fraction) {
    std::vector<float> out;
    for (std::size_t i = 0; i + 1 < beats.size(); ++i) out.push_back(beats[i] + fraction * (beats[i + 1] - beats[i]));
    return out;
}

// Harmonic change at each beat: the pitch classes of the `span` beats before against the
// `span` after (0 at the ends). Over a bar's span, a window that begins on a bar line holds one
// chord, and one that begins elsewhere holds parts of two.
std::vector<double> harmonic_change(std::span<const float> beats, const Reader& read, std::size_t span) {
    const std::size_t n = beats.size();
    std::vector<double> change(n, 0.0);
    for (std::size_t i = span; i + span < n; ++i) {
        const auto before = read.chroma(beats[i - span], beats[i]);
        const auto after = read.chroma(beats[i], beats[i + span]);
        double dot = 0.0, na = 0.0, nb = 0.0;
        for (std::size_t c = 0; c < 12; ++c) dot += before[c] * after[c], na += before[c] * before[c], nb += after[c] * after[c];
        change[i] = na > 1e-12 && nb > 1e-12 ? 1.0 - dot / std::sqrt(na * nb) : 0.0;
    }
    return change;
}

// The backbeat over beats of four: the low band's share on beats 0 and 2 above its share on 1
// and 3 (`kick`), and the top band's share on 1 and 3 above that on 0 and 2 (`snare`). Both
// positive when beats 0 and 2 hold the kick and 1 and 3 the snare, both negative the other way,
// near 0 when the drums strike every beat alike.
struct Backbeat {
    double kick = 0.0, snare = 0.0;
    double contrast() const { return kick + snare; }
    // Kick and snare on alternate beats. A piano striking its chords and their bass notes
    // together on 1 and 3 tilts the two bands opposite ways: no backbeat to set the bars by.
    bool alternates() const { return kick * snare > 0.0; }
};

Backbeat bar_backbeat(const std::array<double, 4>& kick, const std::array<double, 4>& snare) {
    const double kicks = kick[0] + kick[1] + kick[2] + kick[3], snares = snare[0] + snare[1] + snare[2] + snare[3];
    return {kicks > 1e-12 ? (kick[0] + kick[2] - kick[1] - kick[3]) / kicks : 0.0,
            snares > 1e-12 ? (snare[1] + snare[3] - snare[0] - snare[2]) / snares : 0.0};
}

struct BarPhase {
    std::size_t phase = 0;
    bool from_drums = false;  // the backbeat alone puts beat 1 on this beat or two beats on
};

// Which beat of four begins the bars: the chords change on beat 1, the kick (the low band)
// falls on 1 and 3, the snare (its noise in the top band, over the hats on every beat) on 2
// and 4. The drums count as far as that backbeat is heard: a side stick and a bass on every beat
// strike both pairs of beats alike, and their small differences say nothing.
BarPhase bar_phase(std::span<const float> beats, const Reader& read) {
    const std::size_t n = beats.size();
    if (n < 8) return {};
    std::vector<Bands> accents(n);
    for (std::size_t i = 0; i < n; ++i) accents[i] = read.at(beats[i]);
    const std::vector<double> change = harmonic_change(beats, read, 4);
    std::array<double, 4> kick{}, snare{}, harmony{};
    std::array<double, 4> count{};
    for (std::size_t i = 0; i < n; ++i) {
        kick[i % 4] += accents[i].low;
        snare[i % 4] += accents[i].high;
        harmony[i % 4] += change[i];
        count[i % 4] += 1.0;
    }
    for (std::size_t p = 0; p < 4; ++p) {
        kick[p] /= std::max(1.0, count[p]), snare[p] /= std::max(1.0, count[p]), harmony[p] /= std::max(1.0, count[p]);
    }
    const Backbeat backbeat = bar_backbeat(kick, snare);
    const double contrast = backbeat.contrast();
    // Low and top bands taking opposite sides say nothing of the bars (a walking or syncopated
    // bass striking 2 and 4 harder than the kick does 1 and 3, under a snare there; a piano's
    // chords struck with their bass notes on 1 and 3): the chords alone decide. So they do
    // without drums heard at all (the top band barely rising against the middle), where the
    // bands' tilt is the keys' and the bass's rhythm.
    const bool backbeat_heard = backbeat.alternates() && read.top_over_middle() >= hats_heard;
    const double drums_weight = backbeat_heard ? 0.25 * std::min(1.0, std::fabs(contrast) / plain_backbeat) : 0.0;
    double best = -1e300;
    BarPhase out;
    for (std::size_t p = 0; p < 4; ++p) {
        const std::size_t two = (p + 1) % 4, three = (p + 2) % 4, four = (p + 3) % 4;
        const double drums = (kick[p] + kick[three] - kick[two] - kick[four]) + (snare[two] + snare[four] - snare[p] - snare[three]);
        // The chords' change on beat 1 against the other beats settles 1 against 3.
        const double score = drums_weight * drums + 4.0 * (harmony[p] - (harmony[two] + harmony[three] + harmony[four]) / 3.0);
        if (score > best) best = score, out.phase = p;
    }
    out.from_drums = backbeat_heard && std::fabs(contrast) >= clear_backbeat_parity &&
                     (out.phase % 2 == 0) == (contrast > 0.0);
    return out;
}

// How strongly the chords keep to every eighth beat and never change four beats later: 1 when
// they change only every eight beats (the bars of a doubled reading), 0 when they change as
// often four beats on.
// Mean harmonic change at each beat of N.
template <std::size_t N>
std::array<double, N> change_by_beat_of(const std::vector<double>& change) {
    std::array<double, N> sum{};
    std::array<double, N> count{};
    for (std::size_t i = 0; i < change.size(); ++i) sum[i % N] += change[i], count[i % N] += 1.0;
    for (std::size_t p = 0; p < N; ++p) sum[p] /= std::max(1.0, count[p]);
    return sum;
}

double eight_beat_harmony(const std::array<double, 8>& sum) {
    const auto peak = static_cast<std::size_t>(std::max_element(sum.begin(), sum.end()) - sum.begin());
    return sum[peak] >= audible_change ? (sum[peak] - sum[(peak + 4) % 8]) / sum[peak] : 0.0;
}

}  // namespace

namespace {

// How the drums and the chords lie against a list of beats.
struct Evidence {
    double alternation = 1.0;    // the weaker parity's middle band against the stronger's
    bool even_stronger = true;
    double eights = 0.0;         // eight_beat_harmony
    std::size_t eights_peak = 0; // the beat of eight where the chords change most
    // The weaker parity's low and top bands against the stronger's, the larger of the two: below
    // 1 when it lacks the kick as well as the snare's noise (off-beats), above when it holds one
    // of them (the other drum's beats).
    double weaker_bands = 1.0;
    double weaker_low = 1.0, weaker_high = 1.0;  // the two bands of weaker_bands on their own
    double drums_between = 0.0;  // low and middle bands half-way between the beats against on them
    bool chords_heard = false;   // the chroma changes audibly somewhere
    // The chroma's steps from beat to beat on the weaker parity against the stronger's: the
    // medians' and the upper quartiles' ratios (1 without steps to compare).
    double steps_median = 1.0, steps_upper = 1.0;
};

// Low and middle bands at the points `fraction` of the way between the beats, against on them.
double drums_at(std::span<const float> beats, const Reader& read, float fraction) {
    if (beats.size() < 2) return 0.0;
    double on = 0.0, off = 0.0;
    for (float t : beats) {
        const Bands a = read.at(t);
        on += a.low + a.mid;
    }
    const std::vector<float> points = between(beats, fraction);
    for (float t : points) {
        const Bands a = read.at(t);
        off += a.low + a.mid;
    }
    return off / static_cast<double>(points.size()) / std::max(on / static_cast<double>(beats.size()), 1e-12);
}

struct StrikePeak {
    double fraction = 0.5;
    double against_beats = 0.0;  // the peak's strikes against the beats' own
    double against_half = 0.0;   // against the strikes half-way between the beats
};

// The peak of the mean rise between the beats, looked for from `from` to `to` of the way.
StrikePeak strike_peak(std::span<const float> beats, const Reader& read, double from, double to) {
    constexpr int steps = 50;
    std::array<double, steps> mean{};
    if (beats.size() < 2) return {};
    for (std::size_t i = 0; i + 1 < beats.size(); ++i)
        for (int k = 0; k < steps; ++k) mean[k] += read.rise(beats[i] + (beats[i + 1] - beats[i]) * k / steps);
    const auto first = static_cast<int>(std::ceil(from * steps)), last = static_cast<int>(std::floor(to * steps));
    int peak = first;
    for (int k = first; k <= last; ++k)
        if (mean[k] > mean[peak]) peak = k;
    StrikePeak out;
    out.fraction = static_cast<double>(peak) / steps;
    const double on = std::max({mean[0], mean[1], mean[steps - 1]});
    const double half = std::max({mean[steps / 2 - 1], mean[steps / 2], mean[steps / 2 + 1]});
    out.against_beats = mean[peak] / std::max(on, 1e-12);
    out.against_half = mean[peak] / std::max(half, 1e-12);
    return out;
}

// How plainly the beats alternate kick and snare: the low band stronger on one parity, the
// middle and top bands on the other, each as a contrast of -1 to 1; 0 when both parities strike
// alike.
double backbeat(std::span<const float> beats, const Reader& read) {
    Bands parity[2];
    for (std::size_t i = 0; i < beats.size(); ++i) {
        const Bands a = read.at(beats[i]);
        parity[i % 2].low += a.low, parity[i % 2].mid += a.mid, parity[i % 2].high += a.high;
    }
    const auto contrast = [](double a, double b) { return (a - b) / std::max(a + b, 1e-12); };
    const double kick = contrast(parity[0].low, parity[1].low);
    const double crack = contrast(parity[1].mid + parity[1].high, parity[0].mid + parity[0].high);
    return std::fabs(kick + crack);
}

// The low band on the parity of beats that strikes it less, against its strikes half-way between
// the beats: a kick (or the bass's note) on every beat holds both parities above the "and"s; on
// beats tracked on the "and" one parity at least falls to the level of the true beats between.
double low_on_every_beat(std::span<const float> beats, std::span<const float> halves, const Reader& read) {
    if (beats.size() < 2 || halves.empty()) return 0.0;
    double parity[2] = {0.0, 0.0}, between_beats = 0.0;
    for (std::size_t i = 0; i < beats.size(); ++i) parity[i % 2] += read.at(beats[i]).low;
    for (float t : halves) between_beats += read.at(t).low;
    const double n_even = std::ceil(static_cast<double>(beats.size()) / 2.0);
    const double n_odd = std::floor(static_cast<double>(beats.size()) / 2.0);
    const double weaker = std::min(parity[0] / n_even, parity[1] / n_odd);
    return weaker / std::max(between_beats / static_cast<double>(halves.size()), 1e-12);
}

// The mean top band at the beats.
double top_band(std::span<const float> beats, const Reader& read) {
    double sum = 0.0;
    for (float t : beats) sum += read.at(t).high;
    return beats.empty() ? 0.0 : sum / static_cast<double>(beats.size());
}

// The snare's band on each parity of the beats, the mean of its strikes there.
std::array<double, 2> snare_band_parities(std::span<const float> beats, const Reader& read) {
    double sum[2] = {0.0, 0.0}, count[2] = {0.0, 0.0};
    for (std::size_t i = 0; i < beats.size(); ++i) sum[i % 2] += read.at(beats[i]).crack, count[i % 2] += 1.0;
    return {sum[0] / std::max(1.0, count[0]), sum[1] / std::max(1.0, count[1])};
}

// The snare's band on the parity of beats that strikes it harder (the snare's 2 and 4 where the
// beats are right).
double snare_band_backbeat(std::span<const float> beats, const Reader& read) {
    const std::array<double, 2> parities = snare_band_parities(beats, read);
    return std::max(parities[0], parities[1]);
}

// The median and upper quartile of a list (0 when empty).
std::pair<double, double> median_and_upper(std::vector<double> v) {
    if (v.empty()) return {0.0, 0.0};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[v.size() * 3 / 4]};
}

Evidence evidence_of(std::span<const float> beats, const Reader& read) {
    Evidence e;
    // Kick and snare strike the middle band hardest; hats, bass notes and chord stabs less. At
    // twice the tempo every other beat is an off-beat without either drum.
    Bands parity[2];
    for (std::size_t i = 0; i < beats.size(); ++i) {
        const Bands a = read.at(beats[i]);
        parity[i % 2].low += a.low, parity[i % 2].mid += a.mid, parity[i % 2].high += a.high;
    }
    const double n_even = std::ceil(static_cast<double>(beats.size()) / 2.0);
    const double n_odd = std::floor(static_cast<double>(beats.size()) / 2.0);
    const double even = parity[0].mid / n_even, odd = parity[1].mid / n_odd;
    e.alternation = std::min(even, odd) / std::max({even, odd, 1e-12});
    e.even_stronger = even >= odd;
    const Bands& strong = parity[e.even_stronger ? 0 : 1];
    const Bands& weak = parity[e.even_stronger ? 1 : 0];
    const double n_strong = e.even_stronger ? n_even : n_odd, n_weak = e.even_stronger ? n_odd : n_even;
    auto share = [&](double w, double s) { return (w / n_weak) / std::max(s / n_strong, 1e-12); };
    e.weaker_low = share(weak.low, strong.low);
    e.weaker_high = share(weak.high, strong.high);
    e.weaker_bands = std::max(e.weaker_low, e.weaker_high);
    const std::vector<double> change = harmonic_change(beats, read, 2);
    const std::array<double, 8> by_beat = change_by_beat_of<8>(change);
    e.chords_heard = *std::max_element(by_beat.begin(), by_beat.end()) >= audible_change;
    e.eights = eight_beat_harmony(by_beat);
    e.eights_peak = static_cast<std::size_t>(std::max_element(by_beat.begin(), by_beat.end()) - by_beat.begin());
    e.drums_between = drums_at(beats, read, 0.5f);
    const std::vector<double> steps = harmonic_change(beats, read, 1);
    std::vector<double> by_parity[2];
    for (std::size_t i = 1; i + 1 < steps.size(); ++i) by_parity[i % 2].push_back(steps[i]);
    const auto [strong_median, strong_upper] = median_and_upper(std::move(by_parity[e.even_stronger ? 0 : 1]));
    const auto [weak_median, weak_upper] = median_and_upper(std::move(by_parity[e.even_stronger ? 1 : 0]));
    if (strong_median > 1e-12) e.steps_median = weak_median / strong_median;
    if (strong_upper > 1e-12) e.steps_upper = weak_upper / strong_upper;
    return e;
}

// Every other beat of the list lacks the drums plainly (see the limits above).
bool banded_off_beats(const Evidence& e) {
    return e.weaker_bands < (e.chords_heard ? off_beat_bands : bare_off_beat_bands) && e.alternation < clear_alternation;
}

// Every other beat of the list is an off-beat (see the limits above).
bool alternate_off_beats(const Evidence& e) {
    // Unheard chords give no eight-beat bars (eights 0).
    const bool harmonic =
        e.weaker_bands < no_drum_bands && e.alternation < weak_alternation && e.eights > eight_beat_bars;
    return banded_off_beats(e) || harmonic;
}

// The weaker beats strike the low band no harder than the others (a bass in eighths), far weaker
// in the top and middle bands: no snare and no kick of their own. A fast song's kick beats,
// weaker in the middle band than its snare's, strike the low band harder. Only where chords are
// heard: a quiet kick under a loud bass line looks the same.
bool bass_only_off_beats(const Evidence& e) {
    return e.chords_heard && e.weaker_low <= 1.0 && e.weaker_high < bass_only_top_band &&
           e.alternation < clear_alternation;
}

// The weaker beats lack the kick and the snare: neither band clearly stronger than on the other
// beats, or only the low band a little, without the snare's noise (busy kicks and a syncopated
// bass on the "and"s), and the chroma stepping on them no more than on the others: a fast
// song's kick beats, as strong in the top band, hold beat 1 and its chord changes.
bool without_drums(const Evidence& e) {
    return e.weaker_bands < no_drum_bands ||
           (e.weaker_low < busy_low_band && e.weaker_high < busy_top_band && e.steps_median <= busy_steps);
}

// The kick once in four tracked beats halves them unless the chords plainly change every four
// (a fast song's bars, its bass root on beat 1 alone giving the low band a period of four too);
// the snare's noise once in four halves them as it is, where the top band strikes like drums at
// all (a walking line's upper partials under held keys, without drums, give it a period of four
// too).
bool four_beat_drums(const FourBeatParts& low, const FourBeatParts& high, const Evidence& e, const Reader& read) {
    // Eighth notes between the tracked beats (a slapped line at 143) are no off-beats of a doubled
    // reading, whose bass period of four beats is then a bar's figure, not the kick's.
    const bool kick = low.every_four >= kick_four_beat_share && low.every_four >= kick_over_two_beat * low.every_two &&
                      e.drums_between < eighths_between;
    const bool snare = high.every_four >= snare_four_beat_share && read.top_over_middle() >= hats_heard;
    return (kick && (!e.chords_heard || e.eights > kick_eight_beat_bars)) || snare;
}

// The top band's strongest strikes between the beats. Swung hats strike late in the beat, so
// every point from a third to two thirds of the way is looked at.
double top_band_between(std::span<const float> beats, const Reader& read) {
    double most = 0.0;
    for (int k = 0; k <= 10; ++k) most = std::max(most, top_band(between(beats, 0.3f + 0.04f * static_cast<float>(k)), read));
    return most;
}

// The top band on the beats of the parity that strikes it less: the snare's noise on every other
// beat (a loud crack over soft hats) does not count.
double top_band_without_snare(std::span<const float> beats, const Reader& read) {
    return std::min(top_band(every_other(beats, 0), read), top_band(every_other(beats, 1), read));
}

// The top band strikes on the tracked beats and hardly at all between them: hats in eighths at
// the song's own tempo, read once a beat at twice it. Quarter hats under a snare's crack on 2
// and 4 leave the space between the beats as empty; there the top band takes turns every other
// tracked beat and hardly keeps a period of four. A click track strikes no hats at all.
bool hats_once_a_beat(std::span<const float> beats, const Reader& read, const FourBeatParts& top) {
    if (read.top_over_middle() < hats_heard) return false;
    if (top.every_two >= crack_every_other && top.every_four < crack_alone * top.every_two) return false;
    const double on = top_band_without_snare(beats, read);
    return on > 0.0 && top_band_between(beats, read) < hats_between_beats * on;
}

// Every other tracked beat is an off-beat to drop: as above, but the chords alone do not halve
// beats that have eighth notes between them, nor a line that moves on every beat; and weaker
// beats where the chroma plainly stays put go with chords that keep only loosely to eight beats,
// unless the kick takes turns with them (held roots under a kick on 1 and 3 at 159 BPM keep the
// chroma as still). Without drums heard at all (the top band barely rises against the middle) the chords are no
// cue: a bass line under chords of two bars (the demo's groove alone at 112, a walking line at
// 152) is not one under chords of a bar at half its tempo.
bool off_beats_to_drop(const Evidence& e, const FourBeatParts& low, const Reader& read) {
    if (banded_off_beats(e) || bass_only_off_beats(e)) return true;
    if (e.eights > strict_eight_beat_bars && e.weaker_bands < off_beat_bands && e.drums_between < eighths_between &&
        e.steps_upper < walking_steps && read.top_over_middle() >= hats_heard)
        return true;
    if (e.drums_between >= eighths_between || !(without_drums(e) && e.alternation < weak_alternation)) return false;
    if (read.top_over_middle() < hats_heard) return false;
    const bool eight_beat_chords = e.eights > eight_beat_bars && e.steps_upper < walking_steps;
    const bool still_between = e.eights > loose_eight_beat_bars && e.steps_median <= still_median &&
                               e.steps_upper <= still_upper && low.every_two < kick_takes_turns;
    return eight_beat_chords || still_between;
}

// The snare's band strikes one tracked beat of four alone, two beats after the one where the
// chords change plainly most (see snare_alone), where hats are heard at all.
bool snare_once_in_four(std::span<const float> beats, const FourBeatParts& crack, const Reader& read) {
    if (crack.standout < snare_alone || read.top_over_middle() < hats_heard) return false;
    const std::array<double, 4> by_beat = change_by_beat_of<4>(harmonic_change(beats, read, 4));
    const auto chords = static_cast<std::size_t>(std::max_element(by_beat.begin(), by_beat.end()) - by_beat.begin());
    const double others = (by_beat[0] + by_beat[1] + by_beat[2] + by_beat[3] - by_beat[chords]) / 3.0;
    return by_beat[chords] > chords_beat_above * others && (crack.strongest + 4 - chords) % 4 == 2;
}

// The snare's ring (see ring_alone) at one tracked beat of four alone, two beats after the
// chords' beat (of four, or of eight where the chords keep to eight beats), where hats are heard
// and the chords do not change plainly every four tracked beats (see ring_bar_chords), nor the
// snare's band strike the other beats harder (see ring_own_crack).
bool snare_rings_once_in_four(std::span<const float> beats, const Evidence& e, const FourBeatParts& ring,
                              const Reader& read) {
    if (ring.standout < ring_alone || e.eights < loose_eight_beat_bars || read.top_over_middle() < hats_heard)
        return false;
    const std::array<double, 4> by_beat = change_by_beat_of<4>(harmonic_change(beats, read, 4));
    const auto chords = static_cast<std::size_t>(std::max_element(by_beat.begin(), by_beat.end()) - by_beat.begin());
    const double others = (by_beat[0] + by_beat[1] + by_beat[2] + by_beat[3] - by_beat[chords]) / 3.0;
    if (by_beat[chords] >= ring_bar_chords * others) return false;
    const std::array<double, 2> crack = snare_band_parities(beats, read);
    if (crack[ring.strongest % 2] < ring_own_crack * crack[1 - ring.strongest % 2]) return false;
    return by_beat[(ring.strongest + 2) % 4] >= ring_chords_near * by_beat[chords] ||
           (ring.strongest + 4 - e.eights_peak % 4) % 4 == 2;
}

}  // namespace

MeterReading read_meter(std::span<const float> beats, float bpm, std::span<const FrameAccents> frames,
                        FrameClock clock, float min_bpm, float max_bpm) {
    MeterReading out;
    out.beats.assign(beats.begin(), beats.end());
    if (beats.size() < 8 || frames.empty() || !(bpm > 0.0f)) {
        if (!out.beats.empty()) out.downbeats.push_back(out.beats.front());
        return out;
    }
    const Reader read(frames, clock);
    Evidence e = evidence_of(out.beats, read);
    bool swung = false;  // moved onto the beat of a swing, not by half a beat
    if (e.drums_between > doubling_above) {
        // Half the tempo when the beats with one between each two read as beats themselves (the
        // snare between the kicks); beats on the "and" when those added ones are off-beats.
        std::vector<float> twice = with_midpoints(out.beats);
        if (2.0f * bpm <= std::min(max_bpm, fastest_doubled_bpm) && !alternate_off_beats(evidence_of(twice, read))) {
            out.beats = std::move(twice);
            out.factor = 2.0f;
        } else if (e.drums_between > shift_above) {
            out.beats = between(out.beats, 0.5f);
            out.shifted = true;
            e = evidence_of(out.beats, read);
        }
    } else if (std::vector<float> twice = with_midpoints(out.beats);
               e.drums_between > doubling_walking_above && 2.0f * bpm <= std::min(max_bpm, fastest_doubled_bpm) &&
               [&] {
                   const Evidence t = evidence_of(twice, read);
                   return t.steps_upper >= walking_steps && !alternate_off_beats(t);
               }()) {
        out.beats = std::move(twice);
        out.factor = 2.0f;
    } else {
        // A swung off-beat comes late in the beat, never early: strikes a third of the way or
        // a little more to the next beat, far above those half and two thirds of the way, are
        // the beats themselves, and the tracked ones the swung "and".
        float fraction = swung_beat_fractions.front();
        double third = 0.0;
        for (const float f : swung_beat_fractions) {
            const double d = drums_at(out.beats, read, f);
            if (d > third) third = d, fraction = f;
        }
        const double rest = std::max(drums_at(out.beats, read, 0.5f), drums_at(out.beats, read, 2.0f / 3.0f));
        std::vector<float> shifted = between(out.beats, fraction);
        const double own_backbeat = backbeat(out.beats, read), shifted_backbeat = backbeat(shifted, read);
        const bool backbeat_there = third > backbeat_strikes_above && shifted_backbeat > clear_backbeat &&
                                    shifted_backbeat > backbeat_contrast * own_backbeat;
        // Only strikes that peak before half-way are a swung beat (a straight "and" under busy
        // kicks can outweigh the beats, read a little before half-way).
        const StrikePeak peak = strike_peak(out.beats, read, earliest_swung_beat, 0.75);
        const bool early = peak.fraction <= latest_swung_beat;
        const bool plain = early && peak.against_beats > swung_and_above && peak.against_half > swing_contrast;
        if (plain || (early && ((third > swung_and_above && third > swing_contrast * rest) || backbeat_there))) {
            out.beats = std::move(shifted);
            out.shifted = true;
            swung = true;
            e = evidence_of(out.beats, read);
        } else if (2.0f * bpm <= std::min(max_bpm, fastest_doubled_bpm) &&
                   std::min(drums_at(out.beats, read, 0.25f), drums_at(out.beats, read, 0.75f)) >= quarter_strikes) {
            std::vector<float> quarters = between(with_midpoints(out.beats), 0.5f);
            if (top_band(quarters, read) > quarter_top_above * top_band(out.beats, read)) {
                out.beats = std::move(quarters);
                out.factor = 2.0f;
                out.shifted = true;
            }
        }
    }
    // Off-beats as loud as the beats in every band (busy kicks, a syncopated bass, hats) can
    // still leave the kick's or the snare's period: once in four tracked beats is twice the tempo.
    std::vector<double> low, high, crack;
    low.reserve(out.beats.size());
    high.reserve(out.beats.size());
    crack.reserve(out.beats.size());
    std::vector<double> ring;
    ring.reserve(out.beats.size());
    for (float t : out.beats) {
        const auto at = read.at(t);
        low.push_back(at.low);
        high.push_back(at.high);
        crack.push_back(at.crack);
        ring.push_back(read.ring_after(t));
    }
    const FourBeatParts top_parts = four_beat_parts(high);
    const FourBeatParts low_parts = four_beat_parts(low);
    const FourBeatParts crack_parts = four_beat_parts(crack);
    const FourBeatParts ring_parts = four_beat_parts(ring);
    const bool drums_every_four = four_beat_drums(low_parts, top_parts, e, read);
    const bool hats_once = hats_once_a_beat(out.beats, read, top_parts);
    if (out.factor == 2.0f) {
        // Doubled above.
    } else if ((0.5f * bpm >= min_bpm && (off_beats_to_drop(e, low_parts, read) || drums_every_four || hats_once)) || bpm > max_bpm) {
        out.beats = every_other(out.beats, e.even_stronger ? 0 : 1);
        out.factor = 0.5f;
    } else if (0.5f * bpm >= min_bpm && snare_once_in_four(out.beats, crack_parts, read)) {
        // The snare's beat and the chords' stay.
        out.beats = every_other(out.beats, crack_parts.strongest % 2);
        out.factor = 0.5f;
    } else if (0.5f * bpm >= min_bpm && snare_rings_once_in_four(out.beats, e, ring_parts, read)) {
        out.beats = every_other(out.beats, ring_parts.strongest % 2);
        out.factor = 0.5f;
    } else if (bpm < min_bpm) {
        out.beats = with_midpoints(out.beats);
        out.factor = 2.0f;
    }
    // The hats and the snare say where the beat is when the lower bands do not; a shift of half
    // a beat made above on the lower bands alone (busy kicks and a syncopated bass on the "and")
    // is undone the same way. Open hats between the beats strike the top band there too, over a
    // kick on every beat: only where the low band holds both kinds of beats harder than half-way
    // does the backbeat have to agree, or the snare's own band lie half-way.
    if (!swung) {
        std::vector<float> halves = between(out.beats, 0.5f);
        const double top_halves = top_band(halves, read), top_beats = top_band(out.beats, read);
        if (top_halves > and_top_above * top_beats &&
            (backbeat(halves, read) >= backbeat(out.beats, read) ||
             low_on_every_beat(out.beats, halves, read) < kick_every_beat ||
             (top_halves < open_hats_above * top_beats &&
              snare_band_backbeat(halves, read) > snare_band_on_and * snare_band_backbeat(out.beats, read)))) {
            out.beats = std::move(halves);
            out.shifted = !out.shifted;
        }
    }
    const BarPhase bars = bar_phase(out.beats, read);
    out.bar_parity_from_drums = bars.from_drums;
    for (std::size_t i = bars.phase; i < out.beats.size(); i += 4) out.downbeats.push_back(out.beats[i]);
    return out;
}

}  // namespace velmora_dsp::features::beat_tracking::meter
