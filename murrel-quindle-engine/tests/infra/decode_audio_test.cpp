/*
 * Checks the path of audio in and out of the program: the waveform drawn for a song, the facts
 * reported about a buffer, writing stems as WAV and decoding files. A bucket count is chosen from
 * the length, the buffer is reduced to that many peak and RMS pairs, and coarser levels are built
 * from those pairs. Stems are written under a temporary name and then published, so the tests look
 * at what is left in the folder after success and after failure. The last test makes its files
 * with ffmpeg and is skipped without it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "../../../onnx-core/tests/test_support.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"

namespace {

using namespace murrel_quindle_engine::infra::decode;
using onnx_core::testing::read_file;
using onnx_core::testing::TempDir;
namespace fs = std::filesystem;

// The frame count is cut down to a whole number, and each frame holds two samples of 0.25.
pcm_core::AudioBuffer stereo_seconds(double seconds, std::uint32_t rate = 44100) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    pcm_core::AudioBuffer b{pcm_core::Stereo{}, std::vector<float>(frames * 2, 0.25f), rate, false};
    return b;
}

std::vector<std::size_t> level_sizes(const std::vector<std::vector<WaveformBucket>>& levels) {
    std::vector<std::size_t> sizes;
    for (const auto& level : levels) sizes.push_back(level.size());
    return sizes;
}

// Lists files that still carry the temporary prefix; rfind with position 0 tests only the start of
// the name. An empty list means the writer cleaned up after itself.
std::vector<std::string> staged_names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".murrel-wav-", 0) == 0) names.push_back(name);
    }
    return names;
}

// Forty buckets a second, held between 480 and 4096: 20 s gives 800, 12 s is where the lower bound
// stops mattering, and 102.4 s reaches the top. A song of 180 s would need 7200 and is capped. The
// sample rate alone changes nothing, as 30 s at 48000 gives 1200.
TEST(WaveformBucketCount, FortyASecondWithinBounds) {
    struct Case {
        double seconds;
        std::uint32_t rate;
        std::uint64_t want;
    };
    const Case cases[] = {{0, 44100, 480},      {10, 44100, 480},  {12, 44100, 480},   {20, 44100, 800},
                          {180, 44100, 4096},   {102.4, 44100, 4096}, {30, 48000, 1200}, {15, 8000, 600}};
    for (const auto& c : cases) {
        EXPECT_EQ(waveform_bucket_count(stereo_seconds(c.seconds, c.rate)), c.want) << c.seconds;
    }
    // A rate of 0 counts frames as seconds: 22050 frames are 22050 s, far past the top.
    pcm_core::AudioBuffer zero_rate{pcm_core::Mono{}, std::vector<float>(22050), 0, false};
    EXPECT_EQ(waveform_bucket_count(zero_rate), 4096u);
    // A buffer without channels has no frames to count, so it gets the lower bound.
    pcm_core::AudioBuffer no_channels{pcm_core::Multi{0}, std::vector<float>(100), 44100, false};
    EXPECT_EQ(waveform_bucket_count(no_channels), 480u);
}

TEST(WaveformOverview, SongLengthsGiveTheExampleLevels) {
    const auto ten = stereo_seconds(10);
    auto buckets = build_waveform_overview(ten, waveform_bucket_count(ten));
    ASSERT_TRUE(buckets);
    EXPECT_EQ(level_sizes(build_waveform_levels(*buckets)), (std::vector<std::size_t>{480, 240}));

    const auto song = stereo_seconds(180);
    buckets = build_waveform_overview(song, waveform_bucket_count(song));
    ASSERT_TRUE(buckets);
    ASSERT_EQ(buckets->size(), 4096u);
    const auto levels = build_waveform_levels(*buckets);
    EXPECT_EQ(level_sizes(levels), (std::vector<std::size_t>{4096, 2048, 1024, 512, 256}));
    EXPECT_EQ(levels[0], *buckets);
}

// Halving goes on while a level has more than 256 buckets, so 256 stays alone and 257 gains a
// level of 129. An odd bucket at the end is kept, hence the rounding up. No buckets give no
// levels, not one empty level.
TEST(WaveformOverview, LevelLengthsHalveRoundingUp) {
    const std::pair<std::size_t, std::vector<std::size_t>> cases[] = {
        {0, {}}, {1, {1}}, {256, {256}}, {257, {257, 129}}, {513, {513, 257, 129}}, {480, {480, 240}}};
    for (const auto& [n, want] : cases) {
        EXPECT_EQ(level_sizes(build_waveform_levels(std::vector<WaveformBucket>(n, {0.5f, 0.25f}))), want) << n;
    }
}

TEST(WaveformOverview, PairsTakeTheLargerPeakAndTheMeanRms) {
    // 257 is the smallest count that yields a second level, and it also leaves one bucket without
    // a partner.
    std::vector<WaveformBucket> buckets(257, {0.1f, 0.1f});
    buckets[0] = {0.8f, 0.6f};
    buckets[1] = {0.4f, 0.2f};
    buckets[2] = {NAN, 0.2f};  // passed over
    buckets[3] = {0.3f, 0.2f};
    buckets[4] = {0.2f, 0.9f};  // mean 0.5 capped by the peak
    buckets[5] = {0.1f, 0.1f};
    buckets[6] = {0.5f, NAN};  // mean undefined: the peak
    buckets[256] = {0.7f, 0.3f};  // the odd one out stands alone
    const auto levels = build_waveform_levels(buckets);
    ASSERT_EQ(levels.size(), 2u);
    const auto& l1 = levels[1];
    // The larger peak is 0.8, and the mean RMS is (0.6 + 0.2) / 2 = 0.4.
    EXPECT_EQ(l1[0], (WaveformBucket{0.8f, 0.4f}));
    EXPECT_EQ(l1[1], (WaveformBucket{0.3f, 0.2f}));
    // The mean (0.9 + 0.1) / 2 = 0.5 is above the larger peak 0.2, so 0.2 is used.
    EXPECT_EQ(l1[2], (WaveformBucket{0.2f, 0.2f}));
    EXPECT_EQ(l1[3], (WaveformBucket{0.5f, 0.5f}));
    // Bucket 256 lands at 256 / 2 = 128 and passes through unchanged.
    EXPECT_EQ(l1[128], (WaveformBucket{0.7f, 0.3f}));
}

// Asking for 480 buckets from three frames gives three, so no bucket is empty. With a single
// frame, peak and RMS are both the absolute value of the sample.
TEST(WaveformOverview, FewFramesGiveOneBucketEach) {
    pcm_core::AudioBuffer b{pcm_core::Mono{}, {0.5f, -0.75f, 0.25f}, 44100, false};
    const auto buckets = build_waveform_overview(b, 480);
    ASSERT_TRUE(buckets);
    EXPECT_EQ(*buckets, (std::vector<WaveformBucket>{{0.5f, 0.5f}, {0.75f, 0.75f}, {0.25f, 0.25f}}));
}

TEST(WaveformOverview, SpansCoverEveryFrameOnce) {
    // 10 frames in 4 buckets: spans of 2, 3, 2, 3 frames.
    pcm_core::AudioBuffer b{pcm_core::Mono{}, {1, 1, 0, 0, 0.5f, 0, 0, 0, 0, 0}, 44100, false};
    // The value sits in the very last frame, so a split that loses the remainder of 10 / 4 would
    // miss it.
    b.samples[9] = 0.3f;
    const auto buckets = build_waveform_overview(b, 4);
    ASSERT_TRUE(buckets);
    ASSERT_EQ(buckets->size(), 4u);
    EXPECT_EQ((*buckets)[0], (WaveformBucket{1.0f, 1.0f}));
    EXPECT_FLOAT_EQ((*buckets)[1].peak, 0.5f);
    // The second span holds 0, 0 and 0.5: the squares add up to 0.25 and are divided by its own 3
    // frames, not by an average span length.
    EXPECT_FLOAT_EQ((*buckets)[1].rms, static_cast<float>(std::sqrt(0.25 / 3)));
    EXPECT_EQ((*buckets)[2], (WaveformBucket{0.0f, 0.0f}));
    EXPECT_FLOAT_EQ((*buckets)[3].rms, static_cast<float>(std::sqrt(0.09 / 3)));
}

// Channels are averaged before the absolute value is taken, so 0.4 and -0.4 cancel to 0. A
// non-finite sample counts as 0 but its channel still counts in the divisor: 0.5 and infinity give
// 0.5 / 2 = 0.25.
TEST(WaveformOverview, ChannelsAreAveragedAndNonFiniteSamplesAddNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    pcm_core::AudioBuffer b{pcm_core::Stereo{}, {nan, nan, 0.5f, inf, 0.4f, -0.4f}, 44100, false};
    const auto buckets = build_waveform_overview(b, 480);
    ASSERT_TRUE(buckets);
    EXPECT_EQ(*buckets, (std::vector<WaveformBucket>{{0.0f, 0.0f}, {0.25f, 0.25f}, {0.0f, 0.0f}}));
}

TEST(WaveformOverview, PlanarInputIsReadInFrameOrder) {
    pcm_core::AudioBuffer planar{pcm_core::Stereo{}, {0.2f, 0.4f, 0.6f, 0.8f}, 44100, true};  // L: .2 .4  R: .6 .8
    const auto buckets = build_waveform_overview(planar, 2);
    ASSERT_TRUE(buckets);
    // Frame 0 is (0.2 + 0.6) / 2 = 0.4. Reading the samples as interleaved would give (0.2 + 0.4)
    // / 2 = 0.3.
    EXPECT_FLOAT_EQ((*buckets)[0].peak, 0.4f);
    EXPECT_FLOAT_EQ((*buckets)[1].peak, 0.6f);
}

// The RMS in the first level may therefore be above the peak, and drawing code must not assume
// otherwise.
TEST(WaveformOverview, OverloadCapsThePeakButNotTheRms) {
    pcm_core::AudioBuffer b{pcm_core::Mono{}, {2.0f, 2.0f}, 44100, false};
    const auto buckets = build_waveform_overview(b, 1);
    ASSERT_TRUE(buckets);
    EXPECT_EQ((*buckets)[0].peak, 1.0f);
    EXPECT_EQ((*buckets)[0].rms, 2.0f);
}

// Nothing to draw is a success with an empty list, not an error. The bucket count still answers
// 480 for an empty buffer, so it does not prove that there are buckets.
TEST(WaveformOverview, EmptyInputsGiveNothing) {
    const pcm_core::AudioBuffer empty{pcm_core::Stereo{}, {}, 44100, false};
    EXPECT_TRUE(build_waveform_overview(empty, 480)->empty());
    EXPECT_TRUE(build_waveform_overview(stereo_seconds(1), 0)->empty());
    EXPECT_TRUE(build_waveform_overview(pcm_core::AudioBuffer{pcm_core::Multi{0}, {1.0f}, 44100, false}, 480)->empty());
    EXPECT_TRUE(build_waveform_levels({}).empty());
    EXPECT_EQ(waveform_bucket_count(empty), 480u);
}

TEST(AudioMetadata, DescribesTheBuffer) {
    pcm_core::AudioBuffer b{pcm_core::Stereo{}, std::vector<float>(44100 * 2 + 2, 0.0f), 44100, false};
    // The peak is taken from absolute values, so -0.9 reports 0.9. The infinity set below is left
    // out, or it would win.
    b.samples[3] = -0.9f;
    b.samples[5] = std::numeric_limits<float>::infinity();
    const auto m = audio_metadata_of("song.wav", b);
    EXPECT_EQ(m.path, "song.wav");
    EXPECT_EQ(m.sample_rate, 44100u);
    EXPECT_EQ(m.channels, 2u);
    EXPECT_EQ(m.total_frames, 44101u);
    EXPECT_EQ(m.duration_ms, 1000u);  // 1000.0227 ms
    EXPECT_EQ(m.peak_amplitude, 0.9f);
}

TEST(AudioMetadata, EdgeBuffers) {
    const auto empty = audio_metadata_of("", pcm_core::AudioBuffer{pcm_core::Stereo{}, {}, 44100, false});
    EXPECT_EQ(empty.duration_ms, 0u);
    EXPECT_EQ(empty.total_frames, 0u);
    EXPECT_EQ(empty.peak_amplitude, 0.0f);

    const auto zero_rate = audio_metadata_of("", pcm_core::AudioBuffer{pcm_core::Mono{}, {0.1f, 0.2f}, 0, false});
    // A rate of 0 is reported as 1, which keeps the duration defined: 2 frames at 1 Hz are 2000
    // ms.
    EXPECT_EQ(zero_rate.sample_rate, 1u);
    EXPECT_EQ(zero_rate.duration_ms, 2000u);

    const auto wide = audio_metadata_of("", pcm_core::AudioBuffer{pcm_core::Multi{70000}, {}, 44100, false});
    // The channel count stops at the 16-bit maximum. Simply cutting off the upper bits would have
    // turned 70000 into 4464.
    EXPECT_EQ(wide.channels, 65535u);

    // Half a millisecond rounds away from zero: 1 frame at 2000 Hz.
    EXPECT_EQ(audio_metadata_of("", pcm_core::AudioBuffer{pcm_core::Mono{}, {0.0f}, 2000, false}).duration_ms, 1u);
}

// GoogleTest builds a new fixture for each test, so each works in its own TempDir, and the folder
// checks rely on finding only that test's files.
class StemWav : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(StemWav, WritesSixteenBitStereoAndDecodesBack) {
    auto b = stereo_seconds(0.5);
    b.samples[0] = 0.5f;
    const std::string target = (dir / "bass.wav").string();
    // The target already exists, so this also proves that writing replaces an older file.
    onnx_core::testing::write_file(target, "old");
    ASSERT_TRUE(write_stem_wav(target, b));
    const std::string bytes = read_file(target);
    // A 44-byte header, then two bytes a sample: 44100 samples make 88200 bytes of data.
    ASSERT_EQ(bytes.size(), 44u + b.samples.size() * 2);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_TRUE(staged_names(dir.path()).empty());

    const auto decoded = decode_audio_path(target);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->sample_rate, 44100u);
    EXPECT_EQ(decoded->channel_count(), 2u);
    EXPECT_EQ(decoded->frame_count(), b.frame_count());
}

// Encoding fails before anything is published, so the file already at the target keeps its
// content.
TEST_F(StemWav, SixChannelsFailToEncodeAndLeaveNoStagedFile) {
    const std::string target = (dir / "six.wav").string();
    onnx_core::testing::write_file(target, "keep");
    pcm_core::AudioBuffer six{pcm_core::Multi{6}, std::vector<float>(600), 44100, false};
    const auto r = write_stem_wav(target, six);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("Failed to encode WAV: ", 0), 0u) << r.error();
    EXPECT_EQ(read_file(target), "keep");
    // Counting all entries catches a leftover under any name, not just one with the known prefix.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
}

// The staged file needs the target's folder, which is not created on demand, so the failure is
// reported for staging and not for publishing.
TEST_F(StemWav, MissingFolderFailsToStage) {
    const auto r = write_stem_wav((dir / "no/such/x.wav").string(), stereo_seconds(0.1));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to stage WAV export: the file or folder does not exist");
}

TEST_F(StemWav, TargetThatIsAFolderFailsToPublish) {
    fs::create_directory(dir / "taken.wav");
    // The inner folder makes the target non-empty, and finding it afterwards shows that publishing
    // did not clear the way by deleting.
    fs::create_directory(dir / "taken.wav/inner");
    const std::string target = (dir / "taken.wav").string();
    const auto r = write_stem_wav(target, stereo_seconds(0.1));
    ASSERT_FALSE(r);
    // Only the start of the message is compared, because the rest is the reason, which may differ
    // between systems.
    EXPECT_EQ(r.error().rfind("Failed to publish WAV '" + target + "': ", 0), 0u) << r.error();
    EXPECT_TRUE(staged_names(dir.path()).empty());
    EXPECT_TRUE(fs::is_directory(dir / "taken.wav/inner"));
}

// A bare name has an empty parent path, so the writer has to stage in the current folder.
TEST_F(StemWav, BareFileNameGoesToTheCurrentFolder) {
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const auto r = write_stem_wav("bare.wav", stereo_seconds(0.1));
    // The current folder belongs to the whole process. It is restored before the first ASSERT,
    // which returns at once on failure and would leave later tests in the wrong place.
    fs::current_path(before);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(fs::is_regular_file(dir / "bare.wav"));
    EXPECT_TRUE(staged_names(dir.path()).empty());
}

TEST(DecodeAudioPath, FailureNamesThePath) {
    const auto r = decode_audio_path("/no/such/song.mp3");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("Failed to decode '/no/such/song.mp3': ", 0), 0u) << r.error();
}

// A whole file of a lossy codec decodes to less than its header counts: the codec's priming and
// padding, at a low sample rate more than a tenth of a second (an 8 kHz MP3 lacks 0.17 s). Such
// a file does not "end early"; the same file cut in half does.
TEST(DecodeAudioPath, OnlyAFileCutShortEndsEarlyWhateverItsCodecAndRate) {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
    const struct {
        const char* name;
        // In the m4a rows, faststart puts the index ahead of the audio data. Without it the index
        // sits at the end, and a halved file would lose it along with the declared length.
        const char* options;
        int rate;
        bool cut_declares;  // a cut file still declares the whole length (in a header at its start)
    } cases[] = {
        {"8k.mp3", "-c:a libmp3lame -b:a 24k", 8000, true},
        {"11k.mp3", "-c:a libmp3lame -b:a 32k", 11025, true},
        {"16k.mp3", "-c:a libmp3lame -b:a 32k", 16000, true},
        {"22k.mp3", "-ac 2 -c:a libmp3lame -b:a 64k", 22050, true},
        {"44k.mp3", "-ac 2 -c:a libmp3lame -b:a 128k", 44100, true},
        {"8k.m4a", "-c:a aac -b:a 24k -movflags +faststart", 8000, true},
        {"16k.m4a", "-c:a aac -b:a 32k -movflags +faststart", 16000, true},
        {"8k.ogg", "-c:a libvorbis", 8000, false},
        {"8k.opus", "-c:a libopus -b:a 16k", 8000, false},
        {"8k.flac", "-c:a flac", 8000, true},
        {"8k.wav", "-c:a pcm_s16le", 8000, true},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        const std::string cmd = "ffmpeg -nostdin -loglevel quiet -y -f lavfi -i sine=frequency=110:sample_rate=" +
                                std::to_string(c.rate) + ":duration=4 " + c.options + " " + file.string();
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const auto whole = decode_audio_path_watched(file.string(), {});
        ASSERT_TRUE(whole) << whole.error();
        // The message reads through early_end, which is fine because GoogleTest evaluates it only
        // on failure, and failure here means that early_end is set.
        EXPECT_FALSE(whole->early_end) << whole->early_end->decoded_seconds << " s of " << whole->early_end->declared_seconds;
        // An Ogg file's length is found from its last page, which the cut removes. For those rows
        // only the whole file is checked.
        if (!c.cut_declares) continue;
        // The file is halved in place, so the header still promises 4 s while about 2 s of audio
        // remain. The limits below leave room for differences between codecs.
        fs::resize_file(file, fs::file_size(file) / 2);
        const auto cut = decode_audio_path_watched(file.string(), {});
        ASSERT_TRUE(cut) << cut.error();
        ASSERT_TRUE(cut->early_end);
        EXPECT_NEAR(cut->early_end->declared_seconds, 4.0, 0.2);
        EXPECT_LT(cut->early_end->decoded_seconds, 2.5);
    }
}

}  // namespace
