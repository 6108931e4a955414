/*
 * Checks how an output device is found by name or by default, and how a stream format is chosen
 * from a device's supported ranges. Everything runs on simulated hosts and devices, so no audio
 * hardware is needed. The lookup tests fill a host with NamedDevice objects that offer little
 * beyond a name, while the format test varies the ranges of a simulated device whose default
 * format stays fixed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio-io/device/device.hpp"
#include "audio-io/device/hosts/simulated.hpp"

namespace {

using namespace audio_io;

// A device with only a name (or none that can be read).
class NamedDevice final : public OutputDevice {
public:
    explicit NamedDevice(std::optional<std::string> name) : name_(std::move(name)) {}
    std::expected<std::string, std::string> name() const override {
        if (name_) return *name_;
        return std::unexpected(std::string("unreadable"));
    }
    std::expected<OutputFormat, std::string> default_output_config() const override { return OutputFormat{}; }
    std::expected<std::vector<SupportedOutputRange>, std::string> supported_output_configs() const override {
        return std::vector<SupportedOutputRange>{};
    }
    std::expected<std::unique_ptr<OutputStream>, std::string> build_output_stream(const OutputStreamSettings&, DataCallback,
                                                                                  ErrorCallback) override {
        // The lookup tests open these devices successfully although every stream build fails, so
        // finding a device must not depend on building a stream.
        return std::unexpected(std::string("not a real device"));
    }

private:
    std::optional<std::string> name_;
};

// Order matters: the host's first device serves as its default, and error messages list names in
// this order.
std::shared_ptr<OutputHost> host_named(const std::vector<std::optional<std::string>>& names) {
    std::vector<std::shared_ptr<OutputDevice>> devices;
    for (const auto& n : names) devices.push_back(std::make_shared<NamedDevice>(n));
    return new_simulated_host(std::move(devices));
}

std::string open_error(const std::vector<std::optional<std::string>>& names, const std::string& wanted) {
    auto opened = open_output_device(*host_named(names), wanted);
    // A success returns a word that matches no expected message, so the caller's comparison fails
    // and shows what happened.
    if (opened) return "opened";
    EXPECT_TRUE(opened.error().is<AudioIoError::Device>());
    return opened.error().message();
}

TEST(OpenOutputDevice, UnknownNamesListTheAvailableDevices) {
    EXPECT_EQ(open_error({"A", "B"}, "X"),
              "audio device error: output device not found: X; available output devices: A, B");
    // Names are compared with case, so "speakers" does not find "Speakers".
    EXPECT_EQ(open_error({"Speakers"}, "speakers"),
              "audio device error: output device not found: speakers; available output devices: Speakers");
    // Devices with unreadable names are left out of the list, and when no name remains the whole
    // "available" part is dropped.
    EXPECT_EQ(open_error({std::nullopt, std::nullopt}, "X"), "audio device error: output device not found: X");
    // The list stops after eight names: of D0 to D11 only D0 to D7 appear.
    std::vector<std::optional<std::string>> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back("D" + std::to_string(i));
    EXPECT_EQ(open_error(twelve, "X"),
              "audio device error: output device not found: X; available output devices: D0, D1, D2, D3, D4, D5, D6, D7");
}

TEST(OpenOutputDevice, FindsByExactNameOrTakesTheDefault) {
    // The unreadable device comes first, so the search for "B" has to step over its error instead
    // of stopping there.
    auto host = host_named({std::nullopt, "A", "B"});
    auto b = open_output_device(*host, std::string("B"));
    ASSERT_TRUE(b);
    EXPECT_EQ((*b)->name().value(), "B");
    auto fallback = open_output_device(*host, std::nullopt);
    ASSERT_TRUE(fallback);
    // The default is recognised by its unreadable name, which only the first device has.
    EXPECT_FALSE((*fallback)->name().has_value());

    auto empty = open_output_device(*new_simulated_host({}), std::nullopt);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message(), "audio device error: no default output device available");
}

std::shared_ptr<OutputDevice> device_with(std::vector<SupportedOutputRange> ranges) {
    SimulatedDeviceSpec spec;
    spec.default_format = OutputFormat{BufferSizeRange{64, 2048}, 48000, 2, DeviceSampleFormat::F32};
    spec.ranges = std::move(ranges);
    return new_simulated_device(std::move(spec));
}

TEST(DefaultOutputConfig, PrefersARangeWithTheDefaultLayoutThatHoldsTheRate) {
    const SupportedOutputRange mono{1, 8000, 96000, BufferSizeRange{32, 32}, DeviceSampleFormat::F32};
    const SupportedOutputRange stereo{2, 44100, 44100, BufferSizeRange{128, 256}, DeviceSampleFormat::F32};
    const SupportedOutputRange high{2, 88200, 192000, std::nullopt, DeviceSampleFormat::F32};
    struct Case {
        std::vector<SupportedOutputRange> ranges;
        std::optional<std::uint32_t> preferred;
        OutputFormat expected;
    };
    // Must match the default format set in device_with, because the last three cases expect the
    // device's own default back.
    const OutputFormat fallback{BufferSizeRange{64, 2048}, 48000, 2, DeviceSampleFormat::F32};
    // With 44100 wanted, mono and stereo both hold the rate and stereo wins because the default
    // has 2 channels. In the second case high starts at 88200, so mono is taken along with its
    // single channel and its buffer range. High alone cannot give 44100 and leaves the default. No
    // preference, or 48000, which is already the default rate, keeps the default even though
    // mono's 8000 to 96000 would hold it.
    const Case cases[] = {
        {{mono, stereo}, 44100, {BufferSizeRange{128, 256}, 44100, 2, DeviceSampleFormat::F32}},
        {{mono, high}, 44100, {BufferSizeRange{32, 32}, 44100, 1, DeviceSampleFormat::F32}},
        {{high}, 44100, fallback},
        {{mono, stereo}, std::nullopt, fallback},
        {{mono, stereo}, 48000, fallback},
    };
    for (const Case& c : cases) {
        auto format = default_output_config(*device_with(c.ranges), c.preferred);
        ASSERT_TRUE(format);
        EXPECT_EQ(*format, c.expected) << c.preferred.value_or(0);
    }
}

}  // namespace
