#pragma once

#include <filesystem>
#include <string>

#include "murrel-quindle-engine/domain/session/export_view.hpp"
#include "murrel-quindle-engine/service/export/file_writer.hpp"

namespace murrel_quindle_engine::service::exports {

// The plain-text tab: UTF-8 without byte order mark, LF line ends, tab-separated tables.
std::string build_text_review(const domain::session::ExportView& view);

ExportResult export_text_review(const domain::session::ExportView& view, const std::filesystem::path& path);

}  // namespace murrel_quindle_engine::service::exports
