#include "murrel-quindle-engine/service/harmony/beat_line.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace murrel_quindle_engine::service::harmony {

namespace {

constexpr double period_limit = 0.03;
constexpr std::size_t seed_beats = 16;
constexpr std::size_t seed_step = 4;
constexpr int growth_rounds = 12;
// A tracked beat this share of a period from the line lies on it; the last fit takes only the
// closer ones, so that beats sliding onto the line at the edge of its reach do not tilt it.
constexpr double reach = 0.1;
constexpr double close_reach = 0.06;
constexpr double beat_jitter = 0.015;  // seconds

struct Points {
    std::vector<double> k, t;
};

std::optional<BeatLine> least_squares(const Points& p) {
    const double n = static_cast<double>(p.k.size());
    if (p.k.size() < 2) return std::nullopt;
    double mk = 0.0, mt = 0.0;
    for (std::size_t i = 0; i < p.k.size(); ++i) mk += p.k[i], mt += p.t[i];
    mk /= n, mt /= n;
    double skk = 0.0, skt = 0.0;
    for (std::size_t i = 0; i < p.k.size(); ++i) skk += (p.k[i] - mk) * (p.k[i] - mk), skt += (p.k[i] - mk) * (p.t[i] - mt);
    if (!(skk > 0.0) || !(skt > 0.0)) return std::nullopt;
    BeatLine line;
    line.period = skt / skk;
    line.offset = mt - line.period * mk;
    line.inliers = p.k.size();
    return line;
}

// The beats within `share` of a period of the line, one per beat number (the nearer of two).
Points on_line(std::span<const double> times, const BeatLine& line, double share, double& held) {
    Points p;
    std::vector<double> residual;
    const double limit = share * line.period;
    for (const double t : times) {
        const double k = line.number_of(t);
        const double r = t - line.at(k);
        if (std::fabs(r) > limit) continue;
        if (!p.k.empty() && p.k.back() == k) {
            if (std::fabs(r) < std::fabs(residual.back())) p.t.back() = t, residual.back() = r;
            continue;
        }
        p.k.push_back(k), p.t.push_back(t), residual.push_back(r);
    }
    // How closely the line holds its beats: tracked beats jitter by a few milliseconds, whatever
    // the tempo, so a line through beats sliding onto it holds them less.
    const double sigma = std::min(beat_jitter, 0.04 * line.period);
    held = 0.0;
    for (const double r : residual) held += std::exp(-0.5 * (r / sigma) * (r / sigma));
    return p;
}

bool near_nominal(const BeatLine& line, double nominal) {
    return std::fabs(line.period - nominal) <= period_limit * nominal;
}

// A stretch's own line, its beats numbered by their gaps (a gap of about two periods is a beat
// the tracker left out).
std::optional<BeatLine> seed_line(std::span<const double> times, double nominal) {
    Points p;
    double number = 0.0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (i > 0) number += std::max(1.0, std::round((times[i] - times[i - 1]) / nominal));
        p.k.push_back(number), p.t.push_back(times[i]);
    }
    return least_squares(p);
}

struct Grown {
    BeatLine line;
    double held = 0.0;  // the beats it holds, each as closely as it holds them
};

std::optional<Grown> grow(std::span<const double> times, BeatLine line, double nominal) {
    std::size_t count = 0;
    double held = 0.0;
    for (int round = 0; round < growth_rounds; ++round) {
        const Points p = on_line(times, line, reach, held);
        if (p.k.size() == count && round > 0) break;
        count = p.k.size();
        const auto fitted = least_squares(p);
        if (!fitted || !near_nominal(*fitted, nominal)) break;
        line = *fitted;
    }
    const Points close = on_line(times, line, close_reach, held);
    if (const auto fitted = least_squares(close); fitted && near_nominal(*fitted, nominal)) {
        line.offset = fitted->offset, line.period = fitted->period;
    }
    line.inliers = on_line(times, line, reach, held).k.size();
    if (line.inliers < 2) return std::nullopt;
    return Grown{line, held};
}

}  // namespace

double BeatLine::number_of(double t) const { return std::round((t - offset) / period); }

std::optional<BeatLine> fit_beat_line(std::span<const double> times, double nominal) {
    if (times.size() < 2 || !(nominal > 0.0) || !std::isfinite(nominal)) return std::nullopt;
    std::optional<Grown> best;
    for (std::size_t from = 0; from == 0 || from + seed_beats / 2 < times.size(); from += seed_step) {
        const std::size_t count = std::min(seed_beats, times.size() - from);
        const auto seed = seed_line(times.subspan(from, count), nominal);
        if (!seed || !near_nominal(*seed, nominal)) continue;
        const auto grown = grow(times, *seed, nominal);
        if (!grown) continue;
        if (!best || grown->held > best->held) best = grown;
    }
    if (!best) return std::nullopt;
    return best->line;
}

}  // namespace murrel_quindle_engine::service::harmony
