/*
 * Wraps the platform's device interface in calls that report failures as AudioIoError, with the
 * platform's own text carried along where it gives one. A device is opened first, then asked for
 * its format, and a stream is built on it from settings and a sample format the caller passes in.
 * An unreadable device name or range list is not an error here: the search or the default format
 * simply carries on.
 */
#include "audio-io/device/device.hpp"

#include <vector>

namespace audio_io::device {
namespace {

// Caps the names quoted in the not-found message, however many devices the host has.
constexpr std::size_t kListedNames = 8;

std::string join(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out;
}

}  // namespace

std::expected<std::shared_ptr<platform::OutputDevice>, AudioIoError> open_output_device(
    const platform::OutputHost& host, const std::optional<std::string>& name) {
    if (!name) {
        auto device = host.default_output_device();
        if (!device) return std::unexpected(AudioIoError::device("no default output device available"));
        return device;
    }
    auto devices = host.output_devices();
    if (!devices) return std::unexpected(AudioIoError::device("could not enumerate output devices: " + devices.error()));
    std::vector<std::string> seen;
    for (const auto& device : *devices) {
        auto device_name = device->name();
        // A device whose name cannot be read is passed over and does not appear in the error text.
        // If two devices share the name, the first in the host's order is returned.
        if (!device_name) continue;
        if (*device_name == *name) return device;
        if (seen.size() < kListedNames) seen.push_back(std::move(*device_name));
    }
    std::string text = "output device not found: " + *name;
    if (!seen.empty()) text += "; available output devices: " + join(seen);
    return std::unexpected(AudioIoError::device(std::move(text)));
}

std::expected<OutputFormat, AudioIoError> default_output_config(const platform::OutputDevice& device,
                                                                std::optional<std::uint32_t> preferred_rate) {
    auto fallback = device.default_output_config();
    if (!fallback) {
        return std::unexpected(AudioIoError::device("could not read the default output format: " + fallback.error()));
    }
    if (!preferred_rate || *preferred_rate == fallback->sample_rate) return *fallback;
    const std::uint32_t rate = *preferred_rate;
    auto ranges = device.supported_output_configs();
    // The preferred rate is only a wish, so the caller must take the rate from the result.
    if (!ranges) return *fallback;
    std::optional<OutputFormat> first;
    for (const SupportedOutputRange& range : *ranges) {
        if (range.min_sample_rate > rate || range.max_sample_rate < rate) continue;
        OutputFormat candidate{range.buffer_size, rate, range.channels, range.sample_format};
        // A range with the default's channels and sample format wins at once; failing that, the
        // first range holding the rate is used, and channels or format may then change. With a
        // stereo F32 default at 48000 and 44100 preferred, a stereo I16 range of 8000 to 96000 is
        // returned only if no stereo F32 range holds 44100.
        if (range.channels == fallback->channels && range.sample_format == fallback->sample_format) return candidate;
        if (!first) first = candidate;
    }
    return first ? *first : *fallback;
}

std::expected<std::unique_ptr<platform::OutputStream>, AudioIoError> build_output_stream_for_format(
    platform::OutputDevice& device, const OutputStreamSettings& settings, DeviceSampleFormat format,
    std::shared_ptr<callback::CallbackHandover> handover, std::shared_ptr<callback::StreamStatus> status) {
    // The lambda owns a share of the status, which therefore lives as long as the callback. A
    // later fault overwrites an earlier one.
    platform::ErrorCallback on_error = [status = std::move(status)](const platform::StreamFault& fault) {
        status->kind.store(fault.device_not_available ? callback::stream_error_kind::kDeviceNotAvailable
                                                      : callback::stream_error_kind::kBackendError);
    };
    // The state stays in the handover until a callback runs, so a caller that kept its own share
    // can offer it to another stream if this build fails.
    auto stream = device.build_output_stream(settings, callback::make_data_callback(format, std::move(handover)),
                                             std::move(on_error));
    if (!stream) return std::unexpected(AudioIoError::stream(stream.error()));
    return std::move(*stream);
}

}  // namespace audio_io::device
