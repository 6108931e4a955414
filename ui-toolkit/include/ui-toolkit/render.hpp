#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ui-toolkit/context.hpp"

struct ImDrawData;

namespace ui_toolkit {

struct TessellationStats {
    std::size_t vertices = 0;
    std::size_t indices = 0;
    std::size_t commands = 0;
    std::size_t fills_left_out = 0;  // fills of the clear colour over nothing drawn yet
    std::size_t shapes_covered = 0;  // shapes a later opaque rectangle hides whole
};

// Turns a frame's shapes into triangles through Dear ImGui's ImDrawList (anti-aliased
// paths, fills and strokes with per-shape clip rectangles). Needs no window: glyphs come
// from the context's atlas, which the renderer uploads. Texture 0 is the atlas.
class Tessellator {
public:
    Tessellator();
    ~Tessellator();
    Tessellator(const Tessellator&) = delete;
    Tessellator& operator=(const Tessellator&) = delete;

    // The atlas texture handle to put into draw commands and the handle of other mesh textures.
    void set_texture_handles(std::uintptr_t atlas, std::function<std::uintptr_t(std::uint64_t)> others = {});
    // With the colour the framebuffer is cleared to, what would change no pixel is left out
    // (the software rasteriser pays for every pixel a triangle covers): an opaque rectangle
    // filled with that colour where nothing has been drawn yet, and any shape that a later
    // opaque rectangle hides whole.
    const TessellationStats& tessellate(const FrameOutput& frame, Context& ctx,
                                        std::optional<Color32> clear = std::nullopt);
    ImDrawData* draw_data();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The OpenGL 3 renderer (Dear ImGui's back end) with the glyph atlas as a texture. Needs a
// current GL 3.3 context.
class GlRenderer {
public:
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Clears to the colour, tessellates and draws the frame into a framebuffer of the size.
    const TessellationStats& render(const FrameOutput& frame, Context& ctx, int framebuffer_w, int framebuffer_h,
                                    Color32 clear = Color32::black());
    // The framebuffer as tightly packed RGBA rows, top row first.
    std::vector<std::uint8_t> read_pixels(int w, int h) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Writes RGBA rows (top first) as a PNG, through a temporary file beside the path.
bool write_png(const std::string& path, const std::vector<std::uint8_t>& rgba, int w, int h);

}  // namespace ui_toolkit
