#pragma once

#include <vector>

#include "biquad-core/design.hpp"

namespace biquad_core::chain {

// Single-precision section with its direct-form-I memory.
struct BiquadSection {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;
    friend bool operator==(const BiquadSection&, const BiquadSection&) = default;
};

// The section with these coefficients (rounded to single precision) and zero memory.
BiquadSection make_section(const BiquadCoefficients& c);
// Replaces the coefficients and keeps the memory.
void set_section_coefficients(BiquadSection& s, const BiquadCoefficients& c);
// Direct form I in single precision. A non-finite input counts as 0; an output that stops
// being finite yields 0 and restarts the section from zero memory.
float process_biquad_section(BiquadSection& s, float x);
void clear_section(BiquadSection& s);

// Sections applied first to last; a new chain is empty and passes samples through.
struct FilterChain {
    std::vector<BiquadSection> sections;
};

void push_peaking_section(FilterChain& chain, float frequency_hz, float gain_db, float sample_rate, float q);

// A non-finite input counts as 0; a section whose output stops being finite outputs 0 and
// restarts from zero memory.
float process_biquad_chain(FilterChain& chain, float x);

}  // namespace biquad_core::chain

namespace biquad_core {
using chain::BiquadSection;
using chain::clear_section;
using chain::make_section;
using chain::process_biquad_section;
using chain::set_section_coefficients;
using chain::FilterChain;
using chain::process_biquad_chain;
using chain::push_peaking_section;
}  // namespace biquad_core
