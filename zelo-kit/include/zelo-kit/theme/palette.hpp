#pragma once

#include <cstdint>
#include <optional>

#include "ui-toolkit/color.hpp"
#include "ui-toolkit/style.hpp"

// The kit's colour set and the appearance choices it is built from.
namespace zelo_kit::theme {

using ui_toolkit::Color32;

// One byte per setting: [0] bit 0 comfortable density, [1] bit 0 reduced motion,
// [2] mode (0 follow the system, 1 light, anything else dark), [3] accent.
struct AppearanceWord {
    std::uint8_t bytes[4] = {1, 0, 0, 0};

    static constexpr AppearanceWord make(bool comfortable, bool reduced_motion, std::uint8_t mode, std::uint8_t accent) {
        return {{std::uint8_t(comfortable ? 1 : 0), std::uint8_t(reduced_motion ? 1 : 0), mode, accent}};
    }
    bool comfortable() const { return bytes[0] & 1; }
    bool reduced_motion() const { return bytes[1] & 1; }
    std::uint8_t mode() const { return bytes[2]; }
    std::uint8_t accent() const { return bytes[3]; }
};

enum class Accent : std::uint8_t { blue = 0, teal = 1, amber = 2, graphite = 3 };

struct Palette {
    Color32 background, panel, surface, text, text_muted, border, accent, accent_strong, on_accent, accent_soft, hover,
        danger, success, warning;
    std::uint8_t reduced_motion = 0;
    std::uint8_t dark = 0;
    std::uint8_t comfortable = 1;
    friend bool operator==(const Palette&, const Palette&) = default;
};

// Size choice of the form controls; default follows the palette's density.
enum class ControlSize : std::uint8_t { default_size = 0, small = 1, medium = 2, large = 3 };
struct ControlMetrics {
    float text_size;
    float height;
};
ControlSize resolve_control_size(ControlSize size, const Palette& palette);
ControlMetrics control_metrics(ControlSize size, const Palette& palette);

// Semantic tint of tags, badges, frames, progress fills and toasts.
enum class Tone : std::uint8_t { neutral = 0, accent = 1, success = 2, warning = 3, danger = 4 };

// The light and dark columns with the blue accent, comfortable, no reduced motion.
Palette default_light_palette();
Palette default_dark_palette();

// Sets accent, accent_strong, on_accent and accent_soft for the palette's dark flag; an
// accent byte other than 1, 2, 3 is blue.
Palette apply_accent(Palette palette, std::uint8_t accent);

// The palette of an appearance word; system is what the platform reports (mode 0 only).
Palette builtin_palette(AppearanceWord word, std::optional<ui_toolkit::Theme> system);
// The built-in palette of the other appearance with the same accent (blue when the accent is
// none of the four) and the same motion and density flags.
Palette counterpart_palette(const Palette& palette);

}  // namespace zelo_kit::theme
