/*
 * Turns a frame's shapes into one ImGui draw list that a renderer can draw.
 * Tessellator::tessellate calls run, which walks the layers in drawing order, skips what cannot
 * change a pixel, and sends the rest through shape to the helpers for text, meshes and shadows.
 * They all append to the same list, under the clip and texture that run has pushed. Solid shapes
 * sample a white pixel of the glyph atlas, so they share one texture with text. The texture
 * handles must be set before tessellating, and the draw data stays tied to this object's buffers.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/occlusion.hpp"
#include "ui-toolkit/render.hpp"

namespace ui_toolkit {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Vertices carry straight alpha, so the colour is unmultiplied before it is packed.
ImU32 im_color(Color32 c) {
    std::uint8_t s[4];
    c.to_unmultiplied(s);
    return IM_COL32(s[0], s[1], s[2], s[3]);
}
ImVec2 im(Vec2 v) { return {v.x, v.y}; }

template <class... F>
struct Visit : F... {
    using F::operator()...;
};
// Spelled out for compilers without aggregate deduction (the sanitizer build uses one).
template <class... F>
Visit(F...) -> Visit<F...>;

// Points of a rounded rectangle expanded by e (radius r + e at each corner), clockwise from
// the top left corner; the same number of points for every e, so rings match up.
void rounded_outline(std::vector<ImVec2>& out, Rect r, Rounding rounding, float e, int segments) {
    // Each corner gives segments + 1 points, so 2 segments make 12 in all. Where rc + e falls
    // below 0 the radius is held at 0: the points of that corner coincide at the arc's centre but
    // are still pushed, which keeps the count equal between rings.
    out.clear();
    const float rad[4] = {rounding.nw, rounding.ne, rounding.se, rounding.sw};
    const Vec2 corner[4] = {{r.min.x, r.min.y}, {r.max.x, r.min.y}, {r.max.x, r.max.y}, {r.min.x, r.max.y}};
    const Vec2 inward[4] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    // With y pointing down, pi is the left side, 1.5 pi the top, 0 the right and 0.5 pi the
    // bottom, so each quarter turn ends where the next corner's begins.
    const float start[4] = {pi, 1.5f * pi, 0, 0.5f * pi};
    for (int c = 0; c < 4; ++c) {
        const float rc = std::max(0.0f, rad[c]);
        const float re = std::max(0.0f, rc + e);
        const Vec2 center{corner[c].x + inward[c].x * rc, corner[c].y + inward[c].y * rc};
        for (int s = 0; s <= segments; ++s) {
            const float a = start[c] + 0.5f * pi * static_cast<float>(s) / static_cast<float>(segments);
            out.push_back({center.x + std::cos(a) * re, center.y + std::sin(a) * re});
        }
    }
}

}  // namespace

// The list keeps a pointer to shared, and lists and data point at the list, so an Impl must stay
// at one address; Tessellator holds it through a unique_ptr for that.
struct Tessellator::Impl {
    ImDrawListSharedData shared;
    ImDrawList list{&shared};
    ImDrawList* lists[1] = {&list};
    ImDrawData data;
    TessellationStats stats;
    std::uintptr_t atlas = 0;
    std::function<std::uintptr_t(std::uint64_t)> others;
    std::vector<ImVec2> ring_a, ring_b;
    ImVec2 white{};
    // Bounds of what has been drawn so far, while fills of the clear colour may still be left out.
    std::vector<Rect> drawn;
    // Starts true when the clear colour is known; reaching either limit below turns it off for the
    // rest of the run.
    bool tracking = false;
    std::size_t left_out = 0;
    std::size_t covered_count = 0;
    std::size_t fill_checks = 0;
    // The backgrounds worth leaving out come first in a frame; past these limits the search
    // would cost more than it saves.
    static constexpr std::size_t tracked_limit = 4096;
    static constexpr std::size_t fill_check_limit = 64;

    Impl() {
        // opaque_core in occlusion.cpp counts on arcs staying about this close to the true circle;
        // a larger error here would let it call pixels covered that are not.
        shared.SetCircleTessellationMaxError(0.30f);
        shared.CurveTessellationTol = 1.25f;
        // With AllowVtxOffset the list starts a new vertex offset when 16-bit indices would run
        // out, so whoever draws it must honour each command's VtxOffset.
        shared.InitialFlags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AllowVtxOffset;
    }

    // Leaves the outline in the list's current path, clockwise from the top left; the caller must
    // fill or stroke it, which also empties the path. Each radius is cut to half the shorter side,
    // so a rounding of 8 on a 10 by 40 rectangle becomes 5 and neighbouring arcs cannot cross.
    void rounded_path(Rect r, Rounding rounding) {
        const float rad[4] = {std::min({rounding.nw, r.width() / 2, r.height() / 2}),
                              std::min({rounding.ne, r.width() / 2, r.height() / 2}),
                              std::min({rounding.se, r.width() / 2, r.height() / 2}),
                              std::min({rounding.sw, r.width() / 2, r.height() / 2})};
        const auto corner = [&](float rr, ImVec2 at, ImVec2 c, float a0) {
            // A radius of half a point or less gives the bare corner point instead of an arc.
            if (rr <= 0.5f) list.PathLineTo(at);
            else list.PathArcTo(c, rr, a0, a0 + 0.5f * pi);
        };
        corner(rad[0], {r.min.x, r.min.y}, {r.min.x + rad[0], r.min.y + rad[0]}, pi);
        corner(rad[1], {r.max.x, r.min.y}, {r.max.x - rad[1], r.min.y + rad[1]}, 1.5f * pi);
        corner(rad[2], {r.max.x, r.max.y}, {r.max.x - rad[2], r.max.y - rad[2]}, 0);
        corner(rad[3], {r.min.x, r.max.y}, {r.min.x + rad[3], r.max.y - rad[3]}, 0.5f * pi);
    }

    void shadow(const ShadowShape& s) {
        // Rings at growing distance from the rectangle with falling alpha: a cheap blur.
        const Rect base = s.rect.translate(s.offset).expand(s.spread);
        // The floor keeps the rings apart when there is no blur. shape_extent applies the same
        // floor to find how far a shadow reaches, so the two must change together.
        const float blur = std::max(0.5f, s.blur);
        // For a blur of 8 the rings lie at -4, 0, 4 and 8 from the rectangle, with alpha falling
        // from full to 0 at the outermost.
        const float steps[4] = {-blur * 0.5f, 0, blur * 0.5f, blur};
        const float alpha[4] = {1.0f, 0.55f, 0.18f, 0.0f};
        // Corners get finer as they grow: rounding 6 with blur 12 gives 18 / 3 = 6 segments, held
        // between 2 and 8.
        const int seg = std::clamp(static_cast<int>((s.rounding.max() + blur) / 3), 2, 8);
        std::uint8_t u[4];
        s.color.to_unmultiplied(u);
        // Only alpha is scaled, since the colour is unmultiplied: alpha 200 at 0.55 becomes 110.
        const auto col = [&](float k) { return IM_COL32(u[0], u[1], u[2], static_cast<int>(std::lround(u[3] * k))); };
        rounded_outline(ring_a, base, s.rounding, steps[0], seg);
        const int n = static_cast<int>(ring_a.size());
        // Inner fan.
        list.PrimReserve((n - 2) * 3, n);
        // Read after PrimReserve, which may move to a new vertex offset and restart the index at
        // 0.
        const auto first = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
        for (const ImVec2& p : ring_a) list.PrimWriteVtx(p, white, col(alpha[0]));
        for (int i = 1; i + 1 < n; ++i) {
            list.PrimWriteIdx(first);
            list.PrimWriteIdx(static_cast<ImDrawIdx>(first + i));
            list.PrimWriteIdx(static_cast<ImDrawIdx>(first + i + 1));
        }
        // Each pass joins the previous ring to the next one out with a band of n quads, two
        // triangles each. The inner ring's vertices are written again with the alpha they had
        // before, so the fade runs on without a step.
        for (int k = 1; k < 4; ++k) {
            rounded_outline(ring_b, base, s.rounding, steps[k], seg);
            list.PrimReserve(n * 6, n * 2);
            const auto o = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
            for (const ImVec2& p : ring_a) list.PrimWriteVtx(p, white, col(alpha[k - 1]));
            for (const ImVec2& p : ring_b) list.PrimWriteVtx(p, white, col(alpha[k]));
            for (int i = 0; i < n; ++i) {
                // The last point joins back to the first, closing the band.
                const int j = (i + 1) % n;
                list.PrimWriteIdx(static_cast<ImDrawIdx>(o + i));
                list.PrimWriteIdx(static_cast<ImDrawIdx>(o + j));
                list.PrimWriteIdx(static_cast<ImDrawIdx>(o + n + j));
                list.PrimWriteIdx(static_cast<ImDrawIdx>(o + i));
                list.PrimWriteIdx(static_cast<ImDrawIdx>(o + n + j));
                list.PrimWriteIdx(static_cast<ImDrawIdx>(o + n + i));
            }
            // The outer ring becomes the inner one of the next pass, so each outline is computed
            // once.
            std::swap(ring_a, ring_b);
        }
    }

    // Adds one textured quad per glyph. The atlas texture must be the current one, as run leaves
    // it.
    void text(const TextShape& t, text::Fonts& fonts, float ppp) {
        if (!t.galley || t.color.a == 0) return;
        const ImU32 col = im_color(t.color);
        const float aw = static_cast<float>(fonts.atlas().width()), ah = static_cast<float>(fonts.atlas().height());
        for (const text::PlacedGlyph& g : t.galley->glyphs) {
            // This lookup can cause a full atlas to be cleared, which changes its generation and
            // makes tessellate run the frame again.
            const auto ag = fonts.glyph(g.face, g.glyph, t.galley->font.size);
            if (!ag || ag->empty) continue;
            // Pen positions snap to whole device pixels so stems stay sharp.
            const float px = std::round((t.pos.x + g.x) * ppp) + static_cast<float>(ag->left);
            const float py = std::round((t.pos.y + g.y) * ppp) - static_cast<float>(ag->top);
            // Back from device pixels to points: at 2 pixels per point a pen at 10.3 gives 20.6,
            // rounds to 21, and with a left bearing of 1 the quad starts at 22 / 2 = 11.
            const ImVec2 a{px / ppp, py / ppp};
            const ImVec2 b{(px + static_cast<float>(ag->rect.w)) / ppp, (py + static_cast<float>(ag->rect.h)) / ppp};
            const ImVec2 uva{ag->rect.x / aw, ag->rect.y / ah};
            const ImVec2 uvb{(ag->rect.x + ag->rect.w) / aw, (ag->rect.y + ag->rect.h) / ah};
            list.PrimReserve(6, 4);
            list.PrimRectUV(a, b, uva, uvb, col);
        }
        if (t.underline) {
            // Lies 1.5 points below the baseline, rounded to a device pixel, plus half of one:
            // position 10 and ascent 12 at 2 pixels per point give 23.5, then 23.75.
            const float y = std::round((t.pos.y + t.galley->ascent + 1.5f) * ppp) / ppp + 0.5f / ppp;
            list.AddLine({t.pos.x, y}, {t.pos.x + t.galley->size.x, y}, col, 1.0f);
        }
    }

    void mesh(const MeshShape& m) {
        if (m.vertices.empty() || m.indices.empty()) return;
        // Texture 0 means plain colour: such a mesh stays on the atlas texture and all its
        // vertices sample the white pixel.
        const bool own_texture = m.texture != 0 && others;
        if (own_texture) list.PushTextureID(reinterpret_cast<ImTextureID>(others(m.texture)));
        list.PrimReserve(static_cast<int>(m.indices.size()), static_cast<int>(m.vertices.size()));
        // Taken after PrimReserve for the same reason as in shadow: the base may have restarted at
        // 0.
        const auto o = list._VtxCurrentIdx;
        // A transparent vertex at the start has no colour before it and stays transparent black.
        ImU32 previous = 0;
        for (const MeshVertex& v : m.vertices) {
            // The renderer blends unmultiplied colours: a transparent vertex fades the one
            // before it rather than turning towards black.
            const ImU32 c = v.color.a == 0 ? (previous & ~IM_COL32_A_MASK) : im_color(v.color);
            list.PrimWriteVtx(im(v.pos), m.texture == 0 ? white : im(v.uv), c);
            previous = c;
        }
        // The mesh's indices count from its own first vertex, so they are shifted to where its
        // vertices landed in the list.
        for (std::uint32_t i : m.indices) list.PrimWriteIdx(static_cast<ImDrawIdx>(o + i));
        if (own_texture) list.PopTextureID();
    }

    // Appends one shape under the current clip. A shape that is empty or fully transparent may add
    // no vertices at all, which note_drawn allows for.
    void shape(const Shape& shape, text::Fonts& fonts, float ppp) {
        std::visit(Visit{
                       [](const NoShape&) {},
                       [&](const RectShape& r) {
                           if (!r.rect.is_positive()) return;
                           if (r.fill.a > 0) {
                               rounded_path(r.rect, r.rounding);
                               list.PathFillConvex(im_color(r.fill));
                           }
                           if (r.stroke.visible()) {
                               // Filling emptied the path, so the outline is built again for the
                               // stroke.
                               rounded_path(r.rect, r.rounding);
                               list.PathStroke(im_color(r.stroke.color), ImDrawFlags_Closed, r.stroke.width);
                           }
                       },
                       [&](const CircleShape& c) {
                           if (c.fill.a > 0) list.AddCircleFilled(im(c.center), c.radius, im_color(c.fill));
                           // A segment count of 0 lets ImGui choose it from the radius and the
                           // maximum error set in the constructor.
                           if (c.stroke.visible()) list.AddCircle(im(c.center), c.radius, im_color(c.stroke.color), 0, c.stroke.width);
                       },
                       [&](const LineShape& l) {
                           if (l.stroke.visible()) list.AddLine(im(l.a), im(l.b), im_color(l.stroke.color), l.stroke.width);
                       },
                       [&](const PathShape& p) {
                           if (p.points.size() < 2) return;
                           for (Vec2 pt : p.points) list.PathLineTo(im(pt));
                           // The fill works only for a convex outline. It consumes the path, hence
                           // the second round of points for the stroke.
                           if (p.closed && p.fill.a > 0 && p.points.size() >= 3) {
                               list.PathFillConvex(im_color(p.fill));
                               if (p.stroke.visible())
                                   for (Vec2 pt : p.points) list.PathLineTo(im(pt));
                           }
                           if (p.stroke.visible())
                               list.PathStroke(im_color(p.stroke.color), p.closed ? ImDrawFlags_Closed : 0, p.stroke.width);
                           // A path with no visible stroke still holds its points here; left in
                           // place, they would join the outline of the next shape.
                           list.PathClear();
                       },
                       [&](const TextShape& t) { text(t, fonts, ppp); },
                       [&](const MeshShape& m) { mesh(m); },
                       [&](const ShadowShape& s) { shadow(s); },
                   },
                   shape);
    }

    // A fill that cannot change a pixel: the clear colour, opaque, over nothing drawn yet
    // (its anti-aliased edge included).
    bool fill_changes_nothing(const ClippedShape& cs, Rect clip, Color32 clear) {
        const auto* r = std::get_if<RectShape>(&cs.shape);
        if (!r || r->fill != clear || r->fill.a != 255) return false;
        // Only fills that match the clear colour count. The 65th ends tracking, and from then on
        // such fills are drawn like others.
        if (++fill_checks > fill_check_limit) {
            tracking = false;
            return false;
        }
        const Rect covered = r->rect.expand(1.0f).intersect(clip);
        // Nothing of it falls inside the clip, so there is nothing to draw.
        if (!covered.is_positive()) return true;
        return std::none_of(drawn.begin(), drawn.end(), [&](const Rect& d) { return d.intersect(covered).is_positive(); });
    }

    // What the shape just emitted covers, from its vertices, inside its clip.
    void note_drawn(int first_vertex, Rect clip) {
        // The shape added no vertices, so there are no bounds to take.
        if (list.VtxBuffer.Size <= first_vertex) return;
        Rect b{{list.VtxBuffer[first_vertex].pos.x, list.VtxBuffer[first_vertex].pos.y},
               {list.VtxBuffer[first_vertex].pos.x, list.VtxBuffer[first_vertex].pos.y}};
        for (int i = first_vertex; i < list.VtxBuffer.Size; ++i) {
            const ImVec2 p = list.VtxBuffer[i].pos;
            b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y)};
            b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y)};
        }
        // Degenerate (hairline) bounds still count, so they are widened a little.
        b = b.expand(1.0f).intersect(clip);
        if (!b.is_positive()) return;
        drawn.push_back(b);
        // From here on the record would miss shapes, and a fill could be dropped over something
        // already drawn; so no later fill is left out either.
        if (drawn.size() >= tracked_limit) tracking = false;
    }

    // Rebuilds the list from nothing and resets each counter, so tessellate can call it twice for
    // one frame. Without a clear colour neither search for needless shapes runs.
    void run(const FrameOutput& frame, text::Fonts& fonts, std::optional<Color32> clear) {
        const float ppp = frame.pixels_per_point;
        const Rect screen = frame.screen_rect;
        // Must be set before PushClipRectFullScreen, which reads it.
        shared.ClipRectFullscreen = {screen.min.x, screen.min.y, screen.max.x, screen.max.y};
        const text::Atlas& atlas_image = fonts.atlas();
        white = {0.5f * atlas_image.white_u() * 2, 0.5f * atlas_image.white_v() * 2};
        // ImGui's own solid shapes take their texture coordinate from here; shadows and untextured
        // meshes use white, the same point.
        shared.TexUvWhitePixel = white;
        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        list.PushTextureID(reinterpret_cast<ImTextureID>(atlas));
        drawn.clear();
        tracking = clear.has_value();
        left_out = 0;
        fill_checks = 0;
        covered_count = 0;
        // Indexed by position in drawing order, counted across layers, just as the loops below
        // count.
        const std::vector<bool> covered = clear ? render::covered_shapes(frame, screen) : std::vector<bool>{};
        std::size_t index = 0;
        for (const LayerShapes& layer : frame.layers) {
            for (const ClippedShape& cs : layer.shapes) {
                const bool hidden = index < covered.size() && covered[index];
                // Moves on before any continue: a skipped shape still has its place in covered,
                // and missing one would shift all later answers.
                ++index;
                const Rect c = cs.clip.intersect(screen);
                if (!c.is_positive()) continue;
                // Not recorded as drawn, because it leaves no pixel. If its cover is itself a fill
                // of the clear colour, that may be left out too, and the cleared background shows
                // the same colour.
                if (hidden) {
                    ++covered_count;
                    continue;
                }
                if (tracking && fill_changes_nothing(cs, c, *clear)) {
                    const auto& r = std::get<RectShape>(cs.shape);
                    ++left_out;
                    // Only the fill is needless; a visible stroke is still drawn, through a copy
                    // of the shape with a default fill colour.
                    if (!r.stroke.visible()) continue;
                    // The clip is already cut to the screen, so it need not be intersected with
                    // the current one.
                    list.PushClipRect(im(c.min), im(c.max), false);
                    const int first = list.VtxBuffer.Size;
                    shape(RectShape{r.rect, r.rounding, Color32{}, r.stroke}, fonts, ppp);
                    note_drawn(first, c);
                    list.PopClipRect();
                    continue;
                }
                list.PushClipRect(im(c.min), im(c.max), false);
                const int first = list.VtxBuffer.Size;
                shape(cs.shape, fonts, ppp);
                // The bounds come from the vertices just added, so this must follow shape
                // directly.
                if (tracking) note_drawn(first, c);
                list.PopClipRect();
            }
        }
        list.PopTextureID();
        list.PopClipRect();
    }
};

Tessellator::Tessellator() : impl_(std::make_unique<Impl>()) {}
Tessellator::~Tessellator() = default;

void Tessellator::set_texture_handles(std::uintptr_t atlas, std::function<std::uintptr_t(std::uint64_t)> others) {
    // Used by the next run; the list already built keeps the handles it was made with.
    impl_->atlas = atlas;
    impl_->others = std::move(others);
}

// The returned statistics and the draw data belong to this object and are overwritten by the next
// call.
const TessellationStats& Tessellator::tessellate(const FrameOutput& frame, Context& ctx, std::optional<Color32> clear) {
    Impl& m = *impl_;
    ctx.fonts([&](text::Fonts& fonts) {
        const auto version_before = fonts.atlas().generation();
        m.run(frame, fonts, clear);
        // A full atlas was cleared half way: earlier quads point at stale glyphs; once more.
        if (fonts.atlas().generation() != version_before) m.run(frame, fonts, clear);
    });
    ImDrawData& d = m.data;
    d.Clear();
    d.Valid = true;
    d.CmdLists = m.lists;
    d.CmdListsCount = 1;
    d.TotalVtxCount = m.list.VtxBuffer.Size;
    d.TotalIdxCount = m.list.IdxBuffer.Size;
    // Position and size are in points and the scale turns them into pixels: 800 by 600 at 1.5
    // covers 1200 by 900.
    d.DisplayPos = im(frame.screen_rect.min);
    d.DisplaySize = im(frame.screen_rect.size());
    d.FramebufferScale = {frame.pixels_per_point, frame.pixels_per_point};
    m.stats = {static_cast<std::size_t>(d.TotalVtxCount), static_cast<std::size_t>(d.TotalIdxCount),
               static_cast<std::size_t>(m.list.CmdBuffer.Size), m.left_out, m.covered_count};
    return m.stats;
}

// Not valid for drawing until tessellate has run once; it points into the list, so the next
// tessellate changes it.
ImDrawData* Tessellator::draw_data() { return &impl_->data; }

}  // namespace ui_toolkit
