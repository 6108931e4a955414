#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/theme/palette.hpp"

// The compact numeric editor: minus, the value (drag it, or click and type), plus. Typed
// text starts from the exact value with everything selected, Enter or focus loss commits,
// Escape restores; German, French, Spanish, Portuguese and Russian show a decimal comma and
// accept both comma and point. Up and Down step while typing, the wheel steps over it.
namespace murrel_quindle::views {

struct NumberStepperOptions {
    std::optional<unsigned> fixed_decimals;
    double min = 0, max = 0;
    std::string id_salt;
    double value = 0;  // read and possibly rewritten
    double step = 1;
    std::optional<std::string> decrease_text, increase_text, hint_text;
    std::optional<std::string> access_label;  // the field's accessible name (its caption); id_salt when absent
    float width = 88;
    bool update_while_editing = false;
    zelo_kit::theme::ControlSize size = zelo_kit::theme::ControlSize::default_size;
    std::uint8_t language = 0;  // kit Language of the digits
};

inline constexpr float stepper_min_width = 84;
inline constexpr float stepper_button_width = 24;

bool stepper_range_valid(double min, double max);
float stepper_width(float wanted, float available);
float stepper_height(zelo_kit::theme::ControlSize size, bool comfortable);
struct StepperButtons {
    bool decrease = false, increase = false;
};
StepperButtons stepper_buttons(const NumberStepperOptions& o, bool enabled, bool editing);
// value ± step clamped to the range; none when it is not finite or does not change the value.
std::optional<double> stepper_step(double value, double step, double min, double max, int direction);
// The value's text: fixed decimals when given, else the shortest; comma for the comma languages.
std::string stepper_display_text(double value, std::optional<unsigned> decimals, std::uint8_t language);
// A committed typed text, clamped; none leaves the value as it was.
std::optional<double> stepper_commit(std::string_view text, double min, double max, std::optional<unsigned> decimals);
// Bitwise: the same value written back is no change.
bool stepper_changed(double before, double after);
// The digits' vertical shift: the line box's middle less the ink's middle (both from the top of
// the box), at most 2 points either way; 0 without ink.
inline constexpr std::string_view stepper_digit_sample = "0123456789";
float stepper_digit_offset(float box_height, std::optional<ui_toolkit::Rect> ink);

// Returns the middle widget's response with the changed flag set when the value changed.
ui_toolkit::Response number_stepper(ui_toolkit::Ui& ui, NumberStepperOptions& options);

}  // namespace murrel_quindle::views
