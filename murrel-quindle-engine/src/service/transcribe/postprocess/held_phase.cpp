/*
 * Tells whether a held string sounds on through a hit by checking that its harmonics keep their
 * phase. The audio is demodulated at each harmonic in overlapping windows before the hit, and a
 * straight line is fitted to the unwrapped phases. That line is carried past the hit and compared
 * with the phase measured there, together with the change in level. The window table is shared
 * state: through() sizes and fills it before demodulate() reads it.
 */
#include "murrel-quindle-engine/service/transcribe/postprocess/held_phase.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;
// Windows four periods of the fundamental long part its harmonics cleanly.
constexpr double periods_per_window = 4.0;
// Bounds on four periods: 50 Hz gives 80 ms, 100 Hz would give 40 ms and is raised to 46, and 31
// Hz would give 129 ms and is cut to 100.
constexpr double shortest_window_s = 0.046, longest_window_s = 0.100;
constexpr double step_s = 0.010;          // 50 Hz of frequency error before the phase wraps
constexpr double clear_of_hit_s = 0.010;  // the last window before ends this far before the hit
constexpr double longest_fit_s = 0.200;
constexpr std::array after_s = {0.020, 0.040, 0.060, 0.080, 0.100};
constexpr int most_harmonics = 10;
constexpr double highest_hz = 1500.0;
// A harmonic whose phase strays this far from a straight line before the hit beats with
// another sound: its phase says nothing.
constexpr double most_fit_error = 0.35;
constexpr double strong_share = 0.1;  // of the strongest harmonic's magnitude: 20 dB under it

// Brings an angle into the range from minus pi to pi.
double wrapped(double radians) noexcept { return std::remainder(radians, two_pi); }

struct Line {
    double phase = 0.0, slope = 0.0;  // at the last frame before the hit; radians per second
    double magnitude = 0.0;           // at that frame
    bool steady = false;
};

// A weighted straight line through unwrapped phases at times `t` (ascending).
Line fit(std::span<const double> t, std::span<const double> phase, std::span<const double> weight) {
    double sw = 0.0, st = 0.0, sp = 0.0;
    for (std::size_t k = 0; k < t.size(); ++k) {
        sw += weight[k];
        st += weight[k] * t[k];
        sp += weight[k] * phase[k];
    }
    Line line;
    // With no weight at all the line stays at its defaults, so it is not steady and through()
    // skips it. The same happens below when the frames have no spread in time, as with a single
    // frame.
    if (!(sw > 0.0)) return line;
    const double mt = st / sw, mp = sp / sw;
    double stt = 0.0, stp = 0.0;
    for (std::size_t k = 0; k < t.size(); ++k) {
        stt += weight[k] * (t[k] - mt) * (t[k] - mt);
        stp += weight[k] * (t[k] - mt) * (phase[k] - mp);
    }
    if (!(stt > 0.0)) return line;
    line.slope = stp / stt;
    const double last = t.back();
    // The phase is given at the last frame rather than at the mean, because through() extrapolates
    // from there.
    line.phase = mp + line.slope * (last - mt);
    double error = 0.0;
    for (std::size_t k = 0; k < t.size(); ++k) {
        const double e = phase[k] - (mp + line.slope * (t[k] - mt));
        error += weight[k] * e * e;
    }
    // The weighted root mean square of the residuals, in radians, so faint frames with unreliable
    // phase count for little.
    line.steady = std::sqrt(error / sw) <= most_fit_error;
    return line;
}

}  // namespace

StringPhase::StringPhase(const pcm_core::AudioBuffer& audio, PhaseReach reach)
    : audio_(audio), reach_(reach), channels_(audio.channel_count()), frames_(audio.frame_count()),
      rate_(static_cast<double>(audio.sample_rate)) {}

StringPhase::Demodulated StringPhase::demodulate(double centre_s, double hz, std::size_t length) const {
    Demodulated out;
    const auto first = static_cast<std::int64_t>(std::llround(centre_s * rate_)) - static_cast<std::int64_t>(length / 2);
    const double omega = two_pi * hz / rate_;
    // The phase is taken against the song's own clock, so a steady tone reads the same phase in every window.
    const double start_phase = std::fmod(omega * static_cast<double>(first), two_pi);
    // The oscillator starts at the conjugate phase, and each step turns it by a fixed rotation,
    // which spares a sine and cosine per sample.
    double c = std::cos(start_phase), s = -std::sin(start_phase);
    const double turn_c = std::cos(omega), turn_s = -std::sin(omega);
    for (std::size_t k = 0; k < length; ++k) {
        const std::int64_t i = first + static_cast<std::int64_t>(k);
        // Samples beyond either end of the audio count as silence. The oscillator still turns for
        // them, which keeps its phase tied to the sample index.
        if (i >= 0 && i < static_cast<std::int64_t>(frames_)) {
            const auto n = static_cast<std::size_t>(i);
            double x = 0.0;
            for (std::size_t ch = 0; ch < channels_; ++ch)
                x += audio_.planar ? audio_.samples[ch * frames_ + n] : audio_.samples[n * channels_ + ch];
            x *= window_[k];
            out.re += x * c;
            out.im += x * s;
        }
        const double nc = c * turn_c - s * turn_s;
        s = c * turn_s + s * turn_c;
        c = nc;
    }
    return out;
}

std::optional<PhaseThrough> StringPhase::through(double held_from, double hit, double until, int pitch) {
    if (channels_ == 0 || !(rate_ > 0.0)) return std::nullopt;
    const double f0 = pitch_frequency(pitch);
    const double window_seconds = std::clamp(periods_per_window / f0, shortest_window_s, longest_window_s);
    const auto length = static_cast<std::size_t>(std::llround(window_seconds * rate_));
    if (length < 8) return std::nullopt;
    // The table depends only on the length, so it is rebuilt only when that changes. It is a Hann
    // window taken at half-sample offsets.
    if (window_.size() != length) {
        window_.resize(length);
        for (std::size_t k = 0; k < length; ++k)
            window_[k] = 0.5 - 0.5 * std::cos(two_pi * (static_cast<double>(k) + 0.5) / static_cast<double>(length));
    }
    const double half = window_seconds / 2.0;
    // Times are window centres. With an 80 ms window and a hit at 2.000 s, the last centre is
    // 1.950, so that window ends at 1.990. The first centre is at most 200 ms earlier, and its
    // window stays clear of the held note's start.
    const double last_before = hit - clear_of_hit_s - half;
    const double first_before = std::max(held_from + reach_.clear_of_start_s + half, last_before - longest_fit_s);
    // N frames span N - 1 steps, so five frames need 40 ms. The tiny slack keeps rounding from
    // costing a frame.
    if (last_before - first_before < (reach_.least_fit_frames - 1) * step_s - 1e-9) return std::nullopt;
    std::vector<double> times;
    // Counted backwards so that one frame falls exactly on last_before, then reversed because the
    // unwrapping and the fit need ascending times.
    for (double t = last_before; t >= first_before - 1e-9; t -= step_s) times.push_back(t);
    std::ranges::reverse(times);

    std::array<double, most_harmonics> hz{};
    int count = 0;
    // At 200 Hz this keeps seven harmonics, up to 1400 Hz. A fundamental above the limit leaves
    // none.
    for (int h = 1; h <= most_harmonics && h * f0 <= highest_hz; ++h) hz[static_cast<std::size_t>(count++)] = h * f0;
    if (count == 0) return std::nullopt;

    std::array<Line, most_harmonics> lines{};
    std::vector<double> phase(times.size()), weight(times.size());
    for (int h = 0; h < count; ++h) {
        for (std::size_t k = 0; k < times.size(); ++k) {
            const Demodulated d = demodulate(times[k], hz[static_cast<std::size_t>(h)], length);
            const double p = std::atan2(d.im, d.re);
            // Adds the shortest turn from the frame before, so the phase runs on without jumps. A
            // harmonic 2 Hz sharp gains about 0.126 radians per 10 ms frame.
            phase[k] = k == 0 ? p : phase[k - 1] + wrapped(p - phase[k - 1]);
            weight[k] = std::hypot(d.re, d.im);
        }
        Line line = fit(times, phase, weight);
        line.magnitude = weight.back();
        lines[static_cast<std::size_t>(h)] = line;
    }

    double strongest = 0.0;
    // Only steady harmonics set the bar, so a loud one that beats with another sound cannot push
    // the others under it.
    for (int h = 0; h < count; ++h)
        if (lines[static_cast<std::size_t>(h)].steady) strongest = std::max(strongest, lines[static_cast<std::size_t>(h)].magnitude);
    std::optional<PhaseThrough> best;
    for (const double after : after_s) {
        const double centre = hit + after + half;
        // The offsets ascend, so once one window runs past the limit the later ones would too. If
        // not even the first fits, the result is empty.
        if (centre + half > until) break;
        double sum_cos = 0.0, before = 0.0, now = 0.0;
        int strong = 0;
        for (int h = 0; h < count; ++h) {
            const Line& line = lines[static_cast<std::size_t>(h)];
            if (!line.steady) continue;
            const Demodulated d = demodulate(centre, hz[static_cast<std::size_t>(h)], length);
            const double magnitude = std::hypot(d.re, d.im);
            // The level sums take in every steady harmonic, weak ones included, while the
            // alignment below uses only the strong ones.
            before += line.magnitude * line.magnitude;
            now += magnitude * magnitude;
            // Weighed alike: one loud harmonic in line by chance says little.
            if (line.magnitude < strong_share * strongest) continue;
            // The cosine is 1 when the phase lands on the line and -1 when it is opposite, and
            // needs no unwrapping. With 80 ms windows the first centre lies 110 ms past
            // last_before, so the 2 Hz sharp harmonic is expected to have gained about 1.38
            // radians.
            sum_cos += std::cos(std::atan2(d.im, d.re) - (line.phase + line.slope * (centre - last_before)));
            ++strong;
        }
        if (strong == 0 || !(before > 0.0)) continue;
        const auto alignment = static_cast<float>(sum_cos / strong);
        if (!best) best = PhaseThrough{alignment, strong, 0.0f};
        // The best window counts, so a string masked right after the hit can still show its phase
        // later.
        best->alignment = std::max(best->alignment, alignment);
        // The latest frame's level: a drum has died away there, a string struck again still sounds.
        best->level_change = static_cast<float>(std::log(std::max(now, 1e-30) / before));
    }
    return best;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
