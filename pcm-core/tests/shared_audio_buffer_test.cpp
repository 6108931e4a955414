/*
 * Checks that handles share one buffer without copying it, count their owners, accept other kinds
 * of source and can be read from several threads at once.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "pcm-core/shared_audio_buffer.hpp"

namespace {

using namespace pcm_core;

TEST(SharedAudioBuffer, CopiesShareOneBuffer) {
    AudioBuffer source{Stereo{}, {0.5f, -0.5f, 0.25f, -0.25f}, 48000, false};
    // Taken before the move: a moved vector passes on its storage, so the address must still match
    // inside the handle.
    const float* samples = source.samples.data();
    SharedAudioBuffer first = share_audio_buffer(std::move(source));
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(first.audio().samples.data(), samples);  // moved, not copied
    {
        const SharedAudioBuffer second = first;
        EXPECT_EQ(first.use_count(), 2);
        EXPECT_TRUE(second.shares_with(first));
        EXPECT_EQ(&second.audio(), &first.audio());
    }
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(first.audio().sample_rate, 48000u);
    // Passing audio() by value copies the samples into a new source; shares_with compares sources,
    // not contents, so equal audio does not count as shared.
    EXPECT_FALSE(first.shares_with(share_audio_buffer(first.audio())));
}

TEST(SharedAudioBuffer, OtherSourcesStandBehindTheHandle) {
    struct Silence final : SharedAudio {
        AudioBuffer buffer{Mono{}, std::vector<float>(8), 8000, false};
        const AudioBuffer& audio() const noexcept override { return buffer; }
    };
    const SharedAudioBuffer handle(std::make_shared<const Silence>());
    EXPECT_EQ(handle.audio().frame_count(), 8u);
    const SharedAudioBuffer none(nullptr);
    EXPECT_TRUE(none.audio().samples.empty());
}

TEST(SharedAudioBuffer, ThreadsReadWithoutLocks) {
    const SharedAudioBuffer handle = share_audio_buffer(AudioBuffer{Mono{}, std::vector<float>(4096, 0.5f), 44100, false});
    std::vector<std::thread> readers;
    std::vector<double> sums(4);
    for (std::size_t t = 0; t < sums.size(); ++t) {
        // Each thread owns a handle and adds into its own element of sums, which is not resized
        // meanwhile. 4096 samples of 0.5 add up to exactly 2048.
        readers.emplace_back([copy = handle, &sum = sums[t]] {
            for (float s : copy.audio().samples) sum += s;
        });
    }
    for (auto& r : readers) r.join();
    for (double s : sums) EXPECT_EQ(s, 2048.0);
    // The threads' captured handles are gone once they are joined.
    EXPECT_EQ(handle.use_count(), 1);
}

}  // namespace
