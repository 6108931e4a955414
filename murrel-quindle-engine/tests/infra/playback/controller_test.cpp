/*
 * Drives a PlaybackController through play, poll, seek, pause, control updates and stop, and
 * checks the snapshots it returns, the state it holds and the sound it renders. The fixture tests
 * play into a manually paced device: playback moves on when the test calls advance(), so positions
 * can be counted in 512-frame buffers, and the WAV file the device wrote is measured after the
 * stop. The remaining tests use a null device, an empty host or no host at all, for the output
 * rate, idle behaviour, a failed start and thread shutdown.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "audio-io/device/hosts/simulated.hpp"
#include "murrel-quindle-engine/infra/playback/mix/controller.hpp"
#include "playback_test_support.hpp"

namespace {

using namespace murrel_quindle_engine::infra::playback::mix;
using namespace murrel_quindle_engine::domain::session;
using namespace std::chrono_literals;

constexpr std::uint32_t kRate = 48000;
constexpr double kBlockMs = 512.0 * 1000.0 / kRate;  // 10.67 ms per buffer

// A device that plays one buffer per advance() and records what it played to a WAV file.
struct ManualDevice {
    explicit ManualDevice(std::filesystem::path wav) : wav_path(std::move(wav)) {
        audio_io::SimulatedDeviceSpec spec;
        spec.pacing = audio_io::Pacing::Manual;
        spec.wav_path = wav_path;
        // Taken before spec is moved into the device below; the shared pointer lets the test step
        // the device after the host has taken it over.
        control = spec.control;
        host = audio_io::new_simulated_host({audio_io::new_simulated_device(std::move(spec))});
    }
    std::filesystem::path wav_path;
    std::shared_ptr<audio_io::SimulatedDeviceControl> control;
    std::shared_ptr<audio_io::OutputHost> host;
};

Session song_session(std::uint64_t ms) {
    Session s;
    // At 48 kHz a millisecond is 48 frames, so 2000 ms gives 96000 frames.
    s.audio_metadata = AudioMetadata{"song.wav", kRate, 2, ms, ms * 48, 0.5f};
    return s;
}

// Rounds to the nearest whole millisecond, as the expected positions do: 10 buffers are 106.67 ms
// and give 107, one buffer gives 11.
std::uint64_t blocks_ms(double blocks) { return static_cast<std::uint64_t>(std::llround(blocks * kBlockMs)); }

// Fixture that gives each test its own folder, device and controller. The controller is declared
// last and so is destroyed first, before the device it plays through.
class Controller : public ::testing::Test {
protected:
    void SetUp() override {
        folder = playback_test::scratch_folder("controller");
        device = std::make_unique<ManualDevice>(folder / "out.wav");
        // Set before the first play, so playback goes to the manual device and stands still
        // between calls of advance().
        controller.output_host = device->host;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Stops the player and reads back what the device played.
    AudioBuffer played() {
        // This ends playback, so call it after the last advance(); the controller is idle
        // afterwards.
        stop_playback(controller);
        return playback_test::read_wav(device->wav_path);
    }
    // Covers buffers [first, last), last excluded. The left channel is enough because the test
    // tones are the same on both sides.
    double rms_of_blocks(const AudioBuffer& b, std::size_t first, std::size_t last) {
        return playback_test::rms(playback_test::left_channel(b, first * 512, last * 512));
    }

    std::filesystem::path folder;
    std::unique_ptr<ManualDevice> device;
    PlaybackController controller;
};

TEST_F(Controller, PlayPauseSeekAndMixChangeWhatIsRendered) {
    const SessionAudio audio = new_single_source_audio("song", playback_test::stereo_sine(220.0, 2.0, kRate, 0.5f));
    Session session = song_session(2000);
    // The single source sounds through the synth lane, so this lane's gain of 1 is what the levels
    // measured below rest on.
    session.synth_lane = MixLane{1.0f, false, false};

    auto snap = play_session(controller, audio, session);
    ASSERT_TRUE(snap) << snap.error();
    EXPECT_EQ(snap->position_ms, 0u);
    EXPECT_EQ(snap->status, static_cast<std::uint8_t>(PlaybackStatus::Playing));
    EXPECT_EQ(snap->end_ms, 2000u);
    device->control->advance(10);
    EXPECT_EQ(poll_playback(controller, session)->position_ms, blocks_ms(10));

    // Played twice: neither a seek nor a restart.
    const auto* first_state = std::get<ActivePlayback>(controller.state).player.shared_state.get();
    EXPECT_EQ(play_session(controller, audio, session)->position_ms, blocks_ms(10));
    // The address of shared_state serves as the player's identity: the same address means the
    // player was kept, not rebuilt.
    EXPECT_EQ(std::get<ActivePlayback>(controller.state).player.shared_state.get(), first_state);

    // A seek is reported at once and played from on the next buffer.
    EXPECT_EQ(seek_playback(controller, 1000, session).position_ms, 1000u);
    // No buffer has been played since the seek, so the poll must already give the target and not
    // the old 107 ms.
    EXPECT_EQ(poll_playback(controller, session)->position_ms, 1000u);
    device->control->advance(1);
    EXPECT_EQ(poll_playback(controller, session)->position_ms, 1000u + blocks_ms(1));

    // Paused: the stream runs on in silence and the position holds.
    const auto paused = pause_playback(controller, session);
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused->status, static_cast<std::uint8_t>(PlaybackStatus::Paused));
    device->control->advance(6);
    EXPECT_EQ(poll_playback(controller, session)->position_ms, paused->position_ms);

    // Resumed at half the master gain: the same player seeks to the session's playhead.
    session.playback.position_ms = 500;
    // Changed together with the playhead while paused, so one play call has to carry both the new
    // position and the new gain.
    session.master_volume = 0.5f;
    snap = play_session(controller, audio, session);
    EXPECT_EQ(snap->position_ms, 500u);
    EXPECT_EQ(std::get<ActivePlayback>(controller.state).player.shared_state.get(), first_state);
    device->control->advance(10);
    EXPECT_EQ(poll_playback(controller, session)->position_ms, 500u + blocks_ms(10));

    // A muted synth lane while playing silences the only track (gains glide over ~15 ms).
    session.synth_lane.muted = true;
    // Hands the muted lane to the running player without another play or seek.
    update_playback_controls(controller, session);
    device->control->advance(10);

    const AudioBuffer out = played();
    // The advances add up to 10 + 1 + 6 + 10 + 10 = 37 buffers; the paused ones count too, since
    // the device goes on writing silence.
    ASSERT_GE(out.frame_count(), 37u * 512);
    // The RMS of a sine is its amplitude over the square root of 2, here about 0.354.
    const double full = 0.5 / std::sqrt(2.0);
    // Buffers 0 to 10 play, 11 to 16 are paused, 17 to 26 play at half gain and 27 to 36 are
    // muted. The ranges leave out the first buffers after each change, where the gain is still
    // gliding: the muted range starts at 33, 64 ms after the change.
    EXPECT_NEAR(rms_of_blocks(out, 1, 10), full, 0.02);        // playing
    EXPECT_LT(rms_of_blocks(out, 12, 17), 0.002);              // paused
    EXPECT_NEAR(rms_of_blocks(out, 19, 27), full / 2.0, 0.02);  // master 0.5
    EXPECT_LT(rms_of_blocks(out, 33, 37), 0.005);              // muted
    EXPECT_TRUE(std::holds_alternative<IdlePlayback>(controller.state));
}

TEST_F(Controller, SpeedAndPitchChangeTheRateAndTheTone) {
    const SessionAudio audio = new_single_source_audio("song", playback_test::stereo_sine(220.0, 4.0, kRate, 0.5f));
    Session session = song_session(4000);
    session.synth_lane = MixLane{1.0f, false, false};
    session.speed = 1.5;
    session.pitch_shift = 12.0f;
    ASSERT_TRUE(play_session(controller, audio, session));
    device->control->advance(40);
    // 40 buffers last 426.7 ms, and at 1.5 times the speed they use up 640 ms of the song. The
    // position counts song time, not output time.
    EXPECT_NEAR(static_cast<double>(poll_playback(controller, session)->position_ms), 1.5 * 40 * kBlockMs, 2.0);

    // Back to normal speed and pitch while playing.
    session.speed = 1.0;
    session.pitch_shift = 0.0f;
    update_playback_controls(controller, session);
    // Read after the control update and before the next advance, so the difference covers just the
    // 40 buffers at normal speed, 426.7 ms.
    const std::uint64_t before = poll_playback(controller, session)->position_ms;
    device->control->advance(40);
    EXPECT_NEAR(static_cast<double>(poll_playback(controller, session)->position_ms - before), 40 * kBlockMs, 2.0);

    const AudioBuffer out = played();
    // An octave up at 1.5 times the speed, then the source's own tone.
    EXPECT_NEAR(playback_test::strongest_frequency(playback_test::left_channel(out, 20 * 512, 40 * 512), kRate, 150, 700),
                440.0, 1.0);
    // Buffers 0 to 39 hold the shifted sound and 40 to 79 the normal one. Both measurements take
    // the later 20 buffers of their stretch, clear of the change. The search range holds 220 and
    // 440 Hz alike, so a tone left in the wrong octave would be found and fail.
    EXPECT_NEAR(playback_test::strongest_frequency(playback_test::left_channel(out, 60 * 512, 80 * 512), kRate, 150, 700),
                220.0, 1.0);
}

TEST_F(Controller, LoopEndAndNewPlayers) {
    SessionAudio audio = new_single_source_audio("song", playback_test::stereo_sine(220.0, 1.0, kRate, 0.5f));
    Session session = song_session(1000);
    session.loop_region = LoopRegion{200, 400, true};
    auto snap = play_session(controller, audio, session);  // the playhead lies outside the loop
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->position_ms, 200u);
    // 64 buffers are 683 ms, more than three rounds of the 200 ms loop, and the polls every 85 ms
    // fall at different places in it.
    for (int i = 0; i < 8; ++i) {
        device->control->advance(8);
        const auto p = poll_playback(controller, session)->position_ms;
        EXPECT_GE(p, 200u);
        // The loop end is exclusive: a position of 400 would already be outside.
        EXPECT_LT(p, 400u);
    }

    // Without the loop it plays out to the end and is then ended.
    session.loop_region.reset();
    update_playback_controls(controller, session);
    // 100 buffers are 1067 ms, while at most 800 ms of the song are left from inside the old loop,
    // so the end is surely reached.
    device->control->advance(100);
    snap = *poll_playback(controller, session);
    EXPECT_EQ(snap->status, static_cast<std::uint8_t>(PlaybackStatus::Paused));
    EXPECT_LE(snap->position_ms, 1000u);
    // The reported end may fall up to 10 ms short of the song's length but not beyond it.
    EXPECT_GE(snap->position_ms, 990u);
    ASSERT_TRUE(std::holds_alternative<EndedPlayback>(controller.state));
    EXPECT_EQ(seek_playback(controller, 5000, session).position_ms, 1000u);  // clamped to the end

    // Play after the end needs a new player; so does a new lane layout.
    session.playback.position_ms = 0;
    ASSERT_TRUE(play_session(controller, audio, session));
    const auto* first = std::get<ActivePlayback>(controller.state).player.shared_state.get();
    audio = new_session_audio("song", playback_test::stereo_sine(220.0, 1.0, kRate, 0.5f), std::nullopt, std::nullopt);
    // Adding a synth buffer to a set that has only the source turns the layout into SourceSynth.
    audio = set_playback_audio(audio, playback_test::stereo_sine(110.0, 1.0, kRate, 0.5f));
    // With the same id as the audio now playing, the id cannot be what brings about the new
    // player.
    audio.audio_id = "song";
    ASSERT_TRUE(play_session(controller, audio, session));
    // Refers into controller.state, which stop_playback replaces, so it is read before the stop.
    const auto& active = std::get<ActivePlayback>(controller.state);
    EXPECT_EQ(active.layout, PlaybackLayout::SourceSynth);
    EXPECT_NE(active.player.shared_state.get(), first);
    stop_playback(controller);
    EXPECT_FALSE(poll_playback(controller, session));
}

// The stems come at the separation's 44.1 kHz: a 48 kHz song playing its stems asks the output
// for their rate, so they are read in place instead of resampled into whole-song copies.
TEST(ControllerRate, TheOutputRunsAtTheRateOfTheFirstLanePlayed) {
    const auto stem = [] { return playback_test::stereo_sine(110.0, 1.0, 44100, 0.5f); };
    // The expected layout and output rate for one audio set; what names the case when a check
    // fails.
    struct Case {
        const char* what;
        SessionAudio audio;
        PlaybackLayout layout;
        std::uint32_t rate;
    };
    const Case cases[] = {
        {"the song alone", new_session_audio("a", playback_test::stereo_sine(220.0, 1.0, kRate, 0.5f), std::nullopt,
                                             std::nullopt),
         PlaybackLayout::SourceOnly, kRate},
        {"the stems of a 48 kHz song",
         new_session_audio("b", playback_test::stereo_sine(220.0, 1.0, kRate, 0.5f), stem(), stem()),
         PlaybackLayout::BassAccompaniment, 44100},
    };
    for (const Case& c : cases) {
        // A new controller for each case, so no stream opened at the previous case's rate can be
        // reused.
        PlaybackController controller;
        controller.output_host = audio_io::new_null_host();
        ASSERT_TRUE(play_session(controller, c.audio, song_session(1000))) << c.what;
        const auto& active = std::get<ActivePlayback>(controller.state);
        EXPECT_EQ(active.layout, c.layout) << c.what;
        EXPECT_EQ(active.output_rate, c.rate) << c.what;
        stop_playback(controller);
    }
}

TEST(ControllerIdle, SeekOnlyClampsAndOtherOperationsDoNothing) {
    PlaybackController controller;
    Session session;
    session.audio_metadata = AudioMetadata{"song.wav", kRate, 2, 3000, 144000, 0.5f};
    // With nothing playing, a seek still answers with a snapshot: 9000 ms is cut to the song's
    // 3000 ms and the status is Paused.
    const PlaybackSnapshot snap = seek_playback(controller, 9000, session);
    EXPECT_EQ(snap.position_ms, 3000u);
    EXPECT_EQ(snap.status, static_cast<std::uint8_t>(PlaybackStatus::Paused));
    // Pause and poll have no player to report on and return nothing; the update and the stop after
    // them must leave the state idle.
    EXPECT_FALSE(pause_playback(controller, session));
    EXPECT_FALSE(poll_playback(controller, session));
    update_playback_controls(controller, session);
    stop_playback(controller);
    EXPECT_TRUE(std::holds_alternative<IdlePlayback>(controller.state));
}

TEST(ControllerFailure, AFailedStartReturnsTheTextAndStaysIdle) {
    PlaybackController controller;
    controller.output_host = audio_io::new_simulated_host({});  // no device at all
    const SessionAudio audio = new_single_source_audio("song", playback_test::stereo_sine(220.0, 0.5, kRate, 0.5f));
    const auto result = play_session(controller, audio, Session{});
    ASSERT_FALSE(result);
    // Only the prefix is checked, since the rest of the text comes from the device layer.
    EXPECT_TRUE(result.error().starts_with("Audio output device error: ")) << result.error();
    EXPECT_TRUE(std::holds_alternative<IdlePlayback>(controller.state));
}

// Linux keeps one entry in /proc/self/task for each living thread of the process, so counting them
// gives the thread count.
std::size_t thread_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST(ControllerShutdown, DroppingAPlayingControllerEndsItsThreadsWithinASecond) {
    const std::size_t threads_before = thread_count();
    // Declared outside the block because the ticker's callback holds a reference to it: it must
    // outlive the controller that runs the callback.
    std::atomic<int> wakes{0};
    {
        auto owner = std::make_unique<PlaybackController>();
        PlaybackController& controller = *owner;
        controller.output_host = audio_io::new_null_host();
        ensure_playhead_ticker(controller, [&wakes] { wakes.fetch_add(1); });
        const SessionAudio audio = new_single_source_audio("song", playback_test::stereo_sine(220.0, 5.0, kRate, 0.5f));
        Session session = song_session(5000);
        ASSERT_TRUE(play_session(controller, audio, session));
        std::this_thread::sleep_for(300ms);
        EXPECT_GT(poll_playback(controller, session)->position_ms, 150u);  // the null device plays in real time
        // 300 ms at about 30 wakes a second would give 9; the bound of 4 leaves room for a slow
        // machine.
        EXPECT_GT(wakes.load(), 4);
        EXPECT_GT(thread_count(), threads_before);
        // Destroys the controller while it is still playing, with no stop_playback first. The
        // local reference named controller is dead from here on.
        owner.reset();
    }
    // Equal counts show that the audio and ticker threads had ended by the time the destructor
    // returned.
    EXPECT_EQ(thread_count(), threads_before);
}

}  // namespace
