/*
 * Runs bass separation end to end on synthetic songs and checks the stem, the backing left after
 * subtracting it, and the progress reports on the way. The model used hands its input back, so the
 * stem should equal the converted song and the backing should be silent, which makes any shift in
 * time or level measurable. Songs at other rates or channel counts are compared in 44.1 kHz
 * stereo, the form both results come in. The remaining tests feed hand-made buffers and progress
 * records straight to the helpers, with exact expected values.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "murrel-quindle-engine/service/separation/separate.hpp"
#include "resample-core/convert.hpp"
#include "separation_support.hpp"

namespace {

using namespace murrel_quindle_engine::service::separation::dsp;
namespace sep = demix_core::separation;
using demix_core::testing::stereo_song;
using demix_core::testing::test_runtime;
using onnx_core::testing::test_models;

// The path is built on the first call and kept for the whole run, so the returned reference stays
// valid.
const std::string& bass_model() {
    static const std::string path = (test_models() / "htdemucs_ft_bass.onnx").string();
    return path;
}

// Collects progress updates. The callback captures its own copy of the shared pointer, so the list
// stays alive even if the callback outlasts this object. Nothing locks the list, so read it only
// once the call that reports into it has returned.
struct Updates {
    std::shared_ptr<std::vector<SeparationUpdate>> seen = std::make_shared<std::vector<SeparationUpdate>>();
    SeparationUpdateFn callback() const {
        auto into = seen;
        return std::make_shared<const std::function<void(const SeparationUpdate&)>>(
            [into](const SeparationUpdate& u) { into->push_back(u); });
    }
};

// Samples are interleaved left, right; the final false marks the buffer as not planar.
pcm_core::AudioBuffer stereo(std::vector<float> samples, std::uint32_t rate = 44100) {
    return pcm_core::AudioBuffer{pcm_core::Stereo{}, std::move(samples), rate, false};
}

// Largest magnitude from a given sample index on, counted in samples and not frames: 2 skips one
// stereo frame. An empty range gives 0.
float peak(const std::vector<float>& samples, std::size_t from = 0) {
    float p = 0.0f;
    for (std::size_t i = from; i < samples.size(); ++i) p = std::max(p, std::abs(samples[i]));
    return p;
}

TEST(BassSeparation, IdentityModelLeavesASilentBacking) {
    const auto song = stereo_song(20.0);
    const auto runtime = test_runtime();
    Updates updates;
    auto bass = separate_bass_stem(song, bass_model(), &runtime, sync_core::new_cancel_token(), updates.callback());
    ASSERT_TRUE(bass) << bass.error();
    ASSERT_EQ(bass->samples.size(), song.samples.size());
    EXPECT_EQ(bass->sample_rate, 44100u);
    float worst = 0.0f;
    for (std::size_t i = 0; i < song.samples.size(); ++i) worst = std::max(worst, std::abs(bass->samples[i] - song.samples[i]));
    EXPECT_LT(worst, 1e-6f);  // the first frame (weight 0) is 0, and so is the song's

    auto backing = bass_muted_backing(song, *bass);
    ASSERT_TRUE(backing) << backing.error();
    ASSERT_EQ(backing->samples.size(), song.samples.size());
    EXPECT_LT(peak(backing->samples), 1e-6f);

    // Model loading first, then segments 1 to 4, then merging and the end.
    const auto& seen = *updates.seen;
    // Ten updates in order: indices 0 to 3 while loading, 4 to 7 carrying a segment count of 4,
    // and 8 and 9 with no count again.
    ASSERT_EQ(seen.size(), 10u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].loading_model, i < 4) << i;
        EXPECT_EQ(seen[i].segments, i >= 4 && i < 8 ? std::optional<std::uint64_t>(4) : std::nullopt) << i;
    }
    EXPECT_EQ(seen.back().fraction, 1.0f);
}

// The stem and the backing stay on the source's timeline whatever conversion the song needs.
TEST(BassSeparation, ConvertedSongsStayAlignedWithTheirStem) {
    const auto runtime = test_runtime();
    struct Case {
        const char* what;
        pcm_core::AudioBuffer source;
    };
    // An empty layout keeps the source's channels, so only the rate changes here; the second
    // source changes both.
    auto at48k = resample_core::finite::convert::conform_audio_copy({std::nullopt, 48000, false}, stereo_song(10.0));
    ASSERT_TRUE(at48k);
    auto mono22k = resample_core::finite::convert::conform_audio_copy({pcm_core::Mono{}, 22050, false}, stereo_song(10.0));
    ASSERT_TRUE(mono22k);
    std::vector<Case> cases = {{"stereo 48 kHz", *at48k}, {"mono 22.05 kHz", *mono22k}};
    for (auto& c : cases) {
        // A loud click at 3 s on top of the song, turned down.
        const std::size_t channels = c.source.channel_count(), click = 3 * c.source.sample_rate;
        // Scaling to a tenth leaves headroom: a song peaking at 1 reaches at most 0.9 under the
        // click, so the backing's clamp to full scale can't disturb the sums below.
        for (float& s : c.source.samples) s *= 0.1f;
        for (std::size_t ch = 0; ch < channels; ++ch) c.source.samples[click * channels + ch] += 0.8f;

        auto bass = separate_bass_stem(c.source, bass_model(), &runtime, sync_core::new_cancel_token(), nullptr);
        ASSERT_TRUE(bass) << c.what << ": " << bass.error();
        auto backing = bass_muted_backing(c.source, *bass);
        ASSERT_TRUE(backing) << c.what << ": " << backing.error();
        // The same conversion done independently gives the reference for length and sample
        // positions.
        auto converted = resample_core::finite::convert::conform_audio_copy({pcm_core::Stereo{}, 44100, false}, c.source);
        ASSERT_TRUE(converted);
        ASSERT_EQ(bass->samples.size(), converted->samples.size()) << c.what;
        ASSERT_EQ(backing->samples.size(), converted->samples.size()) << c.what;
        // Stem plus backing must rebuild the converted song sample by sample; an offset between
        // the two would show up here as residue.
        float residue = 0.0f;
        for (std::size_t i = 0; i < converted->samples.size(); ++i)
            residue = std::max(residue, std::abs(converted->samples[i] - bass->samples[i] - backing->samples[i]));
        EXPECT_LT(residue, 1e-6f) << c.what;
        // Starts at the second frame: the stem's first frame has weight 0, so whatever the
        // resampled song holds there stays in the backing.
        EXPECT_LT(peak(backing->samples, 2), 1e-5f) << c.what;

        // The click's largest sample is at 3 s in the stem too.
        std::size_t loudest = 0;
        // Searches the left channel only, and a tie keeps the earlier frame. The expected frame is
        // 132300 whatever the source rate was.
        for (std::size_t f = 0; f < bass->samples.size() / 2; ++f)
            if (std::abs(bass->samples[2 * f]) > std::abs(bass->samples[2 * loudest])) loudest = f;
        EXPECT_EQ(loudest, 3u * 44100u) << c.what;
    }
}

TEST(BassSeparation, Failures) {
    const auto runtime = test_runtime();
    auto fired = sync_core::new_cancel_token();
    sync_core::cancel_token_fire(fired);
    // A zero sample rate makes conversion fail, so getting the cancellation text with this same
    // buffer proves which check runs first.
    const pcm_core::AudioBuffer no_rate{pcm_core::Stereo{}, {0.1f, 0.1f}, 0, false};
    // The token is looked at before the audio.
    auto cancelled = separate_bass_stem(no_rate, bass_model(), &runtime, fired, nullptr);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "operation cancelled");

    auto preprocess = separate_bass_stem(no_rate, bass_model(), &runtime, sync_core::new_cancel_token(), nullptr);
    ASSERT_FALSE(preprocess);
    EXPECT_TRUE(preprocess.error().starts_with("bass separation preprocess failed: ")) << preprocess.error();

    // Back-end errors come through as their own text.
    const std::string other = (test_models() / "separation_rows_scaled.onnx").string();
    // The error text ends with the path of the rejected model.
    auto mismatch = separate_bass_stem(stereo_song(1.0), other, &runtime, sync_core::new_cancel_token(), nullptr);
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(mismatch.error(), "inference failed: model checksum mismatch: " + other);

    // A result holding only a drums stem has to give an error, not some other stem.
    sep::SeparationResult drums_only;
    drums_only.stems.push_back({stereo({0.1f, 0.1f}), sep::StemKind{sep::StemKind::Member::Drums, {}}, 1.0f});
    auto missing = take_bass_stem(std::move(drums_only));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "bass stem missing from separation result");
}

TEST(BassSeparation, ProgressAdapter) {
    using S = sep::SeparationStage;
    struct Case {
        sep::SeparationProgress in;
        float fraction;
        bool loading;
    };
    // Fractions are held to 0 to 1, so 1.5 becomes 1 and -0.5 becomes 0. NaN needs its own case
    // because it compares false with both limits; it is reported as 0.
    const Case cases[] = {
        {{std::nullopt, std::nullopt, 0.22f, S::VerifyingModel}, 0.22f, true},
        {{std::nullopt, std::nullopt, 0.30f, S::LoadingModel}, 0.30f, true},
        {{3, 4, 0.745f, S::Separating}, 0.745f, false},
        {{std::nullopt, std::nullopt, 1.5f, S::Merging}, 1.0f, false},
        {{std::nullopt, std::nullopt, -0.5f, S::Finished}, 0.0f, false},
        {{std::nullopt, std::nullopt, std::nanf(""), S::Finished}, 0.0f, false},
    };
    Updates updates;
    for (const auto& c : cases) clamp_separation_progress(c.in, updates.callback());
    // Stops here on a wrong count, since the loop below indexes the updates by case.
    ASSERT_EQ(updates.seen->size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& u = (*updates.seen)[i];
        EXPECT_EQ(u.fraction, cases[i].fraction) << i;
        EXPECT_EQ(u.loading_model, cases[i].loading) << i;
        EXPECT_EQ(u.segment, cases[i].in.segment) << i;
        EXPECT_EQ(u.segments, cases[i].in.segments) << i;
    }
    clamp_separation_progress(cases[0].in, nullptr);  // no callback: nothing to do
}

TEST(BassMutedBacking, LengthsAndClamping) {
    struct Case {
        const char* what;
        std::vector<float> source, stem, backing;
    };
    // Backing is source minus stem, with a missing stem tail counted as silence. In the first case
    // 0.5 - 0.25 gives 0.25 and 0.5 - 0.5 gives 0, then the tail passes and 1.5 and -2 are
    // clamped. In the last, 1 - (-1) is 2, held at 1.
    const Case cases[] = {
        {"source longer: its tail passes, clamped", {0.5f, 0.5f, 0.25f, -0.25f, 1.5f, -2.0f}, {0.25f, 0.5f},
         {0.25f, 0.0f, 0.25f, -0.25f, 1.0f, -1.0f}},
        {"stem longer: cut to the source", {0.5f, 0.5f}, {0.25f, 0.25f, 0.9f, 0.9f}, {0.25f, 0.25f}},
        {"full-scale opposite polarity", {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}},
    };
    for (const auto& c : cases) {
        auto r = bass_muted_backing(stereo(c.source), stereo(c.stem));
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->samples, c.backing) << c.what;
        EXPECT_EQ(r->layout, pcm_core::ChannelLayout(pcm_core::Stereo{}));
        EXPECT_EQ(r->sample_rate, 44100u);
    }
    // A planar source and stem come out interleaved.
    const pcm_core::AudioBuffer planar_source{pcm_core::Stereo{}, {0.5f, 0.5f, 0.1f, 0.2f}, 44100, true};
    // Left is 0.5, 0.5 minus 0.25, 0.5 and right is 0.1, 0.2 minus 0.1, 0.1, so the frames come
    // out as (0.25, 0) and (0, 0.1).
    const pcm_core::AudioBuffer planar_stem{pcm_core::Stereo{}, {0.25f, 0.5f, 0.1f, 0.1f}, 44100, true};
    auto r = bass_muted_backing(planar_source, planar_stem);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->planar);
    EXPECT_EQ(r->samples, (std::vector<float>{0.25f, 0.0f, 0.0f, 0.1f}));

    const pcm_core::AudioBuffer no_rate{pcm_core::Stereo{}, {0.1f, 0.1f}, 0, false};
    // The prefix differs from the one separation uses, so the text tells which step failed.
    auto bad = bass_muted_backing(no_rate, stereo({0.1f, 0.1f}));
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().starts_with("bass-muted playback preprocess failed: ")) << bad.error();
}

}  // namespace
