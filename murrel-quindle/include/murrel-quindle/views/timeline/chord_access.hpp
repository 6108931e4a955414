#pragma once

#include <string>
#include <string_view>

#include "murrel-quindle/views/frame.hpp"
#include "murrel-quindle/views/timeline/chord_labels.hpp"
#include "ui-toolkit/context.hpp"

// The chord lane for assistive tools: a list of the regions, each with its name and bar.
namespace murrel_quindle::views {

// "Em7, Bar 3": the chord as the lane shows it and the bar it begins in.
std::string chord_region_name(const Session& session, const ChordLabel& chord, std::string_view bar_word);
void chord_lane_access(ui_toolkit::Context& ctx, const ui_toolkit::Response& canvas, const FrameView& view);

}  // namespace murrel_quindle::views
