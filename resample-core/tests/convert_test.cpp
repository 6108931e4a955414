/*
 * Checks finite rate conversion in three forms (a whole buffer, a mono input pulled through a read
 * callback, a mono stream read piece by piece) and the conform step that changes layout, rate and
 * peak level. The central tests compare two routes to one result: a single pass over the bare
 * resampler is the reference for convert_finite_buffer, which is then the reference for the mono
 * forms and for a downmixing conform_audio_copy. Those sample comparisons are exact, so a change
 * of filter start, padding or rounding in one route shows up as a failure.
 */
#include <gtest/gtest.h>

#include <limits>

#include "pcm-core/layout_conversion.hpp"
#include "resample-core/convert.hpp"
#include "resample-core/mono_stream.hpp"
#include "resample-core/sinc_resampler.hpp"
#include "signal.hpp"

namespace {

using namespace resample_core;
using namespace resample_core::finite::convert;
using pcm_core::AudioBuffer;

std::string error_text(const ResampleError& e) { return describe_resample_error(e); }

// A zero rate on either side gives an error value that carries the rate, even for a single mono
// frame.
TEST(ConvertFiniteBuffer, RatesAndLayouts) {
    auto zero = convert_finite_buffer(AudioBuffer{pcm_core::Mono{}, {0.f}, 0, false}, 44100);
    ASSERT_FALSE(zero);
    EXPECT_EQ(error_text(zero.error()), "unsupported sample rate: 0");
    auto to_zero = convert_finite_buffer(AudioBuffer{pcm_core::Mono{}, {0.f}, 44100, false}, 0);
    ASSERT_FALSE(to_zero);
    EXPECT_EQ(error_text(to_zero.error()), "unsupported sample rate: 0");

    // Ten samples over five channels make two frames. Multi{5} can't be resampled, yet at an equal
    // rate the same buffer passes and comes back with its planar flag still set.
    const AudioBuffer five{pcm_core::Multi{5}, std::vector<float>(10, 0.1f), 44100, true};
    auto five_other = convert_finite_buffer(five, 48000);
    ASSERT_FALSE(five_other);
    EXPECT_TRUE(five_other.error().is<ResampleError::UnsupportedChannelLayout>());
    EXPECT_TRUE(error_text(five_other.error()).starts_with("unsupported channel layout: "));
    auto five_same = convert_finite_buffer(five, 44100);
    ASSERT_TRUE(five_same);
    EXPECT_EQ(*five_same, five);

    // Multi{2} is resampled but keeps its own tag instead of turning into Stereo. 200 samples are
    // 100 frames, and 100 x 22050 / 44100 gives 50.
    const AudioBuffer multi2{pcm_core::Multi{2}, std::vector<float>(200, 0.1f), 44100, false};
    auto m2 = convert_finite_buffer(multi2, 22050);
    ASSERT_TRUE(m2);
    EXPECT_EQ(m2->layout, pcm_core::ChannelLayout(pcm_core::Multi{2}));
    EXPECT_EQ(m2->frame_count(), 50u);
}

TEST(ConvertFiniteBuffer, PlanarInputComesOutInterleaved) {
    const auto left = resample_test::sine(440.0, 44100.0, 4410);
    const auto right = resample_test::sine(660.0, 44100.0, 4410);
    // Planar storage holds the whole left channel first, so the right one is appended behind it.
    AudioBuffer planar{pcm_core::Stereo{}, left, 44100, true};
    planar.samples.insert(planar.samples.end(), right.begin(), right.end());
    auto a = convert_finite_buffer(planar, 48000);
    auto b = convert_finite_buffer(pcm_core::to_interleaved(planar), 48000);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->planar);
    EXPECT_EQ(a->samples, b->samples);
    // Each channel is converted on its own: the mono conversion of one side matches exactly.
    auto l = convert_finite_buffer(AudioBuffer{pcm_core::Mono{}, left, 44100, false}, 48000);
    ASSERT_TRUE(l);
    // In interleaved stereo the left sample of frame i sits at 2 * i.
    for (std::size_t i = 0; i < l->samples.size(); ++i) ASSERT_EQ(a->samples[2 * i], l->samples[i]) << i;
}

// Runs the buffer's one channel through a single resampler chunk holding the whole input and
// the flushing zeros, and keeps floor((F x T + S / 2) / S) frames.
std::vector<float> whole_input_pass(const std::vector<float>& x, std::uint32_t from, std::uint32_t to) {
    // Behind the input come ceil(from / to) + 258 zeros, which let the filter run past the last
    // real frame. From 44100 to 16000 the division gives (44100 + 15999) / 16000 = 3, so 50000
    // samples need a chunk of 50261.
    const std::size_t chunk = x.size() + (from + to - 1) / to + 258;
    auto r = engine::SincResampler::create(double(to) / double(from), engine::kMaxRelativeRatio,
                                           engine::kSincSettings, chunk, 1);
    EXPECT_TRUE(r);
    // The input buffer starts as zeros, so copying x to its front leaves the flushing zeros in
    // place behind it.
    std::vector<float> in(chunk, 0.0f), out(r->output_frames_next());
    std::copy(x.begin(), x.end(), in.begin());
    const std::span<const float> ins[] = {in};
    const std::span<float> outs[] = {out};
    auto got = r->process(ins, outs);
    EXPECT_TRUE(got);
    // Frames times rate can pass 32 bits, hence the 64-bit product. 50000 frames from 44100 to
    // 48000 give (2400000000 + 22050) / 44100 = 54422, which is 54421.77 rounded to the nearest
    // frame.
    out.resize((x.size() * std::uint64_t(to) + from / 2) / from);
    return out;
}

TEST(ConvertFiniteBuffer, MatchesOneWholeInputPassExactly) {
    const auto tone = resample_test::sine(700.0, 44100.0, 50000);
    for (auto [from, to] : {std::pair{44100u, 48000u}, {48000u, 44100u}, {44100u, 16000u}, {8000u, 44100u}}) {
        auto out = convert_finite_buffer(AudioBuffer{pcm_core::Mono{}, tone, from, false}, to);
        ASSERT_TRUE(out);
        // However the conversion splits its input, the split must leave no trace in the samples.
        EXPECT_EQ(out->samples, whole_input_pass(tone, from, to)) << from << " to " << to;
    }
}

TEST(ConvertFiniteMono, ReadsPiecesAndGivesTheWholeBufferResult) {
    // The odd length puts the halved count on a tie: 70001 frames from 44100 to 22050 are 35000.5,
    // which rounds up to 35001.
    const auto tone = resample_test::sine(440.0, 44100.0, 70001);
    for (auto [from, to] : {std::pair{44100u, 22050u}, {44100u, 48000u}, {22050u, 22050u}, {8000u, 44100u}}) {
        std::vector<std::pair<std::size_t, std::size_t>> reads;
        // The converter picks the position and size of each piece; the callback has to fill the
        // whole span. Logging the requests lets the loop below check their coverage.
        auto out = convert_finite_mono(tone.size(), from, to, [&](std::size_t first, std::span<float> piece) {
            reads.emplace_back(first, piece.size());
            std::copy_n(tone.begin() + static_cast<std::ptrdiff_t>(first), piece.size(), piece.begin());
        });
        ASSERT_TRUE(out);
        auto whole = convert_finite_buffer(AudioBuffer{pcm_core::Mono{}, tone, from, false}, to);
        ASSERT_TRUE(whole);
        EXPECT_EQ(out->samples, whole->samples) << from << " to " << to;
        EXPECT_EQ(out->sample_rate, to);
        EXPECT_TRUE(std::holds_alternative<pcm_core::Mono>(out->layout));
        // Every read lies inside the input, each frame is read once, and a changed rate never
        // asks for the input whole.
        std::size_t next = 0;
        for (const auto& [first, count] : reads) {
            // Comparing with the end of the previous read rules out gaps, overlaps and reads out
            // of order at once; the check after the loop shows that the end was reached.
            EXPECT_EQ(first, next);
            EXPECT_GT(count, 0u);
            if (from != to) {
                EXPECT_LT(count, tone.size());
            }
            next = first + count;
        }
        EXPECT_EQ(next, tone.size());
    }
}

// A long song's conversion for the note network took seconds that a cancel (closing the
// window) had to wait out: once asked to stop it reads no further piece and gives no result.
TEST(ConvertFiniteMono, StopsBetweenPiecesWhenAsked) {
    const std::size_t frames = 44100 * 60;
    // 0 asks to stop before the first read, 3 after the third. The exact count below holds only if
    // the stop question is asked ahead of each piece: one missed check would give a fourth read.
    for (const std::size_t stop_after : {std::size_t{0}, std::size_t{3}}) {
        std::size_t reads = 0;
        const auto read = [&](std::size_t, std::span<float> piece) {
            ++reads;
            std::fill(piece.begin(), piece.end(), 0.1f);
        };
        auto out = convert_finite_mono(frames, 44100, 22050, read, [&] { return reads >= stop_after; });
        EXPECT_FALSE(out) << stop_after;
        EXPECT_EQ(reads, stop_after);
    }
    // Never asked to stop: the whole conversion.
    std::size_t reads = 0;
    auto whole = convert_finite_mono(frames, 44100, 22050, [&](std::size_t, std::span<float> p) {
        ++reads;
        std::fill(p.begin(), p.end(), 0.1f);
    }, [] { return false; });
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->samples.size(), frames / 2);
    // 2646000 frames in more than 100 reads keep the average piece below 26460 frames, and with it
    // the work done between two chances to stop.
    EXPECT_GT(reads, 100u);
}

// The note network reads its input window by window: the stream read in pieces of any size
// gives exactly the frames of the whole-buffer conversion, and no more.
TEST(MonoConversionStream, PiecesOfAnySizeGiveTheWholeConversion) {
    const auto tone = resample_test::sine(440.0, 44100.0, 70001);
    for (auto [from, to] : {std::pair{44100u, 22050u}, {48000u, 22050u}, {22050u, 22050u}, {8000u, 44100u}}) {
        auto whole = convert_finite_buffer(AudioBuffer{pcm_core::Mono{}, tone, from, false}, to);
        ASSERT_TRUE(whole);
        // The sizes run from single frames to more than some whole outputs: 44100 to 22050 gives
        // 35001 frames, which fit one read of 200000, while 8000 to 44100 gives 385881 and needs
        // two.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{997}, std::size_t{43844}, std::size_t{200000}}) {
            auto stream = MonoConversionStream::open(tone.size(), from, to, [&](std::size_t first, std::span<float> out) {
                std::copy_n(tone.begin() + static_cast<std::ptrdiff_t>(first), out.size(), out.begin());
            });
            ASSERT_TRUE(stream);
            EXPECT_EQ(stream->total_frames(), whole->samples.size());
            std::vector<float> got, buffer(piece);
            for (;;) {
                auto n = stream->read(std::span<float>(buffer));
                ASSERT_TRUE(n);
                got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
                // A count below the buffer size marks the end. If the total is a multiple of the
                // piece, as it is for piece 1, the last full read doesn't show it and the loop
                // ends on a further read of 0.
                if (*n < piece) break;
            }
            EXPECT_EQ(got, whole->samples) << from << " to " << to << " in pieces of " << piece;
            EXPECT_EQ(stream->frames_left(), 0u);
            // Reading past the end succeeds with zero frames, so a caller needn't check
            // frames_left first.
            auto after = stream->read(std::span<float>(buffer));
            ASSERT_TRUE(after);
            EXPECT_EQ(*after, 0u);
        }
    }
}

TEST(ConvertFiniteMono, EmptyInputAndBadRates) {
    int reads = 0;
    const auto count = [&](std::size_t, std::span<float>) { ++reads; };
    // No input frames is a valid request: it succeeds with no samples, at changed and equal rates,
    // without calling the reader.
    auto empty = convert_finite_mono(0, 44100, 22050, count);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->samples.empty());
    auto same_empty = convert_finite_mono(0, 22050, 22050, count);
    ASSERT_TRUE(same_empty);
    EXPECT_TRUE(same_empty->samples.empty());
    EXPECT_EQ(reads, 0);
    EXPECT_FALSE(convert_finite_mono(10, 0, 22050, count));
    EXPECT_FALSE(convert_finite_mono(10, 44100, 0, count));
}

TEST(ConformAudio, DownmixesThenConverts) {
    AudioBuffer stereo{pcm_core::Stereo{}, {}, 44100, false};
    const auto l = resample_test::sine(300.0, 44100.0, 8000), r = resample_test::sine(500.0, 44100.0, 8000);
    for (std::size_t i = 0; i < l.size(); ++i) stereo.samples.insert(stereo.samples.end(), {l[i], r[i]});
    auto out = conform_audio_copy(ConformSpec{pcm_core::Mono{}, 16000, false}, stereo);
    ASSERT_TRUE(out);
    // The expected buffer is downmixed before its rate changes. Filtering two channels and mixing
    // afterwards could round differently and miss the exact match.
    auto expected = convert_finite_buffer(pcm_core::downmix_to_mono(stereo), 16000);
    ASSERT_TRUE(expected);
    EXPECT_EQ(*out, *expected);
    EXPECT_EQ(stereo.samples.size(), 16000u);  // the copy left its argument alone

    auto kept = conform_audio(ConformSpec{}, stereo);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, stereo);
    // With no target rate the buffer stays at 8000, and the mono sample is written to both sides.
    auto up = conform_audio(ConformSpec{pcm_core::Stereo{}, std::nullopt, false},
                            AudioBuffer{pcm_core::Mono{}, {0.5f}, 8000, false});
    ASSERT_TRUE(up);
    EXPECT_EQ(up->samples, (std::vector<float>{0.5f, 0.5f}));
}

TEST(ConformAudio, MultiTargetsMustAlreadyMatch) {
    const std::string text = "unsupported channel layout: Only Mono and Stereo target channels are supported";
    const AudioBuffer four{pcm_core::Multi{4}, std::vector<float>(8, 0.f), 44100, false};
    auto other = conform_audio_copy(ConformSpec{pcm_core::Multi{6}, std::nullopt, false}, four);
    ASSERT_FALSE(other);
    EXPECT_EQ(error_text(other.error()), text);
    // Stereo and Multi{2} both have two channels, but the layouts themselves must match, so this
    // is refused just like 4 to 6 channels.
    auto from_stereo = conform_audio_copy(ConformSpec{pcm_core::Multi{2}, std::nullopt, false},
                                          AudioBuffer{pcm_core::Stereo{}, {0.f, 0.f}, 44100, false});
    ASSERT_FALSE(from_stereo);
    EXPECT_EQ(error_text(from_stereo.error()), text);
    auto same = conform_audio_copy(ConformSpec{pcm_core::Multi{4}, std::nullopt, false}, four);
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, four);
}

TEST(ConformAudio, PeakNormalisation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ConformSpec normalize{std::nullopt, std::nullopt, true};
    // The gain is 1 over the largest absolute sample: {-2, 1} has peak 2 and becomes {-1, 0.5}. A
    // peak of zero or as tiny as 0.000005 leaves the samples alone, so silence causes no division
    // by zero and faint noise isn't raised to full level.
    const struct {
        std::vector<float> in, out;
    } cases[] = {
        {{0.5f, -0.25f}, {1.0f, -0.5f}},
        {{0.f, 0.f}, {0.f, 0.f}},
        {{1.0f, -0.5f}, {1.0f, -0.5f}},
        {{0.000005f, 0.f}, {0.000005f, 0.f}},
        {{-2.0f, 1.0f}, {-1.0f, 0.5f}},
    };
    for (const auto& tc : cases) {
        auto r = conform_audio(normalize, AudioBuffer{pcm_core::Mono{}, tc.in, 44100, false});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->samples, tc.out);
    }
    // NaN takes no part in the peak search: the peak is 0.5, the gain 2, and the NaN sample itself
    // stays NaN.
    auto with_nan = conform_audio(normalize, AudioBuffer{pcm_core::Mono{}, {nan, 0.5f}, 44100, false});
    ASSERT_TRUE(with_nan);
    EXPECT_TRUE(std::isnan(with_nan->samples[0]));
    EXPECT_EQ(with_nan->samples[1], 1.0f);
    const float inf = std::numeric_limits<float>::infinity();
    // An infinite peak must not set the gain, since dividing by it would turn 0.5 into 0.
    auto with_inf = conform_audio(normalize, AudioBuffer{pcm_core::Mono{}, {inf, 0.5f}, 44100, false});
    ASSERT_TRUE(with_inf);
    EXPECT_EQ(with_inf->samples[1], 0.5f);
}

}  // namespace
