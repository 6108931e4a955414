/*
 * Builds the kit's light and dark palettes from fixed base colours and one of four accent rows,
 * and picks control sizes from the palette's density. The palette builders start from base and
 * finish with apply_accent, which needs the appearance and panel colour already in place because
 * the soft accent is blended from them.
 */
#include "zelo-kit/theme/palette.hpp"

#include "zelo-kit/primitives/color.hpp"

namespace zelo_kit::theme {
namespace {

// The narrowing casts keep the low byte of each shift: 0x4353FF becomes 0x43, 0x53, 0xFF.
constexpr Color32 hex(std::uint32_t rgb) {
    return Color32::rgb(std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb));
}

struct AccentRow {
    std::uint32_t light, dark, strong_light, strong_dark;
};
// The index is the accent number, so reordering rows changes what a stored accent means. Row 0
// also serves as the fallback.
constexpr AccentRow accent_rows[4] = {
    {0x4353FF, 0x4F5DF0, 0x3442D4, 0x94A3FF},  // blue
    {0x0B7872, 0x0F847C, 0x085C58, 0x5EEAD4},  // teal
    {0xC6480E, 0xCC4E12, 0x9C3608, 0xFDBA74},  // amber
    {0x2C2F38, 0x4C505E, 0x282B34, 0xD6DAE4},  // graphite
};

Palette base(bool dark) {
    Palette p;
    if (dark) {
        p.background = hex(0x0E0F14), p.panel = hex(0x15171E), p.surface = hex(0x1D202A), p.text = hex(0xF4F5FA);
        p.text_muted = hex(0x9CA2B2), p.border = hex(0x2D313F), p.hover = hex(0x262A36), p.danger = hex(0xFA786C);
        p.success = hex(0x34D399), p.warning = hex(0xFBBF24);
    } else {
        p.background = hex(0xF8F9FC), p.panel = hex(0xF0F2F7), p.surface = hex(0xFFFFFF), p.text = hex(0x17191F);
        p.text_muted = hex(0x5C616E), p.border = hex(0xDFE3EC), p.hover = hex(0xE8EBF3), p.danger = hex(0xB91C1C);
        p.success = hex(0x0A7248), p.warning = hex(0xA44800);
    }
    p.dark = dark ? 1 : 0;
    return apply_accent(p, 0);
}

}  // namespace

Palette apply_accent(Palette p, std::uint8_t accent) {
    // Numbers outside 1 to 3 use row 0, so accent 7 cannot index past the table.
    const AccentRow& row = accent_rows[accent >= 1 && accent <= 3 ? accent : 0];
    const bool dark = p.dark != 0;
    p.accent = hex(dark ? row.dark : row.light);
    p.accent_strong = hex(dark ? row.strong_dark : row.strong_light);
    p.on_accent = Color32::white();
    p.accent_soft = primitives::mix_opaque(p.panel, p.accent, dark ? 0.14f : 0.08f);
    return p;
}

Palette default_light_palette() { return base(false); }
Palette default_dark_palette() { return base(true); }

Palette builtin_palette(AppearanceWord word, std::optional<ui_toolkit::Theme> system) {
    const std::uint8_t mode = word.mode();
    // Mode 0 follows the system theme, and an unknown one compares unequal to dark and gives
    // light. Mode 1 is light and any other mode dark.
    const bool dark = mode == 0 ? system == ui_toolkit::Theme::dark : mode != 1;
    Palette p = base(dark);
    p.reduced_motion = word.reduced_motion() ? 1 : 0;
    p.comfortable = word.comfortable() ? 1 : 0;
    return apply_accent(p, word.accent());
}

// The palette does not carry its accent number, so it is found by comparing the accent colour with
// the rows of the palette's own appearance. A custom accent matches none and becomes 0. Density
// and motion settings are carried over; other customised colours are not.
Palette counterpart_palette(const Palette& palette) {
    std::uint8_t accent = 0;
    for (std::uint8_t a = 0; a < 4; ++a)
        if (palette.accent == hex(palette.dark ? accent_rows[a].dark : accent_rows[a].light)) accent = a;
    Palette p = base(palette.dark == 0);
    p.reduced_motion = palette.reduced_motion;
    p.comfortable = palette.comfortable;
    return apply_accent(p, accent);
}

ControlSize resolve_control_size(ControlSize size, const Palette& palette) {
    switch (size) {
        case ControlSize::small:
        case ControlSize::medium:
        case ControlSize::large: return size;
        // Any value besides the three explicit sizes is decided by density.
        default: return palette.comfortable ? ControlSize::medium : ControlSize::small;
    }
}

ControlMetrics control_metrics(ControlSize size, const Palette& palette) {
    switch (resolve_control_size(size, palette)) {
        case ControlSize::small: return {12, 24};
        case ControlSize::large: return {13.5f, 34};
        // Reached by medium only, since resolve_control_size has already replaced anything
        // unspecific.
        default: return {13, 28};
    }
}

}  // namespace zelo_kit::theme
