#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/layout.hpp"
#include "zelo-kit/theme/palette.hpp"

// Installing a palette into the GUI context and finding the one that applies to a widget:
// scoped themes first, then the installed theme, then a palette derived from the style.
namespace zelo_kit::theme {

using ui_toolkit::Context;
using ui_toolkit::Style;
using ui_toolkit::Ui;

struct ThemeRecord {
    std::shared_ptr<const Style> style;
    Palette palette;
};

inline constexpr const char* scoped_theme_tag = "zelo-scoped-theme";

// Writes the palette and the density into a toolkit style, starting from the toolkit's own
// light or dark template and keeping the style's text styles.
void apply_palette_to_visuals(const Palette& palette, Style& style);
Palette palette_from_style(const Style& style);
// The palette, following what changed between the style it was recorded with and the
// current one; a light/dark switch derives it from the current style afresh.
Palette adjust_palette_to_style(const Palette& palette, const Style& recorded, const Style& current);

// Makes the palette the context's installed theme; nothing happens when the palette, the
// style object and the resolved light/dark already agree.
void install_theme(const Palette& palette, Context& ctx);
Palette apply_builtin_theme(AppearanceWord word, Ui& ui);
Palette current_theme(const Ui& ui);
Palette context_theme(const Context& ctx);

struct VisualsColors {
    Color32 panel_fill, text, weak_text, selection, border;
};
VisualsColors visuals_colors(const Context& ctx);

namespace detail {
void push_scoped(Context& ctx, ThemeRecord record);
void pop_scoped(Context& ctx);
struct ScopeGuard {
    Context& ctx;
    ~ScopeGuard() { pop_scoped(ctx); }
};
}  // namespace detail

// Runs content in a child Ui that draws with the palette and style; nested scopes stack and
// the innermost wins.
template <class F>
auto with_scoped_theme(Ui& ui, const Palette& palette, std::shared_ptr<const Style> style, F&& content) {
    using R = std::invoke_result_t<F, Ui&>;
    detail::push_scoped(ui.ctx(), ThemeRecord{style, palette});
    detail::ScopeGuard guard{ui.ctx()};
    if constexpr (std::is_void_v<R>) {
        ui.scope([&](Ui& child) {
            child.add_tag(scoped_theme_tag);
            child.set_style(style);
            content(child);
        });
    } else {
        std::optional<R> out;
        ui.scope([&](Ui& child) {
            child.add_tag(scoped_theme_tag);
            child.set_style(style);
            out.emplace(content(child));
        });
        return std::move(*out);
    }
}

}  // namespace zelo_kit::theme
