/*
 * Joins product, version and the platform row's suffix with hyphens; at() checks the row against
 * the table first.
 */
#include "update-kit/release/records.hpp"

namespace update_kit::release {

std::string installer_file_name(std::string_view product, std::string_view canonical_version, std::uint8_t row) {
    std::string name(product);
    name += '-';
    name += canonical_version;
    name += '-';
    name += platform_rows.at(row).installer_suffix;
    return name;
}

}  // namespace update_kit::release
