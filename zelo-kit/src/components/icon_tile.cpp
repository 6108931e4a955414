#include "zelo-kit/components/icon_tile.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"

namespace zelo_kit::components {
namespace {

using primitives::mix_color;
using theme::Palette;
using theme::Tone;
using ui_toolkit::Color32;
using ui_toolkit::Rect;
using ui_toolkit::Vec2;

Color32 tone_color(const Palette& p, Tone tone) {
    switch (tone) {
        case Tone::accent: return p.accent_strong;
        case Tone::success: return p.success;
        case Tone::warning: return p.warning;
        case Tone::danger: return p.danger;
        default: return p.text_muted;
    }
}

struct TileColors {
    Color32 plate, border, content;
};

TileColors tile_colors(const Palette& p, Tone tone, Color32 tc) {
    const bool dark = p.dark != 0;
    switch (tone) {
        case Tone::neutral: return {dark ? mix_color(p.panel, p.surface, 0.45f) : p.panel, p.border, p.text_muted};
        case Tone::accent:
            return {mix_color(p.panel, p.accent, dark ? 0.18f : 0.1f), mix_color(p.border, p.accent, dark ? 0.42f : 0.28f),
                    p.accent_strong};
        default:
            return {mix_color(p.panel, tc, dark ? 0.15f : 0.085f), mix_color(p.border, tc, dark ? 0.34f : 0.22f), tc};
    }
}

}  // namespace

std::uint8_t icon_tile_radius(float size) {
    const float raw = std::clamp(std::floor(0.24f * size), 0.0f, 255.0f);
    return static_cast<std::uint8_t>(std::clamp(std::isnan(raw) ? 0.0f : raw, 8.0f, 16.0f));
}

Rect icon_tile(ui_toolkit::Ui& ui, const Palette& palette, const IconTileContent& content, float size, Tone tone, bool busy,
               float phase, std::string_view painted_name) {
    const Color32 tc = tone_color(palette, tone);
    const ui_toolkit::Response r = ui.allocate_exact_size({size, size}, ui_toolkit::Sense::hover());
    const Rect R = r.rect;
    const Vec2 C = R.center();
    const ui_toolkit::Painter p = ui.painter().with_clip(R.expand(4));
    const float cr = icon_tile_radius(size);
    const TileColors colors = tile_colors(palette, tone, tc);

    p.rect_filled(R, ui_toolkit::Rounding::same(cr), colors.plate);
    primitives::stroke_rect_inside(p, R, ui_toolkit::Rounding::same(cr), 1, colors.border);

    const float d = std::max(0.24f * size, 6.0f);
    const std::uint8_t white = palette.dark ? 22 : 180;
    p.line({R.min.x + d, R.min.y + 1.5f}, {R.max.x - d, R.min.y + 1.5f},
           {1, Color32::premultiplied(white, white, white, white)});

    if (busy) {
        constexpr float pi = std::numbers::pi_v<float>;
        // 0.44 of the tile, but always 1.5 px clear of the 1 px border inside the tile's edge
        // (at 42 px the arc would otherwise run into it).
        const float start = phase * 2 * pi - pi / 2, radius = std::min(0.44f * size, size / 2 - 3.3f);
        std::vector<Vec2> pts;
        pts.reserve(17);
        for (int i = 0; i <= 16; ++i) {
            const float g = start + i / 16.0f * 1.759292f;
            pts.push_back({C.x + radius * std::cos(g), C.y + radius * std::sin(g)});
        }
        const ui_toolkit::Stroke s = tc.is_transparent() ? ui_toolkit::Stroke{} : ui_toolkit::Stroke{1.6f, tc};
        p.add(ui_toolkit::PathShape{std::move(pts), false, {}, s});
    }

    // A tile stands beside the text that says what it shows; its icon's own name would be
    // heard as an English word ("keyboard") in every language. An image node only for a
    // painting given a name (the product's mark) or while the busy arc runs, to tell the work
    // going on.
    if (busy || !painted_name.empty())
        ui.ctx().access_node(r.id, [&](ui_toolkit::AccessNode& n) {
            n.kind = ui_toolkit::AccessKind::image;
            n.rect = R;
            if (!painted_name.empty()) n.label = std::string(painted_name);
            n.busy = busy;
        }, r.access_parent);

    if (const auto* paint = std::get_if<TilePaint>(&content)) {
        if (*paint) (*paint)(p, R.expand(-6));
    } else {
        const float side = 0.46f * size;
        icon::paint_icon(std::get<icon::Icon>(content), p,
                         Rect{{C.x - side / 2, C.y - side / 2}, {C.x + side / 2, C.y + side / 2}}, colors.content);
    }
    return R;
}

}  // namespace zelo_kit::components
