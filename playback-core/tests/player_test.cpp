/*
 * Drives the player against a simulated output device and judges it by the samples written to a
 * WAV file, the published state and the count of buffers served. With manual pacing a block is
 * rendered when a test calls advance, so positions come out as exact multiples of the block size.
 * The file tests start playback, advance, and stop the player before they read the file back. The
 * remaining tests cover starts that fail and a handle that is dropped while the device runs
 * freely.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <unistd.h>

#include "audio-io/device/hosts/simulated.hpp"
#include "codec-core/wav.hpp"
#include "playback-core/buffer_player/player.hpp"

namespace {

using namespace playback_core;

constexpr std::uint32_t kRate = 48000;
// Ten seconds at 48 kHz are 937.5 blocks, so the song ends in the middle of a block and the change
// to silence is checked inside one buffer.
constexpr std::uint32_t kBlock = 512;

// A bass line: a new decaying note every half second, different on each side.
pcm_core::AudioBuffer song(double seconds, std::uint32_t rate = kRate) {
    pcm_core::AudioBuffer b{pcm_core::Stereo{}, {}, rate, false};
    const auto frames = static_cast<std::size_t>(seconds * rate);
    const double notes[] = {41.2, 55.0, 61.7, 73.4, 49.0, 65.4};
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / rate;
        const auto note = static_cast<std::size_t>(t * 2.0);
        // Time restarts with each note, so every note begins at phase zero and full envelope.
        // Frame 36000 at 48 kHz gives t = 0.75, note 1 and local = 0.25, a quarter second into the
        // 55 Hz note.
        const double local = t - static_cast<double>(note) * 0.5;
        const double hz = notes[note % 6];
        const double env = std::exp(-4.0 * local);
        b.samples.push_back(static_cast<float>(0.6 * env * std::sin(2.0 * std::numbers::pi * hz * local)));
        // The right side is quieter and an octave higher, so swapped or merged channels would fail
        // the sample comparison.
        b.samples.push_back(static_cast<float>(0.4 * env * std::sin(2.0 * std::numbers::pi * hz * 2.0 * local)));
    }
    return b;
}

// The buffer is taken by value: a test that passes its const source keeps its own copy to compare
// the output with.
TrackSource lanes_of(pcm_core::AudioBuffer buffer) {
    return SharedHandles{{{"bass", pcm_core::share_audio_buffer(std::move(buffer))}}};
}

MixControls playing(bool on = true) {
    MixControls c;
    c.playing = on;
    // Without a ramp the output can equal the source exactly; a fade at start, pause or resume
    // would alter samples the tests compare.
    c.ramp_seconds = 0.0f;
    c.end_behavior.kind = EndBehaviorKind::Stop;
    return c;
}

// Keeps the control of a manually paced device next to the config that owns its host, so a test
// can advance the device after playback has started.
struct ManualOutput {
    explicit ManualOutput(std::optional<std::filesystem::path> wav = std::nullopt) {
        audio_io::SimulatedDeviceSpec spec;
        spec.pacing = audio_io::Pacing::Manual;
        spec.wav_path = std::move(wav);
        // Taken before the spec is moved into the device below; afterwards its members can no
        // longer be relied on.
        control = spec.control;
        config.host = audio_io::new_simulated_host({audio_io::new_simulated_device(std::move(spec))});
        config.buffer_frames = kBlock;
    }
    audio_io::OutputConfig config;
    std::shared_ptr<audio_io::SimulatedDeviceControl> control;
};

// The interleaved 16-bit samples after the canonical header.
std::vector<std::int16_t> read_wav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Two bytes per sample follow the 44 header bytes: a file of 2092 bytes gives 1024 samples,
    // one stereo block.
    std::vector<std::int16_t> out((bytes.size() - 44) / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Low byte first. Going through uint8_t stops a byte above 0x7F from sign-extending over
        // the other half: bytes 80 FF become 0xFF80, which is -128.
        out[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[44 + 2 * i]) |
                                           (static_cast<std::uint8_t>(bytes[45 + 2 * i]) << 8));
    }
    return out;
}

class FileOutput : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time out of each
        // other's folder, which TearDown deletes whole.
        folder = std::filesystem::temp_directory_path() / ("mq-player-" + std::to_string(::getpid()) + "-" +
                                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

// Expects the written frames [at, at + n) to be the song's frames [from, from + n), or silence.
void expect_frames(const std::vector<std::int16_t>& wav, const pcm_core::AudioBuffer* source, std::size_t at,
                   std::size_t from, std::size_t n) {
    for (std::size_t f = 0; f < n; ++f) {
        for (std::size_t c = 0; c < 2; ++c) {
            // The expected value goes through the codec's own float to 16-bit conversion, so the
            // comparison can be exact and needs no tolerance.
            const std::int16_t want =
                source ? codec_core::wav::wav_sample_of(source->samples[(from + f) * 2 + c]) : std::int16_t{0};
            // A mismatch ends this helper at the first wrong frame instead of reporting thousands;
            // the calling test still continues.
            ASSERT_EQ(wav[(at + f) * 2 + c], want) << "frame " << at + f << " channel " << c;
        }
    }
}

TEST_F(FileOutput, TenSecondsPlaySampleForSample) {
    const pcm_core::AudioBuffer source = song(10.0);
    const auto wav_path = folder / "out.wav";
    ManualOutput out(wav_path);
    auto player = start_playback(out.config, lanes_of(source), playing(), 0);
    ASSERT_TRUE(player) << player.error().message();
    EXPECT_EQ(player->output_worker.info.sample_rate, kRate);
    // Integer division gives 937 blocks. One more takes the last half block and another is wholly
    // silent: 939 blocks leave 768 frames of silence after the song.
    const std::size_t buffers = 480000 / kBlock + 2;
    out.control->advance(buffers);
    EXPECT_EQ(player->shared_state->finished.load(), 1);
    stop_player(std::move(*player));

    const auto wav = read_wav(wav_path);
    ASSERT_EQ(wav.size(), buffers * kBlock * 2);
    expect_frames(wav, &source, 0, 0, 480000);
    expect_frames(wav, nullptr, 480000, 0, buffers * kBlock - 480000);
}

TEST_F(FileOutput, PauseSeekAndResumeLandWhereTheyShould) {
    const pcm_core::AudioBuffer source = song(10.0);
    const auto wav_path = folder / "out.wav";
    ManualOutput out(wav_path);
    auto player = start_playback(out.config, lanes_of(source), playing(), 24000);
    ASSERT_TRUE(player) << player.error().message();

    out.control->advance(100);  // 0.5 s into the song, then 100 blocks
    EXPECT_EQ(player->shared_state->published_position.load(), 24000u + 100 * kBlock);
    send_mix_controls(player->renderer_controls, playing(false));
    // Paused blocks still reach the file, as silence, while the position stays at 75200.
    out.control->advance(10);
    EXPECT_EQ(player->shared_state->active.load(), 0);
    EXPECT_EQ(player->shared_state->published_position.load(), 24000u + 100 * kBlock);
    // The seek goes out before the controls that resume, and no block is rendered between the two,
    // so the first audible block starts at frame 300000.
    request_seek(*player->shared_state, 300000);
    send_mix_controls(player->renderer_controls, playing());
    out.control->advance(50);
    EXPECT_EQ(player->shared_state->published_position.load(), 300000u + 50 * kBlock);
    stop_player(std::move(*player));

    const auto wav = read_wav(wav_path);
    ASSERT_EQ(wav.size(), 160u * kBlock * 2);
    expect_frames(wav, &source, 0, 24000, 100 * kBlock);
    expect_frames(wav, nullptr, 100 * kBlock, 0, 10 * kBlock);
    expect_frames(wav, &source, 110 * kBlock, 300000, 50 * kBlock);
}

TEST(StartPlayback, AnEmptyTrackListStartsNothing) {
    ManualOutput out;
    auto player = start_playback(out.config, SharedHandles{}, playing(), 0);
    ASSERT_FALSE(player);
    EXPECT_EQ(player.error().message(), "invalid input: playback needs at least one track");
    EXPECT_EQ(out.control->buffers_served(), 0u);
}

// The list holds a track, so this gets past the check for an empty list and fails on the track
// having no frames.
TEST(StartPlayback, TracksWithoutFramesReleaseTheDeviceAgain) {
    ManualOutput out;
    auto player = start_playback(out.config, lanes_of(song(0.0)), playing(), 0);
    ASSERT_FALSE(player);
    EXPECT_EQ(player.error().message(), "invalid input: the playback tracks contained no playable samples");
    out.control->advance(3);  // returns at once: no stream runs any more
    EXPECT_EQ(out.control->buffers_served(), 0u);
}

TEST(StartPlayback, AFactoryErrorIsReturnedAfterTheDeviceStopped) {
    ManualOutput out;
    pcm_core::AudioBuffer unrated{pcm_core::Stereo{}, std::vector<float>(300, 0.1f), 0, false};  // no rate
    // Building the same track directly supplies the expected message, so the test follows the
    // builder's wording instead of repeating it.
    auto expected = build_shared_track(std::nullopt, pcm_core::share_audio_buffer(unrated), kRate);
    ASSERT_FALSE(expected);
    auto player = start_playback(out.config, lanes_of(unrated), playing(), 0);
    ASSERT_FALSE(player);
    EXPECT_EQ(player.error().message(), expected.error().message());
    out.control->advance(3);
    EXPECT_EQ(out.control->buffers_served(), 0u);
}

TEST(StartPlayback, DeviceErrorsKeepTheirKind) {
    audio_io::OutputConfig config;
    config.host = audio_io::new_simulated_host({});
    auto player = start_playback(config, lanes_of(song(1.0)), playing(), 0);
    ASSERT_FALSE(player);
    EXPECT_TRUE(player.error().is<PlaybackError::Device>());
    EXPECT_EQ(player.error().message(), "audio device error: no default output device available");
}

TEST(StartPlayback, DroppingTheHandleReturnsOnlyOnceTheStreamHasStopped) {
    audio_io::SimulatedDeviceSpec spec;
    spec.pacing = audio_io::Pacing::Free;
    auto control = spec.control;
    audio_io::OutputConfig config;
    config.host = audio_io::new_simulated_host({audio_io::new_simulated_device(spec)});
    {
        auto player = start_playback(config, lanes_of(song(2.0)), playing(), 0);
        ASSERT_TRUE(player);
        // Makes sure the stream is really running before the handle goes out of scope without a
        // call to stop_player.
        control->wait_for_buffers(5);
    }
    // Read after the scope has closed: a stream still running at this point could raise the count
    // before the comparison below.
    const auto served = control->buffers_served();
    control->advance(1);
    EXPECT_EQ(control->buffers_served(), served);
}

}  // namespace
