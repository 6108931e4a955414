#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "fx-core/stretch/vocoder.hpp"
#include "pcm-core/layout_conversion.hpp"
#include "test-support/allocation_counter.hpp"
#include "test-support/rendering/fluidsynth.hpp"
#include "test-support/rendering/midi_track.hpp"
#include "test_signals.hpp"

namespace {

using namespace fx_core;
using fx_test::cents;
using fx_test::inf;
using fx_test::LineSpectrum;
using fx_test::nan;

constexpr float kRate = 48000.0f;

std::vector<float> shifted(const std::vector<float>& in, float semitones, float rate = kRate) {
    PitchShifter s = new_pitch_shifter(rate);
    set_pitch_shift(s, semitones);
    std::vector<float> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = process_pitch_shifter(s, in[i]);
    return out;
}

std::vector<float> slice(const std::vector<float>& x, double from_s, double to_s, float rate = kRate) {
    return {x.begin() + static_cast<std::ptrdiff_t>(from_s * rate), x.begin() + static_cast<std::ptrdiff_t>(to_s * rate)};
}

// Every semitone from an octave down to an octave up.
std::vector<float> semitone_steps() {
    std::vector<float> steps;
    for (int st = -12; st <= 12; ++st)
        if (st != 0) steps.push_back(static_cast<float>(st));
    return steps;
}

// What the playback speed compensation asks for at 0.5 and 1.5 times the speed.
const float half_speed_shift = 12.0f;
const float one_and_a_half_speed_shift = static_cast<float>(-12.0 * std::log2(1.5));

TEST(PitchShifter, GeometryFollowsTheRateAndKeepsTheDelayUnderSixtyMilliseconds) {
    const struct {
        float rate;
        float kept_rate;
        std::uint32_t splice, search, max_delay;
    } cases[] = {
        {48000.0f, 48000.0f, 480, 1200, 2400},      {44100.0f, 44100.0f, 441, 1103, 2205},
        {1000.0f, 8000.0f, 80, 200, 400},           {nan, 48000.0f, 480, 1200, 2400},
        {-inf, 48000.0f, 480, 1200, 2400},          {1e6f, 384000.0f, 3840, 9600, 19200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const PitchShifter s = new_pitch_shifter(c.rate);
        EXPECT_EQ(s.sample_rate, c.kept_rate);
        EXPECT_EQ(s.splice, c.splice);
        EXPECT_EQ(s.search, c.search);
        EXPECT_EQ(s.max_delay, c.max_delay);
        // The line holds the longest lag, a fading tap and the correlation stretch.
        EXPECT_GE(s.line.size(), c.max_delay + 2 * c.splice);
        EXPECT_EQ(s.line.size() & (s.line.size() - 1), 0u);
    }
}

TEST(PitchShifter, ShiftSetsTheRatioAndSmallChangesAreIgnored) {
    const struct {
        float semitones;
        float shift;
        float ratio;
    } cases[] = {
        {12.0f, 12.0f, 2.0f}, {-12.0f, -12.0f, 0.5f}, {7.0f, 7.0f, 1.4983071f}, {24.0f, 24.0f, 4.0f},
        {40.0f, 24.0f, 4.0f}, {-40.0f, -24.0f, 0.25f}, {nan, 0.0f, 1.0f},       {0.0009f, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.semitones);
        PitchShifter s = new_pitch_shifter(kRate);
        set_pitch_shift(s, c.semitones);
        EXPECT_EQ(s.shift, c.shift);
        EXPECT_NEAR(s.ratio, c.ratio, 1e-6f);
    }
    PitchShifter s = new_pitch_shifter(kRate);
    set_pitch_shift(s, 5.0f);
    set_pitch_shift(s, 5.0005f);
    EXPECT_EQ(s.shift, 5.0f);
    set_pitch_shift(s, 0.0f);
    EXPECT_EQ(s.ratio, 1.0f);
}

TEST(PitchShifter, NoShiftPassesTheInputUndelayedAndClamped) {
    PitchShifter s = new_pitch_shifter(kRate);
    const float in[] = {0.25f, -0.5f, 1.5f, -3.0f, 0.0f};
    const float out[] = {0.25f, -0.5f, 1.0f, -1.0f, 0.0f};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(process_pitch_shifter(s, in[i]), out[i]);
}

TEST(PitchShifter, BackAtNoShiftItFadesOverToTheUndelayedInput) {
    PitchShifter s = new_pitch_shifter(kRate);
    const std::vector<float> in = fx_test::sine(220.0f, kRate, 48000);
    set_pitch_shift(s, 5.0f);
    for (std::size_t i = 0; i < 24000; ++i) process_pitch_shifter(s, in[i]);
    EXPECT_GT(s.delay, 0.0);
    set_pitch_shift(s, 0.0f);
    for (std::size_t i = 24000; i < 48000; ++i) {
        const float y = process_pitch_shifter(s, in[i]);
        if (i >= 24000 + 2 * s.splice) {
            ASSERT_EQ(y, in[i]) << i;
        }
    }
}

// A steady sine of 0.5 for 4 s, the last 2 s analysed: the shifted tone within 3 cents and
// every other component at least 40 dB below it, for every semitone of an octave either way
// and for the two speed compensations (the source then plays at 0.5 or 1.5 times its pitch).
struct SineGroup {
    float hz;
    bool upward;  // the upward semitones and the 0.5 times compensation, else the downward ones
};

class SteadySine : public ::testing::TestWithParam<SineGroup> {};

TEST_P(SteadySine, ComesOutInTuneAndClean) {
    const double hz = GetParam().hz;
    struct Case {
        double source_hz;
        float semitones;
    };
    std::vector<Case> cases;
    for (float st : semitone_steps())
        if ((st > 0.0f) == GetParam().upward) cases.push_back({hz, st});
    if (GetParam().upward) {
        cases.push_back({hz * 0.5, half_speed_shift});
    } else {
        cases.push_back({hz * 1.5, one_and_a_half_speed_shift});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source_hz << " Hz by " << c.semitones);
        const double target = c.source_hz * std::exp2(c.semitones / 12.0);
        const std::vector<float> out =
            shifted(fx_test::sine(static_cast<float>(c.source_hz), kRate, static_cast<std::size_t>(4 * kRate)), c.semitones);
        const LineSpectrum lines(slice(out, 2.0, 4.0), kRate);
        const double got = lines.peak_hz(target * 0.8, target * 1.25);
        EXPECT_NEAR(cents(got, target), 0.0, 3.0);
        EXPECT_LT(lines.strongest_other_db(got), -40.0);
    }
}

INSTANTIATE_TEST_SUITE_P(PitchShifter, SteadySine,
                         ::testing::Values(SineGroup{110.0f, false}, SineGroup{110.0f, true}, SineGroup{220.0f, false},
                                           SineGroup{220.0f, true}, SineGroup{440.0f, false}, SineGroup{440.0f, true}));

// Fingered electric bass notes from E1 to G3 rendered by fluidsynth (no reverb or chorus) in
// one run, each held 2.5 s with a rest after it.
const int bass_keys[] = {28, 33, 38, 43, 48, 55};
constexpr double note_seconds = 3.0;

const std::vector<float>& rendered_bass_notes() {
    static const std::vector<float> notes = [] {
        test_support::rendering::MidiTrack track;
        track.tempo(0, 500000);  // 960 ticks a second
        track.program(0, 0, 33);
        for (std::size_t i = 0; i < std::size(bass_keys); ++i) {
            const auto start = static_cast<std::uint32_t>(static_cast<double>(i) * note_seconds * 960.0);
            track.note(start, start + 2400, 0, bass_keys[i], 100);
        }
        const auto dir = std::filesystem::temp_directory_path() / ("fx-bass-notes-" + std::to_string(::getpid()));
        test_support::rendering::FluidsynthSettings dry;
        dry.effects = false;
        dry.sample_rate = 48000;
        auto audio = test_support::rendering::render_midi(track.file(), dir, "notes", dry);
        std::filesystem::remove_all(dir);
        EXPECT_TRUE(audio) << (audio ? "" : audio.error());
        return audio ? pcm_core::downmix_to_mono(*audio).samples : std::vector<float>{};
    }();
    return notes;
}

// The strongest of the first four harmonics of a note, in Hz, as played.
double strongest_harmonic(const LineSpectrum& lines, double f0) {
    int best = 1;
    for (int h = 2; h <= 4; ++h)
        if (lines.level(h * f0) > lines.level(best * f0)) best = h;
    return lines.peak_hz(best * f0 * 0.97, best * f0 * 1.03);
}

// The strongest low harmonic of the shifted note lies within 3 cents of the input's times the
// ratio (the sound font's own tuning is not ours to judge), for every semitone of an octave
// either way and the 1.5 times speed compensation.
class RenderedBassNote : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RenderedBassNote, ComesOutInTune) {
    if (!std::filesystem::exists(test_support::rendering::general_midi_sound_font)) GTEST_SKIP() << "no General MIDI sound font";
    const std::vector<float>& all = rendered_bass_notes();
    const double begin = static_cast<double>(GetParam()) * note_seconds;
    ASSERT_GE(all.size(), static_cast<std::size_t>((begin + note_seconds) * kRate));
    const std::vector<float> note = slice(all, begin, begin + note_seconds);
    const int key = bass_keys[GetParam()];
    const double f0 = 440.0 * std::exp2((key - 69) / 12.0);
    const double played = strongest_harmonic(LineSpectrum(slice(note, 0.5, 2.0), kRate), f0);
    std::vector<float> shifts = semitone_steps();
    shifts.push_back(one_and_a_half_speed_shift);
    for (float st : shifts) {
        SCOPED_TRACE(testing::Message() << "key " << key << " by " << st);
        const double target = played * std::exp2(st / 12.0);
        const LineSpectrum lines(slice(shifted(note, st), 0.5, 2.0), kRate);
        EXPECT_NEAR(cents(lines.peak_hz(target * 0.97, target * 1.03), target), 0.0, 3.0);
    }
}

INSTANTIATE_TEST_SUITE_P(PitchShifter, RenderedBassNote, ::testing::Range<std::size_t>(0, std::size(bass_keys)));

// The shift changes every block while a sine plays, between octaves, no shift and the speed
// compensations: no output step exceeds the largest step of a steady sine of the same
// amplitude at the highest pitch reached, and the tap never lags more than 60 ms.
TEST(PitchShifter, ShiftChangesDoNotClick) {
    PitchShifter s = new_pitch_shifter(kRate);
    const float schedule[] = {0.0f, 12.0f, -12.0f, 5.0f, half_speed_shift, one_and_a_half_speed_shift, -7.0f, 0.0f, 3.0f, -1.0f, 12.0f, 0.0f};
    const std::vector<float> in = fx_test::sine(220.0f, kRate, static_cast<std::size_t>(6 * kRate));
    float previous = 0.0f, largest_step = 0.0f;
    double longest_lag = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (i % 512 == 0) set_pitch_shift(s, schedule[(i / 512) % std::size(schedule)] + 0.25f * static_cast<float>((i / 6144) % 3));
        const float y = process_pitch_shifter(s, in[i]);
        if (i > 0) largest_step = std::max(largest_step, std::fabs(y - previous));
        previous = y;
        longest_lag = std::max({longest_lag, s.delay, s.fade_left > 0 ? s.fading_delay : 0.0});
    }
    const double highest_hz = 220.0 * std::exp2(12.5 / 12.0);
    EXPECT_LE(largest_step, 0.5 * 2.0 * std::numbers::pi * highest_hz / kRate);
    EXPECT_LE(longest_lag, 0.06 * kRate);
}

TEST(PitchShifter, NonFiniteSamplesCountAsSilence) {
    PitchShifter a = new_pitch_shifter(kRate);
    PitchShifter b = new_pitch_shifter(kRate);
    set_pitch_shift(a, 3.0f);
    set_pitch_shift(b, 3.0f);
    const std::vector<float> in = fx_test::sine(200.0f, kRate, 20000);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const bool broken = i % 1000 == 7;
        const float ya = process_pitch_shifter(a, broken ? (i % 2 ? nan : inf) : in[i]);
        const float yb = process_pitch_shifter(b, broken ? 0.0f : in[i]);
        ASSERT_TRUE(std::isfinite(ya));
        ASSERT_EQ(ya, yb) << i;
    }
    PitchShifter fresh = new_pitch_shifter(kRate);
    EXPECT_EQ(process_pitch_shifter(fresh, nan), 0.0f);
}

TEST(PitchShifter, ProcessingSplicesAndShiftChangesAllocateNothing) {
    PitchShifter s = new_pitch_shifter(kRate);
    const std::vector<float> in = fx_test::sine(110.0f, kRate, 96000);
    test_support::AllocationCounter counter;
    float sum = 0.0f;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (i % 512 == 0) set_pitch_shift(s, static_cast<float>((i / 512) % 25) - 12.0f);
        sum += process_pitch_shifter(s, in[i]);
    }
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
}

}  // namespace
