#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace ui_toolkit::text {

// A pixel rectangle in the atlas image.
struct AtlasRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The glyph atlas: one 8-bit coverage image packed in shelves (drawn as white with the
// coverage for alpha), with a full-coverage block at the origin for untextured shapes. It grows in height up to a limit; when
// even that is full, the owner clears it and rasterises again what is drawn.
class Atlas {
public:
    explicit Atlas(int width = 1024, int height = 512, int max_height = 4096);

    // A free rectangle of w x h pixels (plus a pixel of padding), or nothing when full.
    std::optional<AtlasRect> allocate(int w, int h);
    // Writes 8-bit coverage into a rectangle allocate() returned.
    void write_coverage(const AtlasRect& rect, const std::uint8_t* rows, int pitch);
    // Forgets every glyph; the white block stays.
    void clear();

    int width() const { return width_; }
    int height() const { return height_; }
    // One byte per pixel, rows top first.
    const std::vector<std::uint8_t>& coverage() const { return pixels_; }
    // UV of a pixel inside the white block.
    float white_u() const { return 1.0f / width_; }
    float white_v() const { return 1.0f / height_; }
    // Grows by one every time the image changes, so a renderer knows when to upload it.
    std::uint64_t version() const { return version_; }
    // Grows by one every time the atlas is cleared (every glyph rectangle became invalid).
    std::uint64_t generation() const { return generation_; }

private:
    struct Shelf {
        int y, h, x;
    };
    bool grow();
    int width_, height_, max_height_;
    std::vector<std::uint8_t> pixels_;
    std::vector<Shelf> shelves_;
    int next_y_ = 0;
    std::uint64_t version_ = 1;
    std::uint64_t generation_ = 0;
};

}  // namespace ui_toolkit::text
