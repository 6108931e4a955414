#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/theme/palette.hpp"

// The kit's dialog window for application dialogs: a fixed-width card centred over the
// dimmed window with a titled header, a scrolling body and an optional footer. Immediate:
// the caller shows it every frame while its own flag is set and reacts to closed.
namespace zelo_kit::components {

inline constexpr std::uint8_t modal_no_tone = 5;

struct ModalOptions {
    std::optional<float> max_height;
    ui_toolkit::Id id;
    std::string title;
    std::string close_label;
    std::optional<std::string> subtitle;
    float max_width = 520;
    icon::Icon icon = icon::Icon::None;
    std::uint8_t tone = modal_no_tone;  // a theme::Tone, or 5 for no icon tile
    bool closable = true;
    bool close_on_scrim = true;
    bool close_on_escape = true;
    bool without_motion = false;
};

struct ModalResult {
    ui_toolkit::Rect card{};
    bool closed = false;
};

using ModalBody = std::function<void(ui_toolkit::Ui&)>;

ModalResult show_modal(const ModalOptions& options, ui_toolkit::Context& ctx, const ModalBody& body,
                       const ModalBody& footer = {});

// The sizes show_modal works with, for a safe rectangle of the given size.
struct ModalSizes {
    float width;       // W
    float height_cap;  // H
    float body_width;  // BW
};
ModalSizes modal_sizes(ui_toolkit::Vec2 safe_size, float max_width, std::optional<float> max_height);
// The body's height budget: H - header - (30 with a footer, 36 without) - footer - 3, at least 0.
float modal_body_height(float height_cap, float header_height, bool has_footer, float footer_height);

inline constexpr float modal_default_footer_height = 54;

}  // namespace zelo_kit::components
