/*
 * Runs the summed mix through a fixed chain of stages, one stereo frame at a time. Building a
 * strip designs the fixed filters and creates the reverb, compressor and limiter, then configuring
 * fills in what depends on the parameters. Processing reads only the cleaned parameters kept in
 * the strip, and skips a stage whose setting is near neutral. The limiter stands last, so its
 * output is both what the meters read and what the caller gets.
 */
#include "strip-core/master.hpp"

#include <algorithm>
#include <cmath>

#include "biquad-core/design.hpp"
#include "rate.hpp"

namespace strip_core::master {
namespace {

using biquad_core::BiquadCoefficients;
using biquad_core::process_biquad_section;

constexpr float limiter_release_ms = 80.0f;

float clamped(float v, float fallback, float lo, float hi) { return std::clamp(finite_or(v, fallback), lo, hi); }

void set_both(StereoSection& s, const BiquadCoefficients& c) {
    for (auto& section : s) biquad_core::set_section_coefficients(section, c);
}

// Each side has its own section, because a section carries the history of the signal it filters.
void run(StereoSection& s, float& left, float& right) {
    left = process_biquad_section(s[0], left);
    right = process_biquad_section(s[1], right);
}

void clear(StereoSection& s) {
    for (auto& section : s) biquad_core::clear_section(section);
}

}  // namespace

MasterStripParams sanitize_master_strip(const MasterStripParams& p) {
    // Copying first lets the reserved byte and the two switches through unchanged; the float
    // fields are then replaced one by one.
    MasterStripParams s = p;
    s.reverb_return = clamped(p.reverb_return, 0.16f, 0.0f, 0.6f);
    s.reverb_feedback = clamped(p.reverb_feedback, 0.54f, 0.15f, 0.92f);
    s.reverb_damping = clamped(p.reverb_damping, 0.48f, 0.1f, 0.95f);
    s.low_shelf_db = clamped(p.low_shelf_db, 0.0f, -6.0f, 6.0f);
    s.low_mid_db = clamped(p.low_mid_db, 0.0f, -6.0f, 4.0f);
    s.high_shelf_db = clamped(p.high_shelf_db, 0.0f, -6.0f, 6.0f);
    s.saturation = clamped(p.saturation, 0.0f, 0.0f, 1.0f);
    s.width = clamped(p.width, 1.0f, 0.5f, 1.6f);
    const float mono = finite_or(p.mono_below_hz, 0.0f);
    // The result is 0 or at least 60, so 40 becomes 60 and 20 becomes 0. The tests against 60
    // further down rely on this gap.
    s.mono_below_hz = mono <= 20.0f ? 0.0f : std::clamp(mono, 60.0f, 220.0f);
    s.compressor_threshold_db = clamped(p.compressor_threshold_db, -15.5f, -30.0f, -4.0f);
    s.compressor_ratio = clamped(p.compressor_ratio, 2.2f, 1.2f, 6.0f);
    s.compressor_makeup_db = clamped(p.compressor_makeup_db, 1.2f, -3.0f, 6.0f);
    s.limiter_ceiling = clamped(p.limiter_ceiling, 0.94f, 0.5f, 0.99f);
    return s;
}

MasterStrip new_master_strip(float sample_rate, const MasterStripParams& params) {
    MasterStrip strip;
    const float r = strip_rate(sample_rate);
    strip.sample_rate = r;
    strip.meter_decay = meters::meter_decay_for(r);
    // Fixed stages: rumble below 20 Hz out of the mix; the reverb hears 180 Hz to 7 kHz.
    set_both(strip.input_filter, biquad_core::design_high_pass(20.0, r, 0.707));
    set_both(strip.send_filters[0], biquad_core::design_high_pass(180.0, r, 0.707));
    set_both(strip.send_filters[1], biquad_core::design_low_pass(7000.0, r, 0.707));
    strip.compressor = fx_core::new_compressor_core(r, {});
    strip.reverb = fx_core::new_plate_reverb(r);
    strip.limiter = fx_core::new_peak_limiter(r);
    // Comes after the compressor, reverb and limiter are created, since it writes settings into
    // them that a later creation would overwrite.
    configure_master_strip(strip, params);
    return strip;
}

void configure_master_strip(MasterStrip& strip, const MasterStripParams& params) {
    const MasterStripParams p = sanitize_master_strip(params);
    const double r = strip.sample_rate;
    // Keeps a corner under half the sample rate: at 8000 Hz the limit is 3520 Hz, so the 9500 Hz
    // shelf moves down to it.
    auto corner = [&](double f) { return std::clamp(f, 20.0, 0.44 * r); };
    set_both(strip.low_shelf, biquad_core::design_low_shelf(corner(85.0), p.low_shelf_db, r, 0.707));
    set_both(strip.peak, biquad_core::design_peaking(corner(320.0), p.low_mid_db, r, 0.95));
    set_both(strip.high_shelf, biquad_core::design_high_shelf(corner(9500.0), p.high_shelf_db, r, 0.707));
    // When the mono low end is off the old coefficients stay, as processing then skips this
    // filter.
    if (p.mono_below_hz >= 60.0f)
        biquad_core::set_section_coefficients(strip.side_high_pass,
                                              biquad_core::design_high_pass(corner(p.mono_below_hz), r, 0.707));
    strip.reverb.feedback = std::clamp(p.reverb_feedback, 0.0f, 0.999f);
    fx_core::set_reverb_damping(strip.reverb, p.reverb_damping);
    fx_core::CompressorSettings c{p.compressor_threshold_db, p.compressor_ratio, 14.0f, 110.0f, 5.0f,
                                  p.compressor_makeup_db};
    fx_core::configure_compressor(strip.compressor, c);
    fx_core::configure_limiter(strip.limiter, p.limiter_ceiling, limiter_release_ms);
    strip.params = p;
}

std::pair<float, float> process_master_strip(MasterStrip& strip, float left, float right, float send_left,
                                             float send_right) {
    const MasterStripParams& p = strip.params;
    float L = finite_or(left, 0.0f);
    float R = finite_or(right, 0.0f);
    // Bypass skips the limiter too, so a plain clamp to full scale bounds the output. Filter,
    // reverb and compressor states stand still meanwhile.
    if (!p.enabled) {
        L = std::clamp(L, -1.0f, 1.0f);
        R = std::clamp(R, -1.0f, 1.0f);
        meters::update_meters(strip.meters, strip.meter_decay, L, R);
        return {L, R};
    }
    // At or below 0.001 the reverb is not run at all, so its contents stay as they are until the
    // return is raised again.
    if (p.reverb_return > 0.001f) {
        float sl = finite_or(send_left, 0.0f), sr = finite_or(send_right, 0.0f);
        for (StereoSection& f : strip.send_filters) run(f, sl, sr);
        const auto [rl, rr] = fx_core::process_plate_reverb(strip.reverb, sl, sr);
        L += rl * p.reverb_return;
        R += rr * p.reverb_return;
    }
    run(strip.input_filter, L, R);
    if (std::fabs(p.low_shelf_db) > 0.05f) run(strip.low_shelf, L, R);
    if (std::fabs(p.low_mid_db) > 0.05f) run(strip.peak, L, R);
    if (std::fabs(p.high_shelf_db) > 0.05f) run(strip.high_shelf, L, R);

    const bool mono_low = p.mono_below_hz >= 60.0f;
    if (mono_low || std::fabs(p.width - 1.0f) > 0.005f) {
        float S = (L - R) / 2.0f;
        // Two large finite samples can overflow in the subtraction; a non-finite side must not
        // enter the filter's state, where it would persist.
        if (mono_low) S = process_biquad_section(strip.side_high_pass, std::isfinite(S) ? S : 0.0f);
        const float M = (L + R) / 2.0f;
        // With left 1, right 0 and width 1.5, mid and side are both 0.5, giving 1.25 and -0.25.
        L = M + p.width * S;
        R = M - p.width * S;
    }
    if (p.saturation > 0.005f) {
        const float k = 1.0f + 1.15f * p.saturation;
        const float a = 0.55f * p.saturation;
        // Dividing by tanh(k) maps an input of 1 back to 1, so the blend keeps full scale in place
        // while lifting smaller levels.
        const float norm = std::tanh(k);
        L = (1.0f - a) * L + a * std::tanh(k * L) / norm;
        R = (1.0f - a) * R + a * std::tanh(k * R) / norm;
    }
    if (p.compressor_enabled) {
        // One gain serves both sides, so compression does not shift the stereo balance.
        const float g = fx_core::compress_gain(strip.compressor, L, R);
        L = finite_or(L * g, 0.0f);
        R = finite_or(R * g, 0.0f);
    }
    const auto [l, r] = fx_core::limit_frame(strip.limiter, L, R);
    meters::update_meters(strip.meters, strip.meter_decay, l, r);
    return {l, r};
}

void reset_master_strip(MasterStrip& strip) {
    for (StereoSection* s : {&strip.input_filter, &strip.low_shelf, &strip.peak, &strip.high_shelf,
                             &strip.send_filters[0], &strip.send_filters[1]})
        clear(*s);
    biquad_core::clear_section(strip.side_high_pass);
    fx_core::clear_compressor_state(strip.compressor);
    fx_core::reset_plate_reverb(strip.reverb);
    // Only the limiter's moving state goes back; its ceiling and release stay configured.
    strip.limiter.gain = 1.0f;
    strip.limiter.hold_counter = 0;
}

}  // namespace strip_core::master
