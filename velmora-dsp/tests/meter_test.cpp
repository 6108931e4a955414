#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "velmora-dsp/features/beat_tracking/meter.hpp"

namespace {

namespace meter = velmora_dsp::features::beat_tracking::meter;

constexpr meter::FrameClock clock{44100, 512, 0};
constexpr double frames_per_second = 44100.0 / 512.0;

// A drum part and a chord sequence as band rises and pitch classes per frame.
struct Song {
    double seconds = 32.0;
    double beat = 0.5;       // the true beat period
    double first = 0.0;      // the first true beat
    int downbeat_index = 0;  // which true beat is the first beat 1
    int hats_per_beat = 2;
    float snare = 6.0f;      // its middle band's rise
    float bass = 0.0f;       // a bass note's low band rise on every eighth
    float snare_noise = 6.0f;  // the snare's top band rise
    float and_low = 0.0f, and_mid = 0.0f;  // a syncopated bass and stabs on every "and"
    double swing = 0.5;      // where the "and" falls within the beat
    bool kick_every_beat = false;
    float kick_on_two_and_four = 1.0f;  // that kick's low band on 2 and 4 against on 1 and 3
    float drone = 0.0f;                 // a pitch class held under every chord (weight against a chord tone)
    float chords_on_one_and_three = 0.0f;  // a piano's chords struck with their bass notes: top band on 1 and 3
};

std::vector<meter::FrameAccents> render(const Song& s) {
    std::vector<meter::FrameAccents> frames(static_cast<std::size_t>(s.seconds * frames_per_second));
    auto at = [&](double t) -> meter::FrameAccents& {
        return frames[std::min(frames.size() - 1, static_cast<std::size_t>(std::lround(t * frames_per_second)))];
    };
    const int chords[][3] = {{0, 4, 7}, {5, 9, 0}, {7, 11, 2}, {9, 0, 4}};
    for (int k = 0; s.first + k * s.beat < s.seconds; ++k) {
        const double t = s.first + k * s.beat;
        const int in_bar = ((k - s.downbeat_index) % 4 + 4) % 4;
        meter::FrameAccents& f = at(t);
        if (in_bar % 2 == 0) f.low += 10.0f, f.mid += 6.0f;  // kick on 1 and 3
        if (in_bar % 2 == 0) f.high += s.chords_on_one_and_three;
        else f.mid += s.snare, f.high += s.snare_noise;        // snare on 2 and 4
        if (in_bar % 2 == 1 && s.kick_every_beat) f.low += 10.0f * s.kick_on_two_and_four, f.mid += 6.0f;
        const double on_and = t + s.swing * s.beat;
        at(t).low += s.bass, at(on_and).low += s.bass + s.and_low, at(on_and).mid += s.and_mid;
        for (int h = 0; h < s.hats_per_beat; ++h) {
            const double f_in = static_cast<double>(h) / s.hats_per_beat;
            const double swung = f_in < 0.5 ? f_in * 2.0 * s.swing : s.swing + (f_in - 0.5) * 2.0 * (1.0 - s.swing);
            at(t + swung * s.beat).high += 3.0f, at(t + swung * s.beat).mid += 0.5f;
        }
    }
    // One chord a bar, changing on beat 1.
    for (std::size_t q = 0; q < frames.size(); ++q) {
        const double t = static_cast<double>(q) / frames_per_second;
        const double bar = std::floor((t - s.first - s.downbeat_index * s.beat) / (4.0 * s.beat));
        const auto& chord = chords[static_cast<std::size_t>((static_cast<long>(bar) % 4 + 4) % 4)];
        for (int pc : chord) frames[q].chroma[static_cast<std::size_t>(pc)] = 1.0f;
        frames[q].chroma[0] += s.drone;
    }
    return frames;
}

std::vector<float> beats_every(double period, double first, double seconds) {
    std::vector<float> out;
    for (double t = first; t < seconds - 0.05; t += period) out.push_back(static_cast<float>(t));
    return out;
}

// A groove given as the strikes of four beats in turn and of the "and" after each (band rises),
// under one chord every `beats_per_chord` beats.
struct Strikes {
    float low, mid, high;
    float crack = 0.0f;  // the snare's band, within the top band
};

std::vector<meter::FrameAccents> render_strikes(double bpm, const std::array<Strikes, 4>& on,
                                                const std::array<Strikes, 4>& between, int beats_per_chord,
                                                double seconds = 32.0, float drone = 0.0f) {
    const double beat = 60.0 / bpm;
    std::vector<meter::FrameAccents> frames(static_cast<std::size_t>(seconds * frames_per_second));
    auto at = [&](double t) -> meter::FrameAccents& {
        return frames[std::min(frames.size() - 1, static_cast<std::size_t>(std::lround(t * frames_per_second)))];
    };
    for (int k = 0; k * beat < seconds; ++k) {
        const Strikes& a = on[static_cast<std::size_t>(k % 4)];
        const Strikes& b = between[static_cast<std::size_t>(k % 4)];
        meter::FrameAccents& f = at(k * beat);
        f.low += a.low, f.mid += a.mid, f.high += a.high, f.crack += a.crack;
        meter::FrameAccents& g = at((k + 0.5) * beat);
        g.low += b.low, g.mid += b.mid, g.high += b.high, g.crack += b.crack;
    }
    const int chords[][3] = {{0, 4, 7}, {5, 9, 0}, {7, 11, 2}, {9, 0, 4}};
    for (std::size_t q = 0; q < frames.size(); ++q) {
        const auto chord = static_cast<std::size_t>(static_cast<double>(q) / frames_per_second / (beats_per_chord * beat));
        for (int pc : chords[chord % 4]) frames[q].chroma[static_cast<std::size_t>(pc)] = 1.0f;
        frames[q].chroma[0] += drone;
    }
    return frames;
}

TEST(ReadMeter, OctavePhaseAndBars) {
    struct Case {
        const char* what;
        Song song;
        double tracked_period;
        float bpm;
        float min_bpm, max_bpm;
        float factor;
        double first_beat, beat_period, first_downbeat;
    };
    const Case cases[] = {
        {"a 60 BPM song tracked at 120 (hats on the off-beats)", {32.0, 1.0, 0.0, 0, 2}, 0.5, 120.0f, 55.0f, 190.0f, 0.5f, 0.0, 1.0, 0.0},
        {"the same with sixteenth hats", {32.0, 1.0, 0.0, 0, 4}, 0.5, 120.0f, 55.0f, 190.0f, 0.5f, 0.0, 1.0, 0.0},
        {"a 120 BPM song tracked right", {32.0, 0.5, 0.0, 0, 2}, 0.5, 120.0f, 55.0f, 190.0f, 1.0f, 0.0, 0.5, 0.0},
        {"a pickup of one beat", {32.0, 0.5, 0.0, 1, 2}, 0.5, 120.0f, 55.0f, 190.0f, 1.0f, 0.0, 0.5, 0.5},
        {"a pickup of two beats", {32.0, 0.5, 0.0, 2, 4}, 0.5, 120.0f, 55.0f, 190.0f, 1.0f, 0.0, 0.5, 1.0},
        {"halving would leave the range", {32.0, 1.0, 0.0, 0, 2}, 0.5, 120.0f, 70.0f, 190.0f, 1.0f, 0.0, 0.5, 0.0},
        {"above the range: halved", {32.0, 0.5, 0.0, 0, 2}, 0.25, 240.0f, 55.0f, 190.0f, 0.5f, 0.0, 0.5, 0.0},
        {"a 160 BPM song tracked at 80, the snare between its beats", {32.0, 0.375, 0.0, 0, 2, 16.0f, 6.0f}, 0.75, 80.0f, 55.0f, 190.0f, 2.0f, 0.0, 0.375, 0.0},
        {"below the range: doubled", {32.0, 1.2, 0.0, 0, 2}, 2.4, 25.0f, 40.0f, 190.0f, 2.0f, 0.0, 1.2, 0.0},
        // A snare without much noise under sixteenth hats, and the bass and stabs on every "and":
        // the off-beats strike the top and low bands like the beats, only the middle band less.
        {"a 60 BPM song tracked at 120, its off-beats busy", {32.0, 1.0, 0.0, 0, 4, 6.0f, 0.0f, 0.0f, 5.0f, 4.5f}, 0.5, 120.0f,
         55.0f, 190.0f, 0.5f, 0.0, 1.0, 0.0},
        {"the same drums at 120 tracked right", {32.0, 0.5, 0.0, 0, 4, 6.0f, 0.0f, 0.0f, 5.0f, 4.5f}, 0.5, 120.0f, 55.0f,
         190.0f, 1.0f, 0.0, 0.5, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto frames = render(c.song);
        const auto beats = beats_every(c.tracked_period, c.song.first, c.song.seconds);
        const auto reading = meter::read_meter(beats, c.bpm, frames, clock, c.min_bpm, c.max_bpm);
        EXPECT_EQ(reading.factor, c.factor);
        ASSERT_GE(reading.beats.size(), 8u);
        EXPECT_NEAR(reading.beats.front(), c.first_beat, 1e-4);
        EXPECT_NEAR(reading.beats[1] - reading.beats[0], c.beat_period, 1e-4);
        ASSERT_FALSE(reading.downbeats.empty());
        // Bars, not the first beat, where the halving or the range left the octave alone.
        if (c.factor != 1.0f || c.min_bpm < 60.0f) {
            EXPECT_NEAR(reading.downbeats.front(), c.first_downbeat, 1e-4);
            EXPECT_NEAR(reading.downbeats[1] - reading.downbeats[0], 4.0 * c.beat_period, 1e-4);
        }
    }
}

// Bar 1 where the chords change when the drums strike every beat nearly alike (a kick on each,
// a side stick with little noise): their small tilt towards 2 and 4 is no backbeat. Where the
// backbeat is plain, the reading says so.
TEST(ReadMeter, BarsFollowTheChordsWhereNoBackbeatIsHeard) {
    struct Case {
        const char* what;
        Song song;
        double first_downbeat;
        bool parity_from_drums;
    };
    Song four{32.0, 0.5, 0.0, 1, 4, 2.0f, 0.0f, 0.0f};
    four.kick_every_beat = true, four.kick_on_two_and_four = 1.03f, four.drone = 3.0f;
    Song backbeat{32.0, 0.5, 0.0, 1, 4};
    backbeat.drone = 3.0f;
    // Low and top bands both heavier on 1 and 3: no kick and snare taking turns.
    Song piano{32.0, 0.5, 0.0, 1, 2};
    piano.snare_noise = 0.0f, piano.chords_on_one_and_three = 6.0f, piano.drone = 3.0f;
    // The low band heavier on 2 and 4 (a bass striking there harder than the kick on 1 and 3),
    // the top band there too (a soft snare's noise over the hats): the two bands take opposite
    // sides, and the loud low band outweighed the chords.
    Song pushed{32.0, 0.5, 0.0, 1, 4, 0.0f};
    pushed.kick_every_beat = true, pushed.kick_on_two_and_four = 1.5f, pushed.snare_noise = 1.0f;
    const Case cases[] = {
        {"a kick on every beat, 3 % harder on 2 and 4, a pickup of one beat", four, 0.5, false},
        {"the low band heavier on 2 and 4, the snare's noise there, a pickup of one beat", pushed, 0.5, false},
        {"kick and snare, a pickup of one beat", backbeat, 0.5, true},
        {"a piano's chords with their bass notes on 1 and 3, a pickup of one beat", piano, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reading = meter::read_meter(beats_every(0.5, 0.0, 32.0), 120.0f, render(c.song), clock, 55.0f, 190.0f);
        EXPECT_EQ(reading.factor, 1.0f);
        ASSERT_FALSE(reading.downbeats.empty());
        EXPECT_NEAR(reading.downbeats.front(), c.first_downbeat, 1e-4);
        EXPECT_EQ(reading.bar_parity_from_drums, c.parity_from_drums);
    }
}

// Beats tracked on the off-beats (the hats) move onto the kick and snare.
TEST(ReadMeter, BeatsOnTheAndMoveHalfABeat) {
    Song s{32.0, 0.5, 0.0, 0, 1};
    const auto frames = render(s);
    const auto reading = meter::read_meter(beats_every(0.5, 0.25, 32.0), 120.0f, frames, clock, 55.0f, 190.0f);
    EXPECT_TRUE(reading.shifted);
    ASSERT_FALSE(reading.beats.empty());
    EXPECT_NEAR(reading.beats.front(), 0.5, 1e-4);
    EXPECT_NEAR(std::remainder(reading.downbeats.front(), 2.0), 0.0, 1e-4);
}

// Beats tracked on a swung "and" (two thirds through the beat) move a third of a beat on; beats
// on the beat of a swung song stay.
TEST(ReadMeter, BeatsOnASwungAndMoveOntoTheBeat) {
    Song s{32.0, 0.8, 0.0, 0, 2};
    s.swing = 2.0 / 3.0, s.and_low = 12.0f, s.and_mid = 8.0f;
    const auto frames = render(s);
    auto reading = meter::read_meter(beats_every(0.8, 0.8 * 2.0 / 3.0, 32.0), 75.0f, frames, clock, 55.0f, 190.0f);
    EXPECT_TRUE(reading.shifted);
    ASSERT_FALSE(reading.beats.empty());
    EXPECT_NEAR(reading.beats.front(), 0.8, 1e-3);
    EXPECT_NEAR(reading.beats[1] - reading.beats[0], 0.8, 1e-3);
    reading = meter::read_meter(beats_every(0.8, 0.0, 32.0), 75.0f, frames, clock, 55.0f, 190.0f);
    EXPECT_FALSE(reading.shifted);
    EXPECT_EQ(reading.factor, 1.0f);
    EXPECT_NEAR(reading.beats.front(), 0.0, 1e-4);
}

// Drums and a loud bass line with no chords the chroma can hear: a quiet kick on 1 and 3 under a
// bass note on every eighth, the snare's noise reaching the low band on 2 and 4. The kick beats
// then look nearly as empty as off-beats; without chords to go by they stay beats. Off-beats
// that plainly lack the drums are still dropped.
TEST(ReadMeter, WithoutHeardChordsOnlyPlainlyEmptyOffBeatsHalveTheTempo) {
    struct Case {
        const char* what;
        double beat;        // the true beat period
        bool quiet_kick;    // the kick under the bass line, else no drum on the tracked off-beats
        float factor;
    };
    const Case cases[] = {
        {"112 BPM, quiet kick under the bass line", 60.0 / 112.0, true, 1.0f},
        {"56 BPM tracked at 112, nothing on the off-beats but hats", 60.0 / 56.0, false, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double seconds = 32.0;
        std::vector<meter::FrameAccents> frames(static_cast<std::size_t>(seconds * frames_per_second));
        auto at = [&](double t) -> meter::FrameAccents& {
            return frames[std::min(frames.size() - 1, static_cast<std::size_t>(std::lround(t * frames_per_second)))];
        };
        for (int k = 0; k * c.beat < seconds; ++k) {
            const double t = k * c.beat;
            if (k % 2 == 0) at(t).low += c.quiet_kick ? 2.0f : 10.0f, at(t).mid += 0.5f;  // kick on 1 and 3
            else at(t).mid += 6.0f, at(t).high += 6.0f, at(t).low += 3.0f;               // snare on 2 and 4
            for (int e = 0; e < 2; ++e) {
                at(t + e * c.beat / 2).low += 10.0f;  // the bass line
                at(t + e * c.beat / 2).high += 3.0f, at(t + e * c.beat / 2).mid += 0.5f;  // hats
            }
        }
        const auto reading = meter::read_meter(beats_every(60.0 / 112.0, 0.0, seconds), 112.0f, frames, clock, 55.0f, 190.0f);
        EXPECT_EQ(reading.factor, c.factor);
    }
}

// A 158 BPM song (a synth bass in root eighths, stabs on every "and", sixteenth hats) tracked at
// 79 on every other "and", the tracked ones struck a little harder than the rest: the kick and
// snare a quarter of the way on and three quarters are the beats. It read 79.
TEST(ReadMeter, BeatsOnEveryOtherAndOfASongTwiceAsFastMoveOntoItsBeats) {
    const double beat = 60.0 / 158.0;
    Song s{32.0, beat, 0.0, 0, 4};
    s.bass = 8.0f, s.and_mid = 5.0f;
    auto frames = render(s);
    const auto tracked = beats_every(2.0 * beat, 0.5 * beat, s.seconds);
    for (float t : tracked) {
        meter::FrameAccents& f = frames[static_cast<std::size_t>(std::lround(t * frames_per_second))];
        f.mid += 3.0f, f.low += 2.0f;
    }
    const auto reading = meter::read_meter(tracked, 79.0f, frames, clock, 55.0f, 190.0f);
    EXPECT_EQ(reading.factor, 2.0f);
    ASSERT_GE(reading.beats.size(), 8u);
    EXPECT_NEAR(reading.beats[1] - reading.beats[0], beat, 1e-3);
    for (float t : reading.beats) EXPECT_NEAR(std::remainder(t, beat), 0.0, 0.02) << t;
    ASSERT_FALSE(reading.downbeats.empty());
    EXPECT_NEAR(std::remainder(reading.downbeats.front(), 4.0 * beat), 0.0, 0.02);
}

// Eighth hats read once a tracked beat and nothing between: the tracked beats are eighths of a
// song half as fast, even where a syncopated bass and stabs make its "and"s as busy as its beats
// and the snare has no noise of its own (66 BPM songs read at 132). Songs at their own tempo with
// hats on the "and", straight or swung, or a snare's crack far louder than soft hats keep it.
TEST(ReadMeter, HatsOnlyOnTheTrackedBeatsHalveThem) {
    struct Case {
        const char* what;
        Song song;
        double tracked_period;
        float factor;
    };
    Song slow{32.0, 60.0 / 66.0, 0.0, 0, 2, 6.0f, 0.0f, 0.0f, 8.0f, 5.5f};
    Song own = slow;
    own.beat = 60.0 / 132.0;
    Song swung = own;
    swung.swing = 2.0 / 3.0;
    Song crack = own;
    crack.beat = 60.0 / 170.0, crack.snare_noise = 30.0f;
    const Case cases[] = {
        {"66 BPM tracked at 132, its \"and\"s busy", slow, 60.0 / 132.0, 0.5f},
        {"the same drums at 132 tracked right", own, 60.0 / 132.0, 1.0f},
        {"the same swung at 2/3", swung, 60.0 / 132.0, 1.0f},
        {"170 BPM, a loud crack over soft hats", crack, 60.0 / 170.0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reading = meter::read_meter(beats_every(c.tracked_period, 0.0, c.song.seconds), static_cast<float>(60.0 / c.tracked_period),
                                               render(c.song), clock, 55.0f, 190.0f);
        EXPECT_EQ(reading.factor, c.factor);
    }
}

// A walking line under held keys, no drums: a note on every beat, the top band faint beside the
// middle band yet a little stronger once a bar (the line's upper partials on beat 1). That is no
// snare's noise once in four beats, nor hats only on the beats: the tempo stays.
TEST(ReadMeter, AFaintTopBandWithoutDrumsHalvesNothing) {
    const double beat = 60.0 / 160.0, seconds = 32.0;
    std::vector<meter::FrameAccents> frames(static_cast<std::size_t>(seconds * frames_per_second));
    auto at = [&](double t) -> meter::FrameAccents& {
        return frames[std::min(frames.size() - 1, static_cast<std::size_t>(std::lround(t * frames_per_second)))];
    };
    const int chords[][3] = {{0, 4, 7}, {5, 9, 0}, {7, 11, 2}, {9, 0, 4}};
    for (int k = 0; k * beat < seconds; ++k) {
        meter::FrameAccents& f = at(k * beat);
        f.low += 6.0f, f.mid += 8.0f, f.high += k % 4 == 0 ? 0.4f : 0.1f;
    }
    for (std::size_t q = 0; q < frames.size(); ++q) {
        const auto bar = static_cast<std::size_t>(static_cast<double>(q) / frames_per_second / (4.0 * beat));
        for (int pc : chords[bar % 4]) frames[q].chroma[static_cast<std::size_t>(pc)] = 1.0f;
    }
    const auto reading = meter::read_meter(beats_every(beat, 0.0, seconds), 160.0f, frames, clock, 55.0f, 190.0f);
    EXPECT_EQ(reading.factor, 1.0f);
}

// Readings the octave once got wrong, as band rises of their own. Each beat of four is given as
// the low, middle and top band's rise on the beat and half-way after it; the chords change every
// `beats_per_chord` beats.
TEST(ReadMeter, FormerOctaveMisreadings) {
    struct Case {
        const char* what;
        double bpm;
        std::array<Strikes, 4> on, between;
        int beats_per_chord;
        float factor;
    };
    const Case cases[] = {
        // The bass alone, no drums: a note on every eighth, the beats a little louder, chords of
        // two bars. The chords' eight-beat bars had halved it.
        {"a bass line alone under chords of two bars, 112 BPM (read 56)", 112.0,
         {{{10, 8, 0.3f}, {10, 6, 0.3f}, {10, 7, 0.3f}, {10, 6, 0.3f}}},
         {{{5, 2, 0.2f}, {5, 2, 0.2f}, {5, 2, 0.2f}, {5, 2, 0.2f}}}, 8, 1.0f},
        // Kick and snare on the beats, the bass's eighths and busy kicks as loud half-way: the
        // strikes between the beats had doubled it past the fastest tempo a doubling gives.
        {"eighths and busy kicks at 93 BPM (read 186)", 93.0,
         {{{10, 8, 3}, {4, 10, 8}, {10, 8, 3}, {4, 10, 8}}},
         {{{10, 8, 3}, {10, 8, 3}, {10, 8, 3}, {10, 8, 3}}}, 4, 1.0f},
        // A slapped figure of a bar: its root hard on beat 1, nothing low on 3, its eighths
        // between every beat. The low band's period of four beats is the figure's, not a kick's
        // once a bar of a doubled reading.
        {"a slapped figure of a bar with eighths between the beats, 143 BPM (read 71.5)", 143.0,
         {{{24, 8, 3}, {12, 10, 8}, {0, 8, 3}, {12, 10, 8}}},
         {{{8, 6, 3}, {8, 6, 3}, {8, 6, 3}, {8, 6, 3}}}, 8, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double beat = 60.0 / c.bpm, seconds = 32.0;
        const auto frames = render_strikes(c.bpm, c.on, c.between, c.beats_per_chord, seconds);
        const auto reading = meter::read_meter(beats_every(beat, 0.0, seconds), static_cast<float>(c.bpm), frames, clock, 55.0f, 190.0f);
        EXPECT_EQ(reading.factor, c.factor);
    }
}

// Bars of rendered songs (each beat's strikes as the songs gave them, the chords heard faintly
// over a held tone) whose low band struck 2 and 4 harder than 1 and 3 while the top band had the
// snare's noise there: walking and syncopated lines, TimGM6mb's and MuseScore's soft kicks; and a
// song without drums. The bands had put bar 1 on beat 2 or 4; the chords put it on beat 1.
TEST(ReadMeter, FormerBarMisreadings) {
    struct Case {
        const char* what;
        double bpm;
        std::array<Strikes, 4> on, between;
    };
    const std::array<Strikes, 4> hats{{{2, 3, 4}, {2, 3, 4}, {2, 3, 4}, {2, 3, 4}}};
    const Case cases[] = {
        {"a walking line under held chords at 89 BPM (fresh2-089-MuseScore)", 89.0, {{{9.7f, 8.5f, 4.4f}, {13.4f, 8.3f, 5.2f}, {10.7f, 9.1f, 5.5f}, {12.1f, 9.7f, 5.4f}}}, hats},
        {"z35-timgm-173", 173.0, {{{5.7f, 5.6f, 4.8f}, {8.0f, 7.5f, 5.8f}, {5.0f, 6.2f, 4.9f}, {9.2f, 7.0f, 5.9f}}}, hats},
        {"p36s-fluid-67 (read at 134, then halved)", 67.0, {{{8.2f, 8.7f, 8.8f}, {13.0f, 11.9f, 11.1f}, {6.5f, 9.2f, 9.7f}, {6.1f, 11.1f, 10.9f}}}, hats},
        {"s14b35-timgm at 127 BPM", 127.0, {{{5.5f, 10.1f, 5.7f}, {7.5f, 10.0f, 7.4f}, {7.6f, 10.0f, 6.6f}, {9.9f, 10.8f, 7.4f}}}, hats},
        {"s16a35-timgm at 64 BPM (read at 128, then halved)", 64.0, {{{13.3f, 12.8f, 8.4f}, {18.7f, 17.4f, 13.7f}, {16.9f, 12.7f, 11.4f}, {18.4f, 11.3f, 9.3f}}}, hats},
        // No drums: keys struck on 1 and 3, a bass's notes on 2 and 4, the top band barely
        // rising. The low band leant to 2 and 4 and the top band to 1 and 3, as a kick and a
        // snare do with bar 1 on beat 2.
        {"keys on 1 and 3 and a bass on 2 and 4 without drums at 152 BPM (octave4-152-OPL3)", 152.0,
         {{{4.0f, 10.0f, 1.0f}, {8.0f, 4.0f, 0.5f}, {4.0f, 10.0f, 1.0f}, {8.0f, 4.0f, 0.5f}}},
         {{{1, 2, 0}, {1, 2, 0}, {1, 2, 0}, {1, 2, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double beat = 60.0 / c.bpm, seconds = 32.0;
        const auto frames = render_strikes(c.bpm, c.on, c.between, 4, seconds, 6.0f);
        const auto reading = meter::read_meter(beats_every(beat, 0.0, seconds), static_cast<float>(c.bpm), frames, clock, 55.0f, 190.0f);
        EXPECT_EQ(reading.factor, 1.0f);
        ASSERT_FALSE(reading.downbeats.empty());
        EXPECT_NEAR(reading.downbeats.front(), 0.0, 1e-4);
        EXPECT_FALSE(reading.bar_parity_from_drums);
    }
}

// Beats tracked on the "and" of grooves whose kick, syncopated bass or busy kicks on the "and"s
// take turns there more plainly than the kick and a soft snare do on the beats: the hats' accent
// and the snare's noise still strike the top band harder on the beats. Under open hats on every
// "and" over a kick on every beat the top band also strikes harder between the beats, and the
// beats stay. Where busy kicks on the "and"s strike both kinds of tracked beats harder than the
// kick and the bass do the true ones, the snare's own band half-way tells the "and" from open
// hats; open hats that blaze in the top band, or strike the snare's band softer than the snare,
// leave the beats alone.
TEST(ReadMeter, FormerPhaseMisreadings) {
    struct Case {
        const char* what;
        double bpm;
        std::array<Strikes, 4> on, between;
        double tracked_first;  // in beats: 0.5 for beats tracked on the "and"
        double first_beat;     // in beats, where the beats read lie
    };
    const Case cases[] = {
        {"busy kicks on the \"and\"s of 1 and 3, a soft snare, 133 BPM (every beat on the \"and\")", 133.0,
         {{{10, 8, 5}, {6, 8, 6}, {10, 8, 5}, {6, 8, 6}}},
         {{{16, 8, 3}, {4, 4, 3}, {16, 8, 3}, {4, 4, 3}}}, 0.5, 1.0},
        {"the same tracked on the beats", 133.0,
         {{{10, 8, 5}, {6, 8, 6}, {10, 8, 5}, {6, 8, 6}}},
         {{{16, 8, 3}, {4, 4, 3}, {16, 8, 3}, {4, 4, 3}}}, 0.0, 0.0},
        // The lower bands strike far harder on the "and"s: the beats had moved there.
        {"a syncopated bass and busy kicks on every \"and\", 129 BPM (every beat moved onto the \"and\")", 129.0,
         {{{6, 6, 8}, {4, 8, 10}, {6, 6, 8}, {4, 8, 10}}},
         {{{14, 6, 3}, {14, 6, 3}, {14, 6, 3}, {14, 6, 3}}}, 0.0, 0.0},
        {"open hats on every \"and\" over a kick on every beat, 120 BPM", 120.0,
         {{{10, 8, 3}, {10, 10, 5}, {10, 8, 3}, {10, 10, 5}}},
         {{{2, 4, 9}, {2, 4, 9}, {2, 4, 9}, {2, 4, 9}}}, 0.0, 0.0},
        {"busy kicks on every \"and\" over a bass on every beat, a soft snare, 135 BPM (every beat on the \"and\")",
         135.0,
         {{{10, 6, 5, 1}, {9, 6, 6, 6}, {10, 6, 5, 1}, {9, 6, 6, 6}}},
         {{{14, 6, 4.6f, 2}, {11, 6, 4.6f, 2}, {14, 6, 4.6f, 2}, {11, 6, 4.6f, 2}}}, 0.5, 0.0},
        {"open hats on every \"and\" striking the snare's band too, 124 BPM", 124.0,
         {{{10, 8, 3, 1}, {10, 10, 5, 4}, {10, 8, 3, 1}, {10, 10, 5, 4}}},
         {{{2, 4, 9, 8}, {2, 4, 9, 8}, {2, 4, 9, 8}, {2, 4, 9, 8}}}, 0.0, 0.0},
        {"soft open hats on every \"and\", the snare's band on 2 and 4, 118 BPM", 118.0,
         {{{10, 8, 4, 1}, {10, 10, 5, 6}, {10, 8, 4, 1}, {10, 10, 5, 6}}},
         {{{2, 4, 5.2f, 2}, {2, 4, 5.2f, 2}, {2, 4, 5.2f, 2}, {2, 4, 5.2f, 2}}}, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double beat = 60.0 / c.bpm, seconds = 32.0;
        const auto frames = render_strikes(c.bpm, c.on, c.between, 4, seconds);
        const auto reading = meter::read_meter(beats_every(beat, c.tracked_first * beat, seconds), static_cast<float>(c.bpm),
                                               frames, clock, 55.0f, 190.0f);
        EXPECT_EQ(reading.factor, 1.0f);
        ASSERT_GE(reading.beats.size(), 8u);
        EXPECT_NEAR(std::remainder(reading.beats.front() - c.first_beat * beat, beat), 0.0, 0.01);
    }
}

// Slow songs tracked at twice their tempo, per tracked beat (the true beats and their "and"s in
// turn), sixteenth hats between: stabs or a bass on the "and"s strike the middle band as hard as
// the kick and the snare do, but the "and"s strike the low and the top band weaker, and the
// chords keep to eight tracked beats. They had kept the doubled reading. A fast song's chords of
// two bars over its backbeat (kick and snare taking turns on the tracked beats), one whose busy
// kicks and syncopated line fill the space between the beats, and one without hats heard keep
// their tempo.
TEST(ReadMeter, ChordsOfEightTrackedBeatsHalveBeatsWhoseAndsLackKickAndSnare) {
    struct Case {
        const char* what;
        double tracked_bpm;
        std::array<Strikes, 4> on;
        Strikes between;
        int beats_per_chord;
        float factor;
    };
    const Case cases[] = {
        {"stabs on the \"and\"s of 72 BPM, tracked at 144", 144.0,
         {{{8, 8.5f, 3.3f, 1}, {6, 8, 3, 1}, {5, 8.5f, 3.4f, 1.05f}, {6, 8, 3, 1}}}, {2, 2, 2.6f, 0.9f}, 8, 0.5f},
        {"a bass on every \"and\" of 78 BPM, tracked at 156", 156.0,
         {{{9, 9, 3.2f, 1}, {7, 8.4f, 2.9f, 1}, {6, 9, 3.3f, 1.05f}, {7, 8.4f, 2.9f, 1}}}, {2, 2, 2.5f, 0.9f}, 8, 0.5f},
        {"a backbeat under chords of two bars, 144 BPM", 144.0,
         {{{8, 8, 3.1f, 1}, {5, 8.5f, 3.4f, 1.05f}, {8, 8, 3.1f, 1}, {5, 8.5f, 3.4f, 1.05f}}}, {2, 2, 2.6f, 0.9f}, 8, 1.0f},
        {"a syncopated line and busy kicks between the beats under chords of two bars, 115 BPM", 115.0,
         {{{10, 8.5f, 3.3f, 1}, {5, 8.4f, 3, 1}, {10, 8.5f, 3.3f, 1}, {5, 8.4f, 3, 1}}}, {7, 5, 2.6f, 0.9f}, 8, 1.0f},
        {"no hats heard, 144 BPM", 144.0,
         {{{8, 8.5f, 0.33f, 0.1f}, {6, 8, 0.3f, 0.1f}, {5, 8.5f, 0.34f, 0.1f}, {6, 8, 0.3f, 0.1f}}}, {2, 2, 0.26f, 0.09f}, 8, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double tracked = 60.0 / c.tracked_bpm, seconds = 32.0;
        const auto frames =
            render_strikes(c.tracked_bpm, c.on, {c.between, c.between, c.between, c.between}, c.beats_per_chord, seconds);
        const auto reading = meter::read_meter(beats_every(tracked, 0.0, seconds), static_cast<float>(c.tracked_bpm),
                                               frames, clock, 55.0f, 190.0f);
        EXPECT_EQ(reading.factor, c.factor);
        if (c.factor == 0.5f) {
            ASSERT_GE(reading.beats.size(), 8u);
            EXPECT_NEAR(std::remainder(reading.beats.front(), 2.0 * tracked), 0.0, 0.01);
        }
    }
}

// Beats tracked at half the tempo of a fast song whose snare strikes softer than its kick: the
// drums half-way are a little weaker than on the beats, but the line takes its new note there and
// passes on the beats too, so the points half-way are beats. A slow song whose "and"s strike as
// hard, its line stepping mostly with the chords on the beats, keeps its tempo.
TEST(ReadMeter, ALineSteppingHalfWayDoublesBeatsTrackedAtHalf) {
    struct Case {
        const char* what;
        bool steps_half_way;  // the line's new note half-way, a passing note on the beats
        float factor;
    };
    const Case cases[] = {
        {"a walking line at 160 tracked at 80 (read 80)", true, 2.0f},
        {"the same drums, the line stepping on the tracked beats", false, 1.0f},
    };
    const std::array<Strikes, 4> on{{{10, 8, 4}, {10, 8, 4}, {10, 8, 4}, {10, 8, 4}}};
    const std::array<Strikes, 4> between{{{7, 7, 5}, {7, 7, 5}, {7, 7, 5}, {7, 7, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double bpm = 80.0, beat = 60.0 / bpm, seconds = 32.0;
        auto frames = render_strikes(bpm, on, between, 4, seconds);
        const int chords[][3] = {{0, 4, 7}, {5, 9, 0}, {7, 11, 2}, {9, 0, 4}, {2, 5, 9}, {4, 7, 11}};
        for (std::size_t q = 0; q < frames.size(); ++q) {
            const double in_beats = static_cast<double>(q) / frames_per_second / beat;
            const double main = c.steps_half_way ? in_beats - 0.5 : in_beats;
            const auto chord = static_cast<std::size_t>(std::floor(std::max(0.0, main + 1.0)));
            frames[q].chroma = {};
            for (int pc : chords[chord % 6]) frames[q].chroma[static_cast<std::size_t>(pc)] = 1.0f;
            // The passing note: the other half of each beat.
            const double half = in_beats - std::floor(in_beats);
            if ((half < 0.5) == c.steps_half_way) frames[q].chroma[static_cast<std::size_t>((3 + chord) % 12)] += 0.5f;
        }
        const auto reading = meter::read_meter(beats_every(beat, 0.0, seconds), static_cast<float>(bpm), frames, clock, 55.0f, 190.0f);
        EXPECT_EQ(reading.factor, c.factor);
    }
}

// Halved onto the snare's beat and the chords' (the first tracked beat and every other one on).
void expect_every_other_beat_from_the_first(const meter::MeterReading& reading, double tracked) {
    ASSERT_GE(reading.beats.size(), 8u);
    EXPECT_NEAR(std::remainder(reading.beats.front(), 2.0 * tracked), 0.0, 1e-3);
    EXPECT_NEAR(reading.beats[1] - reading.beats[0], 2.0 * tracked, 1e-3);
}

// Slow songs read at twice their tempo whose "and"s strike the broad bands like their beats
// (busy kicks, sixteenth hats, a bass in eighths), the snare's noise lost among the hats above
// 5 kHz: only the snare's own band strikes one tracked beat in four, two tracked beats after
// the chords change (66 BPM songs under TimGM read 132). The same band struck with the chords
// (a crash on beat 1), on every other beat (a song read at its own tempo), where no chord
// change stands out, or where no hats or snare are heard above 5 kHz at all, halves
// nothing.
TEST(ReadMeter, TheSnaresBandOnceInFourBeatsHalvesThem) {
    struct Case {
        const char* what;
        std::array<Strikes, 4> on;
        int beats_per_chord;
        float factor;
    };
    const std::array<Strikes, 4> between{{{7, 6, 4, 1}, {7, 6, 4, 1}, {7, 6, 4, 1}, {7, 6, 4, 1}}};
    const Case cases[] = {
        {"the snare's band two beats after the chords, 132 BPM (true 66)",
         {{{10, 8, 4, 1}, {10, 8, 4, 1}, {9, 8, 4.3f, 2.6f}, {10, 8, 4, 1}}}, 8, 0.5f},
        {"the same band with the chords (a crash on beat 1)",
         {{{9, 8, 4.3f, 2.6f}, {10, 8, 4, 1}, {10, 8, 4, 1}, {10, 8, 4, 1}}}, 8, 1.0f},
        {"the same band on every other beat, read at its own tempo",
         {{{10, 8, 4, 1}, {9, 8, 4.3f, 2.6f}, {10, 8, 4, 1}, {9, 8, 4.3f, 2.6f}}}, 4, 1.0f},
        {"the same band under one chord held throughout",
         {{{10, 8, 4, 1}, {10, 8, 4, 1}, {9, 8, 4.3f, 2.6f}, {10, 8, 4, 1}}}, 1000, 1.0f},
        {"the snare's band two beats after the chords, no hats heard",
         {{{10, 8, 0.3f, 1}, {10, 8, 0.3f, 1}, {9, 8, 0.3f, 2.6f}, {10, 8, 0.3f, 1}}}, 8, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double bpm = 132.0, beat = 60.0 / bpm, seconds = 32.0;
        std::array<Strikes, 4> off = between;
        if (c.on[0].high < 1.0f)
            for (Strikes& b : off) b.high = 0.3f;
        const auto frames = render_strikes(bpm, c.on, off, c.beats_per_chord, seconds);
        const auto reading = meter::read_meter(beats_every(beat, 0.0, seconds), static_cast<float>(bpm), frames, clock, 55.0f, 190.0f);
        EXPECT_EQ(reading.factor, c.factor);
        if (c.factor == 0.5f) expect_every_other_beat_from_the_first(reading, beat);
    }
}

// Slow songs read at twice their tempo whose snare barely stands out in any band's rises (busy
// kicks, sixteenth hats and stabs strike every tracked beat alike), but whose snare's noise
// rings on in the top band after the hats' ticks have died: that ring once in four tracked
// beats, two after the chords change, halves them where the chords keep to eight tracked beats
// (78 BPM songs under a soft-snared font read 156). The ring on every other beat (a song read at
// its own tempo), with the chords (a crash on beat 1), under chords of four tracked beats (a
// half-time groove, the snare on 3 alone, even where a chord held for two bars keeps them
// loosely to eight beats), where the snare's band cracks on the other beats (a fast song's side
// stick on 2 and 4, something ringing on 3), or without hats heard halves nothing.
TEST(ReadMeter, TheSnaresRingOnceInFourBeatsHalvesThem) {
    struct Case {
        const char* what;
        std::array<float, 4> ring;  // the top band's level after each tracked beat of four
        std::array<float, 4> crack;  // the snare's band at each
        int beats_per_chord;
        std::array<int, 4> chords;  // the chords in turn, each `beats_per_chord` tracked beats
        float high;                 // the top band's rises, on the beats and between
        float factor;
    };
    const Case cases[] = {
        {"the ring two beats after the chords, 156 BPM (true 78)", {1.0f, 1.0f, 1.4f, 1.0f}, {1, 1, 1.3f, 1}, 8, {0, 1, 2, 3}, 4.0f, 0.5f},
        {"the ring on every other beat, read at its own tempo", {1.0f, 1.4f, 1.0f, 1.4f}, {1, 1.3f, 1, 1.3f}, 8, {0, 1, 2, 3}, 4.0f, 1.0f},
        {"the ring with the chords (a crash on beat 1)", {1.4f, 1.0f, 1.0f, 1.0f}, {1.3f, 1, 1, 1}, 8, {0, 1, 2, 3}, 4.0f, 1.0f},
        {"the ring once in four under chords of four beats (a half-time groove)", {1.0f, 1.0f, 1.4f, 1.0f}, {1, 1, 1.3f, 1}, 4, {0, 1, 2, 3}, 4.0f, 1.0f},
        {"the same groove, its third chord held two bars", {1.0f, 1.0f, 1.4f, 1.0f}, {1, 1, 1.3f, 1}, 4, {0, 1, 2, 2}, 4.0f, 1.0f},
        {"a side stick cracking on the other beats, 151 BPM read right", {1.0f, 1.0f, 1.4f, 1.0f}, {1, 1.8f, 1, 1.8f}, 8, {0, 1, 2, 3}, 4.0f, 1.0f},
        {"the ring two beats after the chords, no hats heard", {1.0f, 1.0f, 1.4f, 1.0f}, {1, 1, 1.3f, 1}, 8, {0, 1, 2, 3}, 0.3f, 1.0f},
    };
    const int triads[][3] = {{0, 4, 7}, {5, 9, 0}, {7, 11, 2}, {9, 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double bpm = 156.0, beat = 60.0 / bpm, seconds = 32.0;
        std::array<Strikes, 4> on{};
        for (std::size_t p = 0; p < 4; ++p) on[p] = {10, 8, c.high, c.crack[p]};
        const Strikes between{4, 3, 0.6f * c.high, 0.6f};
        auto frames = render_strikes(bpm, on, {between, between, between, between}, c.beats_per_chord, seconds);
        // The level rings for a fifth of a second after each tracked beat, then rests.
        for (std::size_t q = 0; q < frames.size(); ++q) {
            const double in_beats = static_cast<double>(q) / frames_per_second / beat;
            const double k = std::floor(in_beats);
            const bool ringing = (in_beats - k) * beat < 0.2;
            frames[q].ring = ringing ? c.ring[static_cast<std::size_t>(k) % 4] : 0.5f;
            const auto chord = static_cast<std::size_t>(k) / static_cast<std::size_t>(c.beats_per_chord);
            frames[q].chroma = {};
            for (int pc : triads[c.chords[chord % 4]]) frames[q].chroma[static_cast<std::size_t>(pc)] = 1.0f;
            frames[q].chroma[5] += 2.0f;  // a tone held throughout: the changes blur as under a sustained pad
        }
        const auto reading = meter::read_meter(beats_every(beat, 0.0, seconds), static_cast<float>(bpm), frames, clock, 55.0f, 190.0f);
        EXPECT_EQ(reading.factor, c.factor);
        if (c.factor == 0.5f) expect_every_other_beat_from_the_first(reading, beat);
    }
}

TEST(ReadMeter, TooFewBeatsOrNoFramesKeepTheBeats) {
    const auto frames = render({});
    const std::vector<float> few{0.0f, 0.5f, 1.0f};
    auto reading = meter::read_meter(few, 120.0f, frames, clock, 55.0f, 190.0f);
    EXPECT_EQ(reading.beats, few);
    EXPECT_EQ(reading.downbeats, std::vector<float>{0.0f});
    const auto beats = beats_every(0.5, 0.0, 10.0);
    reading = meter::read_meter(beats, 120.0f, {}, clock, 55.0f, 190.0f);
    EXPECT_EQ(reading.beats, beats);
    EXPECT_EQ(reading.factor, 1.0f);
}

}  // namespace
