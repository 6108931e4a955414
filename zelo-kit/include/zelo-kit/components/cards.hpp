#pragma once

#include <optional>
#include <string>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/theme/palette.hpp"

// Cards: the tone-tinted notice card with its content, and the card frame with its one-row
// header content.
namespace zelo_kit::components {

using ui_toolkit::Color32;
using ui_toolkit::Id;
using ui_toolkit::Response;
using ui_toolkit::Ui;

struct NoticeCardOptions {
    std::optional<std::string> action;
    std::optional<std::string> tooltip;
    std::string title;
    std::string detail;
    std::string close_label;
    Id id{};
    std::uint8_t icon = 230;  // 230: the tone's own icon
    theme::Tone tone = theme::Tone::neutral;
    bool dismissible = false;
};
struct NoticeCardResponse {
    Response response;
    bool action_clicked = false;
    bool dismissed = false;
};

struct NoticeCardColors {
    Color32 fill, border, secondary;
};
NoticeCardColors notice_card_colors(const theme::Palette& p, theme::Tone tone);
std::uint8_t notice_card_icon(const NoticeCardOptions& options);
NoticeCardResponse notice_card(Ui& ui, const NoticeCardOptions& options);

// What the card's content measures each frame before it draws.
struct NoticeMetrics {
    float width = 1;
    float gap = 10;
    float icon_width = 20;
    float close_width = 0;
    float action_width = 0;
    bool action_inline = true;
    bool wide = true;
};
// From the content width and the action text's width at 12 px (none without an action).
NoticeMetrics notice_metrics(float available_width, bool dismissible, std::optional<float> action_text_width);
// Width of the title column in the wide row.
float notice_text_column_width(const NoticeMetrics& m, bool has_action);

struct NoticeContentValues {
    const NoticeCardOptions& options;
    Color32 tone_color;
    std::uint8_t icon = 132;
    Color32 secondary;
    const theme::Palette& palette;
};
void notice_card_content(Ui& ui, const NoticeContentValues& values, bool& action_clicked, bool& dismissed);
void notice_header_row(Ui& ui, const NoticeMetrics& m, const NoticeCardOptions& o, Color32 tone_color, bool dark, std::uint8_t icon,
                       Color32 text, Color32 text_muted, bool& dismissed, bool& action_clicked);
void notice_texts(Ui& ui, float column_width, const NoticeCardOptions& o, Color32 text, Color32 text_muted);
void notice_trailing_controls(Ui& ui, bool& dismissed, const NoticeCardOptions& o, const NoticeMetrics& m, bool& action_clicked);
void notice_close_control(Ui& ui, bool& dismissed, std::string_view close_label);
void notice_action_row(Ui& ui, float action_width, std::string_view action, theme::Tone tone, bool& action_clicked);

// The content of a card frame's header: a tone tile (unless the tone is 5), the title and
// subtitle, and a close button when asked for.
struct CardContent {
    std::uint8_t icon = 132;
    std::uint8_t tone = 1;  // a Tone, or 5 for no tile
    std::string title;
    std::optional<std::string> subtitle;
    std::string close_label;
    bool closable = false;
};
Color32 card_frame_fill(const theme::Palette& p);
Response card_frame(Ui& ui, const theme::Palette& palette, float width, const CardContent& content, bool& close);
void card_row_content(Ui& ui, const CardContent& content, float width, const theme::Palette& palette, bool& close);

}  // namespace zelo_kit::components
