/*
 * Turns session fields and raw numbers into what a deck bar shows, such as labels, segment indexes
 * and zoom steps, through functions that keep no state and change nothing.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "murrel-quindle/views/deck/bar.hpp"
#include "zelo-kit/primitives/numeric.hpp"

namespace murrel_quindle::views {

namespace {
// Saturates at the int32 limits because casting an out-of-range double to an integer is undefined;
// NaN, which has no limit to go to, becomes 0.
std::int32_t round_i32(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    if (r <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (r >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(r);
}
}  // namespace

DeckClasses deck_classes(float w) { return {w < 1420, w < 1190}; }

// Speed 0.75 with a shift of 2 gives "75% +2"; a shift that rounds to 0 is left out.
std::string speed_pitch_label(double speed, float pitch_shift) {
    const std::int32_t pct = round_i32(speed * 100);
    const std::int32_t pitch = round_i32(double(pitch_shift));
    if (pitch == 0) return std::to_string(pct) + "%";
    return std::to_string(pct) + "% " + (pitch > 0 ? "+" : "") + std::to_string(pitch);
}

std::uint8_t loop_state(const Session& s) {
    if (!s.loop_region) return 2;
    return s.loop_region->enabled ? 1 : 0;
}

// State 1 implies that loop_region is set, so the dereference is valid.
std::uint64_t jump_target(const Session& s) { return loop_state(s) == 1 ? s.loop_region->start_ms : 0; }

float zoom_in_value(float zoom) { return std::min(zoom * 1.35f, 48.0f); }
float zoom_out_value(float zoom) { return std::max(zoom / 1.35f, 1.0f); }
std::string zoom_label(float zoom) { return zelo_kit::primitives::format_number_text(zoom, 1, "", false) + "\u00D7"; }

std::size_t tuning_segment(std::uint8_t tuning) { return tuning <= 2 ? tuning : 0; }
std::size_t grid_segment(std::uint8_t grid) { return grid <= 3 ? grid : 2; }

bool transport_enabled(const Session& s) { return s.audio_metadata.has_value() || !s.notes.empty(); }

}  // namespace murrel_quindle::views
