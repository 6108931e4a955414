/*
 * Writes a palette into the toolkit's styles and works out later which palette is in force.
 * install_theme fills the styles of both appearances and records the palette beside the style it
 * produced. current_theme and context_theme start from such a record and let
 * adjust_palette_to_style apply whatever has changed in the style since, or rebuild a palette from
 * the style alone when there is no record. Scoped themes are records on a stack in context memory,
 * which current_theme consults for a tagged Ui before the installed one.
 */
#include "zelo-kit/theme/theme.hpp"

#include <vector>

#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/state/kit_state.hpp"

namespace zelo_kit::theme {
namespace {

using primitives::mix_opaque;
using ui_toolkit::Id;
using ui_toolkit::Theme;

// The open scoped themes of the pass, innermost last. The toolkit's Ui tags carry no
// values, so the tag marks a Ui as scoped and this stack holds the records.
Id scoped_stack_key() { return Id::from_name(scoped_theme_tag); }

// accent scaled by k in every channel, blended over an opaque panel.
Color32 soft_over(Color32 panel, Color32 accent, float k) {
    // The scaled accent is premultiplied, so the panel fills only what its alpha leaves open. An
    // opaque accent at k 0.14 gets an alpha near 36, and about 0.86 of the panel shows through.
    const Color32 s = Color32::premultiplied(primitives::round_channel(accent.r * k), primitives::round_channel(accent.g * k),
                                             primitives::round_channel(accent.b * k), primitives::round_channel(accent.a * k));
    const float rest = 1 - s.a / 255.0f;
    return Color32::premultiplied(primitives::round_channel(s.r + panel.r * rest), primitives::round_channel(s.g + panel.g * rest),
                                  primitives::round_channel(s.b + panel.b * rest), primitives::round_channel(s.a + panel.a * rest));
}

// The limit of 8 matches the spacings that apply_palette_to_visuals writes, 8 for comfortable and
// 6 otherwise. Changing either side alone would make the density read back wrongly.
bool comfortable_style(const Style& s) { return s.item_spacing.x >= 8; }

}  // namespace

// Starts from the toolkit's stock style for the appearance, so earlier changes to fields not
// assigned here are dropped. Only the text styles are kept from the style passed in.
void apply_palette_to_visuals(const Palette& p, Style& style) {
    Style out = p.dark ? Style::dark_style() : Style::light();
    out.text_styles = style.text_styles;
    out.text_color = p.text;
    out.weak_text_color = p.text_muted;
    out.window_fill = p.background;
    out.widget_fill = p.panel;
    // The hover fill is mixed from panel and accent and is not p.hover, so a style's hover colour
    // cannot be compared directly with the palette it came from.
    out.widget_hover_fill = mix_opaque(p.panel, p.accent, p.dark ? 0.14f : 0.06f);
    out.selection = p.accent;
    out.item_spacing = p.comfortable ? ui_toolkit::Vec2{8, 8} : ui_toolkit::Vec2{6, 4};
    style = std::move(out);
}

// A style has no place for the surface, border, status, strong accent or on-accent colours, so
// these stay those of the default palette for the appearance.
Palette palette_from_style(const Style& s) {
    Palette p = s.dark ? default_dark_palette() : default_light_palette();
    p.background = s.window_fill;
    p.panel = s.widget_fill;
    p.text = s.text_color;
    p.text_muted = s.weak_text_color;
    p.accent = s.selection;
    p.accent_soft = soft_over(p.panel, p.accent, s.dark ? 0.14f : 0.08f);
    p.hover = s.widget_hover_fill;
    p.comfortable = comfortable_style(s) ? 1 : 0;
    return p;
}

// Compares the current style with the recorded one and not with the palette, so only colours
// changed since the record replace the palette's own. When the appearance itself differs, the
// recorded palette is dropped and one is rebuilt from the style.
Palette adjust_palette_to_style(const Palette& palette, const Style& recorded, const Style& current) {
    if (recorded.dark != current.dark) return palette_from_style(current);
    Palette p = palette;
    bool rederive = false;
    if (current.window_fill != recorded.window_fill) p.background = current.window_fill;
    // The soft accent is a blend over the panel, so a new panel colour makes the old blend stale
    // even if the accent is unchanged.
    if (current.widget_fill != recorded.widget_fill) p.panel = current.widget_fill, rederive = true;
    if (current.text_color != recorded.text_color) p.text = current.text_color;
    if (current.weak_text_color != recorded.weak_text_color) p.text_muted = current.weak_text_color;
    if (current.widget_hover_fill != recorded.widget_hover_fill) p.hover = current.widget_hover_fill;
    if (current.selection != recorded.selection) rederive = true;
    if (rederive) {
        p.accent = current.selection;
        p.accent_soft = mix_opaque(p.panel, p.accent, p.dark ? 0.14f : 0.08f);
    }
    // Only crossing the limit counts: spacing going from 8 to 10 leaves the palette's density
    // alone, from 8 to 6 turns comfortable off.
    if (comfortable_style(current) != comfortable_style(recorded)) p.comfortable = comfortable_style(current) ? 1 : 0;
    return p;
}

void install_theme(const Palette& palette, Context& ctx) {
    const auto current = ctx.style();
    const auto record = state::load_installed_theme<ThemeRecord>(ctx);
    const Theme wanted = palette.dark ? Theme::dark : Theme::light;
    // Makes repeated calls with the same palette cheap. The style is compared by handle and not by
    // content, so a style object swapped in by someone else leads to a fresh install even if its
    // values are equal.
    if (ctx.theme() == wanted && record && record->palette == palette && record->style == current) return;
    auto copy = std::make_shared<Style>(*current);
    apply_palette_to_visuals(palette, *copy);
    ctx.set_theme_preference(palette.dark ? ui_toolkit::ThemePreference::dark : ui_toolkit::ThemePreference::light);
    // The context and the record below are given this same handle, which is what lets the check at
    // the top recognise the installed style on a later call.
    std::shared_ptr<const Style> handle = std::move(copy);
    ctx.set_style_of(wanted, handle);
    // The other appearance's style takes the kit's colours too, so a switch of the toolkit's
    // theme by anyone else still draws the kit's palette, not the toolkit's own.
    const Theme other = palette.dark ? Theme::light : Theme::dark;
    // Copied from the other appearance's own style so that its text styles survive.
    auto other_style = std::make_shared<Style>(*ctx.style_of(other));
    apply_palette_to_visuals(counterpart_palette(palette), *other_style);
    ctx.set_style_of(other, std::move(other_style));
    state::store_theme_record(ctx, state::theme_key(), ThemeRecord{std::move(handle), palette});
}

Palette apply_builtin_theme(AppearanceWord word, Ui& ui) {
    Context& ctx = ui.ctx();
    const Palette p = builtin_palette(word, ctx.system_theme());
    install_theme(p, ctx);
    // A Ui holds its own style handle, so it is given the new style here to follow the theme just
    // installed.
    ui.set_style(ctx.style());
    return p;
}

// Looks at the innermost scoped record if the Ui is tagged, then at the installed record, then at
// the style alone. Either record is adjusted to this Ui's style, so local overrides show up in the
// result.
Palette current_theme(const Ui& ui) {
    const auto style = ui.style_handle();
    if (ui.has_tag(scoped_theme_tag)) {
        const auto top = ui.ctx().memory_read([](const ui_toolkit::Memory& m) -> std::optional<ThemeRecord> {
            const auto* stack = m.peek<std::vector<ThemeRecord>>(scoped_stack_key());
            if (!stack || stack->empty()) return std::nullopt;
            // Returned by value, so the record stays valid after the read callback ends and the
            // stack changes.
            return stack->back();
        });
        if (top) return adjust_palette_to_style(top->palette, *top->style, *style);
    }
    if (const auto record = state::load_installed_theme<ThemeRecord>(ui.ctx()))
        return adjust_palette_to_style(record->palette, *record->style, *style);
    return palette_from_style(*style);
}

// Without a Ui there is no tag to check, so scoped themes do not take part here.
Palette context_theme(const Context& ctx) {
    const auto style = ctx.style();
    if (const auto record = state::load_installed_theme<ThemeRecord>(ctx))
        return adjust_palette_to_style(record->palette, *record->style, *style);
    return palette_from_style(*style);
}

VisualsColors visuals_colors(const Context& ctx) {
    const auto style = ctx.style();
    // The border has no field in the style and has to come from the palette.
    return {style->window_fill, style->text_color, style->weak_text_color, style->selection, context_theme(ctx).border};
}

namespace detail {

// Each push needs a matching pop_scoped once the scope ends; a record left behind would become the
// top for later tagged Uis.
void push_scoped(Context& ctx, ThemeRecord record) {
    ctx.memory_write([&](ui_toolkit::Memory& m) {
        m.update<std::vector<ThemeRecord>>(scoped_stack_key(), {}, [&](auto& stack) { stack.push_back(std::move(record)); });
    });
}

// A missing or empty stack is left as it is.
void pop_scoped(Context& ctx) {
    ctx.memory_write([](ui_toolkit::Memory& m) {
        if (auto* stack = m.find<std::vector<ThemeRecord>>(scoped_stack_key()); stack && !stack->empty()) stack->pop_back();
    });
}

}  // namespace detail
}  // namespace zelo_kit::theme
