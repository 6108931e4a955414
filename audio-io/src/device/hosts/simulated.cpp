/*
 * Provides output devices that need no hardware: a thread in the process pulls the callback and
 * drops the samples or records them for a WAV file. A stream shares its mutex, condition variable
 * and counters with a control object, through which another thread can grant buffers, wait for
 * them or simulate losing the device. Pacing decides whether the thread follows the clock, waits
 * for grants or runs freely. The recording is written when the stream is destroyed, after its
 * thread has been joined.
 */
#include "audio-io/device/hosts/simulated.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

#include "codec-core/wav.hpp"
#include "pcm-core/audio_buffer.hpp"

namespace audio_io::device::hosts {

// Grants buffers and blocks until they have been served. With 3 served, advance(2) waits for a
// total of 5. A lost device or a stream that is not running ends the wait early, so the caller
// cannot hang on buffers that will not come; the grants stay counted.
void SimulatedDeviceControl::advance(std::uint64_t buffers) {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = served_ + buffers;
    granted_ += buffers;
    changed_.notify_all();
    changed_.wait(lock, [&] { return served_ >= target || lost_ || !running_; });
}

void SimulatedDeviceControl::lose_device() {
    std::lock_guard lock(mutex_);
    lost_ = true;
    changed_.notify_all();
}

std::uint64_t SimulatedDeviceControl::buffers_served() const {
    std::lock_guard lock(mutex_);
    return served_;
}

// The count is a total, not an increment. Unlike advance, this wait is not ended by a lost device,
// but by reaching the count or by the stream thread finishing.
void SimulatedDeviceControl::wait_for_buffers(std::uint64_t count) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return served_ >= count || !running_; });
}

namespace {

template <class F>
struct SampleOf;
template <class T>
struct SampleOf<std::function<void(std::span<T>)>> {
    using type = T;
};

// A device sample back as a float, for the file device's 16-bit WAV.
template <class T>
float to_float(T v) noexcept {
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<float>(v);
    } else {
        using S = std::make_signed_t<T>;
        // One more than the largest value, so the most negative sample lands exactly on -1.0: for
        // 16 bits, -32768 / 32768 is -1.0 and 32767 / 32768 is just under 1.0.
        constexpr double full = static_cast<double>(std::numeric_limits<S>::max()) + 1.0;
        S s;
        if constexpr (std::is_unsigned_v<T>) {
            // Flipping the top bit moves the unsigned midpoint to zero. For 8 bits, 128 becomes 0,
            // 255 becomes 127 and 0 becomes -128.
            s = static_cast<S>(v ^ (T{1} << (sizeof(T) * 8 - 1)));
        } else {
            s = v;
        }
        return static_cast<float>(static_cast<double>(s) / full);
    }
}

}  // namespace

// A stream of the in-process device: its own thread pulls the callback.
class SimulatedStream final : public platform::OutputStream {
public:
    // The control is shared with the spec, so whoever holds it can drive this stream. A channel
    // count of 0 is raised to 1 to keep the buffer from being empty.
    SimulatedStream(const SimulatedDeviceSpec& spec, const OutputStreamSettings& settings, std::uint32_t frames,
                    platform::DataCallback data, platform::ErrorCallback error)
        : control_(spec.control),
          pacing_(spec.pacing),
          wav_path_(spec.wav_path),
          channels_(std::max<std::uint16_t>(settings.channels, 1)),
          rate_(settings.sample_rate),
          frames_(frames),
          data_(std::move(data)),
          error_(std::move(error)) {}

    // The join must come before the recording is written, because the thread appends to recording_
    // without a lock. With a path set, the file is also written for a stream that never played.
    ~SimulatedStream() override {
        {
            std::lock_guard lock(control_->mutex_);
            stopping_ = true;
            control_->changed_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
        if (wav_path_) write_recording();
    }

    std::expected<void, std::string> play() override {
        // A second play has no effect while the first thread is still held, even after a lost
        // device.
        if (thread_.joinable()) return {};
        {
            std::lock_guard lock(control_->mutex_);
            // Set before the thread exists, so that an advance right after play waits for its
            // buffers instead of finding nothing running. A failed start takes it back.
            control_->running_ = true;
        }
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error& e) {
            std::lock_guard lock(control_->mutex_);
            control_->running_ = false;
            return std::unexpected(std::string("could not start the device thread: ") + e.what());
        }
        return {};
    }

private:
    void run() {
        std::visit(
            [this](auto& callback) {
                using T = typename SampleOf<std::decay_t<decltype(callback)>>::type;
                // Allocated once for interleaved samples: 512 frames of 2 channels make 1024
                // entries. The same buffer is handed out each time, so it still holds the previous
                // block when the callback gets it.
                std::vector<T> buffer(static_cast<std::size_t>(frames_) * channels_);
                pull(callback, buffer);
            },
            data_);
        // Reached once pull has seen stopping_. Clearing running_ releases threads blocked in
        // advance or wait_for_buffers.
        std::lock_guard lock(control_->mutex_);
        control_->running_ = false;
        control_->changed_.notify_all();
    }

    template <class T>
    void pull(const std::function<void(std::span<T>)>& callback, std::vector<T>& buffer) {
        using clock = std::chrono::steady_clock;
        // The time one buffer lasts: 480 frames at 48000 Hz give 10 ms.
        const auto period = std::chrono::duration_cast<clock::duration>(
            std::chrono::duration<double>(static_cast<double>(frames_) / std::max<std::uint32_t>(rate_, 1)));
        auto next = clock::now();
        bool loss_reported = false;
        for (;;) {
            {
                std::unique_lock lock(control_->mutex_);
                // Under manual pacing a buffer needs a grant. For a pacing that is neither manual
                // nor real-time this holds at once, so the thread runs without waiting.
                auto ready = [&] {
                    return stopping_ || control_->lost_ || pacing_ != Pacing::Manual || control_->granted_ > 0;
                };
                if (pacing_ == Pacing::RealTime) {
                    // Running into the deadline is the normal case and means a buffer is due; the
                    // predicate just cuts the wait short. The first deadline is the start time, so
                    // the first buffer is served at once.
                    control_->changed_.wait_until(lock, next, [&] { return stopping_ || control_->lost_; });
                } else {
                    control_->changed_.wait(lock, ready);
                }
                if (stopping_) return;
                if (control_->lost_) {
                    // A loss is reported once. The next round comes here and sleeps until the
                    // stream is destroyed, with no further calls to the data callback.
                    if (loss_reported) {
                        control_->changed_.wait(lock, [&] { return stopping_; });
                        return;
                    }
                    loss_reported = true;
                    // Released before the callback so that the handler may call the control's
                    // methods, which take the same mutex.
                    lock.unlock();
                    if (error_) error_({true, "the output device was removed"});
                    continue;
                }
                // Spends one grant. The wait above made sure there is at least one, so the count
                // cannot drop below zero.
                if (pacing_ == Pacing::Manual) --control_->granted_;
            }
            // Called without the mutex, so a slow callback does not block threads using the
            // control.
            callback(std::span<T>(buffer));
            if (wav_path_) {
                for (const T v : buffer) recording_.push_back(to_float(v));
            }
            {
                std::lock_guard lock(control_->mutex_);
                // Counted after the callback and the recording, so a thread released by advance
                // knows the buffer is completely done.
                ++control_->served_;
                control_->changed_.notify_all();
            }
            // Steps from the previous deadline, not from the present time, so small delays do not
            // add up. After a late round the deadline has already passed and the thread catches up
            // without waiting.
            next += period;
        }
    }

    void write_recording() {
        pcm_core::AudioBuffer out;
        out.layout = channels_ == 1 ? pcm_core::ChannelLayout{pcm_core::Mono{}} : pcm_core::ChannelLayout{pcm_core::Stereo{}};
        out.sample_rate = rate_;
        if (channels_ <= 2) {
            out.samples = std::move(recording_);
        } else {
            // Only the first two channels carry signal.
            for (std::size_t i = 0; i + channels_ <= recording_.size(); i += channels_) {
                out.samples.push_back(recording_[i]);
                out.samples.push_back(recording_[i + 1]);
            }
        }
        if (auto written = codec_core::export_wav(wav_path_->string(), out); !written) {
            // This runs from the destructor, which has no way to return an error, so a failure
            // goes to stderr.
            std::fprintf(stderr, "file output: could not write %s: %s\n", wav_path_->c_str(),
                         codec_core::describe_codec_error(written.error()).c_str());
        }
    }

    std::shared_ptr<SimulatedDeviceControl> control_;
    Pacing pacing_;
    std::optional<std::filesystem::path> wav_path_;
    std::uint16_t channels_;
    std::uint32_t rate_;
    std::uint32_t frames_;
    platform::DataCallback data_;
    platform::ErrorCallback error_;
    bool stopping_ = false;  // under the control's mutex
    std::vector<float> recording_;
    std::thread thread_;
};

namespace {

class SimulatedDevice final : public platform::OutputDevice {
public:
    explicit SimulatedDevice(SimulatedDeviceSpec spec) : spec_(std::move(spec)) {
        // A spec without ranges still offers its default format, over a wide span of rates.
        if (spec_.ranges.empty()) {
            spec_.ranges.push_back({spec_.default_format.channels, 8000, 384000, spec_.default_format.buffer_size,
                                    spec_.default_format.sample_format});
        }
    }

    std::expected<std::string, std::string> name() const override { return spec_.name; }
    std::expected<OutputFormat, std::string> default_output_config() const override { return spec_.default_format; }
    std::expected<std::vector<SupportedOutputRange>, std::string> supported_output_configs() const override {
        return spec_.ranges;
    }

    std::expected<std::unique_ptr<platform::OutputStream>, std::string> build_output_stream(
        const OutputStreamSettings& settings, platform::DataCallback data, platform::ErrorCallback error) override {
        // The default sample format is accepted even when no range lists it; other formats need a
        // matching range. Channels and rate are not compared with the ranges.
        if (platform::callback_format(data) != spec_.default_format.sample_format) {
            bool offered = false;
            for (const auto& r : spec_.ranges) offered = offered || r.sample_format == platform::callback_format(data);
            if (!offered) return std::unexpected(std::string("sample format not supported by the device"));
        }
        if (settings.buffer_frames && spec_.refuse_fixed_buffer) {
            return std::unexpected(std::string("the device does not take a fixed buffer size"));
        }
        const std::uint32_t frames = settings.buffer_frames.value_or(spec_.default_buffer_frames);
        if (frames == 0 || settings.sample_rate == 0) return std::unexpected(std::string("invalid stream settings"));
        // The file is written when the stream ends, so a missing folder is caught here while an
        // error can still be returned. A bare name such as out.wav has no parent path and is
        // checked against the current folder.
        if (spec_.wav_path && (settings.channels == 0 || !std::filesystem::is_directory(
                                                             spec_.wav_path->parent_path().empty()
                                                                 ? std::filesystem::path(".")
                                                                 : spec_.wav_path->parent_path()))) {
            return std::unexpected("cannot write the output file " + spec_.wav_path->string());
        }
        return std::make_unique<SimulatedStream>(spec_, settings, frames, std::move(data), std::move(error));
    }

private:
    SimulatedDeviceSpec spec_;
};

class SimulatedHost final : public platform::OutputHost {
public:
    explicit SimulatedHost(std::vector<std::shared_ptr<platform::OutputDevice>> devices) : devices_(std::move(devices)) {}
    std::expected<std::vector<std::shared_ptr<platform::OutputDevice>>, std::string> output_devices() const override {
        return devices_;
    }
    std::shared_ptr<platform::OutputDevice> default_output_device() const override {
        // The first device in the list counts as the default; an empty list gives null.
        return devices_.empty() ? nullptr : devices_.front();
    }

private:
    std::vector<std::shared_ptr<platform::OutputDevice>> devices_;
};

}  // namespace

std::shared_ptr<platform::OutputDevice> new_simulated_device(SimulatedDeviceSpec spec) {
    return std::make_shared<SimulatedDevice>(std::move(spec));
}

std::shared_ptr<platform::OutputHost> new_simulated_host(std::vector<std::shared_ptr<platform::OutputDevice>> devices) {
    return std::make_shared<SimulatedHost>(std::move(devices));
}

std::shared_ptr<platform::OutputHost> new_null_host(Pacing pacing) {
    // Sets the pacing alone and leaves the rest to the spec's defaults.
    SimulatedDeviceSpec spec;
    spec.pacing = pacing;
    return new_simulated_host({new_simulated_device(std::move(spec))});
}

std::shared_ptr<platform::OutputHost> new_file_host(std::filesystem::path path, Pacing pacing) {
    SimulatedDeviceSpec spec;
    spec.name = "file output";
    spec.pacing = pacing;
    spec.wav_path = std::move(path);
    return new_simulated_host({new_simulated_device(std::move(spec))});
}

}  // namespace audio_io::device::hosts
