/*
 * Tests the per-frame chord evidence, from its numeric helpers up to the whole front end. The
 * helper tests pass hand-made spectra and records through persistence, concentration and smoothing
 * and compare the outcome with values worked out here. The front-end tests synthesise a chord,
 * wrap it in a TonalInput and compare the records of build_frame_evidence with a list-based
 * rebuild or with a second run on differently supplied input. Those run-against-run comparisons
 * are exact, so both sides need the same float arithmetic.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "tonality-core/chord/spectral/frame_evidence.hpp"

namespace {

using namespace tonality_core::chord::spectral;
using Chroma = std::array<float, 12>;

// Orders floats by their bits, since operator< gives NaN no place and std::sort needs a consistent
// order. For a negative value the shifts yield 0x7fffffff, and the XOR flips the lower 31 bits so
// that larger magnitudes sort lower; other values keep their bits. A positive NaN thus sorts above
// infinity.
bool total_less(float a, float b) {
    auto key = [](float v) {
        const auto i = std::bit_cast<std::int32_t>(v);
        return i ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(i >> 31) >> 1);
    };
    return key(a) < key(b);
}

// Needs a non-empty list. An even count gives the upper of the two middle values, such as index 2
// of 4.
float sorted_median(std::vector<float> v) {
    std::sort(v.begin(), v.end(), total_less);
    return v[v.size() / 2];
}

TEST(Persistence, SlidingMediansEqualSortedMedians) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> level(0.0f, 1.0f);
    const std::uint32_t rate = 8000;
    const std::uint64_t fft = 512;  // band: bins 2 … 352
    std::vector<fft_core::FrameSpectrum> frames(9);
    for (auto& f : frames) {
        f.magnitudes.resize(fft / 2 + 1);
        for (float& m : f.magnitudes) {
            m = std::round(level(rng) * 8.0f) / 8.0f;  // repeated values
            if (rng() % 50 == 0) m = std::numeric_limits<float>::quiet_NaN();
        }
    }
    const auto out = harmonic_persistence(frames, rate, fft);
    ASSERT_EQ(out.size(), frames.size());
    const std::size_t len = fft / 2 + 1;
    // The spectrum has 257 bins, so the upper limit 352 is cut to 256 and just bins 0 and 1 fall
    // outside the band.
    const std::size_t lo = 2, hi = 352 < len - 1 ? 352 : len - 1;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        for (std::size_t v = 0; v < len; ++v) {
            if (v < lo || v > hi) {
                EXPECT_EQ(out[i][v], 0.0f);
                continue;
            }
            // Both windows are cut at the edges, not padded: the time window holds 4 values at
            // frame 0 and up to 7 further in, the bin window 11 at bin 2 and up to 17.
            std::vector<float> over_time, across;
            for (std::size_t j = i >= 3 ? i - 3 : 0; j <= std::min(i + 3, frames.size() - 1); ++j)
                over_time.push_back(frames[j].magnitudes[v]);
            for (std::size_t k = v >= 8 ? v - 8 : 0; k <= std::min(v + 8, len - 1); ++k)
                across.push_back(frames[i].magnitudes[k]);
            const float t = sorted_median(over_time), f = sorted_median(across);
            // The magnitude is scaled by t² / (t² + f²): 0.5 with t = 1 and f = 0.5 gives 0.4. The
            // floor avoids 0 / 0 when both medians are zero. std::fmax ignores a NaN operand, so a
            // NaN in f alone leaves the floor as divisor, while a NaN in t still spreads through
            // the numerator.
            const float expected = frames[i].magnitudes[v] * (t * t) / std::fmax(t * t + f * f, 1.1754944e-38f);
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(out[i][v]));
            else
                EXPECT_EQ(out[i][v], expected) << i << " " << v;
        }
    }
}

TEST(Concentration, Table) {
    Chroma three{};
    three[0] = three[4] = three[7] = 1.0f / 3.0f;
    Chroma flat;
    flat.fill(1.0f / 12.0f);
    EXPECT_EQ(chroma_concentration(three, 0.1f), 1.0f);
    EXPECT_EQ(chroma_concentration(three, 0.0f), 0.0f);
    EXPECT_EQ(chroma_concentration(Chroma{}, 0.1f), 0.0f);
    EXPECT_EQ(chroma_concentration(flat, 0.1f), 0.0f);  // 0.25 − 0.45 × 0.75 < 0
}

// Puts the bass at the strongest chroma class. The first class wins a tie, so an all-zero chroma
// gets bass class 0. No time is set, so the smoothing tests depend on list position.
FrameEvidence record(const Chroma& chroma, bool single_note = false, float rms = 0.1f) {
    FrameEvidence e;
    e.chroma = chroma;
    e.rms = rms;
    e.single_note = single_note;
    e.bass[static_cast<std::size_t>(std::max_element(chroma.begin(), chroma.end()) - chroma.begin())] = 1.0f;
    return e;
}

Chroma one_hot(std::size_t p) {
    Chroma c{};
    c[p] = 1.0f;
    return c;
}

TEST(Smoothing, IdenticalRunAndOrthogonalNeighboursKeepTheirChroma) {
    Chroma c{};
    c[0] = 0.5f;
    c[4] = 0.3f;
    c[7] = 0.2f;
    std::vector<FrameEvidence> run(6, record(c));
    smooth_evidence(run, 1.0f);
    for (const auto& r : run)
        for (std::size_t p = 0; p < 12; ++p) EXPECT_NEAR(r.chroma[p], c[p], 1e-6f);

    // One-hot chromas at different classes have a zero dot product, so the neighbours add nothing
    // despite being close.
    std::vector<FrameEvidence> flanked{record(one_hot(2)), record(one_hot(5)), record(one_hot(9))};
    smooth_evidence(flanked, 1.0f);
    EXPECT_EQ(flanked[1].chroma, one_hot(5));
    EXPECT_EQ(flanked[1].bass, one_hot(5));

    std::vector<FrameEvidence> silent{record(Chroma{}), record(one_hot(5))};
    // A bass without chroma shows that smoothing clears the bass of such a frame instead of
    // keeping or blending it.
    silent[0].bass = one_hot(3);
    smooth_evidence(silent, 1.0f);
    EXPECT_EQ(silent[0].chroma, Chroma{});
    EXPECT_EQ(silent[0].bass, Chroma{});
}

TEST(Smoothing, RadiusFollowsTheWindow) {
    // A frame similar to one `distance` frames away is pulled towards it only inside the radius.
    Chroma near{};
    near[0] = 1.0f;
    near[7] = 0.5f;
    // Class 7 starts at zero in frame 0 and occurs just in the last frame, so a positive value
    // proves that frame was mixed in. Frames between them sit at class 11, which overlaps neither
    // end.
    const auto pulled = [&](float window, std::size_t distance) {
        std::vector<FrameEvidence> frames(distance + 1, record(one_hot(11)));
        frames[0] = record(one_hot(0));
        frames[distance] = record(near);
        smooth_evidence(frames, window);
        return frames[0].chroma[7] > 0.0f;
    };
    // These pairs put the radius at 1 frame for 0.1 s and 5 for 1 s, with 5 s still not reaching
    // frame 11.
    EXPECT_TRUE(pulled(0.1f, 1));
    EXPECT_FALSE(pulled(0.1f, 2));
    EXPECT_TRUE(pulled(1.0f, 5));
    EXPECT_FALSE(pulled(1.0f, 6));
    EXPECT_TRUE(pulled(2.0f, 10));
    EXPECT_FALSE(pulled(5.0f, 11));
}

// The flag depends on how many distinct strongest classes lie in the window: 0, 0, 7 makes two and
// keeps it, while 0, 4, 7 makes three and clears it.
TEST(Smoothing, SingleNoteNeedsFewerThanThreeStrongestClasses) {
    std::vector<FrameEvidence> two{record(one_hot(0), true), record(one_hot(0), true), record(one_hot(7), true)};
    smooth_evidence(two, 1.0f);
    EXPECT_TRUE(two[0].single_note);
    std::vector<FrameEvidence> three{record(one_hot(0), true), record(one_hot(4)), record(one_hot(7))};
    smooth_evidence(three, 1.0f);
    EXPECT_FALSE(three[0].single_note);
}

TEST(FrameConfig, SizesByRate) {
    EXPECT_EQ(chord_frame_config(44100), (fft_core::FrameConfig{16384, 4410, 44100}));
    EXPECT_EQ(chord_frame_config(32000).frame_size, 16384u);
    EXPECT_EQ(chord_frame_config(31999).frame_size, 8192u);
    // A tenth of the rate, as at 44100, would be 200, so the hop has a lower limit. A zero rate
    // below becomes 1.
    EXPECT_EQ(chord_frame_config(2000).hop, 256u);
    EXPECT_EQ(chord_frame_config(0), (fft_core::FrameConfig{8192, 256, 1}));
}

// Sums four notes with four harmonics at 1/k strength. One note reaches at most 1 + 1/2 + 1/3 +
// 1/4 = 2.08, so dividing the sum by 8 keeps the output within about 1.04 times amplitude.
std::vector<float> chord_tone(std::size_t count, std::uint32_t rate, float amplitude) {
    std::vector<float> s(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0.0;
        for (double f : {130.81, 164.81, 196.0, 261.63})
            for (int k = 1; k <= 4; ++k) v += std::sin(2.0 * M_PI * f * k * t) / k;
        s[i] = static_cast<float>(amplitude * v / 8.0);
    }
    return s;
}

// A frame's centre lies 8192 / 44100 = 0.18576 s after its start, and starts are 0.1 s apart.
// Centre 8 falls at 0.98576 s and centre 9 would pass the 1 s duration, hence nine records. The
// last end is cut from 1.08576 to 1.0.
TEST(FrontEnd, OneSecondAt44100GivesNineCentredRecords) {
    const auto mono = chord_tone(44100, 44100, 0.5f);
    auto input = TonalInput::create(mono, std::nullopt, 44100, 1.0f);
    ASSERT_TRUE(input);
    auto records = build_frame_evidence(*input, ChordAnalysisConfig{});
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 9u);
    for (std::size_t k = 0; k < 9; ++k) {
        EXPECT_NEAR((*records)[k].time, 0.18576f + 0.1f * static_cast<float>(k), 1e-5f);
        EXPECT_LE((*records)[k].end, 1.0f);
    }
    EXPECT_EQ(records->back().end, std::min(records->back().time + 0.1f, 1.0f));
}

// The whole-list form of the front end, as the streaming one must reproduce it.
std::vector<FrameEvidence> reference_front_end(const TonalInput& input, const ChordAnalysisConfig& config) {
    const fft_core::FrameConfig frames = chord_frame_config(input.sample_rate());
    auto plan = fft_core::new_stft_plan(frames.frame_size);
    auto mono = fft_core::stft_magnitudes(*plan, input.mono(), frames);
    const float tuning = estimate_tuning_cents(*mono, frames.sample_rate, frames.frame_size);
    const auto mono_frames = fft_core::slice_frames(input.mono(), frames);
    const auto mono_p = harmonic_persistence(*mono, frames.sample_rate, frames.frame_size);
    std::vector<fft_core::FrameSpectrum> side;
    std::vector<fft_core::AnalysisFrame> side_frames;
    std::vector<std::vector<float>> side_p;
    if (input.side()) {
        side = *fft_core::stft_magnitudes(*plan, *input.side(), frames);
        side_p = harmonic_persistence(side, frames.sample_rate, frames.frame_size);
        side_frames = fft_core::slice_frames(*input.side(), frames);
    }
    const FrameAnalysisContext context{frames.frame_size, frames.hop, frames.sample_rate, tuning,
                                       input.duration(), config.min_rms};
    std::vector<FrameEvidence> out;
    const float rate = static_cast<float>(frames.sample_rate);
    for (std::size_t i = 0; i < mono->size(); ++i) {
        // A frame is kept if its centre lies strictly before the duration, which can be shorter
        // than the samples.
        if (!(input.duration() > mono_frames[i].start_time + 0.5f * static_cast<float>(frames.frame_size) / rate))
            continue;
        std::optional<SideFrame> s;
        // SideFrame points into side and side_frames, so both must be filled before the loop and
        // not grow during it.
        if (input.side()) s = SideFrame{&side[i], &side_frames[i], side_p[i]};
        out.push_back(analyze_frame(context, i, (*mono)[i], mono_frames[i], mono_p[i], s));
    }
    // Smoothing mixes in later frames as well as earlier ones, so it waits for the complete list.
    smooth_evidence(out, config.smoothing_seconds);
    return out;
}

TEST(FrontEnd, StreamingEqualsTheWholeListForm) {
    const std::uint32_t rate = 22050;
    auto mono = chord_tone(rate * 3 + 123, rate, 0.4f);
    std::vector<float> side(mono.size());
    for (std::size_t i = 0; i < side.size(); ++i) side[i] = 0.3f * std::sin(0.05f * static_cast<float>(i)) * mono[i];
    // The last case states 1.3 s for about 3 s of samples, so both forms must also stop at the
    // same frame.
    for (const auto& [with_side, duration] : std::vector<std::pair<bool, float>>{
             {false, static_cast<float>(mono.size()) / rate}, {true, static_cast<float>(mono.size()) / rate},
             {true, 1.3f}}) {
        auto input = TonalInput::create(mono, with_side ? std::optional<std::span<const float>>(side) : std::nullopt,
                                        rate, duration);
        ASSERT_TRUE(input);
        auto streamed = build_frame_evidence(*input, ChordAnalysisConfig{});
        ASSERT_TRUE(streamed);
        ASSERT_FALSE(streamed->empty());
        EXPECT_EQ(*streamed, reference_front_end(*input, ChordAnalysisConfig{})) << with_side << " " << duration;
    }
}

TEST(FrontEnd, SideReadFromTheStereoChannelsEqualsTheSideList) {
    const std::uint32_t rate = 22050;
    const auto left = chord_tone(rate * 2 + 77, rate, 0.4f);
    std::vector<float> right(left.size()), interleaved(2 * left.size()), planar(2 * left.size()), mono(left.size()),
        side(left.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
        right[i] = 0.5f * left[i] + 0.2f * std::sin(0.031f * static_cast<float>(i));
        interleaved[2 * i] = planar[i] = left[i];
        interleaved[2 * i + 1] = planar[left.size() + i] = right[i];
        mono[i] = (0.0f + left[i] + right[i]) / 2.0f;
        // The formula has to round exactly as the front end's own derivation from left and right
        // does, or the equality below fails.
        side[i] = (left[i] - right[i]) * 0.5f;
    }
    const float duration = static_cast<float>(left.size()) / rate;
    auto listed = build_frame_evidence(*TonalInput::create(mono, std::span<const float>(side), rate, duration),
                                       ChordAnalysisConfig{});
    ASSERT_TRUE(listed);
    ASSERT_FALSE(listed->empty());
    const std::size_t n = left.size();
    // The same channels in two layouts: interleaved has right one sample after left with stride 2,
    // planar n samples after with stride 1.
    const StereoChannels layouts[] = {{interleaved.data(), interleaved.data() + 1, 2, n},
                                      {planar.data(), planar.data() + n, 1, n}};
    for (const StereoChannels& stereo : layouts) {
        auto input = TonalInput::create_with_stereo(mono, stereo, rate, duration);
        ASSERT_TRUE(input);
        EXPECT_FALSE(input->side());
        ASSERT_TRUE(input->stereo());
        EXPECT_EQ(input->stereo()->left, stereo.left);  // the song's own samples, not a copy
        auto streamed = build_frame_evidence(*input, ChordAnalysisConfig{});
        ASSERT_TRUE(streamed);
        EXPECT_EQ(*streamed, *listed) << "stride " << stereo.stride;
    }
    // One sample fewer than mono must already be refused when the input is created.
    const StereoChannels short_song{interleaved.data(), interleaved.data() + 1, 2, n - 1};
    const auto mismatch = TonalInput::create_with_stereo(mono, short_song, rate, duration);
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(mismatch.error(), TonalInputError::side_length_mismatch(n - 1, n));
}

TEST(FrontEnd, SilentSideChangesNothing) {
    const std::uint32_t rate = 22050;
    const auto mono = chord_tone(rate * 2, rate, 0.4f);
    const std::vector<float> side(mono.size(), 0.001f);
    const float duration = 2.0f;
    auto plain = build_frame_evidence(*TonalInput::create(mono, std::nullopt, rate, duration), ChordAnalysisConfig{});
    auto with_side = build_frame_evidence(*TonalInput::create(mono, std::span<const float>(side), rate, duration),
                                          ChordAnalysisConfig{});
    ASSERT_TRUE(plain && with_side);
    EXPECT_EQ(*plain, *with_side);
}

// Silent frames still produce records, with zero chroma, bass and level, instead of leaving the
// list empty.
TEST(FrontEnd, SilenceIsEmittedAsEmptyEvidence) {
    const std::vector<float> silent(22050 * 2, 0.0f);
    auto records = build_frame_evidence(*TonalInput::create(silent, std::nullopt, 22050, 2.0f), ChordAnalysisConfig{});
    ASSERT_TRUE(records);
    ASSERT_FALSE(records->empty());
    for (const auto& r : *records) {
        EXPECT_EQ(r.chroma, Chroma{});
        EXPECT_EQ(r.bass, Chroma{});
        EXPECT_EQ(r.rms, 0.0f);
        EXPECT_EQ(r.concentration, 0.0f);
        EXPECT_FALSE(r.single_note);
    }
}

}  // namespace
