/*
 * Packs small coverage bitmaps into one single-channel image, on horizontal shelves filled left to
 * right. Space is claimed with allocate, then filled with write_coverage. The version counter
 * moves whenever pixels or size change, the generation counter only on a clear, which makes
 * earlier rectangles stale.
 */
#include "ui-toolkit/text/atlas.hpp"

#include <algorithm>
#include <cstring>

namespace ui_toolkit::text {
namespace {
constexpr int white_block = 4;
constexpr int padding = 1;
}  // namespace

Atlas::Atlas(int width, int height, int max_height)
    : width_(width), height_(height), max_height_(max_height), pixels_(std::size_t(width) * height, 0) {
    clear();
}

void Atlas::clear() {
    std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
    // This solid block stays reserved: shelves start at row 5, below its 4 rows and 1 of padding.
    for (int y = 0; y < white_block; ++y) std::memset(&pixels_[std::size_t(y) * width_], 255, white_block);
    shelves_.clear();
    next_y_ = white_block + padding;
    ++version_;
    ++generation_;
}

bool Atlas::grow() {
    if (height_ >= max_height_) return false;
    const int new_height = std::min(height_ * 2, max_height_);
    // The width stays fixed, so existing pixels keep their offsets and rectangles already handed
    // out remain valid.
    pixels_.resize(std::size_t(width_) * new_height, 0);
    height_ = new_height;
    ++version_;
    return true;
}

std::optional<AtlasRect> Atlas::allocate(int w, int h) {
    const int pw = w + padding, ph = h + padding;
    if (pw > width_) return std::nullopt;
    // The lowest shelf that fits without wasting much height.
    for (Shelf& s : shelves_) {
        // A shelf 20 high takes padded heights from 13 to 20, since 13 * 4 = 52 just meets 20 * 3
        // - 8.
        if (ph <= s.h && ph * 4 >= s.h * 3 - 8 && s.x + pw <= width_) {
            AtlasRect r{s.x, s.y, w, h};
            s.x += pw;
            return r;
        }
    }
    while (next_y_ + ph > height_)
        if (!grow()) return std::nullopt;
    shelves_.push_back({next_y_, ph, pw});
    next_y_ += ph;
    return AtlasRect{0, shelves_.back().y, w, h};
}

void Atlas::write_coverage(const AtlasRect& r, const std::uint8_t* rows, int pitch) {
    for (int y = 0; y < r.h; ++y) {
        const std::uint8_t* src = rows + std::ptrdiff_t(y) * pitch;
        std::memcpy(&pixels_[std::size_t(r.y + y) * width_ + r.x], src, static_cast<std::size_t>(r.w));
    }
    ++version_;
}

}  // namespace ui_toolkit::text
