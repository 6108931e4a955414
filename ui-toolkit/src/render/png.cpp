/*
 * Encodes an RGBA image as a PNG in memory, then hands the finished bytes to an atomic file write,
 * so a failed encoding never touches the path.
 */
#include <stb/stb_image_write.h>

#include <cstddef>
#include <span>

#include "base-core/atomic_file.hpp"
#include "ui-toolkit/render.hpp"

namespace ui_toolkit {

bool write_png(const std::string& path, const std::vector<std::uint8_t>& rgba, int w, int h) {
    std::vector<std::byte> bytes;
    const auto sink = [](void* out, void* data, int size) {
        auto* v = static_cast<std::vector<std::byte>*>(out);
        const auto* p = static_cast<const std::byte*>(data);
        v->insert(v->end(), p, p + size);
    };
    // Rows are packed, w * 4 bytes each, so rgba must hold w * h * 4 bytes.
    if (!stbi_write_png_to_func(sink, &bytes, w, h, 4, rgba.data(), w * 4)) return false;
    return base_core::file::write_file_atomically(path, ".ui-toolkit-png-", std::span<const std::byte>(bytes)).has_value();
}

}  // namespace ui_toolkit
