#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/components/dialog_widgets.hpp"
#include "zelo-kit/components/icon_tile.hpp"
#include "zelo-kit/dialogs/texts.hpp"
#include "zelo-kit/theme/palette.hpp"

// What the dialog layer draws inside its toasts and its About, unsaved-changes and shortcuts
// dialogs. Each function runs once in the Ui it is given and reports through values the
// caller owns.
namespace zelo_kit::components {

using ui_toolkit::Color32;
using ui_toolkit::Ui;

// ---- toasts ----
struct ToastItem {
    std::optional<std::string> detail;
    std::optional<std::string> action;
    std::string message;
    std::uint64_t id = 0;
    theme::Tone kind = theme::Tone::neutral;
    bool dismissible = true;
};
struct ToastEvent {
    std::uint64_t kind = 0;  // 0 action, 1 close
    std::uint64_t index = 0;
    friend bool operator==(const ToastEvent&, const ToastEvent&) = default;
};
struct ToastValues {
    const theme::Palette& palette;
    float width = 360;
    const ToastItem& item;
    std::uint64_t index = 0;
    std::vector<ToastEvent>& events;
    std::string_view dismiss_label;
};
// The toast's icon: 132 neutral and accent, 131 success, 133 warning, 134 danger.
std::uint8_t toast_icon(theme::Tone kind);
// The detail's lines: split at line feeds, one trailing carriage return dropped, empty lines skipped.
std::vector<std::string_view> toast_detail_lines(std::string_view detail);
void toast_card_content(Ui& ui, const ToastValues& values);
void toast_row_content(Ui& ui, const ToastValues& values);
void toast_text_column(Ui& ui, float column_width, const ToastItem& item, Color32 text, Color32 text_muted,
                       std::vector<ToastEvent>& events, std::uint64_t index);
void toast_dismiss_button(Ui& ui, std::string_view dismiss_label, std::vector<ToastEvent>& events, std::uint64_t index);

// ---- About ----
struct AboutInfo {
    std::optional<std::string> channel;
    std::optional<std::string> note;
    std::string name;
    std::string version;
    std::string description;
    ui_toolkit::Id id{};
    bool show_notices = false;
    bool show_shortcuts = true;
};
using DecisionOutcome = std::uint8_t;

// "v" + version, and the channel (or the build-channel text) + " · " + the platform text.
std::string about_version_badge_text(const AboutInfo& info);
std::string about_channel_line(const AboutInfo& info, std::string_view default_channel, std::string_view platform);
// The space that centres the version row: max((available - (max(w1 + 16, 28) + 8 + w2)) / 2, 0).
float about_version_indent(float available, float badge_text_width, float channel_width);

struct AboutBodyValues {
    const theme::Palette& palette;
    const AboutInfo& info;
    std::string_view platform;       // e.g. "Linux · x86_64"
    const dialogs::DialogTexts& texts;
    std::string_view platform_info;  // what Copy Info copies
    bool& copied;
    const IconTileContent& tile;
};
void about_body_content(Ui& ui, const AboutBodyValues& values);
void about_version_row(Ui& ui, float indent, const theme::Palette& palette, std::string_view version_text,
                       std::string_view channel_line, Color32 muted);
void about_description_label(Ui& ui, float width, const AboutInfo& info, Color32 muted);
void about_note_label(Ui& ui, float width, std::string_view note, Color32 tint);
void about_copy_info_button(Ui& ui, const AboutInfo& info, const dialogs::DialogTexts& texts, std::string_view platform_info,
                            bool& copied);

struct AboutLinks {
    std::optional<std::string> website;  // the product's web address, when known
    std::string privacy;                 // the maker's privacy page
};
// Whether the footer is stacked: there is a button and links + buttons + 16 exceed the width.
bool about_footer_stacks(float available, float links_width, float buttons_width, bool any_button);
void about_links_content(Ui& ui, float width, const AboutInfo& info, const dialogs::DialogTexts& texts, const theme::Palette& palette,
                         DecisionOutcome& outcome, const AboutLinks& links);
void about_links_row(Ui& ui, const AboutInfo& info, const dialogs::DialogTexts& texts, const theme::Palette& palette,
                     DecisionOutcome& outcome, const AboutLinks& links);
void about_footer_stacked(Ui& ui, const AboutInfo& info, const dialogs::DialogTexts& texts, const theme::Palette& palette,
                          DecisionOutcome& outcome, const AboutLinks& links);
void about_footer_buttons(Ui& ui, const AboutInfo& info, std::string_view notices, std::string_view shortcuts, DecisionOutcome& outcome);
void about_footer_buttons_trailing(Ui& ui, const AboutInfo& info, std::string_view notices, std::string_view shortcuts,
                                   DecisionOutcome& outcome);
void framed_section(Ui& ui, const theme::Palette& palette, ui_toolkit::Id dialog, const dialogs::DialogTexts& texts,
                    const AboutLinks& links);
void about_footer_links(Ui& ui, const dialogs::DialogTexts& texts, Color32 muted, const AboutLinks& links, const theme::Palette& palette,
                        ui_toolkit::Id dialog);

// ---- unsaved changes ----
using UnsavedChoice = std::uint8_t;  // 1 save, 2 discard, 3 keep editing
void unsaved_message_row(Ui& ui, const theme::Palette& palette, std::uint8_t icon, theme::Tone tone, float column_width,
                         std::string_view message, Color32 message_color, Color32 detail_color, std::string_view detail);
void unsaved_message_texts(Ui& ui, float column_width, std::string_view message, Color32 message_color, Color32 detail_color,
                           std::string_view detail);
void neutral_tag_content(Ui& ui, std::string_view text);
struct UnsavedLabels {
    std::string_view save, discard, keep_editing;
};
void unsaved_buttons_content(Ui& ui, float width, bool busy, bool save_offered, const UnsavedLabels& labels, UnsavedChoice& outcome);
void unsaved_buttons_row(Ui& ui, bool enabled, bool save_offered, const UnsavedLabels& labels, UnsavedChoice& outcome);
void unsaved_buttons(Ui& ui, bool save_offered, const UnsavedLabels& labels, UnsavedChoice& outcome);
void unsaved_trailing_buttons(Ui& ui, std::string_view discard, std::string_view keep_editing, UnsavedChoice& outcome);
void unsaved_trailing_buttons_with_save(Ui& ui, std::string_view save, std::string_view keep_editing, UnsavedChoice& outcome);

// ---- keyboard shortcuts ----
struct ShortcutCategory {
    std::string label;
    std::uint8_t icon = 230;
};
void shortcut_category_chips(Ui& ui, const std::vector<ShortcutCategory>& categories, std::optional<std::uint64_t>& filter,
                             bool& changed);
void shortcut_group_count(Ui& ui, std::size_t rows, Color32 muted);
// The clip as the row sees it: each side the inner of the two, a side that is not a number ignored.
ui_toolkit::Rect shortcut_row_clip(ui_toolkit::Rect clip, ui_toolkit::Rect row);
void shortcut_row_content(Ui& ui, ui_toolkit::Rect row, const ShortcutRowData& data, std::string_view label, float key_cap_width);
// The message with "{query}" filled in.
std::string shortcuts_empty_message(const dialogs::DialogTexts& texts, std::string_view query);
void shortcuts_empty_state(Ui& ui, std::string_view message, Color32 muted, std::string& query, std::optional<std::uint64_t>& filter,
                           std::string_view clear_label);

}  // namespace zelo_kit::components
