/*
 * Shapes a stereo pair with a one-pole high-pass, then a one-pole low-pass, then a width control.
 * Cutoffs, mixes and width glide towards their targets frame by frame, so changes do not click.
 * reset_output_filter jumps them to their finite targets and clears the filter memory.
 */
#include "fx-core/reverb/output_filter.hpp"

#include <cmath>

namespace fx_core::reverb::output_filter {
namespace {

double follow(Glide& g) { return g.current += g.smoothing * (g.target - g.current); }

// In place on the pair; `high` picks the high-pass output.
void run_stage(OnePoleStage& s, bool high, double& l, double& r) {
    // A stage that has faded out is skipped, and its memory is cleared so that it fades back in
    // without stale signal.
    if (s.mix.target == 0.0 && s.mix.current <= 1e-10) {
        s.state = {};
        return;
    }
    const double c = follow(s.coefficient);
    const double mix = follow(s.mix);
    for (std::size_t ch = 0; ch < 2; ++ch) {
        double& x = ch == 0 ? l : r;
        double lp = s.state[ch] + (x - s.state[ch]) * c;
        if (std::fabs(lp) < 1e-24) lp = 0.0;
        s.state[ch] = lp;
        const double filtered = high ? x - lp : lp;
        x = filtered * mix + x * (1.0 - mix);
    }
}

void snap(Glide& g) {
    if (std::isfinite(g.target)) g.current = g.target;
}

}  // namespace

std::pair<float, float> process_output_filter(ReverbOutputFilter& f, float left, float right) {
    f.active = true;
    double l = left, r = right;
    run_stage(f.high_pass, true, l, r);
    run_stage(f.low_pass, false, l, r);
    const double w = follow(f.width);
    if (w == 0.0) {
        l = r = (l + r) / 2.0;
    } else if (w != 1.0) {
        // Scales the difference between channels by w and keeps their sum: 1 and 0 at width 2
        // become 1.5 and -0.5.
        const double d = (w - 1.0) * (l - r) / 2.0;
        l += d;
        r -= d;
    }
    return {static_cast<float>(l), static_cast<float>(r)};
}

void reset_output_filter(ReverbOutputFilter& f) {
    for (OnePoleStage* s : {&f.high_pass, &f.low_pass}) {
        snap(s->coefficient);
        snap(s->mix);
        s->state = {};
    }
    snap(f.width);
    f.active = false;
}

}  // namespace fx_core::reverb::output_filter
