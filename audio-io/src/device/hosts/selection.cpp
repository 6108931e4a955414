/*
 * Turns a text setting, usually from the environment, into an output host. An unset or empty
 * setting means SDL, and unknown text is an error that names the accepted forms.
 */
#include "audio-io/device/hosts/selection.hpp"

#include <cstdlib>
#include <string>

#include "audio-io/device/hosts/sdl.hpp"
#include "audio-io/device/hosts/simulated.hpp"

namespace audio_io::device::hosts {

std::expected<std::shared_ptr<platform::OutputHost>, AudioIoError> output_host_for(
    std::optional<std::string_view> setting) {
    constexpr std::string_view kFile = "file:";
    const std::string_view value = setting.value_or("");
    if (value.empty() || value == "sdl") {
        auto host = new_sdl_host();
        if (!host) return std::unexpected(AudioIoError::device(host.error()));
        return *host;
    }
    if (value == "null") return new_null_host(Pacing::RealTime);
    // The size check rejects a bare "file:" with no path, which falls through to the error;
    // "file:out.wav" yields the path out.wav.
    if (value.starts_with(kFile) && value.size() > kFile.size()) {
        return new_file_host(std::filesystem::path(std::string(value.substr(kFile.size()))), Pacing::RealTime);
    }
    return std::unexpected(AudioIoError::device(std::string(kOutputHostVariable) + " must be sdl, null or file:<path>, not \"" +
                                                std::string(value) + "\""));
}

std::expected<std::shared_ptr<platform::OutputHost>, AudioIoError> output_host_from_environment() {
    const char* value = std::getenv(std::string(kOutputHostVariable).c_str());
    // getenv gives null for an unset variable, and a string_view must not be built from null.
    return output_host_for(value ? std::optional<std::string_view>(value) : std::nullopt);
}

}  // namespace audio_io::device::hosts
