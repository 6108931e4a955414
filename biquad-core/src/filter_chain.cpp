/*
 * Runs samples through single-precision sections in sequence. Coefficients are designed in double
 * and rounded when stored, while each section keeps its own memory between calls.
 */
#include "biquad-core/filter_chain.hpp"

#include <cmath>

namespace biquad_core::chain {

BiquadSection make_section(const BiquadCoefficients& c) {
    BiquadSection s;
    set_section_coefficients(s, c);
    return s;
}

void set_section_coefficients(BiquadSection& s, const BiquadCoefficients& c) {
    s.b0 = static_cast<float>(c.b0);
    s.b1 = static_cast<float>(c.b1);
    s.b2 = static_cast<float>(c.b2);
    s.a1 = static_cast<float>(c.a1);
    s.a2 = static_cast<float>(c.a2);
}

void clear_section(BiquadSection& s) { s.x1 = s.x2 = s.y1 = s.y2 = 0.0f; }

float process_biquad_section(BiquadSection& s, float x) {
    const float in = std::isfinite(x) ? x : 0.0f;
    const float y = s.b0 * in + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
    if (!std::isfinite(y)) {
        clear_section(s);
        return 0.0f;
    }
    s.x2 = s.x1;
    // Stores the cleaned input; a raw NaN here would spoil the next two outputs.
    s.x1 = in;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

void push_peaking_section(FilterChain& chain, float frequency_hz, float gain_db, float sample_rate, float q) {
    // Appended last, with zero memory, so earlier sections keep theirs.
    chain.sections.push_back(make_section(design_peaking(frequency_hz, gain_db, sample_rate, q)));
}

float process_biquad_chain(FilterChain& chain, float x) {
    // Each output feeds the next section. One that overflows passes on 0 and resets only itself.
    for (BiquadSection& s : chain.sections) x = process_biquad_section(s, x);
    return x;
}

}  // namespace biquad_core::chain
