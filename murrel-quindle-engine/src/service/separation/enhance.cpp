/*
 * Turns a stem into a gated mono signal and an enhanced version of it, and returns both.
 * enhance_bass_stem drives the chain: the gate comes first, then compression, saturation and a
 * boost around 800 Hz work on a copy of the gate's output. The gate takes its threshold from the
 * spread of levels in the stem itself, so quiet and loud stems are treated alike. Each stage puts
 * its samples in interleaved order first and clamps what it writes to -1..1. Processors are built
 * afresh in each call, so no filter or envelope state passes from one stem to the next.
 */
#include "murrel-quindle-engine/service/separation/enhance.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "biquad-core/filter_chain.hpp"
#include "fx-core/compressor/engine.hpp"
#include "fx-core/compressor/gate.hpp"
#include "fx-core/oversample/saturator.hpp"
#include "pcm-core/layout_conversion.hpp"
#include "resample-core/convert.hpp"

namespace murrel_quindle_engine::service::separation::dsp {

namespace {

// The initialisers are positional, so their order must follow the members of NoiseGateSettings.
// Only the threshold varies from stem to stem.
fx_core::NoiseGateSettings gate_settings(float threshold_db) {
    return fx_core::NoiseGateSettings{threshold_db, 6.0f, 1.0f, 55.0f, 90.0f, 120.0f, 18.0f};
}

constexpr float compressor_threshold_db = -18.0f, compressor_ratio = 3.0f;
constexpr float compressor_attack_ms = 40.0f, compressor_release_ms = 160.0f;
// A linear factor, 10^(7/20), because it is assigned straight to the compressor's makeup; a new
// value in decibels has to be converted the same way.
constexpr float compressor_makeup = 2.2387211f;  // +7 dB

fx_core::SaturatorSettings saturator_settings() {
    fx_core::SaturatorSettings s;
    s.drive_db = 4.0f;
    s.bias = 0.0f;
    s.tone = 0.5f;
    s.tone_hz = 2400.0f;
    s.tone_range_db = 12.0f;
    s.output_gain = 1.0f;
    s.stage_peak_db = 0.0f;
    s.stage_peak_hz = 750.0f;
    s.curve = 1;         // tanh with antiderivative antialiasing
    s.oversampling = 2;  // four times
    return s;
}

constexpr float presence_hz = 800.0f, presence_db = 6.0f, presence_q = 0.7f;

float clamp_unit(float x) { return std::clamp(x, -1.0f, 1.0f); }

// Later stages index samples as f * channels + c, which holds only for interleaved data. A buffer
// already in that order is returned without conversion.
pcm_core::AudioBuffer interleaved(pcm_core::AudioBuffer buffer) {
    if (!buffer.planar) return buffer;
    return pcm_core::to_interleaved(buffer);
}

// round(x) converted to a count: negative or undefined values give 0, huge ones the maximum.
std::uint64_t saturating_count(double x) {
    const double r = std::round(x);
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as
    // 0.
    if (!(r > 0.0)) return 0;
    // The literal rounds to 2^64 as a double, and converting a value that large to 64 bits would
    // be undefined. The next double below it still fits.
    if (r >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(r);
}

// Runs every sample of each channel through its own processor, clamping what comes out.
template <class MakeProcessor>
void per_channel(pcm_core::AudioBuffer& buffer, MakeProcessor make) {
    // Callers must have ruled out zero channels, which would divide by zero below, and must pass
    // interleaved samples.
    const std::size_t channels = static_cast<std::size_t>(buffer.channel_count());
    const std::size_t frames = buffer.samples.size() / channels;
    std::vector<float> channel(frames);
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t f = 0; f < frames; ++f) channel[f] = buffer.samples[f * channels + c];
        // The callable builds its processor inside this call, so filter memory from one channel
        // can't leak into the next.
        make(channel);
        for (std::size_t f = 0; f < frames; ++f) buffer.samples[f * channels + c] = clamp_unit(channel[f]);
    }
}

// Fewer samples than channels means there isn't even one whole frame.
bool nothing_to_process(const pcm_core::AudioBuffer& buffer) {
    const std::uint64_t channels = buffer.channel_count();
    return channels == 0 || buffer.sample_rate == 0 || buffer.samples.size() < channels;
}

}  // namespace

// Picks the nearest rank without interpolating, so the input must already be ascending. With 11
// values and q = 0.2 the index is 0.2 * 10 = 2, the third smallest. A q above 1 gives the last
// value, a negative one the first.
float percentile_of_sorted(const std::vector<float>& sorted, double q) {
    if (sorted.empty()) return 0.0f;
    const std::uint64_t index = std::min<std::uint64_t>(saturating_count(q * double(sorted.size() - 1)), sorted.size() - 1);
    return sorted[index];
}

// Measures RMS over 50 ms blocks and places the threshold at four times the 20th percentile or
// 0.08 of the 90th, whichever is lower, so that a high quiet level can't push the gate up into the
// loud passages. With p20 = 0.001 and p90 = 0.2 the candidates are 0.004 and 0.016; 0.004 wins and
// gives about -48 dB.
float adaptive_gate_threshold_db(const pcm_core::AudioBuffer& buffer) {
    constexpr float nothing = -90.0f;
    const std::uint64_t channels = buffer.channel_count();
    if (channels == 0 || buffer.samples.size() < channels || buffer.sample_rate == 0) return nothing;
    const std::size_t frames = buffer.samples.size() / channels;
    // At 44100 Hz this is 2205 frames. The minimum of 1 keeps the block loop advancing at very low
    // rates.
    const std::size_t block = std::max<std::uint64_t>(saturating_count(0.05 * buffer.sample_rate), 1);
    std::vector<float> levels;
    levels.reserve(frames / block + 1);
    for (std::size_t start = 0; start < frames; start += block) {
        const std::size_t end = std::min(frames, start + block);
        double sum = 0.0;
        for (std::size_t f = start; f < end; ++f)
            for (std::size_t c = 0; c < channels; ++c) {
                const double x = buffer.planar ? buffer.samples[c * frames + f] : buffer.samples[f * channels + c];
                sum += x * x;
            }
        // Divides by the samples actually summed, so a short last block isn't read as quieter than
        // it is.
        const double rms = std::sqrt(sum / double((end - start) * channels));
        // A NaN level would break the ordering that the sort below relies on.
        if (std::isfinite(rms)) levels.push_back(static_cast<float>(rms));
    }
    if (levels.empty()) return nothing;
    std::sort(levels.begin(), levels.end());
    const float p20 = percentile_of_sorted(levels, 0.2), p90 = percentile_of_sorted(levels, 0.9);
    // The floors keep the logarithm away from zero: a silent stem gives 0.000001, or -120 dB,
    // which the clamp then raises to -72.
    const float level = std::min(std::max(4.0f * p20, 0.000001f), std::max(0.08f * p90, 0.000001f));
    return std::clamp(20.0f * std::log10(std::max(level, 0.00000001f)), -72.0f, -30.0f);
}

std::expected<pcm_core::AudioBuffer, std::string> gate_stem_adaptive(const pcm_core::AudioBuffer& stem) {
    using resample_core::finite::convert::ConformSpec;
    auto conformed = resample_core::finite::convert::conform_audio_copy(ConformSpec{pcm_core::Mono{}, std::nullopt, false}, stem);
    if (!conformed) return std::unexpected(resample_core::describe_resample_error(conformed.error()));
    pcm_core::AudioBuffer mono = interleaved(std::move(*conformed));
    if (mono.sample_rate == 0 || mono.samples.empty()) return mono;

    const float rate = static_cast<float>(mono.sample_rate);
    fx_core::NoiseGate gate = fx_core::new_noise_gate(rate);
    // The threshold is measured on the mono mix, not on the incoming stem, because mixing channels
    // down can change the level and the gate sees only the mix.
    fx_core::NoiseGateSettings settings = gate_settings(adaptive_gate_threshold_db(mono));
    fx_core::configure_noise_gate(gate, settings);
    // Over the release time on silence the straight ramp closes the gate before the song starts.
    const std::uint64_t priming = std::max<std::uint64_t>(saturating_count(0.09 * mono.sample_rate), 1);
    // Primes after the settings are in place and before the first real sample. At 44100 Hz that is
    // 3969 + 1 samples; the test keeps the addition from wrapping at the maximum count.
    fx_core::prime_noise_gate(gate, priming == std::numeric_limits<std::uint64_t>::max() ? priming : priming + 1);
    for (float& x : mono.samples) x = clamp_unit(fx_core::gate_sample(gate, x));
    return mono;
}

// Works on its own copy, so the caller's buffer stays as it was unless it is moved in.
pcm_core::AudioBuffer compress_stem(pcm_core::AudioBuffer buffer) {
    buffer = interleaved(std::move(buffer));
    const std::size_t channels = static_cast<std::size_t>(buffer.channel_count());
    if (channels == 0 || buffer.sample_rate == 0) return buffer;
    fx_core::RmsCompressor compressor =
        fx_core::new_rms_compressor(static_cast<float>(buffer.sample_rate), compressor_threshold_db, compressor_ratio,
                                    compressor_attack_ms, compressor_release_ms);
    compressor.makeup = compressor_makeup;
    float* s = buffer.samples.data();
    if (channels == 1) {
        for (float& x : buffer.samples) x = clamp_unit(fx_core::compress_sample(compressor, x));
        return buffer;
    }
    const std::size_t frames = buffer.samples.size() / channels;
    for (std::size_t f = 0; f < frames; ++f) {
        float* frame = s + f * channels;
        // One linked step yields both sides of the frame, so the pair has to be passed together
        // and in time order.
        const auto [left, right] = fx_core::compress_stereo_linked(compressor, frame[0], frame[1]);
        frame[0] = clamp_unit(left);
        frame[1] = clamp_unit(right);
        for (std::size_t c = 2; c < channels; ++c) frame[c] = clamp_unit(fx_core::compress_sample(compressor, frame[c]));
    }
    return buffer;
}

pcm_core::AudioBuffer saturate_stem(pcm_core::AudioBuffer buffer) {
    buffer = interleaved(std::move(buffer));
    if (nothing_to_process(buffer)) return buffer;
    const float rate = static_cast<float>(buffer.sample_rate);
    per_channel(buffer, [rate](std::vector<float>& channel) {
        // The saturator gets the whole channel at once and rewrites it in place; per_channel then
        // copies the result back.
        fx_core::Saturator saturator = fx_core::new_saturator(rate, saturator_settings());
        fx_core::process_saturator(saturator, channel);
    });
    return buffer;
}

pcm_core::AudioBuffer boost_stem_presence(pcm_core::AudioBuffer buffer) {
    buffer = interleaved(std::move(buffer));
    if (nothing_to_process(buffer)) return buffer;
    const float rate = static_cast<float>(buffer.sample_rate);
    per_channel(buffer, [rate](std::vector<float>& channel) {
        biquad_core::FilterChain chain;
        // A 6 dB peak roughly doubles the amplitude at its centre, so a tone of 0.6 at 800 Hz
        // would reach about 1.2. The clamp in per_channel holds it to 1.
        biquad_core::push_peaking_section(chain, presence_hz, presence_db, rate, presence_q);
        for (float& x : channel) x = biquad_core::process_biquad_chain(chain, x);
    });
    return buffer;
}

std::expected<EnhancedStem, std::string> enhance_bass_stem(const pcm_core::AudioBuffer& stem) {
    try {
        auto gated = gate_stem_adaptive(stem);
        if (!gated) return std::unexpected(gated.error());
        // The gated signal is passed as an lvalue and so copied, because the next line still has
        // to move it into the result.
        pcm_core::AudioBuffer enhanced = boost_stem_presence(saturate_stem(compress_stem(*gated)));
        return EnhancedStem{std::move(*gated), std::move(enhanced)};
    } catch (const std::bad_alloc&) {
        // Covers an allocation failure in any of the stages, so callers get it as an ordinary
        // error string.
        return std::unexpected("bass stem enhancement ran out of memory");
    }
}

}  // namespace murrel_quindle_engine::service::separation::dsp
