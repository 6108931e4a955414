#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A fixed-length circular delay line that keeps count of the nonzero samples it holds, so
// that silence in it can be seen without scanning.
namespace fx_core::history::buffer {

struct DelayLine {
    std::vector<float> samples;
    std::uint64_t position = 0;
    std::uint64_t nonzero = 0;
};

// At least one sample long.
DelayLine new_delay_line(std::size_t length);
// The sample `behind` positions before the current one (0 = the current position).
inline float read_behind(const DelayLine& d, std::uint64_t behind) {
    const std::uint64_t n = d.samples.size();
    return d.samples[(d.position + n - behind % n) % n];
}
// Writes at the current position, keeping the nonzero count exact.
inline void write_current(DelayLine& d, float value) {
    float& slot = d.samples[d.position];
    d.nonzero += (value != 0.0f) - (slot != 0.0f);
    slot = value;
}
inline void advance(DelayLine& d) { d.position = (d.position + 1) % d.samples.size(); }
// Allpass step reading `behind` positions back: out = d - g x, writes x + g out, advances.
inline float allpass_step(DelayLine& d, float g, float x, std::uint64_t behind) {
    const float out = read_behind(d, behind) - g * x;
    write_current(d, x + g * out);
    advance(d);
    return out;
}
// The plain allpass: a delay of the whole line.
inline float allpass_step(DelayLine& d, float g, float x) { return allpass_step(d, g, x, d.samples.size()); }
void clear_delay_line(DelayLine& d);

}  // namespace fx_core::history::buffer

namespace fx_core {
using history::buffer::DelayLine;
using history::buffer::new_delay_line;
}  // namespace fx_core
