/*
 * Runs audio output on a worker thread that opens the device, builds the renderer, starts the
 * stream and keeps it alive until told to stop. The starting thread waits for a report over a
 * rendezvous channel and gets back a worker handle or an error. Stopping goes through a separate
 * shared signal, raised by a request or by the sender's disappearance. Device and stream live on
 * the worker's stack, so they are released there, and joining the thread means they are gone.
 */
#include "audio-io/output/worker.hpp"

#include <pthread.h>

#include <algorithm>
#include <system_error>

#include "audio-io/device/callback/callback_state.hpp"
#include "audio-io/device/device.hpp"
#include "audio-io/device/hosts/selection.hpp"
#include "startup_message.hpp"

namespace audio_io::output {
namespace {

// The kernel keeps 15 characters of a thread name.
constexpr const char* kWorkerThreadName = "audio-core output worker";

class ChannelNotifier final : public StartupNotifier {
public:
    explicit ChannelNotifier(StartupSender& sender) noexcept : sender_(sender) {}
    // Blocks until the starting thread takes the notice; false means it has stopped waiting.
    bool deliver(StartupNotice notice) override { return sender_.send(OutputStartupMessage{notice}); }

private:
    StartupSender& sender_;
};

// Declared device first so the stream goes before it.
struct RunningOutput {
    std::shared_ptr<device::platform::OutputDevice> device;
    std::unique_ptr<device::platform::OutputStream> stream;
    OutputStartupInfo info;
};

std::expected<RunningOutput, AudioIoError> start_output_stream(const OutputConfig& config, RendererFactory& factory,
                                                               StartupSender& sender,
                                                               const std::shared_ptr<device::callback::StreamStatus>& status) {
    // A host given in the config takes precedence over the environment setting.
    std::shared_ptr<device::platform::OutputHost> host = config.host;
    if (!host) {
        auto chosen = device::hosts::output_host_from_environment();
        if (!chosen) return std::unexpected(chosen.error());
        host = std::move(*chosen);
    }
    auto device = device::open_output_device(*host, config.device_name);
    if (!device) return std::unexpected(device.error());
    auto own_name = (*device)->name();
    // The device's own name comes first, then the requested one. An unnamed default device is
    // reported as "default".
    std::string device_name = own_name ? *own_name : config.device_name.value_or("default");

    auto format = device::default_output_config(**device, config.preferred_sample_rate);
    if (!format) return std::unexpected(format.error());

    const std::uint32_t frames = fixed_buffer_frames(config.buffer_frames, format->buffer_size);
    OutputStartupInfo info{std::move(device_name), format->sample_rate, frames,
                           std::max<std::uint16_t>(format->channels, 1)};

    ChannelNotifier notifier(sender);
    // The renderer is built before the stream because the stream's callback state takes it over.
    // The factory can send notices while it works, which lets it suspend the start budget.
    auto renderer = factory.build_renderer(notifier, info);
    if (!renderer) return std::unexpected(renderer.error());

    // Shared rather than moved into the stream, so the same renderer is still there for a second
    // attempt if the first stream cannot be built.
    auto handover = std::make_shared<device::callback::CallbackHandover>(device::callback::new_callback_state(
        std::move(*renderer), info.channels, frames, config.promote, info.sample_rate));
    device::OutputStreamSettings settings{info.channels, info.sample_rate, frames};
    auto stream = device::build_output_stream_for_format(**device, settings, format->sample_format, handover, status);
    if (!stream) {
        // Some devices refuse a fixed size, so one more attempt leaves the size to the device. If
        // that fails too, the error carries both messages.
        settings.buffer_frames.reset();
        auto second = device::build_output_stream_for_format(**device, settings, format->sample_format, handover, status);
        if (!second) {
            return std::unexpected(AudioIoError::stream("output stream failed with fixed buffer (" +
                                                         stream.error().message() +
                                                         "); default buffer also failed: " + second.error().message()));
        }
        stream = std::move(second);
    }
    // Playing starts before the worker reports Ready, so a caller that gets a worker has a stream
    // that started. On failure the local stream and device are released on return.
    if (auto played = (*stream)->play(); !played) {
        return std::unexpected(AudioIoError::stream("could not start the output stream: " + played.error()));
    }
    return RunningOutput{std::move(*device), std::move(*stream), std::move(info)};
}

bool send_startup_report(StartupSender& sender, OutputStartupMessage message) { return sender.send(std::move(message)); }

void run_output_worker(const OutputConfig& config, RendererFactory& factory, StartupSender& sender,
                       const std::shared_ptr<StopSignal>& stop, const std::shared_ptr<device::callback::StreamStatus>& status) {
    // Linux refuses names longer than 15 characters outright instead of cutting them, so the cut
    // is made here and leaves "audio-core outp".
    pthread_setname_np(pthread_self(), std::string(kWorkerThreadName).substr(0, 15).c_str());
    auto running = start_output_stream(config, factory, sender, status);
    if (!running) {
        send_startup_report(sender, Failed{std::move(running.error())});
        return;
    }
    // A failed send means the starter gave up, for instance after its time-out; returning destroys
    // the running stream.
    if (!send_startup_report(sender, Ready{running->info})) return;  // nobody waits: drop the stream
    std::unique_lock lock(stop->mutex);
    // The condition is tested before sleeping, so a stop requested before this point is not
    // missed. On return the lock goes first, then the stream, so the signal's mutex is free during
    // the teardown.
    stop->changed.wait(lock, [&] { return stop->stop_requested || stop->sender_gone; });
}

}  // namespace

std::expected<void, AudioIoError> notify_output_startup(StartupNotifier& notifier, StartupNotice notice) {
    // An undelivered notice becomes an error, so a factory can give up work that nobody awaits.
    if (!notifier.deliver(notice)) return std::unexpected(AudioIoError::stream("output startup is no longer being awaited"));
    return {};
}

StopSender& StopSender::operator=(StopSender&& other) noexcept {
    if (this != &other) {
        // The signal held so far is marked as abandoned before it is replaced; a worker waiting on
        // it then ends.
        drop();
        signal_ = std::move(other.signal_);
    }
    return *this;
}

StopSender::~StopSender() { drop(); }

void StopSender::send() noexcept {
    // A default-made, dropped or moved-from sender has no signal, and sending does nothing.
    if (!signal_) return;
    std::lock_guard lock(signal_->mutex);
    signal_->stop_requested = true;
    signal_->changed.notify_all();
}

void StopSender::drop() noexcept {
    if (!signal_) return;
    {
        // The inner scope releases the mutex before the reset, which may free the last reference
        // and the mutex with it.
        std::lock_guard lock(signal_->mutex);
        signal_->sender_gone = true;
        signal_->changed.notify_all();
    }
    signal_.reset();
}

OutputWorker::OutputWorker(StopSender stop, OutputStartupInfo info_,
                           std::shared_ptr<device::callback::StreamStatus> status, std::thread thread_) noexcept
    : stop_sender(std::move(stop)), info(std::move(info_)), stream_status(std::move(status)), thread(std::move(thread_)) {}

// Leaves the other worker with no signal and no joinable thread, so its destructor has nothing to
// stop.
OutputWorker::OutputWorker(OutputWorker&& other) noexcept
    : stop_sender(std::move(other.stop_sender)),
      info(std::move(other.info)),
      stream_status(std::move(other.stream_status)),
      thread(std::move(other.thread)) {}

OutputWorker& OutputWorker::operator=(OutputWorker&& other) noexcept {
    if (this != &other) {
        // The current thread must be joined first, as assigning to a joinable std::thread ends the
        // process.
        stop_output_worker(*this);
        stop_sender = std::move(other.stop_sender);
        info = std::move(other.info);
        stream_status = std::move(other.stream_status);
        thread = std::move(other.thread);
    }
    return *this;
}

OutputWorker::~OutputWorker() { stop_output_worker(*this); }

// Picks the buffer size: 0 means the default, other requests are held within the limits, and the
// device's range is applied last, so it wins. Swapped bounds are put in order: with 1024 and 256,
// a size of 2048 becomes 1024. A range of 0 and 0 says nothing and is ignored. The lower bound is
// at least 1, so a range cannot bring the size to 0.
std::uint32_t fixed_buffer_frames(std::uint32_t requested, std::optional<device::BufferSizeRange> range) noexcept {
    std::uint32_t n = requested == 0 ? kDefaultBufferFrames : std::clamp(requested, kMinBufferFrames, kMaxBufferFrames);
    if (range) {
        const std::uint32_t hi = std::max(range->minimum, range->maximum);
        const std::uint32_t lo = std::max<std::uint32_t>(std::min(range->minimum, range->maximum), 1);
        if (hi != 0) n = std::clamp(n, lo, hi);
    }
    return n;
}

std::expected<OutputWorker, AudioIoError> spawn_output_worker(OutputConfig config,
                                                              std::unique_ptr<RendererFactory> factory) {
    auto [sender, receiver] = channel::new_rendezvous<OutputStartupMessage>();
    auto stop = std::make_shared<StopSignal>();
    auto status = device::callback::new_stream_status();
    std::thread thread;
    try {
        // The thread owns config, factory and sender and shares the signal and status, so it can
        // go on alone if the starter stops waiting. The sender goes when the thread's function
        // object is destroyed, which closes the channel.
        thread = std::thread([config = std::move(config), factory = std::move(factory), sender = std::move(sender), stop,
                              status]() mutable {
            // A fault escaping the factory ends the worker without a report; the starter sees
            // the channel close.
            try {
                run_output_worker(config, *factory, sender, stop, status);
            } catch (...) {
            }
        });
    } catch (const std::system_error& e) {
        return std::unexpected(AudioIoError::stream(std::string("could not spawn output worker: ") + e.code().message()));
    }
    // Created before the wait so that leaving by an error path destroys it and sets sender_gone,
    // which ends a worker that already runs.
    StopSender stop_sender(stop);
    auto outcome = wait_for_output_startup(receiver, std::chrono::milliseconds(kStartBudgetMs));
    if (!outcome) {
        if (outcome.error() == channel::ReceiveFailure::TimedOut) {
            // Whatever the worker does next finds nobody waiting and ends by itself.
            thread.detach();
            return std::unexpected(AudioIoError::start_timeout(kStartBudgetMs));
        }
        // The channel closes as the worker finishes, so this join is short.
        thread.join();
        return std::unexpected(AudioIoError::stream("output worker exited before the stream became ready"));
    }
    if (auto* failed = std::get_if<Failed>(&*outcome)) {
        // After its failure has been taken the worker just returns, so joining does not wait for a
        // stop.
        thread.join();
        return std::unexpected(std::move(failed->error));
    }
    return OutputWorker(std::move(stop_sender), std::move(std::get<Ready>(*outcome).info), std::move(status),
                        std::move(thread));
}

// The request must precede the join, or the worker would stay in its final wait and the join would
// never return. Calling this again, or on a moved-from worker, does nothing more, which is why
// both the destructor and move assignment can use it.
void stop_output_worker(OutputWorker& worker) noexcept {
    worker.stop_sender.send();
    if (worker.thread.joinable()) worker.thread.join();
    worker.stop_sender = StopSender();
}

}  // namespace audio_io::output
