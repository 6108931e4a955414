#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "murrel-quindle/views/frame.hpp"
#include "ui-toolkit/layout.hpp"

// The mixer beside the piano roll: five mix presets over four strips (bass, backing, synth,
// master). Reads the session's lanes and the frame's meter levels; pushes actions only.
namespace murrel_quindle::views {

// The preset the lanes match exactly, none when they match none.
std::optional<std::uint8_t> selected_mix_preset(const Session& session);
// Segment enabled states: Original needs audio, the stem presets the stems, the synth ones notes.
std::array<bool, 5> mix_preset_enabled(const Session& session);

struct MixerRowMetrics {
    float width = 0, height = 0, gap = 0, strip_width = 0;
    bool compact = false, tall = false;
};
// The strip row for its available size and the panel's content height.
MixerRowMetrics mixer_row_metrics(float available_width, float available_height, float content_height);
// The level a strip shows: bass 4, backing 5, synth 6, master the larger of 1 and 3.
float strip_level(const std::array<float, 7>& levels, int strip);
bool master_badge_lit(float master_gain);
// A strip button's accessible name: its verb and the strip ("Solo Bass").
std::string strip_button_name(std::string_view verb, std::string_view strip);

void mixer_panel(ui_toolkit::Ui& ui, const FrameView& view, ActionList& actions);

}  // namespace murrel_quindle::views
