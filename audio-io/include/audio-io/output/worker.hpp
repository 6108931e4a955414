#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "audio-io/audio_io_error.hpp"
#include "audio-io/device/callback/block_renderer.hpp"
#include "audio-io/device/callback/stream_status.hpp"
#include "audio-io/device/format.hpp"
#include "audio-io/device/platform.hpp"

namespace audio_io::output {

inline constexpr std::uint32_t kDefaultBufferFrames = 512;
inline constexpr std::uint32_t kMinBufferFrames = 16;
inline constexpr std::uint32_t kMaxBufferFrames = 16384;
inline constexpr std::uint64_t kStartBudgetMs = 5000;

// What a caller asks for.
struct OutputConfig {
    std::optional<std::string> device_name;  // none: the default output device
    std::optional<std::uint32_t> preferred_sample_rate;
    std::uint32_t buffer_frames = kDefaultBufferFrames;  // 0: the default
    bool promote = true;                                 // raise the callback thread once
    // Where devices come from; none: the host the environment names (see hosts/selection.hpp).
    std::shared_ptr<device::platform::OutputHost> host;
};

// What a started output is, and what the renderer factory is told.
struct OutputStartupInfo {
    std::string device_name;
    std::uint32_t sample_rate = 0;
    std::uint32_t buffer_frames = 0;
    std::uint16_t channels = 1;
    friend bool operator==(const OutputStartupInfo&, const OutputStartupInfo&) = default;
};

enum class StartupNotice { FactoryStarted, FactoryFinished };

// The factory's line to the starting thread; a notice is delivered only while the starter waits.
class StartupNotifier {
public:
    virtual ~StartupNotifier() = default;
    virtual bool deliver(StartupNotice notice) = 0;
};

// Fails with "output startup is no longer being awaited" when the starter has gone.
std::expected<void, AudioIoError> notify_output_startup(StartupNotifier& notifier, StartupNotice notice);

// Builds the renderer on the worker thread. Lengthy work goes between a FactoryStarted and a
// FactoryFinished notice, and the factory fails when either cannot be delivered.
class RendererFactory {
public:
    virtual ~RendererFactory() = default;
    virtual std::expected<std::unique_ptr<device::callback::BlockRenderer>, AudioIoError> build_renderer(
        StartupNotifier& notifier, const OutputStartupInfo& info) = 0;
};

// The stop channel: unbounded, messages carry nothing; the worker also stops when the
// sender is gone.
struct StopSignal {
    std::mutex mutex;
    std::condition_variable changed;
    bool stop_requested = false;
    bool sender_gone = false;
};

class StopSender {
public:
    StopSender() = default;
    explicit StopSender(std::shared_ptr<StopSignal> signal) noexcept : signal_(std::move(signal)) {}
    StopSender(StopSender&& other) noexcept = default;
    StopSender& operator=(StopSender&& other) noexcept;
    StopSender(const StopSender&) = delete;
    StopSender& operator=(const StopSender&) = delete;
    ~StopSender();
    void send() noexcept;

private:
    void drop() noexcept;
    std::shared_ptr<StopSignal> signal_;
};

// A running output. Dropping it stops it.
class OutputWorker {
public:
    OutputWorker() = default;
    OutputWorker(StopSender stop, OutputStartupInfo info, std::shared_ptr<device::callback::StreamStatus> status,
                 std::thread thread) noexcept;
    OutputWorker(OutputWorker&&) noexcept;
    OutputWorker& operator=(OutputWorker&&) noexcept;
    OutputWorker(const OutputWorker&) = delete;
    OutputWorker& operator=(const OutputWorker&) = delete;
    ~OutputWorker();

    StopSender stop_sender;
    OutputStartupInfo info;
    std::shared_ptr<device::callback::StreamStatus> stream_status;
    std::thread thread;
};

// The fixed buffer size for a request and the device's stated range.
std::uint32_t fixed_buffer_frames(std::uint32_t requested, std::optional<device::BufferSizeRange> range) noexcept;

// Starts a worker thread that opens the device, builds the renderer, starts the stream and
// holds it. Blocks until the worker reports, at most five seconds outside the factory's work.
std::expected<OutputWorker, AudioIoError> spawn_output_worker(OutputConfig config,
                                                              std::unique_ptr<RendererFactory> factory);

// Returns once the worker has dropped its stream and ended; a second stop is harmless.
void stop_output_worker(OutputWorker& worker) noexcept;

}  // namespace audio_io::output

namespace audio_io {
using output::fixed_buffer_frames;
using output::notify_output_startup;
using output::OutputConfig;
using output::OutputStartupInfo;
using output::OutputWorker;
using output::RendererFactory;
using output::spawn_output_worker;
using output::StartupNotice;
using output::StartupNotifier;
using output::stop_output_worker;
}  // namespace audio_io
