/*
 * Creates and silences delay lines; a requested length of zero becomes one sample, so a new line
 * is not empty.
 */
#include "fx-core/history/buffer.hpp"

#include <algorithm>

namespace fx_core::history::buffer {

DelayLine new_delay_line(std::size_t length) {
    DelayLine d;
    d.samples.assign(std::max<std::size_t>(length, 1), 0.0f);
    return d;
}

void clear_delay_line(DelayLine& d) {
    std::fill(d.samples.begin(), d.samples.end(), 0.0f);
    d.position = 0;
    d.nonzero = 0;
}

}  // namespace fx_core::history::buffer
