/*
 * Holds prepare_model_audio to the output of a plain whole-buffer route, built here from the
 * downmix and the rate converter. Both routes get the same input and are compared sample by sample
 * over several layouts and rates. Further tests cover input with no whole frame, a source rate of
 * 0 and cancellation through a token.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "pcm-core/layout_conversion.hpp"
#include "pitch-core/transcription/model_audio.hpp"
#include "resample-core/convert.hpp"

namespace {

using pcm_core::AudioBuffer;
using pitch_core::transcription::prepare_model_audio;

std::vector<float> wobble(std::size_t n, float scale) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = scale * std::sin(0.013f * static_cast<float>(i)) + 0.1f * std::cos(0.7f * static_cast<float>(i));
    return v;
}

// What the model hears, made the long way: the whole mono downmix, bad samples silenced, then
// the rate changed in one buffer.
std::vector<float> reference(const AudioBuffer& audio, std::uint32_t rate) {
    AudioBuffer mono = pcm_core::downmix_to_mono(audio);
    // Silencing sits between the two steps: it replaces what the downmix yields, and keeps a NaN
    // from reaching the rate change, where it could spread to neighbouring output samples.
    for (float& s : mono.samples)
        if (!std::isfinite(s)) s = 0.0f;
    auto converted = resample_core::finite::convert::convert_finite_buffer(mono, rate);
    // EXPECT and not ASSERT, which needs a function returning void. After a failure the empty
    // result makes the caller's size check fail too.
    EXPECT_TRUE(converted);
    return converted ? converted->samples : std::vector<float>{};
}

TEST(ModelAudio, SameSamplesAsTheWholeBufferDownmix) {
    // Odd, so the song cannot divide evenly into blocks of an even size.
    constexpr std::size_t frames = 50021;
    std::vector<float> stereo = wobble(frames * 2, 0.6f);
    // One bad value per channel: left of frame 1000 and right of frame 2000. The planar copy below
    // is made afterwards, so it carries them too, at 1000 and 50021 + 2000 = 52021.
    stereo[2 * 1000] = std::numeric_limits<float>::quiet_NaN();
    stereo[2 * 2000 + 1] = std::numeric_limits<float>::infinity();
    std::vector<float> planar(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        planar[i] = stereo[2 * i];
        planar[frames + i] = stereo[2 * i + 1];
    }
    struct Case {
        const char* name;
        AudioBuffer audio;
        std::uint32_t rate;
    };
    const Case cases[] = {
        {"interleaved stereo", AudioBuffer{pcm_core::Stereo{}, stereo, 44100, false}, 22050},
        {"planar stereo", AudioBuffer{pcm_core::Stereo{}, planar, 44100, true}, 22050},
        {"three channels", AudioBuffer{pcm_core::Multi{3}, wobble(3 * 30001, 0.4f), 48000, false}, 16000},
        {"mono", AudioBuffer{pcm_core::Mono{}, wobble(frames, 0.3f), 44100, false}, 16000},
        {"mono at the model's rate", AudioBuffer{pcm_core::Mono{}, stereo, 22050, false}, 22050},
        {"stereo at the model's rate", AudioBuffer{pcm_core::Stereo{}, stereo, 22050, false}, 22050},
    };
    for (const Case& c : cases) {
        auto prepared = prepare_model_audio(c.audio, c.rate);
        ASSERT_TRUE(prepared) << c.name;
        EXPECT_TRUE(std::holds_alternative<pcm_core::Mono>(prepared->layout)) << c.name;
        EXPECT_EQ(prepared->sample_rate, c.rate) << c.name;
        const std::vector<float> want = reference(c.audio, c.rate);
        ASSERT_EQ(prepared->samples.size(), want.size()) << c.name;
        for (std::size_t i = 0; i < want.size(); ++i) {
            // Exact equality, with no tolerance; a NaN left in the output would fail as well,
            // since it equals nothing.
            ASSERT_EQ(prepared->samples[i], want[i]) << c.name << " sample " << i;
        }
    }
}

TEST(ModelAudio, EmptyAndRatelessInput) {
    auto empty = prepare_model_audio(AudioBuffer{pcm_core::Stereo{}, {}, 44100, false}, 22050);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->samples.empty());
    auto one_sample = prepare_model_audio(AudioBuffer{pcm_core::Stereo{}, {0.5f}, 44100, false}, 22050);
    ASSERT_TRUE(one_sample);  // less than a frame
    EXPECT_TRUE(one_sample->samples.empty());
    // A whole stereo frame this time, so it is the rate of 0 that makes the call fail, not a lack
    // of samples.
    EXPECT_FALSE(prepare_model_audio(AudioBuffer{pcm_core::Stereo{}, {0.1f, 0.2f}, 0, false}, 22050));
}

// A cancel while a song is made ready for a model ends it with the cancelled error; an
// unfired token changes nothing.
TEST(ModelAudio, AFiredTokenEndsThePreparationAsCancelled) {
    const AudioBuffer song{pcm_core::Stereo{}, wobble(2 * 44100 * 20, 0.3f), 44100, false};
    const sync_core::CancelToken quiet = sync_core::new_cancel_token();
    auto prepared = prepare_model_audio(song, 22050, &quiet);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->samples, prepare_model_audio(song, 22050)->samples);
    const sync_core::CancelToken fired = sync_core::new_cancel_token();
    // Fired before the call, so the outcome does not depend on timing or threads.
    sync_core::cancel_token_fire(fired);
    auto cancelled = prepare_model_audio(song, 22050, &fired);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().kind(), pitch_core::transcription::TranscriptionError::Kind::Cancelled);
}

}  // namespace
