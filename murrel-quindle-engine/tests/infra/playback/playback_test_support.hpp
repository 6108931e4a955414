/*
 * Helpers for the playback tests that make a known signal and measure what came out. stereo_sine
 * builds the input, read_wav loads a recording, and left_channel cuts out the frames that rms and
 * strongest_frequency then measure. scratch_folder provides the place for the recorded files.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "pcm-core/audio_buffer.hpp"

namespace playback_test {

// Writes the same value to left and right of each interleaved frame, so measuring one channel is
// enough. A fraction of a frame at the end is dropped.
inline pcm_core::AudioBuffer stereo_sine(double hz, double seconds, std::uint32_t rate, float amplitude) {
    pcm_core::AudioBuffer b{pcm_core::Stereo{}, {}, rate, false};
    const auto frames = static_cast<std::size_t>(seconds * rate);
    for (std::size_t f = 0; f < frames; ++f) {
        const auto v = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(f) / rate));
        b.samples.push_back(v);
        b.samples.push_back(v);
    }
    return b;
}

// The left channel of frames [from, to).
inline std::vector<float> left_channel(const pcm_core::AudioBuffer& b, std::size_t from, std::size_t to) {
    const std::size_t ch = b.channel_count();
    std::vector<float> out;
    // Stops at the end of the buffer, so a range reaching past it gives fewer samples, or none,
    // instead of reading beyond.
    for (std::size_t f = from; f < std::min(to, b.frame_count()); ++f) out.push_back(b.samples[f * ch]);
    return out;
}

inline double rms(const std::vector<float>& x) {
    double sum = 0.0;
    for (float v : x) sum += static_cast<double>(v) * v;
    // No samples count as silence, which avoids a division by zero.
    return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// The strongest frequency in [low, high] Hz, 1 Hz apart.
inline double strongest_frequency(const std::vector<float>& x, std::uint32_t rate, double low, double high) {
    // Starts below any possible power, so the first frequency is taken even for silence, which
    // therefore returns low.
    double best = low, best_power = -1.0;
    for (double hz = low; hz <= high; hz += 1.0) {
        // Correlates the signal with a cosine and a sine of each candidate frequency; the sum of
        // their squares does not depend on where in its cycle the tone begins.
        const double w = 2.0 * std::numbers::pi * hz / rate;
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            re += x[i] * std::cos(w * static_cast<double>(i));
            im += x[i] * std::sin(w * static_cast<double>(i));
        }
        if (re * re + im * im > best_power) best_power = re * re + im * im, best = hz;
    }
    return best;
}

inline pcm_core::AudioBuffer read_wav(const std::filesystem::path& path) {
    auto decoded = murrel_quindle_engine::infra::decode::decode_audio_path(path.string());
    EXPECT_TRUE(decoded.has_value()) << path;
    // A failed decode is recorded above without ending the test; the caller goes on with an empty
    // buffer.
    return decoded ? *decoded : pcm_core::AudioBuffer{};
}

inline std::filesystem::path scratch_folder(const std::string& tag) {
    // Needs a running test, since gtest gives null outside one; SetUp counts as inside.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto folder = std::filesystem::temp_directory_path() /
                  ("mq-" + tag + "-" + std::to_string(::getpid()) + "-" + info->name());
    // Clears what an earlier run with the same process id and test name may have left.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace playback_test
