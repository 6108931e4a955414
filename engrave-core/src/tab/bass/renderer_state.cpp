/*
 * Starts with one empty page; the document is held by pointer and must outlive the writer.
 */
#include "engrave-core/tab/bass/renderer.hpp"

namespace engrave_core::tab::bass {

TabPageWriter::TabPageWriter(const BassTabDocument& doc, std::optional<CjkFont> font)
    : pages(1), cjk_font(std::move(font)), document(&doc), string_count(doc.tuning.size()) {}

}  // namespace engrave_core::tab::bass
