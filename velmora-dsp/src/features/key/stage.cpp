/*
 * Turns chroma frames and their energies into one key with a confidence and a clarity. The frames
 * are first sharpened, smoothed and trimmed as configured, then weighted by tonality and energy.
 * One of four detections follows: two profile sets combined, windows of several lengths, a vote of
 * equal windows, or a single pass. At the end the mean chroma is compared with all 24 profiles,
 * which can overrule the detected key and supplies both reported figures. Frame weights are only
 * views, so the values behind them must outlive the detection.
 */
#include "velmora-dsp/features/key/stage.hpp"

#include <algorithm>
#include <cmath>

#include "velmora-dsp/features/chroma/conditioning.hpp"

namespace velmora_dsp::features::key::stage {

using detector::detect_key;
using key_clarity::compute_key_clarity;

namespace {

// No weights stay no weights, which the detection treats as equal frames. Otherwise the result
// views the same values, and start + length must lie within them.
FrameWeights slice(const FrameWeights& weights, std::size_t start, std::size_t length) {
    if (!weights) return std::nullopt;
    return weights->subspan(start, length);
}

// A switch ratio of 0 disables the change between major and minor but leaves the leading-tone
// bonus in effect.
ModeCheck mode_check_of(const AnalysisConfig& c) {
    return {c.key_mode_margin, c.key_mode_check ? c.key_mode_switch_ratio : 0.0f, c.key_leading_tone_bonus,
            c.key_leading_tone_weight};
}

// The single detection: with the mode check when it can change anything, else the plain one.
Expected<KeyDetectionResult> single_detection(ChromaFrames frames, const templates::KeyTemplates& templates,
                                              const FrameWeights& weights, bool use_check, const ModeCheck& check) {
    if (use_check) return detect_key_with_mode_check(frames, templates, weights, check);
    return detect_key(frames, templates, weights);
}

// Window scores arrive sorted, so each is put back by its key. acc itself must stay in key_index
// order until the voting is over.
void accumulate(std::vector<KeyScore>& acc, const std::vector<KeyScore>& scores, float factor) {
    for (const auto& s : scores) acc[key_index(s.key)].score += s.score * factor;
}

// Lets overlapping windows vote on the key. Each window adds its scores multiplied by its clarity,
// so a passage with a clear leader counts for more than a vague one. Weights, when present, must
// cover all frames, because they are cut to the same windows.
Expected<KeyDetectionResult> windowed_key_vote(ChromaFrames frames, const templates::KeyTemplates& templates,
                                               const FrameWeights& weights, const AnalysisConfig& c) {
    const std::uint64_t length = c.key_window_length;
    const float threshold = std::clamp(c.key_window_min_clarity, 0.0f, 1.0f);
    const bool use_check = c.key_mode_check || c.key_leading_tone_bonus;
    const ModeCheck check = mode_check_of(c);
    std::vector<KeyScore> acc = zero_key_scores();
    bool counted = false;
    for (std::uint64_t start : vote_window_starts(frames.size(), length, c.key_window_hop)) {
        auto window = single_detection(frames.subspan(start, length), templates, slice(weights, start, length), use_check, check);
        if (!window) return fail(window.error());
        const float clarity = compute_key_clarity(window->scores);
        if (clarity >= threshold) {
            counted = true;
            accumulate(acc, window->scores, clarity);
        }
    }
    // If no window was clear enough, all frames are judged in one pass.
    if (!counted) return single_detection(frames, templates, weights, use_check, check);
    detector::sort_scores(acc);
    return detector::result_from_sorted(std::move(acc));
}

// Mean chroma whose spread is below this share of its mean counts as partly flat.
constexpr float full_contrast = 0.3f;
// Correlations up to this are what tonally empty material reaches.
constexpr float correlation_floor = 0.6f;

// A vote's key gives way to one whose profile fits the mean chroma by this much better: sums
// of window scores can favour the relative key of a song whose notes say otherwise.
constexpr float clearly_better_fit = 0.1f;

// Both sides are centred on their own mean, so only the shape counts, not the level. A flat input
// has no shape and gives 0, which also avoids dividing by zero.
float pearson(const std::array<float, 12>& a, const templates::Template& b) {
    float ma = 0.0f, mb = 0.0f;
    for (std::size_t i = 0; i < 12; ++i) {
        ma += a[i] / 12.0f;
        mb += b[i] / 12.0f;
    }
    float ab = 0.0f, aa = 0.0f, bb = 0.0f;
    for (std::size_t i = 0; i < 12; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 1e-20f && bb > 1e-20f ? ab / std::sqrt(aa * bb) : 0.0f;
}

// Stretches the range from 0.6 to 1 over 0 to 1: a correlation of 0.8 becomes 0.5, and 0.6 or less
// becomes 0.
float on_fit_scale(float correlation) {
    return std::clamp((correlation - correlation_floor) / (1.0f - correlation_floor), 0.0f, 1.0f);
}

}  // namespace

// Compares the summed chroma with every profile, in key_index order. The sum need not be divided
// by the total weight, because the correlation and the contrast are both ratios in which that
// factor cancels.
KeyFit key_fit(ChromaFrames frames, const FrameWeights& weights, const templates::KeyTemplates& templates) {
    std::array<float, 12> mean{};
    const std::size_t n = weights ? std::min(weights->size(), frames.size()) : frames.size();
    for (std::size_t i = 0; i < n; ++i) {
        const float w = weights ? (*weights)[i] : 1.0f;
        if (!(w > 0.0f)) continue;
        for (std::size_t c = 0; c < 12 && c < frames[i].size(); ++c) mean[c] += w * frames[i][c];
    }
    float average = 0.0f;
    for (float v : mean) average += v / 12.0f;
    float variance = 0.0f;
    for (float v : mean) variance += (v - average) * (v - average) / 12.0f;
    // Correlation ignores how weak a pattern is, so nearly flat chroma could still match a profile
    // well. The contrast counters that: a deviation of 0.15 of the average halves every
    // correlation, and 0.3 or more leaves them whole.
    const float contrast = average > 1e-20f ? std::min(std::sqrt(variance) / average / full_contrast, 1.0f) : 0.0f;
    KeyFit fit;
    for (std::size_t t = 0; t < 12; ++t) {
        fit.correlation[t] = contrast * pearson(mean, templates.major[t]);
        fit.correlation[12 + t] = contrast * pearson(mean, templates.minor[t]);
    }
    return fit;
}

// Uses the best correlation among all keys, so it tells how tonal the material is, whichever key
// was chosen.
float fit_clarity(const KeyFit& fit) {
    return on_fit_scale(*std::max_element(fit.correlation.begin(), fit.correlation.end()));
}

float fit_confidence(const KeyFit& fit, DetectedKey chosen) {
    const std::size_t own = key_index(chosen);
    // -1 is the lowest a correlation can be, so any other key replaces it.
    float other = -1.0f;
    for (std::size_t k = 0; k < 24; ++k) {
        if (k != own) other = std::max(other, fit.correlation[k]);
    }
    // A margin of 0.1 is as clear as the relative and dominant keys ever leave a tonal song.
    const float margin = std::clamp((fit.correlation[own] - other) / 0.1f, 0.0f, 1.0f);
    return on_fit_scale(fit.correlation[own]) * (0.75f + 0.25f * margin);
}

// Keeps the voted key unless the best one leads it by more than 0.1: a vote at 0.70 stands against
// 0.78 but yields to 0.85.
DetectedKey better_fitting_key(const KeyFit& fit, DetectedKey voted) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < 24; ++k) {
        if (fit.correlation[k] > fit.correlation[best]) best = k;
    }
    if (!(fit.correlation[best] > fit.correlation[key_index(voted)] + clearly_better_fit)) return voted;
    // Reverses key_index: position 21 is minor with tonic 9.
    const auto tonic = static_cast<std::uint32_t>(best % 12);
    return best < 12 ? DetectedKey::major(tonic) : DetectedKey::minor(tonic);
}

// Lists the starts of windows that fit completely: 300 frames with length 120 and hop 60 give 0,
// 60, 120 and 180. Frames after the last full window belong to none.
std::vector<std::uint64_t> vote_window_starts(std::uint64_t n, std::uint64_t length, std::uint64_t hop) {
    std::vector<std::uint64_t> out;
    // A hop longer than the window would skip frames between windows, so it is cut to the length.
    // A zero length or hop gives no windows, where the loop would otherwise never advance.
    const std::uint64_t step = std::min(length, hop);
    if (step == 0) return out;
    // length <= n is tested first because n - length would wrap for a short input.
    for (std::uint64_t start = 0; length <= n && start <= n - length; start += step) out.push_back(start);
    return out;
}

// One minus the entropy of the frame's shares, relative to the largest possible for twelve values.
// Twelve equal shares have an entropy of log 12, about 2.485, and give 0; all energy in one value
// gives 1. A silent or empty frame also gives 0.
float chroma_tonality(std::span<const float> frame) {
    float sum = 0.0f;
    for (float v : frame) sum += v;
    if (frame.empty() || sum <= 1e-12f) return 0.0f;
    float entropy = 0.0f;
    for (float v : frame) {
        const float p = v / sum;
        // Tiny shares are skipped because the logarithm of 0 is not finite, while their part in
        // the entropy tends to 0.
        if (p > 1e-12f) entropy += p * std::log(p);
    }
    return std::clamp(1.0f - (-entropy) / 2.4849067f, 0.0f, 1.0f);
}

// Runs the plain detection, then looks again at the choice between major and minor on the same
// root. Without the bonus and with a ratio of 0, the plain result is returned as it is, and so it
// is when the weights sum to almost nothing.
Expected<KeyDetectionResult> detect_key_with_mode_check(ChromaFrames frames, const templates::KeyTemplates& templates,
                                                        const FrameWeights& weights, const ModeCheck& check) {
    auto base = detect_key(frames, templates, weights);
    if (!base) return base;
    const float ratio = std::clamp(check.switch_ratio, 0.0f, 1.0f);
    if (!check.leading_tone_bonus && ratio == 0.0f) return base;

    std::array<float, 12> profile{};
    float mass = 0.0f;
    if (weights) {
        const std::size_t n = std::min(weights->size(), frames.size());
        for (std::size_t i = 0; i < n; ++i) {
            const float w = (*weights)[i];
            if (!(w > 0.0f)) continue;
            for (std::size_t c = 0; c < 12; ++c) profile[c] += w * frames[i][c];
            mass += w;
        }
    } else {
        for (const auto& f : frames) {
            for (std::size_t c = 0; c < 12; ++c) profile[c] += f[c];
        }
        mass = static_cast<float>(frames.size());
    }
    if (mass <= 1e-9f) return base;
    float total = 0.0f;
    for (float v : profile) total += v;
    // Turns the sums into shares of 1, so the comparisons below do not depend on loudness or on
    // the number of frames.
    if (total > 1e-9f) {
        for (float& v : profile) v /= total;
    }
    auto at = [&](std::uint32_t i) { return profile[i % 12]; };

    std::vector<KeyScore> scores = base->scores;
    if (check.leading_tone_bonus && check.leading_tone_weight > 0.0f) {
        // Minor keys gain when the note a semitone below the tonic outweighs the one two semitones
        // below, and lose in the opposite case. For tonic 9 this compares pitch classes 8 and 7.
        for (auto& s : scores) {
            if (s.key.mode != Mode::Minor) continue;
            s.score += check.leading_tone_weight * mass * (at(s.key.tonic + 11) - at(s.key.tonic + 10));
        }
    }
    // The bonus may have changed the order, and the root is read from the first entry.
    detector::sort_scores(scores);
    const std::uint32_t root = scores[0].key.tonic;
    const Mode first_mode = scores[0].key.mode;

    // One note must exceed the other by this factor to count as evidence: a margin of 0.1 asks for
    // more than 1.1 times as much. Closer pairs count for neither mode.
    const float f = 1.0f + std::max(check.margin, 0.0f);
    float minor_evidence = 0.0f, major_evidence = 0.0f;
    // The steps at which minor differs from major on the same root: 3 against 4, 8 against 9 and
    // 10 against 11 semitones. The third tells the modes apart best and counts double.
    const std::pair<std::uint32_t, float> pairs[] = {{3, 2.0f}, {8, 1.0f}, {10, 1.0f}};
    for (const auto& [minor_step, factor] : pairs) {
        const float a = at(root + minor_step);
        const float b = at(root + minor_step + 1);
        if (a > f * b) minor_evidence += factor * std::fabs(a - b);
        if (b > f * a) major_evidence += factor * std::fabs(a - b);
    }
    // The list is sorted by now, so a key has to be searched for and cannot be indexed.
    auto score_of = [&](DetectedKey k) {
        for (const auto& s : scores) {
            if (s.key == k) return s.score;
        }
        return 0.0f;
    };
    DetectedKey chosen{first_mode, root};
    if (minor_evidence + major_evidence > 1e-9f && ratio > 0.0f) {
        const float g = 1.0f + 0.5f * std::max(check.margin, 0.0f);
        const float s_major = score_of(DetectedKey::major(root));
        const float s_minor = score_of(DetectedKey::minor(root));
        // Two conditions must hold for a switch: the notes favour the other mode, and its score is
        // close enough. With a ratio of 0.9 and a minor score of 1.0, major needs at least 0.9.
        // The root never changes here.
        if (first_mode == Mode::Minor && major_evidence > g * minor_evidence && s_minor > 0.0f && s_major >= ratio * s_minor) {
            chosen = DetectedKey::major(root);
        } else if (first_mode == Mode::Major && minor_evidence > g * major_evidence && s_major > 0.0f &&
                   s_minor >= ratio * s_major) {
            chosen = DetectedKey::minor(root);
        }
    }
    // After a switch the chosen key need not have the highest score. The strongest other key may
    // then be above it, and the clamp turns the negative lead into 0.
    const float s = score_of(chosen);
    float other = 0.0f;
    for (const auto& e : scores) {
        if (!(e.key == chosen)) other = std::max(other, e.score);
    }
    KeyDetectionResult out;
    out.key = chosen;
    out.confidence = s > 0.0f ? std::clamp((s - other) / s, 0.0f, 1.0f) : 0.0f;
    out.top_keys.assign(scores.begin(), scores.begin() + 3);
    // Makes sure the chosen key appears among the top three by putting it in third place if it is
    // missing.
    if (std::none_of(out.top_keys.begin(), out.top_keys.end(), [&](const KeyScore& k) { return k.key == chosen; })) {
        out.top_keys.back() = {chosen, s};
    }
    // The scores stay in sorted order even after a switch, so the first entry can differ from the
    // reported key.
    out.scores = std::move(scores);
    return out;
}

// Runs the plain detection with both profile sets and averages the scores key by key.
Expected<KeyDetectionResult> detect_key_ensemble(ChromaFrames frames, const FrameWeights& weights, float kk_weight,
                                                 float alt_weight) {
    auto r1 = detect_key(frames, templates::build_key_templates(false), weights);
    if (!r1) return r1;
    auto r2 = detect_key(frames, templates::build_key_templates(true), weights);
    if (!r2) return r2;
    const float sum = kk_weight + alt_weight;
    // Only the proportion of the weights matters: 0.6 and 0.2 become 0.75 and 0.25. If their sum
    // is not above zero, both sets count half.
    const float a = sum > 1e-9f ? kk_weight / sum : 0.5f;
    const float b = sum > 1e-9f ? alt_weight / sum : 0.5f;
    // Each result is sorted in its own way, so both are brought back to key_index order before
    // they are added.
    std::vector<float> s1(24, 0.0f), s2(24, 0.0f);
    for (const auto& s : r1->scores) s1[key_index(s.key)] = s.score;
    for (const auto& s : r2->scores) s2[key_index(s.key)] = s.score;
    std::vector<KeyScore> combined = zero_key_scores();
    for (std::size_t i = 0; i < 24; ++i) combined[i].score = a * s1[i] + b * s2[i];
    detector::sort_scores(combined);
    return detector::result_from_sorted(std::move(combined));
}

// Lets windows of several lengths vote together. A window counts by its clarity times the weight
// of its length, and windows below min_clarity are left out.
Expected<KeyDetectionResult> detect_key_multi_scale(ChromaFrames frames, const templates::KeyTemplates& templates,
                                                    const FrameWeights& weights, std::span<const std::uint64_t> lengths,
                                                    std::uint64_t hop, float min_clarity,
                                                    std::optional<std::span<const float>> scale_weights,
                                                    bool mode_check, const ModeCheck& check) {
    if (frames.empty()) return fail(AnalysisError::invalid_input("Empty chroma vectors"));
    if (lengths.empty()) return fail(AnalysisError::invalid_input("No segment lengths provided for multi-scale detection"));
    const bool use_check = mode_check || check.leading_tone_bonus;
    ModeCheck used = check;
    if (!mode_check) used.switch_ratio = 0.0f;
    // A hop of 0 would leave start unchanged and the loop below would never end.
    const std::uint64_t step = std::max<std::uint64_t>(hop, 1);
    const std::uint64_t n = frames.size();
    std::vector<KeyScore> acc = zero_key_scores();
    float total = 0.0f;
    std::uint64_t counted = 0;
    for (std::size_t j = 0; j < lengths.size(); ++j) {
        const std::uint64_t length = lengths[j];
        if (length == 0 || length > n) continue;
        float scale = 1.0f;
        // Lengths without a weight of their own count as 1, while a weight of zero or less
        // switches its length off.
        if (scale_weights && j < scale_weights->size()) {
            scale = (*scale_weights)[j];
            if (scale <= 0.0f) continue;
        }
        for (std::uint64_t start = 0; start + length <= n; start += step) {
            // A window that the weights do not fully cover is judged without weights, since a
            // slice would reach past their end.
            const bool covered = weights && weights->size() >= start + length;
            auto window = single_detection(frames.subspan(start, length), templates,
                                           covered ? slice(weights, start, length) : FrameWeights{}, use_check, used);
            if (!window) return fail(window.error());
            const float clarity = compute_key_clarity(window->scores);
            if (clarity >= min_clarity) {
                ++counted;
                const float p = clarity * scale;
                total += p;
                accumulate(acc, window->scores, p);
            }
        }
    }
    // If no window counted, all frames are judged in one pass. This also avoids dividing by a
    // total near 0.
    if (counted == 0 || total <= 1e-12f) return single_detection(frames, templates, weights, use_check, used);
    // Makes the sums a weighted mean of the window scores, so their size does not depend on how
    // many windows voted. The order is not affected.
    for (auto& s : acc) s.score /= total;
    detector::sort_scores(acc);
    return detector::result_from_sorted(std::move(acc));
}

// Takes frames and energies by value because it sharpens, smooths and trims them in place.
Expected<KeyStageOutcome> run_key_stage(std::vector<std::vector<float>> frames, std::vector<float> energies,
                                        const AnalysisConfig& c) {
    if (c.chroma_sharpening_power > 1.0f) {
        for (auto& f : frames) f = chroma::normalization::sharpen_chroma(f, c.chroma_sharpening_power);
    }
    if (frames.size() > 5) frames = chroma::smoothing::smooth_chroma(frames, 5);

    // Trimming drops the same share at both ends, and only for 200 frames or more with one energy
    // each. A fraction of 0.1 on 400 frames keeps frames 40 to 359.
    if (c.key_edge_trim && energies.size() == frames.size() && frames.size() >= 200) {
        const float fraction = std::clamp(c.key_edge_trim_fraction, 0.0f, 0.49f);
        const float n = static_cast<float>(frames.size());
        const auto rounded = [](float v) { return v > 0.0f ? static_cast<std::uint64_t>(std::round(v)) : std::uint64_t{0}; };
        const std::uint64_t start = rounded(fraction * n);
        const std::uint64_t end = rounded((1.0f - fraction) * n);
        // More than 50 frames must remain, or nothing is trimmed: 0.49 of 400 frames would leave
        // only 196 to 203.
        if (end > start + 50 && end <= frames.size()) {
            frames = std::vector<std::vector<float>>(frames.begin() + static_cast<std::ptrdiff_t>(start),
                                                     frames.begin() + static_cast<std::ptrdiff_t>(end));
            // The energies go with their frames; left longer, they would no longer match the
            // frame count and the frame weights would be dropped.
            energies = std::vector<float>(energies.begin() + static_cast<std::ptrdiff_t>(start),
                                          energies.begin() + static_cast<std::ptrdiff_t>(end));
        }
    }
    const std::size_t n = frames.size();

    std::vector<float> weight_values;
    // Stays empty, meaning equal frames, unless the checks below succeed. When set, it points into
    // weight_values, which is therefore declared out here and not inside the block.
    FrameWeights weights;
    if (c.key_frame_weighting && !energies.empty() && energies.size() == n) {
        std::vector<float> sorted = energies;
        std::sort(sorted.begin(), sorted.end());
        // Dividing by the median energy makes the weights independent of the recording's overall
        // level. The lower limit prevents a division by zero when at least half the frames are
        // silent.
        const float median = std::max(sorted[n / 2], 1e-12f);
        const float tonality_power = std::max(c.key_frame_tonality_power, 0.0f);
        const float energy_power = std::max(c.key_frame_energy_power, 0.0f);
        weight_values.resize(n);
        float sum = 0.0f;
        std::size_t positive = 0;
        for (std::size_t i = 0; i < n; ++i) {
            float tonality = chroma_tonality(frames[i]);
            if (tonality < c.key_frame_min_tonality) tonality = 0.0f;
            const float e = std::max(energies[i] / median, 0.0f);
            weight_values[i] = std::max(std::pow(tonality, tonality_power) * std::pow(e, energy_power), 0.0f);
            sum += weight_values[i];
            if (weight_values[i] > 0.0f) ++positive;
        }
        // With fewer than ten frames of positive weight, the key would rest on too little
        // material, so all frames count equally.
        if (sum > 1e-12f && positive > 9) weights = std::span<const float>(weight_values);
    }

    // Only a starting value; each branch below either assigns a result or returns.
    Expected<KeyDetectionResult> result = fail(AnalysisError::invalid_input("Empty chroma vectors"));
    const ChromaFrames view(frames);
    if (c.key_ensemble) {
        result = detect_key_ensemble(view, weights, c.key_ensemble_kk_weight, c.key_ensemble_alt_weight);
    } else {
        const auto templates = templates::build_key_templates(c.key_second_profiles);
        const ModeCheck check = mode_check_of(c);
        const bool use_check = c.key_mode_check || c.key_leading_tone_bonus;
        const auto& lengths = c.key_multi_scale_lengths;
        // Several lengths are used only if at least the shortest fits into the frames; longer ones
        // are skipped inside.
        if (c.enable_key_multi_scale && !lengths.empty() && n >= *std::min_element(lengths.begin(), lengths.end())) {
            std::optional<std::span<const float>> scale_weights;
            if (!c.key_multi_scale_weights.empty()) scale_weights = std::span<const float>(c.key_multi_scale_weights);
            result = detect_key_multi_scale(view, templates, weights, lengths, std::max<std::uint64_t>(c.key_multi_scale_hop, 1),
                                            std::clamp(c.key_multi_scale_min_clarity, 0.0f, 1.0f), scale_weights,
                                            c.key_mode_check, check);
        } else if (c.enable_key_window_vote && c.key_window_length >= 120 && n >= c.key_window_length &&
                   c.key_window_hop != 0) {
            auto voted = windowed_key_vote(view, templates, weights, c);
            if (!voted) return fail(voted.error());
            result = std::move(voted);
        } else {
            result = single_detection(view, templates, weights, use_check, check);
        }
    }
    // A detection that failed, for instance because there were no frames, ends in a default
    // outcome and not in an error.
    if (!result) return KeyStageOutcome{};
    // The detection's own margins are relative differences of score sums, a few hundredths on
    // any material; the fit of the mean chroma tells clear tonality from none.
    const KeyFit fit = key_fit(view, weights, templates::build_key_templates(!c.key_ensemble && c.key_second_profiles));
    // The confidence is computed for the key after this correction, so it describes the key that
    // is reported.
    const DetectedKey key = better_fitting_key(fit, result->key);
    return KeyStageOutcome{key, fit_confidence(fit, key), fit_clarity(fit)};
}

}  // namespace velmora_dsp::features::key::stage
