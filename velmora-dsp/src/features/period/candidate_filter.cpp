/*
 * Merges two ranked candidate lists, a_list and c_list, into one ranked list of tempo estimates.
 * Entries of a_list that sit an octave away from a leading c_list entry are first moved onto it,
 * then shortened lists are grouped into clusters of nearby tempos. Cluster confidence grows with
 * agreement between the lists and with a tempo in the reasonable range. The folding has to come
 * before the disagreement test and the clustering, which both read the corrected tempos.
 */
#include "velmora-dsp/features/period/candidate_filter.hpp"

#include <algorithm>
#include <cmath>

#include "velmora-dsp/stable_sort.hpp"

namespace velmora_dsp::features::period::candidate_filter {
namespace {

struct CandidateCluster {
    float bpm;
    float confidence_sum;
    std::uint32_t count;
    float max_confidence;
};

bool direct_in(const std::vector<BpmCandidate>& list, std::size_t limit, float bpm) {
    for (std::size_t i = 0; i < std::min(limit, list.size()); ++i) {
        if (std::fabs(list[i].bpm - bpm) < 2.5f) return true;
    }
    return false;
}

bool harmonic_in(const std::vector<BpmCandidate>& list, std::size_t limit, float bpm) {
    for (std::size_t i = 0; i < std::min(limit, list.size()); ++i) {
        // Taking the larger of the two quotients makes the test symmetric: 80 against 120 gives
        // 1.5 in either order, and so counts as related.
        const float q = std::fmax(bpm / list[i].bpm, list[i].bpm / bpm);
        if (std::fabs(q - 2.0f) < 0.1f || std::fabs(q - 1.5f) < 0.1f) return true;
    }
    return false;
}

float adjusted_score(const BpmEstimate& x) { return in_reasonable_range(x.bpm) ? x.confidence : x.confidence * 0.5f; }

}  // namespace

bool in_reasonable_range(float bpm) noexcept { return bpm >= 60.0f && bpm <= 180.0f; }

bool ranks_before(const BpmEstimate& e, const BpmEstimate& f) noexcept {
    const float se = adjusted_score(e);
    const float sf = adjusted_score(f);
    // Scores closer than 0.5 let the range decide. An estimate at 200 BPM with confidence 1.6
    // scores 0.8 after halving, so one at 120 BPM with confidence 0.5 ranks ahead of it.
    if (std::fabs(se - sf) < 0.5f) {
        const bool e_in = in_reasonable_range(e.bpm);
        const bool f_in = in_reasonable_range(f.bpm);
        if (e_in && !f_in) return true;
        if (f_in && !e_in) return false;
    }
    if (se > sf) return true;
    if (se < sf) return false;
    // Equal, or a NaN score: the agreement decides.
    return e.method_agreement > f.method_agreement;
}

std::vector<BpmEstimate> merge_bpm_candidates(std::vector<BpmCandidate> a_list, std::vector<BpmCandidate> c_list,
                                              float octave_tolerance_cents) {
    if (a_list.empty() && c_list.empty()) return {};
    // Cents are turned into a relative deviation: 50 cents allow about 0.029, or roughly 3 percent
    // around an exact octave.
    const float tol = std::pow(2.0f, octave_tolerance_cents / 1200.0f) - 1.0f;
    const std::size_t c3 = std::min<std::size_t>(3, c_list.size());

    for (BpmCandidate& a : a_list) {
        for (std::size_t i = 0; i < c3; ++i) {
            const BpmCandidate& c = c_list[i];
            // With a at 240 and c at 120 the expression is 0, so a becomes 120. If c lies outside
            // the reasonable range, the fold still happens when a itself is extreme.
            if (std::fabs((a.bpm / c.bpm) * 0.5f - 1.0f) < tol &&
                (in_reasonable_range(c.bpm) || a.bpm > 200.0f || a.bpm < 30.0f)) {
                a.bpm = c.bpm;
                break;
            }
        }
    }
    for (BpmCandidate& a : a_list) {
        for (std::size_t i = 0; i < c3; ++i) {
            const BpmCandidate& c = c_list[i];
            // The opposite direction: a at 60 against c at 120 moves up, provided c is reasonable.
            if (std::fabs((c.bpm / a.bpm) * 0.5f - 1.0f) < tol && in_reasonable_range(c.bpm)) {
                a.bpm = c.bpm;
                break;
            }
        }
    }
    const bool disagree = !a_list.empty() && !c_list.empty() && [&] {
        const float d = std::fabs(a_list[0].bpm - c_list[0].bpm);
        // Both lists are expected strongest first. Small gaps count as agreement, and gaps of 50
        // BPM or more do not trigger the penalty either.
        return 10.0f < d && d < 50.0f;
    }();

    std::vector<BpmCandidate> shortlist(a_list.begin(), a_list.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(10, a_list.size())));
    // The first ten entries find themselves in the shortlist and are skipped; later ones get in if
    // they are reasonable and at least 1 BPM from those already there.
    for (const BpmCandidate& a : a_list) {
        if (!in_reasonable_range(a.bpm)) continue;
        const bool near = std::any_of(shortlist.begin(), shortlist.end(),
                                      [&](const BpmCandidate& e) { return std::fabs(e.bpm - a.bpm) < 1.0f; });
        if (!near) shortlist.push_back(a);
    }
    const std::vector<BpmCandidate> comb_short(c_list.begin(), c_list.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(10, c_list.size())));

    std::vector<CandidateCluster> clusters;
    auto absorb = [&](const BpmCandidate& cand) {
        for (CandidateCluster& cl : clusters) {
            if (std::fabs(cand.bpm - cl.bpm) <= 2.0f) {
                const float count = static_cast<float>(cl.count);
                // The centre is a running mean, so it drifts: 120 joined by 122 becomes 121, which
                // then accepts 123. Results therefore depend on the order of absorption.
                cl.bpm = (cand.bpm + cl.bpm * count) / (count + 1.0f);
                cl.confidence_sum += cand.confidence;
                ++cl.count;
                cl.max_confidence = std::fmax(cl.max_confidence, cand.confidence);
                return;
            }
        }
        clusters.push_back({cand.bpm, cand.confidence, 1, cand.confidence});
    };
    for (const BpmCandidate& cand : shortlist) absorb(cand);
    for (const BpmCandidate& cand : comb_short) absorb(cand);

    std::vector<BpmEstimate> out;
    out.reserve(clusters.size());
    for (const CandidateCluster& cl : clusters) {
        // Confidences 0.8 and 0.6 have mean 0.7 and maximum 0.8, giving 0.75 * 1.2 = 0.9. A single
        // entry keeps its own confidence.
        float conf = cl.count >= 2
                         ? (cl.confidence_sum / static_cast<float>(cl.count) + cl.max_confidence) * 0.5f * 1.2f
                         : cl.confidence_sum;
        conf = std::fmin(conf, 1.0f);
        if (disagree && cl.count == 1) conf *= 0.7f;
        out.push_back({cl.bpm, conf, cl.count});
    }

    // These boosts come after the cap at 1 and can multiply, for example 1.5 * 1.4, so final
    // confidences may exceed 1.
    for (BpmEstimate& e : out) {
        const bool direct_l = direct_in(shortlist, 5, e.bpm);
        const bool direct_k = direct_in(comb_short, 5, e.bpm);
        const bool harm_l = harmonic_in(shortlist, 5, e.bpm);
        const bool harm_k = harmonic_in(comb_short, 5, e.bpm);
        if (direct_l && direct_k) e.confidence *= 1.5f;
        else if ((direct_l && harm_k) || (direct_k && harm_l)) e.confidence *= 1.3f;
        if (direct_k && in_reasonable_range(e.bpm)) e.confidence *= 1.4f;
    }

    // When the first five clusters are all outside the reasonable range, the first reasonable one
    // further back is doubled to give it a chance in the ranking.
    const std::size_t head = std::min<std::size_t>(5, out.size());
    if (std::none_of(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(head),
                     [](const BpmEstimate& e) { return in_reasonable_range(e.bpm); })) {
        auto first = std::find_if(out.begin(), out.end(), [](const BpmEstimate& e) { return in_reasonable_range(e.bpm); });
        if (first != out.end()) first->confidence *= 2.0f;
    }

    stable_sort_by(out, ranks_before);
    return out;
}

}  // namespace velmora_dsp::features::period::candidate_filter
