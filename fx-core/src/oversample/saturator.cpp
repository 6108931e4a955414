/*
 * Distorts a mono block in place: gliding drive, an oversampled waveshaper, a DC blocker, a high
 * shelf for tone, then gliding output gain. configure_saturator sets targets and filter designs,
 * and the followers move towards those targets during processing. Processing updates the tone once
 * for the block and then works through it in passes. Filter, follower and oversampler state
 * persists in the Saturator between passes and blocks.
 */
#include <algorithm>
#include <cmath>

#include "biquad-core/design.hpp"
#include "fx-core/finite.hpp"
#include "saturator_passes.hpp"

namespace fx_core::oversample::saturator {
namespace {

void clamp_settings(SaturatorSettings& s, float rate) {
    s.oversampling = std::min<std::uint8_t>(s.oversampling, 2);
    s.curve = std::min<std::uint8_t>(s.curve, 6);
    // Needs the oversampling value clamped first, because the peak's upper limit below follows the
    // raised rate. At 8 kHz without oversampling that limit is 3600 Hz; at 48 kHz it is 8000 Hz.
    const float factor = static_cast<float>(engine::oversampling_multiple(s.oversampling));
    s.drive_db = clamp_finite(s.drive_db, 12.0f, -24.0f, 60.0f);
    s.bias = clamp_finite(s.bias, 0.0f, -0.5f, 0.5f);
    s.tone = clamp_finite(s.tone, 0.5f, 0.0f, 1.0f);
    s.tone_hz = clamp_finite(s.tone_hz, 2400.0f, 200.0f, 0.45f * rate);
    s.tone_range_db = clamp_finite(s.tone_range_db, 12.0f, 0.0f, 24.0f);
    s.output_gain = clamp_finite(s.output_gain, 1.0f, 0.0f, 4.0f);
    s.stage_peak_db = clamp_finite(s.stage_peak_db, 0.0f, -24.0f, 12.0f);
    s.stage_peak_hz = clamp_finite(s.stage_peak_hz, 750.0f, 100.0f, std::min(0.45f * rate * factor, 8000.0f));
}

// Tone glide and shelf design for a block of n samples: both depend only on n, so they are
// done once per block, before its passes.
void prepare_tone(Saturator& s, std::size_t n) {
    smoothing::Follower& t = s.tone;
    const float steps = static_cast<float>(std::min<std::size_t>(n, 2147483647u));
    // Closed form of n one-pole steps: the distance to the target shrinks by (1 - coefficient)^n.
    // A distance of 0.5 with coefficient 0.5 and n = 2 leaves 0.125.
    t.current = t.target + (t.current - t.target) * std::pow(1.0f - t.coefficient, steps);
    // Tone 0.5 is flat; with a 12 dB range, 0 gives -12 dB, 0.75 gives +6 dB and 1 gives +12 dB.
    const float gain_db = (t.current - 0.5f) * 2.0f * s.settings.tone_range_db;
    biquad_core::set_section_coefficients(
        s.tone_shelf, biquad_core::design_high_shelf(s.settings.tone_hz, gain_db, s.sample_rate, 0.707));
}

void run_pass(Saturator& s, std::span<float> pass) {
    smoothing::Follower& in = s.input_gain;
    for (float& x : pass) {
        in.current += (in.target - in.current) * in.coefficient;
        x = finite_or_zero(finite_or_zero(x) * in.current);
    }
    const std::uint8_t curve = s.settings.curve;
    const float bias = s.settings.bias;
    engine::process_oversampled(s.oversampler, pass,
                                [&](std::span<float> raised) { waveshaper::shape_block(curve, bias, s.curves, raised); });
    smoothing::Follower& out = s.output_gain;
    for (float& x : pass) {
        // One-pole DC blocker: it removes the constant offset that bias and asymmetric curves add,
        // and its pole just below 1 leaves audible frequencies nearly untouched.
        float d = x - s.dc_previous_input + s.dc_pole * s.dc_previous_output;
        s.dc_previous_input = x;
        if (!std::isfinite(d)) s.dc_previous_input = d = 0.0f;  // restart rather than stick
        s.dc_previous_output = d;
        const float y = biquad_core::process_biquad_section(s.tone_shelf, finite_or_zero(d));
        out.current += (out.target - out.current) * out.coefficient;
        x = out.current * y;
    }
}

}  // namespace

Saturator new_saturator(float sample_rate, SaturatorSettings settings) {
    Saturator s;
    // The 8 kHz minimum also keeps the clamp ranges in clamp_settings in order, since 0.45 times
    // the rate stays above their lower bounds.
    s.sample_rate = std::isfinite(sample_rate) ? std::max(sample_rate, 8000.0f) : 48000.0f;
    const float gain_coefficient = smoothing::one_pole_coefficient(0.008f * s.sample_rate);
    const float tone_coefficient = smoothing::one_pole_coefficient(0.02f * s.sample_rate);
    s.oversampler = engine::new_oversampler(std::min<std::uint8_t>(settings.oversampling, 2));
    engine::reserve_oversampler(s.oversampler, saturator_chunk);
    s.curves.stage_peak = biquad_core::make_section(biquad_core::design_peaking(750.0, 0.0, s.sample_rate, 0.9));
    s.tone_shelf = biquad_core::make_section(biquad_core::design_high_shelf(2400.0, 0.0, s.sample_rate, 0.707));
    s.dc_pole = 1.0f - 62.831856f / s.sample_rate;
    s.input_gain = smoothing::settled_follower(1.0f, gain_coefficient);
    s.output_gain = smoothing::settled_follower(1.0f, gain_coefficient);
    s.tone = smoothing::settled_follower(0.5f, tone_coefficient);
    configure_saturator(s, settings);
    // Starts the followers at the configured values, so that the first block does not glide in
    // from the neutral ones set above.
    for (smoothing::Follower* f : {&s.input_gain, &s.output_gain, &s.tone})
        if (std::isfinite(f->target)) f->current = f->target;
    return s;
}

void configure_saturator(Saturator& s, SaturatorSettings& settings) {
    clamp_settings(settings, s.sample_rate);
    // Compares against the previous settings, so it must run before they are overwritten at the
    // end.
    if (settings.curve != s.settings.curve) waveshaper::clear_curve_memory(s.curves);
    engine::set_oversampling_factor(s.oversampler, settings.oversampling);
    s.curves.polynomial_offset = settings.bias;
    // The stage peak filter runs inside the waveshaper on raised samples, so it is designed for
    // the raised rate and must be redesigned when the factor changes.
    const double raised_rate = double(s.sample_rate) * double(engine::oversampling_multiple(settings.oversampling));
    biquad_core::set_section_coefficients(
        s.curves.stage_peak,
        biquad_core::design_peaking(settings.stage_peak_hz, settings.stage_peak_db, raised_rate, 0.9));
    const float drive = std::pow(10.0f, settings.drive_db / 20.0f);
    if (std::isfinite(drive)) s.input_gain.target = drive;
    s.output_gain.target = settings.output_gain;
    s.tone.target = settings.tone;
    s.settings = settings;
}

void process_saturator_in_passes(Saturator& s, std::span<float> block, std::size_t pass) {
    if (block.empty()) return;
    prepare_tone(s, block.size());
    // A pass length of zero would keep the loop from advancing.
    pass = std::max<std::size_t>(pass, 1);
    for (std::size_t start = 0; start < block.size(); start += pass)
        run_pass(s, block.subspan(start, std::min(pass, block.size() - start)));
}

void process_saturator(Saturator& s, std::span<float> block) {
    process_saturator_in_passes(s, block, saturator_chunk);
}

}  // namespace fx_core::oversample::saturator
