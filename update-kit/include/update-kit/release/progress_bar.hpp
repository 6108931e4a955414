#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace update_kit::release {

// One progress display: the dialog's bars and the deck's busy row.
struct ProgressBar {
    std::optional<std::string> label;
    std::optional<std::string> detail;
    std::uint64_t id = 1;  // the toolkit's hash of the bar's id text, never 0
    float fraction = 0.0F;
    float height = 6.0F;
    std::uint8_t tone = 1;  // accent
    bool indeterminate = false;
    bool show_percent = false;
};

// A bar with the defaults, `id_hash` (the toolkit's hash of the id text; 0 becomes 1) and the
// fraction clamped to [0, 1], a non-finite one giving 0.
ProgressBar progress_bar(std::uint64_t id_hash, float fraction);

}  // namespace update_kit::release
