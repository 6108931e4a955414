/*
 * Converts a path's native string to valid UTF-8 for session fields and audio labels.
 */
#include "base-core/unicode_text.hpp"
#include "runners.hpp"

namespace murrel_quindle_engine::service::worker::runners {

std::string path_text(const std::filesystem::path& path) { return base_core::text::to_valid_utf8(path.native()); }

}  // namespace murrel_quindle_engine::service::worker::runners
