#pragma once

#include <cstdint>
#include <optional>

namespace audio_io::device {

// The device sample formats the layer can fill.
enum class DeviceSampleFormat { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };

struct BufferSizeRange {
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
    friend bool operator==(const BufferSizeRange&, const BufferSizeRange&) = default;
};

// A device format as the layer reports it; no range means the device does not say.
struct OutputFormat {
    std::optional<BufferSizeRange> buffer_size;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    DeviceSampleFormat sample_format = DeviceSampleFormat::F32;
    friend bool operator==(const OutputFormat&, const OutputFormat&) = default;
};

// One supported configuration range of a device.
struct SupportedOutputRange {
    std::uint16_t channels = 0;
    std::uint32_t min_sample_rate = 0;
    std::uint32_t max_sample_rate = 0;
    std::optional<BufferSizeRange> buffer_size;
    DeviceSampleFormat sample_format = DeviceSampleFormat::F32;
};

// What a stream is built with; no buffer frames means the device's default buffer.
struct OutputStreamSettings {
    std::uint16_t channels = 2;
    std::uint32_t sample_rate = 48000;
    std::optional<std::uint32_t> buffer_frames;
};

}  // namespace audio_io::device

namespace audio_io {
using device::BufferSizeRange;
using device::DeviceSampleFormat;
using device::OutputFormat;
using device::OutputStreamSettings;
using device::SupportedOutputRange;
}  // namespace audio_io
