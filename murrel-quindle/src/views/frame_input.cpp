#include "murrel-quindle/views/frame_input.hpp"

#include <array>
#include <utility>

namespace murrel_quindle::views {

std::string view_text(std::uint8_t /*locale*/, std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> english{{
        {"timeline.empty_prompt", "Drop an audio track, press Ctrl+O, or double-click any string to write bass tab"},
        {"timeline.ctx_audition", "Audition Note"},
        {"timeline.ctx_same_pitch", "Switch Same-Pitch String"},
        {"timeline.ctx_duplicate", "Duplicate"},
        {"timeline.ctx_delete", "Delete"},
        {"tech.normal", "Norm"},
        {"tech.ghost", "Ghost"},
        {"tech.hammer", "H-On"},
        {"tech.pull", "P-Off"},
        {"tech.slide", "Slide"},
        {"tech.slap", "Slap"},
    }};
    for (const auto& [k, v] : english)
        if (k == key) return std::string(v);
    return std::string(key);
}

}  // namespace murrel_quindle::views
