#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "audio-io/device/hosts/simulated.hpp"
#include "murrel-quindle-engine/infra/playback/audition/player.hpp"
#include "playback_test_support.hpp"

namespace {

using namespace murrel_quindle_engine::infra::playback::audition;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// Waits for the file device's recording, which is written when the output closes.
bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds limit) {
    const auto until = clock_type::now() + limit;
    while (clock_type::now() < until) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(20ms);
    }
    return std::filesystem::exists(path);
}

// Frames whose left sample is above the threshold, first and last.
std::pair<std::size_t, std::size_t> sounding_span(const std::vector<float>& x, float threshold) {
    std::size_t first = x.size(), last = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::abs(x[i]) > threshold) first = std::min(first, i), last = i;
    }
    return {first, last};
}

TEST(AuditionPlayer, PlaysTheNoteAndClosesTheOutputAfterThreeQuietSeconds) {
    const auto folder = playback_test::scratch_folder("audition");
    const auto wav = folder / "audition.wav";
    AuditionPlayer player = start_audition_player(audio_io::new_file_host(wav));
    ASSERT_TRUE(player.running());

    const auto asked = clock_type::now();
    request_audition(player, 69, 100, 0, 520);
    std::this_thread::sleep_for(2500ms);
    EXPECT_FALSE(std::filesystem::exists(wav)) << "closed before the idle time";
    ASSERT_TRUE(wait_for_file(wav, 5000ms));
    const auto closed_after = clock_type::now() - asked;
    EXPECT_GE(closed_after, 3000ms);  // not before three quiet seconds (a busy machine may take longer)

    const pcm_core::AudioBuffer out = playback_test::read_wav(wav);
    const std::vector<float> left = playback_test::left_channel(out, 0, out.frame_count());
    const auto [first, last] = sounding_span(left, 0.01f);
    ASSERT_LT(first, last);
    // 520 ms held plus the 140 ms release, faded by the cue mixer at its end.
    const double sounding_ms = static_cast<double>(last - first) * 1000.0 / out.sample_rate;
    EXPECT_GT(sounding_ms, 500.0);
    EXPECT_LT(sounding_ms, 680.0);
    const std::vector<float> body(left.begin() + static_cast<std::ptrdiff_t>(first + out.sample_rate / 20),
                                  left.begin() + static_cast<std::ptrdiff_t>(first + out.sample_rate / 4));
    EXPECT_NEAR(playback_test::strongest_frequency(body, out.sample_rate, 200, 1000), 440.0, 3.0);
    EXPECT_LE(*std::max_element(left.begin(), left.end()), 0.35f * 0.96f + 0.01f);  // the cue gain

    // The next request opens the output again.
    std::filesystem::remove(wav);
    request_audition(player, 57, 100, 0, 520);
    EXPECT_TRUE(wait_for_file(wav, 5000ms));
    std::filesystem::remove_all(folder);
}

TEST(AuditionPlayer, TheNewestRequestReplacesTheOnesNotYetPlayed) {
    const auto folder = playback_test::scratch_folder("audition");
    const auto wav = folder / "audition.wav";
    AuditionPlayer player = start_audition_player(audio_io::new_file_host(wav));
    for (std::uint32_t pitch = 40; pitch < 69; ++pitch) request_audition(player, pitch, 100, 0, 520);
    request_audition(player, 69, 100, 0, 520);
    ASSERT_TRUE(wait_for_file(wav, 6000ms));

    const pcm_core::AudioBuffer out = playback_test::read_wav(wav);
    const std::vector<float> left = playback_test::left_channel(out, 0, out.frame_count());
    const auto [first, last] = sounding_span(left, 0.01f);
    ASSERT_LT(first, last);
    // At most the first request slipped through before the flood: far less than 30 notes.
    EXPECT_LT(static_cast<double>(last - first) / out.sample_rate, 1.5);
    const std::size_t tail = last - out.sample_rate / 3;  // inside the last note's body
    const std::vector<float> body(left.begin() + static_cast<std::ptrdiff_t>(tail),
                                  left.begin() + static_cast<std::ptrdiff_t>(tail + out.sample_rate / 8));
    EXPECT_NEAR(playback_test::strongest_frequency(body, out.sample_rate, 60, 1000), 440.0, 4.0);
    std::filesystem::remove_all(folder);
}

TEST(AuditionPlayer, ShutdownEndsTheThreadAndOutputMidNoteAndLaterRequestsAreIgnored) {
    const auto folder = playback_test::scratch_folder("audition");
    const auto wav = folder / "audition.wav";
    // A device that plays a buffer only when the test grants one: the note cannot run out on
    // its own, so an output closed by shutdown was closed mid-note.
    audio_io::SimulatedDeviceSpec spec;
    spec.pacing = audio_io::Pacing::Manual;
    spec.wav_path = wav;
    const auto control = spec.control;
    AuditionPlayer player = start_audition_player(audio_io::new_simulated_host({audio_io::new_simulated_device(std::move(spec))}));
    request_audition(player, 45, 90, 5, 900);
    control->advance(4);  // granted now, played once the output is open
    const auto until = clock_type::now() + 30s;
    while (control->buffers_served() < 4 && clock_type::now() < until) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(control->buffers_served(), 4u) << "the output did not start playing";
    shutdown_audition_player(player);
    EXPECT_FALSE(player.running());
    ASSERT_TRUE(std::filesystem::exists(wav)) << "the output was not closed";
    const pcm_core::AudioBuffer out = playback_test::read_wav(wav);
    EXPECT_GT(out.frame_count(), 0u);
    EXPECT_LT(out.frame_count(), out.sample_rate * 900u / 1000u);  // what was played of the note, no more
    request_audition(player, 45, 90, 0, 520);  // ignored
    shutdown_audition_player(player);          // harmless
    std::filesystem::remove_all(folder);
}

}  // namespace
