#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pcm-core/audio_buffer.hpp"

namespace demix_core::separation {

// Member 1 is never produced by the name parser; it stands for a mix without its vocals.
struct StemKind {
    enum class Member : std::uint8_t {
        Vocals = 0,
        Instrumental = 1,
        Drums = 2,
        Bass = 3,
        Other = 4,
        Guitar = 5,
        Piano = 6,
        Custom = 7,
    };
    Member member = Member::Custom;
    std::string custom;  // the unchanged name, with Custom only

    friend bool operator==(const StemKind&, const StemKind&) = default;
};

// ASCII case is ignored; "piano", "keys" and "keyboard" are Piano; anything else is Custom.
StemKind parse_stem_kind(std::string_view name);

struct StemOutput {
    pcm_core::AudioBuffer audio;  // stereo, interleaved, 44100 Hz, the input's frame count
    StemKind kind;
    std::optional<float> relative_level;  // RMS over the loudest stem's, in [0, 1]
};

struct SeparationResult {
    std::vector<StemOutput> stems;  // in stem-plan order
    std::string backend_id;
    std::string model_display_id;
    std::optional<std::string> model_file_id;
    std::optional<std::string> model_sha256;
    std::uint64_t elapsed_ms = 0;  // from the start of the segment loop
    std::uint32_t input_sample_rate = 0;
    std::uint32_t model_sample_rate = 0;
};

// Names this back end and the runtime binding it runs on.
inline constexpr std::string_view stem_splitter_backend_id = "stem-splitter-ort";

}  // namespace demix_core::separation
