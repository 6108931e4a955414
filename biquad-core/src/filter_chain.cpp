#include "biquad-core/filter_chain.hpp"

#include <cmath>

namespace biquad_core::chain {

void push_peaking_section(FilterChain& chain, float frequency_hz, float gain_db, float sample_rate, float q) {
    const BiquadCoefficients c = design_peaking(frequency_hz, gain_db, sample_rate, q);
    chain.sections.push_back(BiquadSection{static_cast<float>(c.b0), static_cast<float>(c.b1),
                                           static_cast<float>(c.b2), static_cast<float>(c.a1),
                                           static_cast<float>(c.a2)});
}

float process_biquad_chain(FilterChain& chain, float x) {
    for (BiquadSection& s : chain.sections) {
        const float in = std::isfinite(x) ? x : 0.0f;
        const float y = s.b0 * in + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
        if (std::isfinite(y)) {
            s.x2 = s.x1;
            s.x1 = in;
            s.y2 = s.y1;
            s.y1 = y;
            x = y;
        } else {
            s.x1 = s.x2 = s.y1 = s.y2 = 0.0f;
            x = 0.0f;
        }
    }
    return x;
}

}  // namespace biquad_core::chain
