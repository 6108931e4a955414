#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "audio-io/device/format.hpp"

namespace audio_io::device::platform {

// The data callback of a stream, for the sample type the stream was built for. Runs on the
// platform's audio thread and fills the whole interleaved buffer.
template <class T>
using TypedDataCallback = std::function<void(std::span<T>)>;
using DataCallback =
    std::variant<TypedDataCallback<std::int8_t>, TypedDataCallback<std::int16_t>, TypedDataCallback<std::int32_t>,
                 TypedDataCallback<std::int64_t>, TypedDataCallback<std::uint8_t>, TypedDataCallback<std::uint16_t>,
                 TypedDataCallback<std::uint32_t>, TypedDataCallback<std::uint64_t>, TypedDataCallback<float>,
                 TypedDataCallback<double>>;

// The format a data callback serves.
DeviceSampleFormat callback_format(const DataCallback& callback) noexcept;

struct StreamFault {
    bool device_not_available = false;
    std::string text;
};
using ErrorCallback = std::function<void(const StreamFault&)>;

// A built stream. Dropping it stops the device and releases both callbacks on the dropping
// thread.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual std::expected<void, std::string> play() = 0;
};

class OutputDevice {
public:
    virtual ~OutputDevice() = default;
    virtual std::expected<std::string, std::string> name() const = 0;
    virtual std::expected<OutputFormat, std::string> default_output_config() const = 0;
    virtual std::expected<std::vector<SupportedOutputRange>, std::string> supported_output_configs() const = 0;
    virtual std::expected<std::unique_ptr<OutputStream>, std::string> build_output_stream(
        const OutputStreamSettings& settings, DataCallback data, ErrorCallback error) = 0;
};

// Where devices come from: the sound server through SDL, or an in-process device.
class OutputHost {
public:
    virtual ~OutputHost() = default;
    // Devices that can list at least one output configuration, in the platform's order.
    virtual std::expected<std::vector<std::shared_ptr<OutputDevice>>, std::string> output_devices() const = 0;
    virtual std::shared_ptr<OutputDevice> default_output_device() const = 0;
};

}  // namespace audio_io::device::platform

namespace audio_io {
using device::platform::DataCallback;
using device::platform::ErrorCallback;
using device::platform::OutputDevice;
using device::platform::OutputHost;
using device::platform::OutputStream;
using device::platform::StreamFault;
using device::platform::TypedDataCallback;
}  // namespace audio_io
