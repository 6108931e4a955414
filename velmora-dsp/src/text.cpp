/*
 * Writes floats as text, either through float_text or with a set number of decimals, and spells
 * NaN the same way in both.
 */
#include "velmora-dsp/text.hpp"

#include <cmath>
#include <cstdio>

#include "base-core/number_text.hpp"

namespace velmora_dsp::text {

std::string plain(float value) {
    if (std::isnan(value)) return "NaN";
    return base_core::text::float_text(value, base_core::text::Notation::fixed);
}

std::string fixed(float value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(value));
    // snprintf returns the length the full text needs, so 64 or more means the buffer holds only a
    // cut-off part.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
    // Beyond the buffer only for absurd magnitudes; fall back to the round-trip digits.
    return base_core::text::float_text(value, base_core::text::Notation::fixed);
}

}  // namespace velmora_dsp::text
