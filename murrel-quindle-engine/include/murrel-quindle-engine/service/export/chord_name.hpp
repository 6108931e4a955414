#pragma once

#include <optional>
#include <string_view>

#include "murrel-quindle-engine/domain/harmony/analysis.hpp"

namespace murrel_quindle_engine::service::exports {

// The region's chord name; nothing for a region without chord.
inline std::optional<std::string_view> chord_region_name(const domain::harmony::ChordRegion& region) {
    if (!region.chord) return std::nullopt;
    return std::string_view(region.chord->name);
}

}  // namespace murrel_quindle_engine::service::exports
