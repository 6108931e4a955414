/*
 * Builds the light and dark looks and picks the font for a text style; both looks share one font
 * table, so switching between them leaves text sizes alone.
 */
#include "ui-toolkit/style.hpp"

namespace ui_toolkit {
namespace {

std::map<TextStyle, text::FontId> default_text_styles() {
    using text::FontFamily;
    return {
        {TextStyle::small, {10, FontFamily::proportional()}},
        {TextStyle::body, {13, FontFamily::proportional()}},
        {TextStyle::button, {13, FontFamily::proportional()}},
        {TextStyle::heading, {18, FontFamily::proportional()}},
        {TextStyle::monospace, {12, FontFamily::monospace()}},
    };
}

}  // namespace

Style Style::light() {
    Style s;
    s.text_styles = default_text_styles();
    return s;
}

Style Style::dark_style() {
    Style s;
    s.dark = true;
    s.text_styles = default_text_styles();
    s.text_color = Color32::rgb(225, 225, 228);
    s.weak_text_color = Color32::rgb(150, 150, 155);
    s.window_fill = Color32::rgb(27, 28, 31);
    s.widget_fill = Color32::rgb(52, 54, 58);
    s.widget_hover_fill = Color32::rgb(68, 70, 75);
    s.selection = Color32::rgb(90, 150, 250);
    return s;
}

text::FontId Style::font(TextStyle s) const {
    // A style missing from the map falls back to 13 proportional, the same font the table gives
    // body, so even a Style with an empty map yields a usable font.
    if (auto it = text_styles.find(s); it != text_styles.end()) return it->second;
    return {13, text::FontFamily::proportional()};
}

}  // namespace ui_toolkit
