/*
 * Plays audio through SDL behind the platform's host, device and stream interfaces. The host lists
 * devices or describes the default one, a device opens streams, and an open stream has SDL's audio
 * thread pull samples from the caller's callback through feed. Host, devices and streams share one
 * counted handle on SDL's audio subsystem, so it shuts down when the last of them goes. A stream
 * has to be opened before it is played; playing also starts a second thread that polls for the
 * device's removal.
 */
#include "audio-io/device/hosts/sdl.hpp"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace audio_io::device::hosts {
namespace {

constexpr std::uint32_t kMinRate = 8000;
constexpr std::uint32_t kMaxRate = 384000;
constexpr auto kLossPollInterval = std::chrono::milliseconds(50);

// Keeps SDL's audio subsystem up while any host, device or stream uses it.
class SdlAudio {
public:
    // SDL counts subsystem starts, so a successful start here must be matched by exactly one quit.
    // Tying that quit to a shared_ptr gives the pairing, and a failed start returns before an
    // object exists whose destructor would quit.
    static std::expected<std::shared_ptr<SdlAudio>, std::string> start() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            return std::unexpected(std::string("SDL audio could not start: ") + SDL_GetError());
        }
        // The constructor is private, which make_shared cannot reach, hence the plain new.
        return std::shared_ptr<SdlAudio>(new SdlAudio());
    }
    ~SdlAudio() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

private:
    SdlAudio() = default;
};

// The SYS constants are the machine's own byte order. A device format in the other byte order has
// no case here and comes back as nullopt, which output_format_of turns into float.
std::optional<DeviceSampleFormat> format_of(SDL_AudioFormat format) {
    switch (format) {
        case AUDIO_S8:
            return DeviceSampleFormat::I8;
        case AUDIO_U8:
            return DeviceSampleFormat::U8;
        case AUDIO_S16SYS:
            return DeviceSampleFormat::I16;
        case AUDIO_U16SYS:
            return DeviceSampleFormat::U16;
        case AUDIO_S32SYS:
            return DeviceSampleFormat::I32;
        case AUDIO_F32SYS:
            return DeviceSampleFormat::F32;
        default:
            return std::nullopt;
    }
}

std::optional<SDL_AudioFormat> sdl_format_of(DeviceSampleFormat format) {
    switch (format) {
        case DeviceSampleFormat::I8:
            return AUDIO_S8;
        case DeviceSampleFormat::U8:
            return AUDIO_U8;
        case DeviceSampleFormat::I16:
            return AUDIO_S16SYS;
        case DeviceSampleFormat::U16:
            return AUDIO_U16SYS;
        case DeviceSampleFormat::I32:
            return AUDIO_S32SYS;
        case DeviceSampleFormat::F32:
            return AUDIO_F32SYS;
        default:
            return std::nullopt;
    }
}

// A device's format as SDL reports it; formats SDL cannot serve become float, which it converts.
OutputFormat output_format_of(const SDL_AudioSpec& spec) {
    OutputFormat f;
    // Zero or negative values count as unknown and become 48000 Hz and two channels, so callers
    // never see a format with no rate or no channels.
    f.sample_rate = spec.freq > 0 ? static_cast<std::uint32_t>(spec.freq) : 48000;
    f.channels = spec.channels > 0 ? spec.channels : 2;
    f.sample_format = format_of(spec.format).value_or(DeviceSampleFormat::F32);
    return f;
}

// Recovers the sample type from a callback's std::function type. The primary template has no body,
// so a callback of another shape fails to compile instead of being misread.
template <class F>
struct SampleOf;
template <class T>
struct SampleOf<std::function<void(std::span<T>)>> {
    using type = T;
};

class SdlStream final : public platform::OutputStream {
public:
    SdlStream(std::shared_ptr<SdlAudio> audio, platform::DataCallback data, platform::ErrorCallback error)
        : audio_(std::move(audio)), data_(std::move(data)), error_(std::move(error)) {}

    std::expected<void, std::string> open(const std::optional<std::string>& name, const OutputStreamSettings& settings) {
        // The format follows the sample type the callback takes, because feed hands SDL's bytes
        // over as that very type. Taking it from elsewhere could make the two disagree.
        const auto format = sdl_format_of(platform::callback_format(data_));
        if (!format) return std::unexpected(std::string("sample format not supported by SDL audio"));
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(settings.sample_rate);
        want.format = *format;
        // SDL holds the channel count in 8 bits and the buffer size in 16, so larger values are
        // capped before the cast; 70000 frames would otherwise wrap to 4464. A buffer size of 0
        // leaves the choice to SDL.
        want.channels = static_cast<Uint8>(std::min<std::uint16_t>(settings.channels, 255));
        want.samples = static_cast<Uint16>(std::min<std::uint32_t>(settings.buffer_frames.value_or(0), 65535));
        want.callback = &SdlStream::feed;
        want.userdata = this;
        SDL_AudioSpec have{};
        // A null name asks for the default device, and the first 0 selects playback over capture.
        // The final 0 allows no changes to the wanted format, so SDL converts where the hardware
        // differs and feed can rely on the format it asked for. The device opens paused and stays
        // silent until play.
        id_ = SDL_OpenAudioDevice(name ? name->c_str() : nullptr, 0, &want, &have, 0);
        if (id_ == 0) return std::unexpected(std::string(SDL_GetError()));
        if (settings.buffer_frames && have.samples != want.samples) {
            // Resetting the id after closing keeps the destructor from closing the device a second
            // time. The error lets a caller try again without a fixed size, as start_output_stream
            // does.
            SDL_CloseAudioDevice(id_);
            id_ = 0;
            return std::unexpected("the device does not take a buffer of " + std::to_string(want.samples) + " frames");
        }
        return {};
    }

    // The watcher is joined first because it still queries id_. The device is closed in the body,
    // before the members are destroyed, since SDL's thread may be inside data_ until the close
    // returns.
    ~SdlStream() override {
        {
            // Setting the flag under the mutex means the watcher either sees it in its check or is
            // already waiting and gets the wake-up; it cannot slip between the two.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (watcher_.joinable()) watcher_.join();
        if (id_ != 0) SDL_CloseAudioDevice(id_);  // waits for SDL's audio thread
    }

    std::expected<void, std::string> play() override {
        SDL_PauseAudioDevice(id_, 0);
        // Unpausing returns no result, so the status is read back to find a device that is already
        // gone.
        if (SDL_GetAudioDeviceStatus(id_) != SDL_AUDIO_PLAYING) {
            return std::unexpected(std::string("the device did not start playing"));
        }
        // A second play unpauses again but keeps the watcher that already runs; assigning over a
        // joinable thread would end the process.
        if (!watcher_.joinable()) {
            try {
                watcher_ = std::thread([this] { watch(); });
            } catch (const std::system_error& e) {
                return std::unexpected(std::string("could not watch the device: ") + e.what());
            }
        }
        return {};
    }

private:
    // SDL takes a plain function pointer, so this is static and gets the stream back through
    // userdata. The callback writes straight into SDL's buffer. The length is in bytes: 4096 bytes
    // of float make 1024 samples, or 512 stereo frames. Being noexcept, it keeps an exception from
    // unwinding into SDL's C code.
    static void feed(void* self, Uint8* bytes, int length) noexcept {
        auto* stream = static_cast<SdlStream*>(self);
        std::visit(
            [&](auto& callback) {
                using T = typename SampleOf<std::decay_t<decltype(callback)>>::type;
                callback(std::span<T>(reinterpret_cast<T*>(bytes), static_cast<std::size_t>(length) / sizeof(T)));
            },
            stream->data_);
    }

    // SDL marks a removed device as stopped; it has no error callback of its own.
    void watch() {
        std::unique_lock lock(mutex_);
        // The wait gives up the mutex while it sleeps, so the destructor can get in, and it
        // returns true as soon as stopping_ is set. Otherwise the status is checked about every 50
        // ms.
        while (!wake_.wait_for(lock, kLossPollInterval, [&] { return stopping_; })) {
            if (SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED) {
                // Reported once, after which the thread ends. The callback runs on this thread
                // with mutex_ held, so it must not destroy the stream, whose destructor takes that
                // mutex and joins this thread.
                if (error_) error_({true, "the output device was removed"});
                return;
            }
        }
    }

    std::shared_ptr<SdlAudio> audio_;
    platform::DataCallback data_;
    platform::ErrorCallback error_;
    // 0 means no open device, which is also what SDL returns when opening fails.
    SDL_AudioDeviceID id_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread watcher_;
};

class SdlDevice final : public platform::OutputDevice {
public:
    // No name: the server's default device, followed when the default changes.
    SdlDevice(std::shared_ptr<SdlAudio> audio, std::optional<std::string> name, OutputFormat format,
              std::optional<std::string> shown_name)
        : audio_(std::move(audio)), name_(std::move(name)), format_(format), shown_name_(std::move(shown_name)) {}

    std::expected<std::string, std::string> name() const override {
        if (shown_name_) return *shown_name_;
        return std::unexpected(std::string("SDL does not name the default device"));
    }
    std::expected<OutputFormat, std::string> default_output_config() const override { return format_; }
    std::expected<std::vector<SupportedOutputRange>, std::string> supported_output_configs() const override {
        // One range covers the whole span of rates because SDL resamples to what the device takes;
        // channels and sample format are those of the device's reported format.
        return std::vector<SupportedOutputRange>{
            {format_.channels, kMinRate, kMaxRate, format_.buffer_size, format_.sample_format}};
    }
    std::expected<std::unique_ptr<platform::OutputStream>, std::string> build_output_stream(
        const OutputStreamSettings& settings, platform::DataCallback data, platform::ErrorCallback error) override {
        // The stream gets its own share of the subsystem handle, so it may outlive this device and
        // the host. If opening fails, the stream is destroyed here with id_ still 0.
        auto stream = std::make_unique<SdlStream>(audio_, std::move(data), std::move(error));
        if (auto opened = stream->open(name_, settings); !opened) return std::unexpected(opened.error());
        return stream;
    }

private:
    std::shared_ptr<SdlAudio> audio_;
    // What SDL is asked to open, while shown_name_ is what callers are told. The default device
    // leaves this unset even when its present name is known, so that opening still means the
    // default.
    std::optional<std::string> name_;
    OutputFormat format_;
    std::optional<std::string> shown_name_;
};

class SdlHost final : public platform::OutputHost {
public:
    explicit SdlHost(std::shared_ptr<SdlAudio> audio) : audio_(std::move(audio)) {}

    std::expected<std::vector<std::shared_ptr<platform::OutputDevice>>, std::string> output_devices() const override {
        // This call refreshes SDL's device list, so it has to come before the lookups by index
        // below.
        const int count = SDL_GetNumAudioDevices(0);
        if (count < 0) return std::unexpected(std::string(SDL_GetError()));
        std::vector<std::shared_ptr<platform::OutputDevice>> devices;
        for (int i = 0; i < count; ++i) {
            const char* name = SDL_GetAudioDeviceName(i, 0);
            // Entries without a name or a readable format are skipped, so the result can be
            // shorter than the count, or empty, without being an error.
            if (name == nullptr) continue;
            SDL_AudioSpec spec{};
            if (SDL_GetAudioDeviceSpec(i, 0, &spec) != 0) continue;
            devices.push_back(std::make_shared<SdlDevice>(audio_, std::string(name), output_format_of(spec), std::string(name)));
        }
        return devices;
    }

    std::shared_ptr<platform::OutputDevice> default_output_device() const override {
        char* name = nullptr;
        SDL_AudioSpec spec{};
        // These values stand if SDL cannot describe the default device: 48000 Hz stereo float and
        // no shown name. A device is returned in either case, never null.
        spec.freq = 48000;
        spec.channels = 2;
        spec.format = AUDIO_F32SYS;
        std::optional<std::string> shown;
        if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && name != nullptr) {
            shown = std::string(name);
        }
        // SDL allocated the name, so SDL frees it, after the copy above. Freeing null does
        // nothing.
        SDL_free(name);
        return std::make_shared<SdlDevice>(audio_, std::nullopt, output_format_of(spec), std::move(shown));
    }

private:
    std::shared_ptr<SdlAudio> audio_;
};

}  // namespace

std::expected<std::shared_ptr<platform::OutputHost>, std::string> new_sdl_host() {
    auto audio = SdlAudio::start();
    if (!audio) return std::unexpected(audio.error());
    return std::make_shared<SdlHost>(std::move(*audio));
}

}  // namespace audio_io::device::hosts
