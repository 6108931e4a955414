/*
 * Passes stereo frames through a three-band equaliser, a linked compressor and a dry/wet blend
 * that carries the bypass. New settings are validated whole and then stored as follower targets;
 * frame processing glides toward them, the filter and compressor values in strides of several
 * frames and the two blend amounts frame by frame. A chain comes from configure_track_effects
 * already settled, and a reset settles it again at the stored settings. One that starts neutral
 * and bypassed hands frames straight through until an update asks for more.
 */
#include "fx-core/chain/track_effects.hpp"

#include <algorithm>
#include <cmath>

#include "fx-core/finite.hpp"

namespace fx_core::chain::track_effects {
namespace {

using biquad_core::EqBandSettings;
using biquad_core::FilterType;
using compressor::core::CompressorSettings;
using smoothing::Follower;

// Passed to advance_steps as the exponent, so the glide time does not depend on it. At 48 kHz a 12
// ms follower has a lag of 576 samples, and one update covers 1 - exp(-16 / 576), about 2.7 % of
// the remaining distance.
constexpr float update_interval = 16.0f;  // frames between parameter steps

struct BandShape {
    double frequency_hz;
    double q;
    FilterType type;
};
// Row i is paired by index with entry i of band_gains_of, so both must keep the order low, middle,
// high.
constexpr std::array<BandShape, 3> band_shapes{{
    {120.0, 0.707, FilterType::LowShelf},
    {1000.0, 0.8, FilterType::Peaking},
    {8000.0, 0.707, FilterType::HighShelf},
}};

std::array<float, 3> band_gains_of(const TrackEffectsSettings& s) {
    return {s.low_shelf_gain_db, s.middle_gain_db, s.high_shelf_gain_db};
}

// This order is the index order of compressor_values; configure_core reads the followers back by
// the same positions, so a change here must be made there too.
std::array<float, 6> values_of(const CompressorSettings& c) {
    return {c.threshold_db, c.ratio, c.attack_ms, c.release_ms, c.knee_db, c.makeup_db};
}

EqBandSettings band_settings(std::size_t i, float gain_db) {
    return {band_shapes[i].frequency_hz, gain_db, band_shapes[i].q, band_shapes[i].type};
}

// Bypass alone is not idle: with a non-zero band gain or the compressor enabled the chain keeps
// running behind the bypass, so its filters and detector are up to date when the bypass is lifted.
bool is_idle(const TrackEffectsSettings& s) {
    return s.low_shelf_gain_db == 0.0f && s.middle_gain_db == 0.0f && s.high_shelf_gain_db == 0.0f && s.bypass &&
           !s.compressor.enabled;
}

// The core follows the followed values; configure takes care of defaults and clamps.
void configure_core(TrackEffects& chain) {
    // Needs to be a named variable because configure_compressor takes a reference and writes the
    // sanitized values back into it.
    CompressorSettings followed{chain.compressor_values[0].current, chain.compressor_values[1].current,
                                chain.compressor_values[2].current, chain.compressor_values[3].current,
                                chain.compressor_values[4].current, chain.compressor_values[5].current};
    compressor::core::configure_compressor(chain.compressor, followed);
}

// Jumps every follower to the stored settings.
void settle_followers(TrackEffects& chain) {
    const auto gains = band_gains_of(chain.settings);
    for (std::size_t i = 0; i < 3; ++i)
        if (std::isfinite(gains[i])) chain.band_gains[i].current = chain.band_gains[i].target = gains[i];
    const auto values = values_of(chain.settings.compressor.values);
    for (std::size_t i = 0; i < 6; ++i)
        if (std::isfinite(values[i])) chain.compressor_values[i].current = chain.compressor_values[i].target = values[i];
    const float mix = chain.settings.compressor.enabled ? 1.0f : 0.0f;
    const float wet = chain.settings.bypass ? 0.0f : 1.0f;
    chain.compressor_mix.current = chain.compressor_mix.target = mix;
    chain.wet.current = chain.wet.target = wet;
    // The next frame then runs a parameter step, which finds current equal to target and
    // recalculates nothing.
    chain.update_countdown = 0;
}

void step_parameters(TrackEffects& chain) {
    // advance_steps returns false for a settled follower, so a band's coefficients are
    // recalculated only while its gain is gliding.
    for (std::size_t i = 0; i < 3; ++i)
        if (smoothing::advance_steps(chain.band_gains[i], update_interval))
            biquad_core::update_eq_band(chain.bands[i], band_settings(i, chain.band_gains[i].current));
    bool moved = false;
    // The |= steps all six followers; a short-circuiting || would leave the later ones standing
    // once one had moved.
    for (Follower& f : chain.compressor_values) moved |= smoothing::advance_steps(f, update_interval);
    if (moved) configure_core(chain);
}

float equalise(TrackEffects& chain, std::size_t channel, float x) {
    // The bands run in series, and the channel index picks which side's filter memory is used, so
    // left and right must keep 0 and 1.
    for (biquad_core::EqBand& band : chain.bands)
        x = static_cast<float>(biquad_core::process_eq_band(band, channel, static_cast<double>(x)));
    return x;
}

}  // namespace

std::expected<TrackEffects, TrackEffectsError> configure_track_effects(float sample_rate,
                                                                       const TrackEffectsSettings& settings) {
    if (auto valid = validate_track_effects(settings); !valid) return std::unexpected(valid.error());
    if (!std::isfinite(sample_rate) || sample_rate < 8000.0f || sample_rate > 384000.0f)
        return std::unexpected(TrackEffectsError{"sample rate"});

    TrackEffects chain;
    chain.sample_rate = sample_rate;
    chain.settings = settings;
    const auto gains = band_gains_of(settings);
    for (std::size_t i = 0; i < 3; ++i) chain.bands[i] = biquad_core::new_eq_band(band_settings(i, gains[i]), sample_rate);
    chain.compressor = compressor::core::new_compressor_core(std::max(sample_rate, 1000.0f), settings.compressor.values);

    const float samples_rate = std::max(sample_rate, 1.0f);
    // Both coefficients are per sample. The 12 ms one is applied 16 steps at a time by
    // step_parameters, the 8 ms one once per frame by advance.
    const float c12 = smoothing::one_pole_coefficient(0.012f * samples_rate);
    const float c8 = smoothing::one_pole_coefficient(0.008f * samples_rate);
    for (Follower& f : chain.band_gains) f.coefficient = c12;
    for (Follower& f : chain.compressor_values) f.coefficient = c12;
    chain.compressor_mix.coefficient = c8;
    chain.wet.coefficient = c8;
    settle_followers(chain);
    chain.idle = is_idle(settings);
    return chain;
}

std::expected<void, TrackEffectsError> update_track_effects(TrackEffects& chain, const TrackEffectsSettings& settings) {
    // A rejected record returns before anything is written, so the chain goes on with its former
    // settings and glides.
    if (auto valid = validate_track_effects(settings); !valid) return valid;
    if (settings == chain.settings) return {};
    // Idle can be lost here but not regained: returning to neutral settings still needs the
    // running path to glide there, and an early return in processing would cut that glide off.
    chain.idle = chain.idle && is_idle(settings);
    const auto gains = band_gains_of(settings);
    for (std::size_t i = 0; i < 3; ++i)
        if (std::isfinite(gains[i])) chain.band_gains[i].target = gains[i];
    const auto values = values_of(settings.compressor.values);
    for (std::size_t i = 0; i < 6; ++i)
        if (std::isfinite(values[i])) chain.compressor_values[i].target = values[i];
    chain.compressor_mix.target = settings.compressor.enabled ? 1.0f : 0.0f;
    chain.wet.target = settings.bypass ? 0.0f : 1.0f;
    chain.settings = settings;
    return {};
}

std::pair<float, float> process_track_effects(TrackEffects& chain, float left, float right) {
    if (chain.idle) return {left, right};
    if (chain.update_countdown == 0) {
        step_parameters(chain);
        // Counts 15 further frames down to 0, so parameters step on frames 0, 16, 32 and so on.
        chain.update_countdown = static_cast<std::uint64_t>(update_interval) - 1;
    } else {
        --chain.update_countdown;
    }

    const float d = finite_or_zero(left);
    const float e = finite_or_zero(right);
    float l = equalise(chain, 0, d);
    float r = equalise(chain, 1, e);

    // Measured after the equaliser, with one gain for both sides so the stereo image does not
    // shift. It runs even at mix 0, which keeps the gain reduction current for when the compressor
    // is faded in.
    const float g = compressor::core::compress_gain(chain.compressor, l, r);
    const float mix = smoothing::advance(chain.compressor_mix);
    // Mix 0 gives exactly 1 and mix 1 gives g; a gain of 0.5 at mix 0.5 gives 0.75. Makeup is part
    // of g and fades with it.
    const float applied = (g - 1.0f) * mix + 1.0f;
    l = finite_or_zero(l * applied);
    r = finite_or_zero(r * applied);

    const float wet = smoothing::advance(chain.wet);
    // The exact comparisons work because advance snaps to its target. Full bypass returns the
    // untouched arguments rather than d and e, after the filters and compressor have already taken
    // in the frame.
    if (wet == 0.0f) return {left, right};
    if (wet == 1.0f) return {l, r};
    return {(l - d) * wet + d, (r - e) * wet + e};
}

void reset_track_effects(TrackEffects& chain) {
    const auto gains = band_gains_of(chain.settings);
    // Coefficients may be halfway through a glide. Once the followers are settled step_parameters
    // sees no movement, so the final gains have to be written to the bands here.
    for (std::size_t i = 0; i < 3; ++i) {
        biquad_core::clear_eq_band(chain.bands[i]);
        biquad_core::update_eq_band(chain.bands[i], band_settings(i, gains[i]));
    }
    settle_followers(chain);
    compressor::core::clear_compressor_state(chain.compressor);
    // Must follow settle_followers, because it reads the followers' current values.
    configure_core(chain);
}

}  // namespace fx_core::chain::track_effects
