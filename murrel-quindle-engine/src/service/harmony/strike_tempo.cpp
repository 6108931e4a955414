#include "murrel-quindle-engine/service/harmony/strike_tempo.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace murrel_quindle_engine::service::harmony {

namespace {

namespace slot = spectrum_core::extract::slot;

constexpr float strike_share = 0.3f;
constexpr double strike_gap = 0.1;
// The strike period must repeat this strongly, and nothing shorter (from a fifth of a second to
// 0.8 of it) more than this share of it: the song strikes once a period and holds between.
constexpr double repeats_clearly = 0.3, nothing_between = 0.5;
constexpr double shortest_lag = 0.2, inside_period = 0.8;
constexpr std::size_t least_strikes = 4;

double hop_of(std::span<const spectrum_core::FrameFeatures> frames) {
    return frames.size() < 2 ? 0.0 : static_cast<double>(frames[1][slot::time] - frames[0][slot::time]);
}

// Onset-strength peaks, at least `gap` seconds apart (the stronger of two closer ones kept).
std::vector<std::size_t> strikes(std::span<const spectrum_core::FrameFeatures> frames, double gap) {
    std::vector<std::size_t> out;
    const double hop = hop_of(frames);
    if (!(hop > 0.0)) return out;
    float strongest = 0.0f;
    for (const auto& f : frames) strongest = std::max(strongest, f[slot::raw_flux]);
    if (!(strongest > 0.0f)) return out;
    const auto apart = static_cast<std::size_t>(std::ceil(gap / hop));
    for (std::size_t i = 1; i + 1 < frames.size(); ++i) {
        const float v = frames[i][slot::raw_flux];
        if (v < strike_share * strongest || v < frames[i - 1][slot::raw_flux] || v < frames[i + 1][slot::raw_flux]) continue;
        if (!out.empty() && i - out.back() < apart) {
            if (v > frames[out.back()][slot::raw_flux]) out.back() = i;
            continue;
        }
        out.push_back(i);
    }
    return out;
}

}  // namespace

std::size_t strike_count(std::span<const spectrum_core::FrameFeatures> frames) {
    return strikes(frames, strike_gap).size();
}

namespace {

// The frames' flux, mean removed, and its energy.
std::pair<std::vector<double>, double> centred_flux(std::span<const spectrum_core::FrameFeatures> frames) {
    std::vector<double> x(frames.size());
    double mean = 0.0;
    for (std::size_t i = 0; i < frames.size(); ++i) mean += x[i] = frames[i][slot::raw_flux];
    mean /= static_cast<double>(std::max<std::size_t>(x.size(), 1));
    double energy = 0.0;
    for (double& v : x) v -= mean, energy += v * v;
    return {std::move(x), energy};
}

double autocorrelation(const std::vector<double>& x, double energy, std::size_t lag) {
    double sum = 0.0;
    for (std::size_t i = 0; i + lag < x.size(); ++i) sum += x[i] * x[i + lag];
    return sum / energy;
}

}  // namespace

BeatRepetition beat_repetition(std::span<const spectrum_core::FrameFeatures> frames, float bpm) {
    BeatRepetition out;
    const double hop = hop_of(frames);
    if (frames.size() < 16 || !(bpm > 0.0f) || !std::isfinite(bpm) || !(hop > 0.0)) return out;
    const auto [x, energy] = centred_flux(frames);
    if (!(energy > 0.0)) return out;
    const double beat = 60.0 / static_cast<double>(bpm) / hop;  // in frames
    for (std::size_t beats = 1; beats <= 8; ++beats) {
        const auto first = static_cast<std::size_t>(std::floor(beat * static_cast<double>(beats) * 0.97));
        const auto last = static_cast<std::size_t>(std::ceil(beat * static_cast<double>(beats) * 1.03));
        for (std::size_t lag = std::max<std::size_t>(first, 1); lag <= last && lag < x.size(); ++lag) {
            const double r = autocorrelation(x, energy, lag);
            if (r > out.strength[beats]) out.strength[beats] = r, out.lag[beats] = lag;
        }
    }
    return out;
}

namespace {

// The strike period (in frames) when the onsets repeat at it clearly and at nothing shorter.
std::optional<std::size_t> clear_period(const std::vector<double>& x, double energy, double hop, std::size_t lag,
                                        double strength) {
    if (strength < repeats_clearly) return std::nullopt;
    const auto from = static_cast<std::size_t>(std::ceil(shortest_lag / hop));
    const auto to = static_cast<std::size_t>(inside_period * static_cast<double>(lag));
    for (std::size_t l = from; l < to; ++l)
        if (autocorrelation(x, energy, l) > nothing_between * strength) return std::nullopt;
    return lag;
}

// The shortest lag up to a bar at the slowest tempo of `range` at which the onsets repeat
// nearly as strongly as at their best: the strikes' own period, found without a beat.
std::pair<std::size_t, double> own_period(const std::vector<double>& x, double energy, double hop, bpm_core::BpmRange range) {
    constexpr double nearly = 0.8;
    const auto from = static_cast<std::size_t>(std::ceil(shortest_lag / hop));
    const auto to = std::min(x.size(), static_cast<std::size_t>(240.0 / static_cast<double>(range.min) / hop) + 1);
    std::vector<double> r(to, 0.0);
    double strongest = 0.0;
    for (std::size_t lag = from; lag < to; ++lag) strongest = std::max(strongest, r[lag] = autocorrelation(x, energy, lag));
    for (std::size_t lag = from; lag < to; ++lag) {
        // A peak, not the slope towards one.
        const bool peak = r[lag] >= r[lag - 1] && (lag + 1 >= to || r[lag] >= r[lag + 1]);
        if (peak && r[lag] >= nearly * strongest && strongest > 0.0) return {lag, r[lag]};
    }
    return {0, 0.0};
}

}  // namespace

std::optional<bpm_core::TempoAnalysis> bar_strike_tempo(std::span<const spectrum_core::FrameFeatures> frames,
                                                        const bpm_core::TempoAnalysis& tempo, bpm_core::BpmRange range,
                                                        float duration) {
    const double hop = hop_of(frames);
    if (!(hop > 0.0)) return std::nullopt;
    const BeatRepetition repeats = beat_repetition(frames, tempo.bpm);
    const auto& at = repeats.strength;
    const auto& lag_of = repeats.lag;
    const auto best = static_cast<std::size_t>(std::max_element(at.begin() + 1, at.end()) - at.begin());
    const auto [x, energy] = centred_flux(frames);
    std::optional<std::size_t> lag;
    if (best == 3 || best == 5 || best == 6 || best == 7) {
        lag = clear_period(x, energy, hop, lag_of[best], at[best]);
    } else if (at[best] < pulse_heard && energy > 0.0) {
        // A beat whose multiples up to eight never meet the strikes (a sparse piano's bar read
        // as eleven beats of 173 BPM): the strikes' own period is the bar.
        const auto [own, strength] = own_period(x, energy, hop, range);
        if (own > 0) lag = clear_period(x, energy, hop, own, strength);
    }
    if (!lag) return std::nullopt;

    // The line through the strikes, each numbered by the periods since the first.
    const double period = static_cast<double>(*lag) * hop;
    const std::vector<std::size_t> hits = strikes(frames, 0.5 * period);
    if (hits.size() < least_strikes) return std::nullopt;
    const double t0 = frames[hits.front()][slot::time];
    double n = 0.0, mk = 0.0, mt = 0.0;
    std::vector<std::pair<double, double>> points;
    for (const std::size_t h : hits) {
        const double t = frames[h][slot::time];
        points.emplace_back(std::round((t - t0) / period), t);
    }
    for (const auto& [k, t] : points) n += 1.0, mk += k, mt += t;
    mk /= n, mt /= n;
    double skk = 0.0, skt = 0.0;
    for (const auto& [k, t] : points) skk += (k - mk) * (k - mk), skt += (k - mk) * (t - mt);
    if (!(skk > 0.0)) return std::nullopt;
    const double bar = skt / skk;
    if (!(std::fabs(bar - period) <= 0.03 * period)) return std::nullopt;
    const double origin = mt - bar * mk;

    double bpm = 240.0 / bar;
    while (bpm > static_cast<double>(range.max) && bpm / 2.0 >= static_cast<double>(range.min)) bpm /= 2.0;
    while (bpm < static_cast<double>(range.min) && bpm * 2.0 <= static_cast<double>(range.max)) bpm *= 2.0;
    const double step = 60.0 / bpm;
    bpm_core::TempoAnalysis out = tempo;
    out.beats.clear();
    const float confidence = tempo.beats.empty() ? tempo.confidence : tempo.beats.front().confidence;
    std::uint64_t index = 0;
    for (double k = std::ceil(-origin / step); origin + k * step <= static_cast<double>(duration); k += 1.0)
        out.beats.push_back({index++, static_cast<float>(origin + k * step), confidence});
    if (out.beats.size() < 2) return std::nullopt;
    out.downbeats = {static_cast<float>(origin)};
    out.bar_parity_from_drums = false;
    out.bpm = static_cast<float>(bpm);
    out.beat_interval = static_cast<float>(step);
    out.first_beat = out.beats.front().time;
    out.grid_modified = true;
    return out;
}

}  // namespace murrel_quindle_engine::service::harmony
