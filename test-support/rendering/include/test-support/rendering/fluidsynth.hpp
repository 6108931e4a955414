#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pcm-core/audio_buffer.hpp"

namespace test_support::rendering {

// The General MIDI sound font the songs are played with (Debian's fluid-soundfont-gm).
inline constexpr const char* general_midi_sound_font = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// fluidsynth's command-line settings for one rendering.
struct FluidsynthSettings {
    std::optional<double> gain;         // -g; fluidsynth's own when none
    bool effects = true;                // reverb and chorus; -R 0 -C 0 when off
    std::uint32_t sample_rate = 44100;  // -r
    bool raw_float = false;             // headerless 32-bit float frames instead of a WAV file
    std::filesystem::path sound_font = general_midi_sound_font;
};

// The command line that plays `midi` into `out`, program name first.
std::vector<std::string> fluidsynth_arguments(const std::filesystem::path& midi, const std::filesystem::path& out,
                                              const FluidsynthSettings& settings);

// Plays `midi` with the settings' sound font into `out`. fluidsynth runs as a child program
// without a shell; its standard output is dropped, its errors are left on ours.
std::expected<void, std::string> run_fluidsynth(const std::filesystem::path& midi, const std::filesystem::path& out,
                                                const FluidsynthSettings& settings);

// Writes `midi_bytes` as "<name>.mid" in `dir` (made when missing), renders "<name>.wav" beside
// it and decodes that.
std::expected<pcm_core::AudioBuffer, std::string> render_midi(const std::string& midi_bytes,
                                                              const std::filesystem::path& dir, const std::string& name,
                                                              const FluidsynthSettings& settings);

}  // namespace test_support::rendering
