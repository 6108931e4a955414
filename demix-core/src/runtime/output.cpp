/*
 * Turns finished accumulators into stem outputs with a kind and a relative loudness. The first
 * pass moves each buffer into its output and measures its level. A second pass scales the levels,
 * because the loudest is known only after the stems have been measured. Levels and outputs share
 * the same index.
 */
#include "demix-core/separation/runtime/output.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "ascii.hpp"

namespace demix_core::separation {

// Matches without regard to ASCII case, but a custom name keeps its spelling: "KEYS" gives Piano,
// while "Strings" gives Custom with the text "Strings".
StemKind parse_stem_kind(std::string_view name) {
    using M = StemKind::Member;
    const std::string lower = detail::ascii_lower(name);
    struct Named {
        std::string_view name;
        M member;
    };
    static constexpr Named names[] = {{"vocals", M::Vocals}, {"drums", M::Drums},   {"bass", M::Bass},
                                      {"other", M::Other},   {"guitar", M::Guitar}, {"piano", M::Piano},
                                      {"keys", M::Piano},    {"keyboard", M::Piano}};
    for (const auto& n : names)
        if (lower == n.name) return StemKind{n.member, {}};
    return StemKind{M::Custom, std::string(name)};
}

}  // namespace demix_core::separation

namespace demix_core::separation::runtime {

namespace {
constexpr std::uint64_t poll_interval = 16384;
}

std::expected<std::vector<StemOutput>, SeparationError> build_stem_outputs(std::vector<NamedAccumulator> entries,
                                                                           std::uint64_t frames,
                                                                           const SeparationOptions& options) {
    std::vector<StemOutput> outputs;
    std::vector<float> levels;
    outputs.reserve(entries.size());
    levels.reserve(entries.size());
    for (auto& entry : entries) {
        if (separation_cancelled(options)) return std::unexpected(SeparationError::cancelled());
        // The accumulator already holds the interleaved pairs: it becomes the stem's storage.
        std::vector<float> samples = std::move(entry.interleaved);
        try {
            // Trims or pads to exactly two samples per frame, so index 2 * f + 1 in the loop below
            // stays in range.
            samples.resize(static_cast<std::size_t>(2 * frames), 0.0f);
        } catch (const std::bad_alloc&) {
            return std::unexpected(SeparationError::allocation("stem output", 2 * frames * sizeof(float)));
        } catch (const std::length_error&) {
            return std::unexpected(SeparationError::allocation("stem output", 2 * frames * sizeof(float)));
        }
        // Summed in double, since a float total would lose small squares over a long track.
        double sum = 0.0;
        for (std::uint64_t f = 0; f < frames; ++f) {
            if (f % poll_interval == 0 && separation_cancelled(options))
                return std::unexpected(SeparationError::cancelled());
            const double l = samples[2 * f], r = samples[2 * f + 1];
            sum += l * l + r * r;
        }
        // Root of the mean energy per frame, with both channels added: a constant 0.5 on each side
        // gives sqrt(0.5), about 0.707. The minimum divisor of 1 makes an empty stem 0 instead of
        // NaN.
        levels.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(std::max<std::uint64_t>(frames, 1)))));
        StemOutput out;
        out.audio.layout = pcm_core::Stereo{};
        out.audio.samples = std::move(samples);
        out.audio.sample_rate = 44100;
        out.audio.planar = false;
        out.kind = parse_stem_kind(entry.name);
        outputs.push_back(std::move(out));
    }
    float loudest = 0.0f;
    for (const float level : levels)
        if (level > loudest) loudest = level;  // a NaN never wins
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // Levels of 0.2 and 0.4 become 0.5 and 1. If no stem has a level above zero, they all get
        // 0, which avoids dividing by zero.
        const float relative = loudest > 0.0f ? levels[i] / loudest : 0.0f;
        // A NaN fails this comparison and becomes 0, so the stored value lies between 0 and 1.
        outputs[i].relative_level = relative >= 0.0f ? std::min(relative, 1.0f) : 0.0f;
    }
    return outputs;
}

}  // namespace demix_core::separation::runtime
