/*
 * Works on beat and onset times in seconds: it picks out downbeats, scores how even the beat grid
 * is, flags stretches of uneven tempo, refines a BPM estimate and chooses a time signature. The
 * beat measures other than downbeat picking share one path: times become positive intervals, and
 * their deviation divided by their mean gives a spread that does not depend on tempo. Beat times
 * are expected in ascending order. Too little data yields a neutral result, while an unusable BPM
 * yields an error. The only state kept between calls is the tempo in the tracker passed by the
 * caller.
 */
#include "velmora-dsp/features/beat_tracking/refinement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velmora-dsp/text.hpp"

namespace velmora_dsp::features::beat_tracking {

namespace {

// Mean and population standard deviation, summed in order.
struct Spread {
    float mean = 0.0f;
    float deviation = 0.0f;
};

// Needs at least one value, since an empty span would divide zero by zero; callers test for empty
// intervals first.
Spread spread_of(std::span<const float> values) {
    float sum = 0.0f;
    for (float v : values) sum += v;
    const float count = static_cast<float>(values.size());
    const float mean = sum / count;
    float squares = 0.0f;
    for (float v : values) squares += (v - mean) * (v - mean);
    return {mean, std::sqrt(squares / count)};
}

std::string bpm_text(float bpm) { return text::fixed(bpm, 2); }

}  // namespace

// Repeated or backward times give no interval, so the result can be shorter than times.size() - 1,
// or empty. Times 1.0, 1.5, 1.5, 2.0 give 0.5, 0.5.
std::vector<float> positive_intervals(std::span<const float> times) {
    std::vector<float> out;
    for (std::size_t k = 1; k < times.size(); ++k) {
        const float d = times[k] - times[k - 1];
        if (d > 0.0f) out.push_back(d);
    }
    return out;
}

Expected<std::vector<float>> detect_downbeats(std::span<const float> beats, float bpm,
                                              time_signature::TimeSignature signature) {
    if (beats.empty()) return std::vector<float>{};
    // Written as a negated comparison so that NaN is rejected too.
    if (!(bpm > 0.0f)) return fail(AnalysisError::invalid_input("Invalid BPM for downbeat detection: " + bpm_text(bpm)));
    const float bar = 60.0f / bpm * static_cast<float>(time_signature::beats_per_bar(signature));
    const float tolerance = 0.1f * bar;
    std::vector<float> out{beats[0]};
    for (std::size_t i = 1; i < beats.size(); ++i) {
        // The next bar is measured from the last accepted downbeat, not from the first beat, so
        // small drift does not add up. At 120 BPM in 4/4 a bar is 2.0 s, and a beat within 0.2 s
        // of that point is taken.
        if (std::fabs(beats[i] - (out.back() + bar)) <= tolerance) out.push_back(beats[i]);
    }
    return out;
}

Expected<float> compute_grid_stability(std::span<const float> beats, float bpm) {
    if (beats.size() < 2) return 0.0f;
    if (!(bpm > 0.0f)) return fail(AnalysisError::invalid_input("Invalid BPM for stability calculation: " + bpm_text(bpm)));
    const std::vector<float> intervals = positive_intervals(beats);
    if (intervals.empty()) return 0.0f;
    const Spread s = spread_of(intervals);
    if (s.mean <= 1e-10f) return 0.0f;
    // Maps the spread into a score up to 1, where 1 means equal intervals. Intervals 0.4 and 0.6
    // have mean 0.5 and deviation 0.1, giving 1 / 1.2, about 0.83.
    return 1.0f / (1.0f + s.deviation / s.mean);
}

namespace tempo_variation {

Expected<std::vector<TempoSegment>> detect_tempo_variation(std::span<const float> beats, float nominal_bpm) {
    // Short input returns one steady segment before the BPM is checked, so a bad BPM is not
    // reported here.
    if (beats.size() < 4) {
        if (beats.empty()) return std::vector<TempoSegment>{{0.0f, 0.0f, false}};
        return std::vector<TempoSegment>{{beats.front(), beats.back(), false}};
    }
    if (!(nominal_bpm > 1e-10f)) return fail(AnalysisError::invalid_input("Invalid nominal BPM: " + bpm_text(nominal_bpm)));
    const float first = beats.front();
    const float last = beats.back();
    if (last - first < 2.0f) return std::vector<TempoSegment>{{first, last, false}};

    // A quarter of the track, held between 4 and 8 s: 40 s of beats gives an 8 s window and a 4 s
    // hop. Neighbouring segments therefore overlap by half.
    const float window = std::clamp((last - first) * 0.25f, 4.0f, 8.0f);
    const float hop = window - 0.5f * window;
    std::vector<TempoSegment> out;
    for (float start = first; last > start; start += hop) {
        const float end = std::min(start + window, last);
        std::vector<float> inside;
        for (float t : beats) {
            if (start <= t && t <= end) inside.push_back(t);
        }
        // Two beats give a single interval, whose deviation is zero and says nothing about
        // variation. Skipped windows leave gaps in the output.
        if (inside.size() < 3) continue;
        const std::vector<float> intervals = positive_intervals(inside);
        if (intervals.empty()) continue;
        const Spread s = spread_of(intervals);
        const float cv = s.mean > 1e-10f ? s.deviation / s.mean : 0.0f;
        out.push_back({start, end, cv > 0.15f});
    }
    if (out.empty()) out.push_back({first, last, false});
    return out;
}

}  // namespace tempo_variation

namespace bayesian {

namespace {

std::int32_t saturating_round_i32(float value) {
    if (std::isnan(value)) return 0;
    const float r = std::round(value);
    // Converting an out-of-range float to an integer is undefined behaviour, so the limits are
    // handled before the cast.
    if (r >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

float likelihood(std::span<const float> onsets, float bpm) {
    const float period = 60.0f / bpm;
    const float reference = onsets.front();
    const float divisor = -(2.0f * 0.05f * 0.05f);
    float sum = 0.0f;
    for (float o : onsets) {
        const std::int32_t k = saturating_round_i32((o - reference) / period);
        const float r = o - (static_cast<float>(k) * period + reference);
        sum += r * r / divisor;
    }
    return std::exp(sum / static_cast<float>(onsets.size()));
}

}  // namespace

Expected<float> bayesian_tempo_update(BayesianTempoTracker& tracker, std::span<const float> onsets) {
    if (onsets.empty()) return fail(AnalysisError::invalid_input("Cannot update: no onsets provided"));
    const float current = tracker.current_bpm;
    if (!(current > 1e-10f && current <= 300.0f)) {
        return fail(AnalysisError::invalid_input("Invalid current BPM: " + bpm_text(current)));
    }
    // The search spans 5 BPM either side, cut to 60-180. For a current tempo such as 190 the range
    // is empty (185 to 180), so the loop is skipped and the tempo stays as it was.
    const float lo = std::max(current - 5.0f, 60.0f);
    const float hi = std::min(current + 5.0f, 180.0f);
    float best_likelihood = 0.0f;
    float best = current;
    int count = 0;
    for (float candidate = lo; candidate <= hi && count < 21; candidate += 0.5f, ++count) {
        const float l = likelihood(onsets, candidate);
        // Strict comparison keeps the lowest tempo on a tie, and keeps the current tempo if every
        // likelihood underflows to zero.
        if (l > best_likelihood) {
            best_likelihood = l;
            best = candidate;
        }
    }
    tracker.current_bpm = best;
    return best;
}

}  // namespace bayesian

namespace time_signature {

std::uint32_t beats_per_bar(TimeSignature signature) noexcept {
    switch (signature) {
        case TimeSignature::ThreeFour: return 3;
        case TimeSignature::SixEight: return 6;
        case TimeSignature::FourFour: break;
    }
    return 4;
}

std::string_view display(TimeSignature signature) noexcept {
    switch (signature) {
        case TimeSignature::ThreeFour: return "3/4";
        case TimeSignature::SixEight: return "6/8";
        case TimeSignature::FourFour: break;
    }
    return "4/4";
}

// Compares each interval with the one a candidate bar earlier; a metre whose pattern repeats at
// that distance scores higher.
Expected<TimeSignature> detect_time_signature(std::span<const float> beats, float bpm) {
    if (beats.size() < 8) return TimeSignature::FourFour;
    if (!(bpm > 1e-10f)) {
        return fail(AnalysisError::invalid_input("Invalid BPM for time signature detection: " + bpm_text(bpm)));
    }
    const std::vector<float> intervals = positive_intervals(beats);
    if (intervals.empty()) return TimeSignature::FourFour;
    const std::size_t n = intervals.size();
    const Spread s = spread_of(intervals);
    const float regularity = s.mean > 1e-10f ? 1.0f / (s.deviation / s.mean + 1.0f) : 0.5f;

    TimeSignature best = TimeSignature::FourFour;
    float best_score = -1.0f;
    for (TimeSignature candidate : {TimeSignature::FourFour, TimeSignature::ThreeFour, TimeSignature::SixEight}) {
        const std::size_t lag = beats_per_bar(candidate);
        float score = 0.0f;
        // Without more intervals than the lag there is no pair to compare, and the score stays 0.
        if (n > lag) {
            float sum = 0.0f;
            // A difference of 0.1 s at a mean of 0.5 s contributes 1 / 1.2, about 0.83; identical
            // intervals contribute 1.
            for (std::size_t k = lag; k < n; ++k) sum += 1.0f / (1.0f + std::fabs(intervals[k - lag] - intervals[k]) / s.mean);
            score = std::min(0.7f * sum / static_cast<float>(n - lag) + 0.3f * regularity, 1.0f);
        }
        // Ties go to the later candidate.
        if (score >= best_score) {
            best_score = score;
            best = candidate;
        }
    }
    return best;
}

}  // namespace time_signature

}  // namespace velmora_dsp::features::beat_tracking
