#pragma once

#include <optional>
#include <string>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/theme/palette.hpp"

// The header of the kit's tone banner: one row when there is room, stacked otherwise, with
// the close button and an optional action button.
namespace zelo_kit::dialogs {

struct BannerHeader {
    std::optional<std::string> action_label;
    std::string title;
    std::optional<std::string> subtitle;
    std::string close_label;
    theme::Tone tone = theme::Tone::neutral;
    bool closable = true;
};

struct BannerHeaderMetrics {
    float width = 1;
    float gap = 10;
    float icon_cell = 20;
    float close_width = 0;
    float action_width = 0;
    bool fits_inline = true;
    bool wide = true;
    friend bool operator==(const BannerHeaderMetrics&, const BannerHeaderMetrics&) = default;
};

// With the action label's width at 12 points already measured.
BannerHeaderMetrics banner_header_metrics_for(float available_width, const BannerHeader& header, float action_label_width);
BannerHeaderMetrics banner_header_metrics(ui_toolkit::Ui& ui, float available_width, const BannerHeader& header);

struct BannerColors {
    ui_toolkit::Color32 icon;
    ui_toolkit::Color32 tone;
};
struct BannerClicks {
    bool close = false;
    bool action = false;
};

// The whole header as the banner runs it each frame.
BannerClicks banner_header(ui_toolkit::Ui& ui, const BannerHeader& header, const theme::Palette& palette, icon::Icon icon,
                           BannerColors colors);
void banner_header_inline(ui_toolkit::Ui& ui, const BannerHeader& header, const BannerHeaderMetrics& metrics, icon::Icon icon,
                          BannerColors colors, const theme::Palette& palette, BannerClicks& clicks);
void banner_header_stacked(ui_toolkit::Ui& ui, const BannerHeader& header, const theme::Palette& palette, icon::Icon icon,
                           BannerColors colors, BannerClicks& clicks);

// The action button's kind: 3 for the danger tone, 1 otherwise.
std::uint8_t banner_action_kind(theme::Tone tone);

}  // namespace zelo_kit::dialogs
