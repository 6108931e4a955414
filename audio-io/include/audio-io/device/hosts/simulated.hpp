#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio-io/device/format.hpp"
#include "audio-io/device/platform.hpp"

namespace audio_io::device::hosts {

// How an in-process device pulls its callback: at the pace of its sample rate, as fast as
// it can, or one buffer per tick that the owner grants through its control.
enum class Pacing { RealTime, Free, Manual };

// The owner's side of an in-process device: ticks for manual pacing, a count of the buffers
// served, and a way to pull the device away mid-stream.
class SimulatedDeviceControl {
public:
    // Grants `buffers` more callbacks (manual pacing) and waits until they have run, the
    // device is lost or no stream is running.
    void advance(std::uint64_t buffers);
    // Reports the device as gone: the error callback hears it and no further buffer is pulled.
    void lose_device();
    std::uint64_t buffers_served() const;
    // Waits until at least `count` buffers have been served or no stream is running.
    void wait_for_buffers(std::uint64_t count) const;

private:
    friend class SimulatedStream;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::uint64_t granted_ = 0;
    std::uint64_t served_ = 0;
    bool lost_ = false;
    bool running_ = false;
};

struct SimulatedDeviceSpec {
    std::string name = "null output";
    OutputFormat default_format{BufferSizeRange{16, 16384}, 48000, 2, DeviceSampleFormat::F32};
    // Empty: the default channels and format at any rate from 8000 to 384000 Hz.
    std::vector<SupportedOutputRange> ranges;
    Pacing pacing = Pacing::RealTime;
    // Frames per callback when the stream is built with the device's default buffer.
    std::uint32_t default_buffer_frames = 512;
    // The file device: everything the stream is given is written there as a 16-bit WAV when
    // the stream is dropped.
    std::optional<std::filesystem::path> wav_path;
    // Refuses streams built with a fixed buffer size.
    bool refuse_fixed_buffer = false;
    std::shared_ptr<SimulatedDeviceControl> control = std::make_shared<SimulatedDeviceControl>();
};

// An in-process device that needs no sound server.
std::shared_ptr<platform::OutputDevice> new_simulated_device(SimulatedDeviceSpec spec);

// A host holding the given devices; the first is the default.
std::shared_ptr<platform::OutputHost> new_simulated_host(std::vector<std::shared_ptr<platform::OutputDevice>> devices);

// The null device ("null output") and the file device ("file output" writing to `path`).
std::shared_ptr<platform::OutputHost> new_null_host(Pacing pacing = Pacing::RealTime);
std::shared_ptr<platform::OutputHost> new_file_host(std::filesystem::path path, Pacing pacing = Pacing::RealTime);

}  // namespace audio_io::device::hosts

namespace audio_io {
using device::hosts::new_file_host;
using device::hosts::new_null_host;
using device::hosts::new_simulated_device;
using device::hosts::new_simulated_host;
using device::hosts::Pacing;
using device::hosts::SimulatedDeviceControl;
using device::hosts::SimulatedDeviceSpec;
}  // namespace audio_io
