/*
 * Gives separation tests their inputs and a thread-safe record of progress. Identity and digest
 * lookups throw std::runtime_error on failure, so callers get plain values without checking.
 * Callbacks from a ProgressLog append to a locked list that a test can copy out while other
 * threads still report.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "demix-core/separation/progress.hpp"
#include "onnx-core/identity.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "test_support.hpp"

namespace demix_core::testing {

// The build's copy of the runtime, as the pipeline hands it over.
inline onnx_core::identity::ExactRuntimeIdentity test_runtime() {
    auto identity = onnx_core::identity::observe_runtime_identity(onnx_core::testing::runtime_library());
    if (!identity) throw std::runtime_error(identity.error().message());
    return *identity;
}

inline std::string file_digest(const std::filesystem::path& path) {
    auto digest = onnx_core::identity::file_sha256_hex(path);
    if (!digest) throw std::runtime_error(digest.error().message());
    return *digest;
}

// A stereo song of a few tones with different left and right parts; it starts at 0.
inline pcm_core::AudioBuffer stereo_song(double seconds, std::uint32_t rate = 44100) {
    pcm_core::AudioBuffer out;
    out.layout = pcm_core::Stereo{};
    out.sample_rate = rate;
    // The cast drops any partial frame; 0.5 s at 44100 gives 22050 frames, so 44100 interleaved
    // samples.
    const auto frames = static_cast<std::size_t>(seconds * rate);
    out.samples.resize(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        // The slow factor runs between 0.2 and 1.0, so bass stays within 0.4; with keys within
        // 0.3, no sample passes 0.7 in magnitude.
        const double bass = 0.4 * std::sin(2 * M_PI * 55.0 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t));
        const double keys = 0.2 * std::sin(2 * M_PI * 440.0 * t) + 0.1 * std::sin(2 * M_PI * 659.25 * t);
        out.samples[2 * i] = static_cast<float>(bass + keys);
        out.samples[2 * i + 1] = static_cast<float>(bass - 0.5 * keys);
    }
    return out;
}

// Collects every progress record delivered, from whichever thread.
struct ProgressLog {
    struct Shared {
        std::mutex lock;
        std::vector<separation::SeparationProgress> seen;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    separation::SeparationProgressFn callback() const {
        // The callback holds its own reference to the shared state, so it stays valid after the
        // log is gone, and copies of a log collect into the same list.
        auto into = shared;
        return std::make_shared<const std::function<void(const separation::SeparationProgress&)>>(
            [into](const separation::SeparationProgress& p) {
                std::lock_guard guard(into->lock);
                into->seen.push_back(p);
            });
    }
    std::vector<separation::SeparationProgress> records() const {
        std::lock_guard guard(shared->lock);
        return shared->seen;
    }
};

}  // namespace demix_core::testing
