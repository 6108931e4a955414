// Gallery scenes of the theme, the primitives and the icon set.
#include <array>
#include <cstdio>
#include <string>

#include "ui-toolkit-gallery/gallery.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/components/icon_tile.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/i18n/catalog.hpp"
#include "zelo-kit/i18n/text_values.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/numeric.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace {

using namespace ui_toolkit;
using ui_toolkit::gallery::Scene;
using zelo_kit::theme::AppearanceWord;
using zelo_kit::theme::Palette;
namespace prim = zelo_kit::primitives;
namespace icon = zelo_kit::icon;

text::FontId font(float size) { return {size, text::FontFamily::proportional()}; }

// Lays the text out anew on each call and paints it at pos in one colour.
void label(const Painter& p, Vec2 pos, std::string_view s, Color32 c, float size = 11) {
    prim::paint_galley(p, prim::layout_text(p, s, font(size)), pos, c);
}

std::string hex(Color32 c) {
    // Eight bytes hold the hash sign, six hex digits and the terminating null. Alpha is not
    // printed, so colours that differ only in alpha read the same; r = 255, g = 0, b = 16 gives
    // "#FF0010".
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
    return buf;
}

// Base of the scenes below: each pass applies the theme, paints the background and then calls
// content() with the palette. The accent is always code 0 here; PaletteScene shows the others by
// deriving palettes itself.
class ThemedScene : public Scene {
public:
    ThemedScene(Context& ctx, bool dark) : dark_(dark) { zelo_kit::fonts::install_fonts(ctx); }
    void ui(Context& ctx) override {
        show_root(ctx, [&](Ui& ui) {
            const Palette p = zelo_kit::theme::apply_builtin_theme(AppearanceWord::make(true, false, dark_ ? 2 : 1, 0), ui);
            ui.painter().rect_filled(ui.max_rect().expand(20), {}, p.background);
            content(ui, p);
        });
    }

protected:
    virtual void content(Ui& ui, const Palette& p) = 0;
    bool dark_;
};

// Every icon at 24 and 16 px, with its id: 16 to a row.
class IconSheet : public ThemedScene {
public:
    using ThemedScene::ThemedScene;
    static constexpr float cell_w = 96, cell_h = 36;
    // Fills rows from left to right. Icon 17 is in column 1 of row 1, so its cell runs from (104,
    // 44) to (200, 80).
    static Rect cell(int i) {
        const float x = 8 + (i % 16) * cell_w, y = 8 + (i / 16) * cell_h;
        return {{x, y}, {x + cell_w, y + cell_h}};
    }
    // Takes just a painter and two colours, so it can be called without a scene or a palette.
    static void paint_sheet(const Painter& painter, Color32 ink, Color32 muted) {
        // Relies on icon ids running from 0 to icon_count - 1 without gaps, since each index is
        // cast straight to an icon.
        for (int i = 0; i < icon::icon_count; ++i) {
            const Rect c = cell(i);
            const auto id = static_cast<icon::Icon>(i);
            // The three sizes the set is hinted for.
            icon::paint_icon(id, painter, Rect::from_min_size(c.min + Vec2{4, 6}, {24, 24}), ink);
            icon::paint_icon(id, painter, Rect::from_min_size(c.min + Vec2{34, 8}, {20, 20}), ink);
            icon::paint_icon(id, painter, Rect::from_min_size(c.min + Vec2{60, 10}, {16, 16}), ink);
            // The icons end at x offsets 28, 54 and 76, so the number starts at 79 and has 17 px
            // left in the 96 px cell; hence the small 9 px text.
            label(painter, c.min + Vec2{79, 12}, std::to_string(i), muted, 9);
        }
    }

protected:
    void content(Ui& ui, const Palette& p) override { paint_sheet(ui.painter(), p.text, p.text_muted); }
};

// The fourteen tokens in both columns, and the four accents.
class PaletteScene : public ThemedScene {
public:
    // The page itself is fixed to light, because both palettes are shown side by side whatever the
    // page uses.
    explicit PaletteScene(Context& ctx) : ThemedScene(ctx, false) {}

protected:
    void content(Ui& ui, const Palette& page) override {
        const Painter painter = ui.painter();
        // Must stay in the same order as tokens below: the two arrays are matched by index alone,
        // so a swap in one would mislabel a colour.
        static constexpr const char* names[14] = {"background", "panel",  "surface",     "text",  "text_muted",
                                                  "border",     "accent", "accent_strong", "on_accent", "accent_soft",
                                                  "hover",      "danger", "success",     "warning"};
        const Palette columns[2] = {zelo_kit::theme::default_light_palette(), zelo_kit::theme::default_dark_palette()};
        for (int col = 0; col < 2; ++col) {
            const Palette& p = columns[col];
            const float x0 = 12 + col * 300.0f;
            // Each column sits on its own palette's background, so its text colours are seen as
            // they are meant to be used. The columns start at x0 = 12 and 312, and the panels end
            // at x = 296 and 596, leaving a 10 px gap.
            painter.rect_filled({{x0 - 6, 6}, {x0 + 284, 30 + 14 * 26.0f}}, Rounding::same(8), p.background);
            label(painter, {x0, 10}, col == 0 ? "Light" : "Dark", p.text, 13);
            const Color32 tokens[14] = {p.background, p.panel,       p.surface, p.text,  p.text_muted, p.border,  p.accent,
                                        p.accent_strong, p.on_accent, p.accent_soft, p.hover, p.danger,  p.success, p.warning};
            for (int i = 0; i < 14; ++i) {
                // The last row, i = 13, starts at y = 370 and its swatch ends at 390, just inside
                // the panel's bottom edge at 394.
                const float y = 32 + i * 26.0f;
                painter.rect_filled({{x0, y}, {x0 + 40, y + 20}}, Rounding::same(4), tokens[i]);
                // Without this outline the background swatch would vanish, as it has the same
                // colour as the panel behind it.
                prim::stroke_rect_inside(painter, {{x0, y}, {x0 + 40, y + 20}}, Rounding::same(4), 1, p.border);
                label(painter, {x0 + 50, y + 3}, names[i], p.text, 12);
                label(painter, {x0 + 170, y + 3}, hex(tokens[i]), p.text_muted, 12);
            }
        }
        static constexpr const char* accents[4] = {"blue", "teal", "amber", "graphite"};
        for (int a = 0; a < 4; ++a) {
            const float y = 20 + a * 60.0f;
            label(painter, {620, y}, accents[a], page.text, 12);
            for (int dark = 0; dark < 2; ++dark) {
                // Each accent is applied to the unmodified default palette, so no accent builds on
                // the one before.
                const Palette p = zelo_kit::theme::apply_accent(columns[dark], static_cast<std::uint8_t>(a));
                const Color32 sw[3] = {p.accent, p.accent_strong, p.accent_soft};
                for (int k = 0; k < 3; ++k) {
                    // Light swatches take slots 0 to 2 and dark ones slots 3 to 5, each 44 px
                    // apart. The last, dark = 1 and k = 2, starts at 620 + 5 * 44 = 840.
                    const float x = 620 + (dark * 3 + k) * 44.0f;
                    painter.rect_filled({{x, y + 18}, {x + 38, y + 46}}, Rounding::same(6), sw[k]);
                }
            }
        }
        label(painter, {620, 262}, "accent · strong · soft: light, then dark", page.text_muted, 11);
    }
};

// Elision, the focus ring, control surfaces, a gradient, icon tiles with busy arcs, numbers.
class PrimitivesScene : public ThemedScene {
public:
    using ThemedScene::ThemedScene;

protected:
    void content(Ui& ui, const Palette& p) override {
        const Painter painter = ui.painter();
        const std::string long_text = "Transcribe the bass line of the whole song";
        float y = 12;
        // The widths run from 320 px down to 8 px, which is narrower than a single character or
        // two, to show the extreme case of elision.
        for (float w : {320.0f, 180.0f, 90.0f, 30.0f, 8.0f}) {
            const auto e = prim::elide_text(painter, long_text, font(13), w);
            // The frame is exactly w wide, so text that spills over its limit is visible at once.
            painter.rect_stroke({{12, y - 2}, {12 + w, y + 18}}, Rounding::same(2), {1, p.border});
            prim::paint_galley(painter, e.galley, {12, y}, p.text);
            label(painter, {350, y + 2}, (e.elided ? "elided at " : "fits at ") + prim::format_number_text(w, 0, "px", false),
                  p.text_muted);
            // Five rows from y = 12 end with the last frame's bottom at 134, clear of the control
            // surfaces at 150.
            y += 26;
        }
        // Control surfaces of each kind, the second with the focus ring.
        for (int kind = 0; kind < 5; ++kind) {
            const Rect r = Rect::from_min_size({12 + kind * 92.0f, 150}, {80, 28});
            // Kind 0 is filled with the accent and has no outline; the others use the surface
            // colour with a border. The number follows ButtonKind, which doubles as the surface
            // kind, so the loop covers its five values.
            prim::paint_control_surface(painter, r, 6, kind == 0 ? p.accent : p.surface, kind == 0 ? std::nullopt : std::optional(p.border),
                                        p, static_cast<std::uint8_t>(kind), true);
            label(painter, r.min + Vec2{10, 7}, "kind " + std::to_string(kind), kind == 0 ? p.on_accent : p.text, 12);
            // Painted after the surface and with the same radius of 6, so the ring follows the
            // control's corners and is not covered by it.
            if (kind == 1) prim::paint_focus_ring(painter, r, prim::CornerRadius::same(6), p.accent);
        }
        prim::paint_gradient_rect(painter, Rect::from_min_size({480, 150}, {120, 60}), prim::CornerRadius::same(14), p.accent,
                                  p.accent_soft);
        // Icon tiles: every tone, three sizes, busy arcs.
        Ui tiles = ui.child({{12, 230}, {700, 330}}, Layout::left_to_right(Align::min));
        tiles.set_spacing({14, 0});
        // Matched by index with the five tones in the loop below.
        const icon::Icon marks[5] = {icon::Icon::Info, icon::Icon::Package, icon::Icon::CheckCircle, icon::Icon::Warning,
                                     icon::Icon::Trash};
        for (int t = 0; t < 5; ++t)
            zelo_kit::components::icon_tile(tiles, p, marks[t], 42, static_cast<zelo_kit::theme::Tone>(t), t == 1, 0.1f);
        // The number after the busy flag is a constant rather than a clock reading, so the arc is
        // drawn the same in each pass.
        zelo_kit::components::icon_tile(tiles, p, icon::Icon::MusicNotes, 66, zelo_kit::theme::Tone::accent, true, 0.25f);
        zelo_kit::components::icon_tile(tiles, p, icon::Icon::Settings, 20, zelo_kit::theme::Tone::neutral, false, 0);
        // This form takes a painting callback in place of an icon. The lambda captures p by
        // reference, so it must not be kept beyond this pass.
        zelo_kit::components::icon_tile(
            tiles, p,
            zelo_kit::components::TilePaint([&](const Painter& tp, Rect inner) {
                tp.rect_filled(inner, Rounding::same(6), p.accent);
            }),
            66, zelo_kit::theme::Tone::accent, false, 0);
        // Numbers and percentages per language.
        float ny = 340;
        // These are language codes, used both as plain bytes for the text functions and, after a
        // cast, as Language for the row's name.
        for (std::uint8_t lang : {0, 5, 6, 8}) {
            // The number is first formatted with two decimals and then localized as text, so the
            // language step works on an already rounded string.
            const std::string num = zelo_kit::i18n::localize_number(prim::format_number_text(1.25, 2, "", true), lang) + " dB  ·  " +
                                    zelo_kit::i18n::format_percent(lang, 42) + "  ·  " +
                                    std::string(zelo_kit::i18n::translate_builtin(lang, "transport.play"));
            label(painter, {12, ny}, std::string(zelo_kit::i18n::language_code(static_cast<zelo_kit::i18n::Language>(lang))) + ": " + num,
                  p.text, 12);
            ny += 20;
        }
    }
};

// The arguments are copied into the factory, which can therefore build the scene again after this
// call has returned.
template <class S, class... A>
ui_toolkit::gallery::SceneFactory make(A... args) {
    return [=](Context& ctx) -> std::unique_ptr<Scene> { return std::make_unique<S>(ctx, args...); };
}

}  // namespace

int main(int argc, char** argv) {
    // The keys are the names the gallery is given for its scenes. The palette has no dark entry
    // because its one scene shows both palettes.
    const std::map<std::string, ui_toolkit::gallery::SceneFactory> scenes = {
        {"icons", make<IconSheet>(false)},       {"icons-dark", make<IconSheet>(true)},
        {"palette", make<PaletteScene>()},       {"primitives", make<PrimitivesScene>(false)},
        {"primitives-dark", make<PrimitivesScene>(true)},
    };
    // The gallery's result becomes the exit code of the program.
    return ui_toolkit::gallery::run_gallery(argc, argv, scenes);
}
