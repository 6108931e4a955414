/*
 * Collects PDF objects in memory and writes them out as one complete file. Numbers are handed out
 * in insertion order, so object n sits at index n - 1 of objects_ and keeps that number from the
 * moment it is added. A caller that must refer to an object before its content exists reserves a
 * slot and fills it later with set. Serializing fails while a reserved slot is still blank or no
 * root has been chosen.
 */
#include "engrave-core/pdf/document.hpp"

#include <zlib.h>

#include <cstdio>

namespace engrave_core::pdf {

std::expected<std::string, PdfError> deflate_bytes(std::string_view bytes) {
    // compressBound gives the worst-case size; compress2 then overwrites size with the real
    // length, which the resize below trims to.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                             reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                             Z_BEST_COMPRESSION);
    if (rc != Z_OK) return std::unexpected(PdfError{"stream compression failed (zlib error " + std::to_string(rc) + ")"});
    out.resize(size);
    return out;
}

std::uint32_t Document::reserve() {
    objects_.emplace_back(std::monostate{});
    return static_cast<std::uint32_t>(objects_.size());
}

std::uint32_t Document::add(Object object) {
    objects_.emplace_back(std::move(object));
    return static_cast<std::uint32_t>(objects_.size());
}

std::uint32_t Document::add_stream(Stream stream) {
    objects_.emplace_back(std::move(stream));
    return static_cast<std::uint32_t>(objects_.size());
}

void Document::set(std::uint32_t id, Object object) {
    // Numbering starts at 1, so 0 is out of range; an id that was never handed out is ignored
    // without an error.
    if (id >= 1 && id <= objects_.size()) objects_[id - 1] = std::move(object);
}

std::expected<std::string, PdfError> Document::serialize() const {
    if (!root_) return std::unexpected(PdfError{"the document has no catalog"});
    // The four bytes above 127 in the second line mark the file as binary for tools that sniff its
    // type.
    std::string out = "%PDF-" + version_ + "\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    offsets.reserve(objects_.size());
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        const std::uint32_t id = static_cast<std::uint32_t>(i + 1);
        // Taken before the object header is appended, because the xref entry must point at the
        // first digit of "n 0 obj".
        offsets.push_back(out.size());
        out += std::to_string(id) + " 0 obj\n";
        const Entry& entry = objects_[i];
        if (std::holds_alternative<std::monostate>(entry)) {
            return std::unexpected(PdfError{"object " + std::to_string(id) + " was reserved but never written"});
        }
        if (const Object* object = std::get_if<Object>(&entry)) {
            if (auto r = write_object(*object, out); !r) return std::unexpected(r.error());
        } else {
            const Stream& stream = std::get<Stream>(entry);
            // Works on a copy because serialize is const. Length comes from the stored data and
            // replaces any value the caller had set.
            Dictionary dictionary = stream.dictionary;
            dictionary.set("Length", Object(static_cast<std::int64_t>(stream.data.size())));
            if (auto r = write_object(Object(std::move(dictionary)), out); !r) return std::unexpected(r.error());
            out += "\nstream\n";
            out += stream.data;
            out += "\nendstream";
        }
        out += "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The table has one entry more than there are objects: entry 0 heads the free list.
    out += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (const std::size_t offset : offsets) {
        // Each entry must be exactly 20 bytes, since readers find one by multiplying; the space
        // before the newline completes the two-byte line end.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects_.size() + 1) + " /Root " + std::to_string(*root_) + " 0 R";
    if (info_) out += " /Info " + std::to_string(*info_) + " 0 R";
    out += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace engrave_core::pdf
