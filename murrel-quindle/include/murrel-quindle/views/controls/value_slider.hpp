#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui-toolkit/input.hpp"
#include "ui-toolkit/layout.hpp"

// A labelled horizontal slider for a whole number within a range: drag or click along the
// band, Shift for fine dragging, arrows, Page, Home and End while focused, double click to
// the reset value. The caller turns a change into an action.
namespace murrel_quindle::views {

struct ValueSliderOptions {
    std::optional<std::int32_t> reset;
    std::optional<float> width;  // none: the available width
    std::string id_salt;
    std::int32_t value = 0;      // read and possibly rewritten
    std::string label;
    std::string unit;
    unsigned precision = 0;
    std::function<std::string(double)> formatter;  // replaces the value text when set
    std::int32_t min = 0;
    std::int32_t max = 0;
    bool is_signed = false;
};

struct SliderRange {
    double min = 0, max = 0, span = 0;
    std::int32_t min_value = 0, max_value = 0;
};
// Present only for min <= max.
std::optional<SliderRange> slider_range(std::int32_t min, std::int32_t max);
float range_value_to_fraction(const SliderRange& range, std::int32_t value);
std::optional<std::int32_t> range_fraction_to_value(const SliderRange& range, double fraction);
std::optional<std::int32_t> range_drag_to_value(const SliderRange& range, std::int32_t current, double delta);

// The signed fraction of the range a key press asks for (arrows 0.01, 0.002 with Shift, Page
// 0.05, Home -10, End +10); none with Alt, Ctrl or Command held and for other keys.
std::optional<double> slider_key_fraction(ui_toolkit::Key key, ui_toolkit::Modifiers modifiers);
// The value a key fraction leads to. A step that is a fraction of a unit (the arrows on a
// short range, Shift arrows on a long one) still moves one whole unit, so no arrow press is
// swallowed.
std::optional<std::int32_t> slider_key_value(const SliderRange& range, std::int32_t base, double fraction);

// "+" for signed positive values, the value with its decimals, then " unit".
std::string slider_value_text(const ValueSliderOptions& options);

struct SliderGeometry {
    float track_x = 0;  // tx
    float track_len = 0;  // L, at least 20
    float centre_y = 0;   // cy of the band
    ui_toolkit::Rect band{};
};
SliderGeometry slider_geometry(ui_toolkit::Rect rect);

inline constexpr float value_slider_height = 38;
inline constexpr float value_slider_min_width = 96;

// Rewrites options.value and sets the response's changed flag when the user moved it.
ui_toolkit::Response value_slider(ui_toolkit::Ui& ui, ValueSliderOptions& options);

}  // namespace murrel_quindle::views
