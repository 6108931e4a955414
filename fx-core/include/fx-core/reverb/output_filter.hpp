#pragma once

#include <array>
#include <utility>

// The plate's output stage: a one-pole high-pass, a one-pole low-pass and a width control, each
// with gliding settings.
namespace fx_core::reverb::output_filter {

struct Glide {
    double current = 0.0;
    double target = 0.0;
    double smoothing = 1.0;
};

struct OnePoleStage {
    std::array<double, 2> state{};  // left, right
    Glide coefficient;
    Glide mix;  // 1 = filtered only
};

struct ReverbOutputFilter {
    OnePoleStage high_pass;
    OnePoleStage low_pass;
    Glide width;  // 1 leaves the pair, 0 makes it mono
    bool active = false;
};

std::pair<float, float> process_output_filter(ReverbOutputFilter& f, float left, float right);
// Settings snap to their targets, states 0, inactive.
void reset_output_filter(ReverbOutputFilter& f);

}  // namespace fx_core::reverb::output_filter
