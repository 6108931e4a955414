/*
 * Registers the kit's fonts with a toolkit context and points the button and heading styles at
 * families of their own. install_fonts adds Inter at weights 400, 600 and 500, repeats the
 * toolkit's proportional fallbacks for the two extra families, sets the styles and finally adds
 * the CJK face.
 */
#include "zelo-kit/fonts/kit_fonts.hpp"

namespace zelo_kit::fonts {

using ui_toolkit::text::axis_tag;
using ui_toolkit::text::FontData;
using ui_toolkit::text::FontFamily;
using ui_toolkit::text::FontInsert;
using ui_toolkit::text::FontPriority;

// Styles and font inserts both get the family from this function, so the name cannot drift apart
// between them.
FontFamily button_family() { return FontFamily::named("zelo-button"); }
FontFamily emphasis_family() { return FontFamily::named("zelo-emphasis"); }

FontData inter_font_data(float weight) {
    // The weights share one embedded variable font and differ only in the wght axis.
    FontData d = FontData::from_static(embedded_inter());
    d.variations = {{axis_tag("wght"), weight}, {axis_tag("opsz"), 14}};
    return d;
}

void apply_kit_text_styles(ui_toolkit::Context& ctx) {
    // Both themes are changed, so the families survive a switch between light and dark.
    for (auto theme : {ui_toolkit::Theme::light, ui_toolkit::Theme::dark}) {
        ctx.update_style(theme, [](ui_toolkit::Style& s) {
            s.text_styles[ui_toolkit::TextStyle::button].family = button_family();
            s.text_styles[ui_toolkit::TextStyle::heading].family = emphasis_family();
        });
    }
}

FontData cjk_font_data(float embolden) {
    // Read on the first character that Inter and the toolkit's fonts lack, not at start-up.
    FontData d = FontData::deferred([](FontData& out) {
        // The three CJK inserts each have their own loader, but this call gives them all the same
        // bytes from one search.
        const CjkFontBytes& cjk = load_cjk_font();
        if (!cjk.bytes) return false;
        // The owner keeps the vector alive for as long as the span below is in use.
        out.owner = cjk.bytes;
        out.bytes = std::span<const std::byte>(*cjk.bytes);
        out.index = cjk.index;
        return true;
    });
    d.embolden = embolden;
    return d;
}

void install_cjk_font(ui_toolkit::Context& ctx) {
    ctx.add_font(FontInsert{cjk_font, cjk_font_data(0),
                            {{FontFamily::proportional(), FontPriority::lowest},
                             {FontFamily::monospace(), FontPriority::lowest}}});
    // The CJK face has one weight: Medium and Semibold lines draw it heavier to match Inter.
    ctx.add_font(FontInsert{cjk_medium_font, cjk_font_data(cjk_medium_embolden), {{button_family(), FontPriority::lowest}}});
    ctx.add_font(
        FontInsert{cjk_semibold_font, cjk_font_data(cjk_semibold_embolden), {{emphasis_family(), FontPriority::lowest}}});
}

void install_fonts(ui_toolkit::Context& ctx) {
    ctx.add_font({regular_font, inter_font_data(400), {{FontFamily::proportional(), FontPriority::highest}}});
    ctx.add_font({emphasis_font, inter_font_data(600), {{emphasis_family(), FontPriority::highest}}});
    ctx.add_font({button_font, inter_font_data(500), {{button_family(), FontPriority::highest}}});
    const auto defaults = ctx.default_font_definitions();
    // Button and emphasis are separate families, so they need their own entries for the characters
    // that Inter lacks.
    if (auto prop = defaults.families.find(FontFamily::proportional()); prop != defaults.families.end()) {
        for (const std::string& name : prop->second) {
            const auto data = defaults.font_data.find(name);
            if (data == defaults.font_data.end()) continue;
            // The prefix keeps this entry's name apart from the toolkit's own.
            ctx.add_font({fallback_prefix + name, data->second,
                          {{button_family(), FontPriority::lowest}, {emphasis_family(), FontPriority::lowest}}});
        }
    }
    apply_kit_text_styles(ctx);
    install_cjk_font(ctx);
}

}  // namespace zelo_kit::fonts
