/*
 * Turns frame evidence into the song's chord segments and labels each with its degree in the key
 * where one applies. Candidates are listed per frame, adjusted across the song, fused with any
 * activations, and decoded into one path of indices. The path becomes one segment per frame, and
 * later steps settle the bass, join equal neighbours and drop short chords. Those steps depend on
 * their order, because each works on the segment lengths and basses the one before it left.
 * Nothing is kept between calls.
 */
#include "tonality-core/chord/spectral/analyze.hpp"

#include <algorithm>
#include <array>

#include "chord/spectral/analyzer/implementation/segments.hpp"
#include "float_math.hpp"
#include "tonality-core/chord/spectral/candidates.hpp"
#include "tonality-core/chord/spectral/frame_evidence.hpp"
#include "tonality-core/chord/spectral/refinement.hpp"
#include "tonality-core/chord/spectral/sequence.hpp"

namespace tonality_core::chord::spectral {
namespace {

bool is_no_chord(TemplateQuality q) { return q == TemplateQuality::NoChord; }

// Reduces a quality to the few suffixes a degree label has, so a minor ninth reads "m". Qualities
// not listed, plain major among them, give an empty suffix and leave the bare number.
std::string_view degree_suffix(TemplateQuality q) {
    switch (q) {
        case TemplateQuality::Minor:
        case TemplateQuality::Minor7:
        case TemplateQuality::MinorMajor7:
        case TemplateQuality::Minor6:
        case TemplateQuality::Minor9: return "m";
        case TemplateQuality::Diminished:
        case TemplateQuality::Diminished7: return "dim";
        case TemplateQuality::HalfDiminished7: return "m7b5";
        case TemplateQuality::SevenSus4: return "7sus4";
        case TemplateQuality::Dominant7: return "7";
        case TemplateQuality::Major7: return "maj7";
        default: return "";
    }
}

}  // namespace

// Measures the root's distance from the tonic and looks it up among the mode's seven steps. In C
// major a minor chord on 9 sits at index 5 and becomes "6m". Only the root is tested against the
// scale, so a major chord on 7 in C minor is still "5". A root between the steps has no label.
std::optional<std::string> key_degree_label(std::uint8_t root, TemplateQuality quality, const key::KeySegment& key) {
    if (is_no_chord(quality) || !key::has_key(key.mode)) return std::nullopt;
    // The difference can be negative: root 0 under tonic 9 gives -9, which is pitch class 3, the
    // third degree of a minor key.
    const std::uint8_t d = detail::pitch_class(static_cast<std::int64_t>(root) - key.tonic);
    constexpr std::array<std::uint8_t, 7> major_steps{0, 2, 4, 5, 7, 9, 11};
    constexpr std::array<std::uint8_t, 7> minor_steps{0, 2, 3, 5, 7, 8, 10};
    const auto& steps = key.mode == key::KeyMode::Major ? major_steps : minor_steps;
    const auto it = std::find(steps.begin(), steps.end(), d);
    if (it == steps.end()) return std::nullopt;
    std::string label(1, static_cast<char>('1' + (it - steps.begin())));
    label += degree_suffix(quality);
    return label;
}

namespace assemble {

// The root is the bass unless another pitch class clearly outweighs it. With root 0 at 0.3, a
// value of 0.7 on 4 passes both tests (above 0.65 and above 0.6) and 4 is returned; at 0.6 it
// fails the first and the root stays. Ties for the strongest go to the higher pitch class.
std::uint8_t segment_bass(const ChordCandidate& chosen, const std::array<float, 12>& bass) {
    if (is_no_chord(chosen.quality)) return no_bass;
    std::size_t s = 0;
    for (std::size_t p = 1; p < 12; ++p)
        if (!detail::total_less(bass[p], bass[s])) s = p;
    const std::uint8_t root = chosen.root % 12;
    if (s != root && bass[s] > 0.65f && bass[s] > 2.0f * bass[root]) return static_cast<std::uint8_t>(s);
    return root;
}

std::vector<ChordSegment> frame_segments(std::span<const FrameEvidence> frames,
                                         std::span<const std::vector<ChordCandidate>> lists,
                                         std::span<const std::size_t> path, float duration,
                                         const ChordAnalysisConfig& config, std::span<const key::KeySegment> keys,
                                         const std::string& method) {
    const std::size_t limit = alternatives_limit(config);
    // Extra entries in a longer input are ignored. Within this range the path's index must lie
    // inside its frame's list, which therefore can't be empty.
    const std::size_t n = std::min({frames.size(), lists.size(), path.size()});
    std::vector<ChordSegment> segments;
    segments.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::vector<ChordCandidate>& list = lists[i];
        const ChordCandidate& chosen = list[path[i]];
        ChordSegment seg;
        // Alternatives come from the frame's whole list, so the chosen chord can be among them.
        // They follow the ranking score, not the decoded path, and the stable sort keeps list
        // order on ties.
        for (const ChordCandidate& c : list)
            if (!is_no_chord(c.quality)) seg.alternatives.push_back(c);
        std::stable_sort(seg.alternatives.begin(), seg.alternatives.end(),
                         [](const ChordCandidate& a, const ChordCandidate& b) {
                             return detail::total_less(ranking_score(b), ranking_score(a));
                         });
        if (seg.alternatives.size() > limit) seg.alternatives.resize(limit);
        seg.method = method;
        // Frame times are window centres, so the first one lies after zero; starting at 0 covers
        // the song's opening. Ending at the next frame's time leaves no gap, and the last segment
        // runs to the song's end.
        seg.start = i == 0 ? 0.0f : frames[i].time;
        seg.end = i + 1 < n ? frames[i + 1].time : duration;
        seg.root = chosen.root;
        seg.quality = chosen.quality;
        seg.confidence = chosen.confidence;
        seg.bass = segment_bass(chosen, frames[i].bass);
        // The key is looked up at the middle of the span from the frame's time to the segment's
        // end, so a key change takes effect at the frame whose middle has passed it.
        if (!keys.empty())
            if (const key::KeySegment* key = key::key_segment_at(keys, (frames[i].time + seg.end) / 2.0f))
                seg.degree = key_degree_label(seg.root, seg.quality, *key);
        segments.push_back(std::move(seg));
    }
    return segments;
}

// Compares with the last segment written, which has already grown, so a long row of equal frames
// folds into one. The joined segment keeps the first one's degree and alternatives and takes the
// highest confidence. The bass must match too, so an unsettled bass would split a chord here.
std::vector<ChordSegment> merge_neighbours(std::vector<ChordSegment> segments, float duration) {
    std::vector<ChordSegment> out;
    out.reserve(segments.size());
    for (ChordSegment& seg : segments) {
        seg.start = detail::clamp(seg.start, 0.0f, duration);
        // The lower bound is the clamped start, so a segment's length can't go below zero.
        seg.end = detail::clamp(seg.end, seg.start, duration);
        if (!out.empty()) {
            ChordSegment& last = out.back();
            if (last.root == seg.root && last.quality == seg.quality && last.bass == seg.bass &&
                seg.start - last.end <= 0.15f) {
                last.end = seg.end;
                last.confidence = detail::fmax(last.confidence, seg.confidence);
                continue;
            }
        }
        out.push_back(std::move(seg));
    }
    return out;
}

std::vector<ChordSegment> drop_short_chords(std::vector<ChordSegment> segments, float m) {
    std::vector<ChordSegment> out;
    out.reserve(segments.size());
    for (ChordSegment& seg : segments) {
        if (!is_no_chord(seg.quality) && seg.end - seg.start < m) {
            // A short chord at the very start stays, whatever its length, as nothing stands before
            // it.
            if (out.empty()) {
                out.push_back(std::move(seg));
                continue;
            }
            seg.root = 0;
            seg.bass = no_bass;
            seg.quality = TemplateQuality::NoChord;
            seg.degree.reset();
            seg.confidence = 0.0f;
            seg.alternatives.clear();
        }
        if (is_no_chord(seg.quality) && !out.empty()) {
            ChordSegment& last = out.back();
            // Exact equality works for touching segments, since both sides were copied from one
            // frame time. A dropped chord has root 0 and no bass, so it joins a no-chord that has
            // the same. Two equal chords on either side of a dropped one stay apart.
            if (is_no_chord(last.quality) && last.root == seg.root && last.bass == seg.bass && last.end == seg.start) {
                last.end = seg.end;
                continue;
            }
        }
        out.push_back(std::move(seg));
    }
    return out;
}

std::vector<ChordCandidate> leading_candidates(std::span<const std::vector<ChordCandidate>> lists,
                                               const ChordAnalysisConfig& config) {
    // At least one candidate is allowed even if the config asks for none. With a cap of 5, the
    // first two frames give two each and the third gives one, provided their lists are that long.
    const std::size_t cap = static_cast<std::size_t>(std::max<std::uint64_t>(config.top_candidates, 1));
    std::vector<ChordCandidate> out;
    for (const std::vector<ChordCandidate>& list : lists)
        for (std::size_t k = 0; k < std::min<std::size_t>(list.size(), 2); ++k) {
            if (out.size() >= cap) return out;
            out.push_back(list[k]);
        }
    return out;
}

}  // namespace assemble

std::expected<ChordAnalysis, fft_core::StftError> analyze_chords(const TonalInput& input,
                                                                 const ChordAnalysisConfig& config,
                                                                 std::span<const key::KeySegment> keys,
                                                                 std::span<const ChordActivation> activations) {
    // Written as a negated comparison so that a NaN duration also returns an empty analysis.
    // Having nothing to analyse is not an error; only a failed front end is.
    if (!(input.duration() > 0.0f) || input.mono().empty()) return ChordAnalysis{};
    auto frames = build_frame_evidence(input, config);
    if (!frames) return std::unexpected(frames.error());
    return analyze_chord_evidence(*frames, input.duration(), config, keys, activations);
}

ChordAnalysis analyze_chord_evidence(std::span<const FrameEvidence> frames, float duration,
                                     const ChordAnalysisConfig& config, std::span<const key::KeySegment> keys,
                                     std::span<const ChordActivation> activations) {
    if (frames.empty()) return ChordAnalysis{};

    std::vector<std::vector<ChordCandidate>> lists;
    lists.reserve(frames.size());
    for (const FrameEvidence& frame : frames) lists.push_back(frame_chord_candidates(frame, config, keys));
    // Needs the lists of the whole song at once, so it can't move into the loop above.
    song_chord_prior(frames, lists);
    for (std::size_t i = 0; i < frames.size(); ++i)
        fuse_chord_activations(frames[i].time, frames[i].end, lists[i], activations, frames[i].chroma);

    const std::vector<std::size_t> path = decode_chord_path(lists);
    const std::string method = activations.empty() ? nnls_method : hybrid_method;
    std::vector<ChordSegment> segments = assemble::frame_segments(frames, lists, path, duration, config, keys, method);
    const float m = clamped_min_chord_seconds(config);
    // Must come before merging, which compares basses: a single frame with a stray bass would
    // otherwise cut a held chord in two.
    stabilize_bass(segments, m);
    segments = assemble::merge_neighbours(std::move(segments), duration);
    // Must come after merging. Until then a segment is about one 0.1 s frame long, and any larger
    // minimum would discard held chords as well.
    segments = assemble::drop_short_chords(std::move(segments), m);

    ChordAnalysis out;
    out.segments = std::move(segments);
    out.leading_candidates = assemble::leading_candidates(lists, config);
    return out;
}

}  // namespace tonality_core::chord::spectral
