/*
 * Checks the worker that opens an output device and runs its stream on a thread of its own, from
 * start through device loss to stop, and also the choice of buffer size and host.
 * spawn_output_worker gets a config and a ProbeFactory; the factory runs on the worker's thread
 * and leaves what it saw in a shared FactoryProbe for the test to read. Devices with manual pacing
 * serve buffers when the test calls advance on their control, which makes the counts exact. Two
 * tests take more than five seconds of real time because they have to cross the start timeout.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "audio-io/device/hosts/selection.hpp"
#include "audio-io/device/hosts/simulated.hpp"
#include "audio-io/output/worker.hpp"
#include "test_renderers.hpp"

// SDL keeps its error text in thread-local storage it frees only on its own threads; the
// output worker's first SDL error leaves it behind. Read by LeakSanitizer builds only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so\n"; }

namespace {

using namespace audio_io;
using namespace std::chrono_literals;

TEST(FixedBufferFrames, ClampsTheRequestThenToTheDeviceRange) {
    struct Case {
        std::uint32_t requested;
        std::optional<BufferSizeRange> range;
        std::uint32_t expected;
    };
    // A request of 0 means 512, and others are held to 16 through 16384 before the device range
    // applies. A range given backwards, {4096, 1024}, works like the ordered one and raises 512 to
    // 1024. {0, 0} sets no limit, while {0, 4096} still cuts 8192 down to 4096.
    const Case cases[] = {
        {0, std::nullopt, 512},        {8, std::nullopt, 16},          {100000, std::nullopt, 16384},
        {512, BufferSizeRange{1024, 4096}, 1024}, {512, BufferSizeRange{4096, 1024}, 1024},
        {512, BufferSizeRange{0, 0}, 512},        {8192, BufferSizeRange{0, 4096}, 4096},
        {600, BufferSizeRange{16, 16384}, 600},
    };
    for (const Case& c : cases) EXPECT_EQ(fixed_buffer_frames(c.requested, c.range), c.expected) << c.requested;
}

// Answers with a constant renderer, optionally after some work between the two notices.
struct FactoryProbe {
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> built{false};
    std::atomic<bool> renderer_destroyed{false};
    // Not atomic, unlike the flags: the factory writes it before the start is reported, and tests
    // may read it only after a successful spawn.
    std::optional<OutputStartupInfo> info;
};

class ProbeFactory final : public RendererFactory {
public:
    ProbeFactory(std::shared_ptr<FactoryProbe> probe, std::chrono::milliseconds work = 0ms, bool throws = false)
        : probe_(std::move(probe)), work_(work), throws_(throws) {}
    std::expected<std::unique_ptr<BlockRenderer>, AudioIoError> build_renderer(StartupNotifier& notifier,
                                                                               const OutputStartupInfo& info) override {
        // Thrown before any notice is sent, so the caller has heard nothing from the factory when
        // the worker ends.
        if (throws_) throw std::runtime_error("factory fault");
        auto begun = notify_output_startup(notifier, StartupNotice::FactoryStarted);
        // Set even when the notice was refused, so that the timeout test can tell the factory was
        // reached; the refusal is acted on only afterwards.
        probe_->started = true;
        if (!begun) return std::unexpected(begun.error());
        // The work lies between the two notices, the stretch that the start timeout leaves out.
        std::this_thread::sleep_for(work_);
        probe_->info = info;
        if (auto done = notify_output_startup(notifier, StartupNotice::FactoryFinished); !done) {
            return std::unexpected(done.error());
        }
        probe_->finished = true;
        // This pointer leads to the flag but shares ownership of the whole probe, so the probe
        // stays alive until the renderer's destructor has stored into it, even if the test has
        // already let go.
        auto destroyed = std::shared_ptr<std::atomic<bool>>(probe_, &probe_->renderer_destroyed);
        probe_->built = true;
        return std::make_unique<ConstantRenderer>(0.5f, 0.5f, destroyed);
    }

private:
    std::shared_ptr<FactoryProbe> probe_;
    std::chrono::milliseconds work_;
    bool throws_;
};

OutputConfig config_on(std::shared_ptr<OutputHost> host, std::uint32_t frames = 512) {
    OutputConfig config;
    config.buffer_frames = frames;
    config.host = std::move(host);
    return config;
}

SimulatedDeviceSpec manual_spec() {
    SimulatedDeviceSpec spec;
    spec.pacing = Pacing::Manual;
    return spec;
}

TEST(OutputWorker, StartsReportsAndDropsTheStreamOnItsOwnThread) {
    SimulatedDeviceSpec spec = manual_spec();
    spec.name = "studio";
    // The control is shared with the device built from this spec, so the test can drive the device
    // after handing the spec over.
    auto control = spec.control;
    auto probe = std::make_shared<FactoryProbe>();
    auto worker = spawn_output_worker(config_on(new_simulated_host({new_simulated_device(spec)}), 256),
                                      std::make_unique<ProbeFactory>(probe));
    ASSERT_TRUE(worker) << worker.error().message();
    EXPECT_EQ(worker->info, (OutputStartupInfo{"studio", 48000, 256, 2}));
    EXPECT_EQ(probe->info, worker->info);
    control->advance(3);
    // Manual pacing makes this exact: three buffers for advance(3), and none served by a clock in
    // between.
    EXPECT_EQ(control->buffers_served(), 3u);
    EXPECT_FALSE(probe->renderer_destroyed);
    stop_output_worker(*worker);
    EXPECT_TRUE(probe->renderer_destroyed);  // the stream and its renderer are gone on return
    stop_output_worker(*worker);             // harmless
}

TEST(OutputWorker, DroppingTheHandleStopsTheStream) {
    auto probe = std::make_shared<FactoryProbe>();
    {
        auto worker = spawn_output_worker(config_on(new_null_host(Pacing::Free)), std::make_unique<ProbeFactory>(probe));
        ASSERT_TRUE(worker);
    }
    // Read straight after the scope with no wait, so the handle's destructor must return only once
    // the stream and its renderer are gone.
    EXPECT_TRUE(probe->renderer_destroyed);
}

TEST(OutputWorker, FallsBackToTheDefaultBufferAndStillReportsTheFixedSize) {
    SimulatedDeviceSpec spec = manual_spec();
    // The first build, with a fixed buffer, is refused; the second uses the device's own 1100
    // frames.
    spec.refuse_fixed_buffer = true;
    spec.default_buffer_frames = 1100;
    auto control = spec.control;
    auto probe = std::make_shared<FactoryProbe>();
    auto worker = spawn_output_worker(config_on(new_simulated_host({new_simulated_device(spec)})),
                                      std::make_unique<ProbeFactory>(probe));
    ASSERT_TRUE(worker) << worker.error().message();
    // The report keeps the 512 frames computed from the request, not the 1100 the device really
    // uses.
    EXPECT_EQ(worker->info.buffer_frames, 512u);
    control->advance(1);
    EXPECT_EQ(control->buffers_served(), 1u);
}

TEST(OutputWorker, BothStreamBuildsFailing) {
    SimulatedDeviceSpec spec = manual_spec();
    spec.refuse_fixed_buffer = true;
    spec.default_buffer_frames = 0;  // and no usable default buffer either
    auto worker = spawn_output_worker(config_on(new_simulated_host({new_simulated_device(spec)})),
                                      std::make_unique<ProbeFactory>(std::make_shared<FactoryProbe>()));
    ASSERT_FALSE(worker);
    // The message holds both causes, the fixed buffer's first, so neither failure hides the other.
    EXPECT_EQ(worker.error().message(),
              "audio stream error: output stream failed with fixed buffer (audio stream error: the device does not "
              "take a fixed buffer size); default buffer also failed: audio stream error: invalid stream settings");
}

TEST(OutputWorker, DeviceErrorsEndTheStart) {
    auto worker = spawn_output_worker(config_on(new_simulated_host({})),
                                      std::make_unique<ProbeFactory>(std::make_shared<FactoryProbe>()));
    ASSERT_FALSE(worker);
    EXPECT_EQ(worker.error().message(), "audio device error: no default output device available");
}

// The exception stays on the worker's thread; the caller gets an ordinary error saying that the
// worker ended early, without the exception's text.
TEST(OutputWorker, AFactoryFaultEndsTheWorkerWithoutAReport) {
    auto worker = spawn_output_worker(config_on(new_null_host()),
                                      std::make_unique<ProbeFactory>(std::make_shared<FactoryProbe>(), 0ms, true));
    ASSERT_FALSE(worker);
    EXPECT_EQ(worker.error().message(), "audio stream error: output worker exited before the stream became ready");
}

TEST(OutputWorker, ASlowFactoryDoesNotCountAgainstTheBudget) {
    auto probe = std::make_shared<FactoryProbe>();
    // 6000 ms is beyond the 5000 ms limit, so this start succeeds only if the time between the
    // factory's two notices is not counted.
    auto worker = spawn_output_worker(config_on(new_null_host()), std::make_unique<ProbeFactory>(probe, 6000ms));
    ASSERT_TRUE(worker) << worker.error().message();
    EXPECT_TRUE(probe->finished);
}

// A host whose default device takes its time to appear.
class StalledHost final : public OutputHost {
public:
    explicit StalledHost(std::chrono::milliseconds stall) : stall_(stall), inner_(new_null_host()) {}
    std::expected<std::vector<std::shared_ptr<OutputDevice>>, std::string> output_devices() const override {
        return inner_->output_devices();
    }
    std::shared_ptr<OutputDevice> default_output_device() const override {
        // Only the lookup of the default device stalls. It happens before the factory's first
        // notice, so unlike the factory's own work it counts against the timeout.
        std::this_thread::sleep_for(stall_);
        return inner_->default_output_device();
    }

private:
    std::chrono::milliseconds stall_;
    std::shared_ptr<OutputHost> inner_;
};

TEST(OutputWorker, ADeviceThatStallsTimesOutAndTheDetachedWorkerGivesUp) {
    auto probe = std::make_shared<FactoryProbe>();
    // The stall of 5600 ms outlasts the 5000 ms limit, so spawn returns while the worker is still
    // asleep in the lookup.
    auto worker = spawn_output_worker(config_on(std::make_shared<StalledHost>(5600ms)), std::make_unique<ProbeFactory>(probe));
    ASSERT_FALSE(worker);
    EXPECT_TRUE(worker.error().is<AudioIoError::StartTimeout>());
    EXPECT_EQ(worker.error().message(), "audio stream start timed out after 5000 ms");
    // The detached worker's first notice finds nobody and it ends without a renderer.
    while (!probe->started) std::this_thread::sleep_for(10ms);
    // The factory sets started just before it checks the refused notice; the pause gives a worker
    // that wrongly carried on the time to set built.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(probe->built);
}

TEST(OutputWorker, ALostDeviceIsRecordedInTheStatus) {
    SimulatedDeviceSpec spec = manual_spec();
    auto control = spec.control;
    auto worker = spawn_output_worker(config_on(new_simulated_host({new_simulated_device(spec)})),
                                      std::make_unique<ProbeFactory>(std::make_shared<FactoryProbe>()));
    ASSERT_TRUE(worker);
    control->advance(2);
    EXPECT_EQ(worker->stream_status->kind.load(), 0);
    control->lose_device();
    // The loss may reach the status a little later, so this polls for at most 200 * 5 ms, one
    // second, and a status that never changes fails the check below instead of hanging.
    for (int i = 0; i < 200 && worker->stream_status->kind.load() == 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(stream_error_message(worker->stream_status->kind.load()), "audio output device is no longer available");
    control->advance(5);  // nothing more is pulled
    // Still the two buffers from before the loss.
    EXPECT_EQ(control->buffers_served(), 2u);
}

TEST(OutputHostSelection, NamesTheInProcessDevicesAndRejectsOthers) {
    auto null_host = output_host_for("null");
    ASSERT_TRUE(null_host);
    EXPECT_EQ((*null_host)->default_output_device()->name().value(), "null output");
    auto file_host = output_host_for("file:/tmp/out.wav");
    ASSERT_TRUE(file_host);
    // The name is fixed and does not include the path.
    EXPECT_EQ((*file_host)->default_output_device()->name().value(), "file output");
    auto bad = output_host_for("speakers");
    ASSERT_FALSE(bad);
    // The error names the setting and quotes the rejected value, so the user can see what to
    // correct.
    EXPECT_EQ(bad.error().message(),
              "audio device error: MURREL_QUINDLE_AUDIO_OUTPUT must be sdl, null or file:<path>, not \"speakers\"");
}

TEST(SdlOutput, TheDummyDriverOpensRunsAndCloses) {
    // SDL picks its driver when audio is initialised, so this has to come before the host is used.
    // It replaces any value already set and stays in force for the rest of the process.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto host = output_host_for("sdl");
    ASSERT_TRUE(host) << host.error().message();
    auto probe = std::make_shared<FactoryProbe>();
    OutputConfig config = config_on(*host);
    config.preferred_sample_rate = 44100;
    auto worker = spawn_output_worker(config, std::make_unique<ProbeFactory>(probe));
    ASSERT_TRUE(worker) << worker.error().message();
    // The preferred rate is used in place of the device's default.
    EXPECT_EQ(worker->info.sample_rate, 44100u);
    EXPECT_EQ(worker->info.buffer_frames, 512u);
    // Lets the stream run in real time: 100 ms at 44100 Hz is 4410 frames, or about eight buffers
    // of 512.
    std::this_thread::sleep_for(100ms);
    stop_output_worker(*worker);
    EXPECT_TRUE(probe->renderer_destroyed);
    // An ordinary stop must not be recorded as a stream error.
    EXPECT_EQ(worker->stream_status->kind.load(), 0);
}

}  // namespace
