#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "engrave-core/pdf/object.hpp"

namespace engrave_core::pdf {

struct Stream {
    Dictionary dictionary;  // /Length is added when the stream is written
    std::string data;
};

// Flate (zlib, best compression) of the bytes.
std::expected<std::string, PdfError> deflate_bytes(std::string_view bytes);

// Objects are numbered from 1 in the order they are added or reserved.
class Document {
public:
    explicit Document(std::string version) : version_(std::move(version)) {}

    std::uint32_t reserve();
    std::uint32_t add(Object object);
    std::uint32_t add_stream(Stream stream);
    // Fills an object number handed out by reserve().
    void set(std::uint32_t id, Object object);

    void set_root(std::uint32_t id) { root_ = id; }
    void set_info(std::uint32_t id) { info_ = id; }
    std::uint32_t object_count() const { return static_cast<std::uint32_t>(objects_.size()); }

    std::expected<std::string, PdfError> serialize() const;

private:
    using Entry = std::variant<std::monostate, Object, Stream>;
    std::string version_;
    std::vector<Entry> objects_;
    std::optional<std::uint32_t> root_;
    std::optional<std::uint32_t> info_;
};

}  // namespace engrave_core::pdf
