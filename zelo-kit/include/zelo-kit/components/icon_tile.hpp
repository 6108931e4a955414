#pragma once

#include <functional>
#include <string_view>
#include <variant>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/theme/palette.hpp"

// A square, rounded, tone-tinted tile holding an icon or the caller's own painting, with an
// optional busy arc running round its inside edge. Takes space; does not react to clicks.
namespace zelo_kit::components {

using TilePaint = std::function<void(const ui_toolkit::Painter&, ui_toolkit::Rect)>;
using IconTileContent = std::variant<icon::Icon, TilePaint>;

// The tile's corner radius for a side length: 0.24 x size, within 8..16.
std::uint8_t icon_tile_radius(float size);

// phase turns the busy arc clockwise one full turn per unit; the caller animates it.
// A screen reader hears no icon (the text beside it says what it shows); a painting is heard
// by `painted_name`, if given.
ui_toolkit::Rect icon_tile(ui_toolkit::Ui& ui, const theme::Palette& palette, const IconTileContent& content, float size,
                           theme::Tone tone, bool busy, float phase, std::string_view painted_name = {});

}  // namespace zelo_kit::components
