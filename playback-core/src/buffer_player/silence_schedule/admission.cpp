/*
 * Checks a schedule of silent regions and turns it into the gates used during rendering.
 * admit_silence_gates converts each region from the source rate to the output rate, then
 * normalizes each track's list into sorted, separate regions. Gates are installed after all
 * entries have passed, so a rejected schedule changes nothing. Gate lookups depend on that sorted
 * form.
 */
#include "playback-core/buffer_player/silence_schedule/admission.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace playback_core::buffer_player::silence_schedule::admission {
namespace {

using Error = SilenceScheduleError;

std::unexpected<Error> fail(Error::Value value) { return std::unexpected(Error{std::move(value)}); }

bool region_less(const SilenceRegion& a, const SilenceRegion& b) noexcept {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
}

}  // namespace

std::string SilenceScheduleError::message() const {
    using std::to_string;
    // One overload per error kind: std::visit will not compile if a kind has no message.
    struct Text {
        std::string operator()(const NonPositiveRates& e) const {
            return "track silence timeline needs positive rates (source " + to_string(e.source) + ", output " +
                   to_string(e.output) + ")";
        }
        std::string operator()(const ConversionOverflow&) const { return "track silence timeline conversion overflows"; }
        std::string operator()(const RepeatedTrack& e) const {
            return "track silence schedule repeats track " + to_string(e.index);
        }
        std::string operator()(const AfterFirstRender&) const {
            return "track silence regions must be set before the first render";
        }
        std::string operator()(const IndexOutside& e) const {
            return "track silence index " + to_string(e.index) + " is outside the " + to_string(e.track_count) +
                   " prepared tracks";
        }
        std::string operator()(const TooManyRegions& e) const {
            return "track silence has " + to_string(e.count) + " regions; the maximum is " + to_string(e.maximum);
        }
        std::string operator()(const BadRegion& e) const {
            return "track silence region " + to_string(e.position) + " [" + to_string(e.start) + ", " +
                   to_string(e.end) + ") must be nonempty and within " + to_string(e.track_frames) + " frames";
        }
    };
    return std::visit(Text{}, value);
}

std::expected<std::uint64_t, SilenceScheduleError> convert_region_frame(std::uint64_t value, std::uint32_t source_rate,
                                                                        std::uint32_t output_rate) {
    // Rounds to the nearest frame by adding half the source rate before dividing. Frame 100 from
    // 44100 to 48000 Hz gives (4800000 + 22050) / 44100 = 109. The 128-bit product cannot
    // overflow, but source_rate must not be 0, which admit_silence_gates checks.
    const unsigned __int128 q =
        (static_cast<unsigned __int128>(value) * output_rate + source_rate / 2) / source_rate;
    if (q > std::numeric_limits<std::uint64_t>::max()) return fail(Error::ConversionOverflow{});
    return static_cast<std::uint64_t>(q);
}

std::expected<std::vector<SilenceRegion>, SilenceScheduleError> normalize_silence_regions(
    std::span<const SilenceRegion> regions, std::uint64_t track_frames) {
    if (regions.size() > kMaxSilenceRegions) return fail(Error::TooManyRegions{regions.size(), kMaxSilenceRegions});
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const SilenceRegion& r = regions[i];
        // The end is exclusive, so it may equal track_frames. A region so short that both ends
        // round to the same frame is refused here too. Checking before the sort keeps the reported
        // index in the caller's order.
        if (r.start >= r.end || r.end > track_frames) return fail(Error::BadRegion{i, r.start, r.end, track_frames});
    }
    std::vector<SilenceRegion> sorted(regions.begin(), regions.end());
    std::sort(sorted.begin(), sorted.end(), region_less);
    std::vector<SilenceRegion> merged;
    merged.reserve(sorted.size());
    for (const SilenceRegion& r : sorted) {
        // Touching regions merge as well: 10 to 20 and 20 to 30 become 10 to 30. A gate lookup
        // looks at just the last region started, so overlaps must not remain.
        if (!merged.empty() && r.start <= merged.back().end) {
            // The maximum keeps the longer end when a region lies inside the previous one: 10 to
            // 50 followed by 20 to 30 stays 10 to 50.
            merged.back().end = std::max(merged.back().end, r.end);
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

std::expected<void, SilenceScheduleError> admit_silence_gates(SilenceAdmission target,
                                                              const TrackSilenceSchedule& schedule) {
    if (target.first_render_begun) return fail(Error::AfterFirstRender{});
    if (schedule.source_rate == 0 || target.output_rate == 0) {
        return fail(Error::NonPositiveRates{schedule.source_rate, target.output_rate});
    }
    std::uint64_t total = 0;
    for (const TrackSilenceEntry& entry : schedule.entries) {
        const std::uint64_t n = entry.regions.size();
        // The sum sticks at the maximum instead of wrapping round to a small count that would pass
        // the limit below.
        total = total > std::numeric_limits<std::uint64_t>::max() - n ? std::numeric_limits<std::uint64_t>::max()
                                                                       : total + n;
    }
    // This limit covers the whole schedule and is checked before any region is copied, while
    // normalize_silence_regions applies it to a single track.
    if (total > kMaxSilenceRegions) return fail(Error::TooManyRegions{total, kMaxSilenceRegions});
    const std::uint64_t n = target.tracks.size();
    // More entries than tracks means a repeated or an outside index, so the schedule fails early
    // with n, the first index outside.
    if (schedule.entries.size() > n) return fail(Error::IndexOutside{n, n});

    std::vector<std::pair<std::uint64_t, std::vector<SilenceRegion>>> kept;
    kept.reserve(schedule.entries.size());
    for (const TrackSilenceEntry& entry : schedule.entries) {
        const bool repeated =
            std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k.first == entry.track; });
        if (repeated) return fail(Error::RepeatedTrack{entry.track});
        std::vector<SilenceRegion> converted;
        converted.reserve(entry.regions.size());
        for (const SilenceRegion& r : entry.regions) {
            auto start = convert_region_frame(r.start, schedule.source_rate, target.output_rate);
            if (!start) return std::unexpected(start.error());
            auto end = convert_region_frame(r.end, schedule.source_rate, target.output_rate);
            if (!end) return std::unexpected(end.error());
            converted.push_back({*start, *end});
        }
        // Has to come before the next statement, which uses the index to read the track's length.
        if (entry.track >= n) return fail(Error::IndexOutside{entry.track, n});
        auto normalized =
            normalize_silence_regions(converted, player_track::track_frames(target.tracks[entry.track]));
        if (!normalized) return std::unexpected(normalized.error());
        kept.emplace_back(entry.track, std::move(*normalized));
    }
    // Nothing below returns an error. Tracks that the schedule does not name keep their gates, and
    // a new gate starts without a remembered lookup. target.gates needs a slot for each track.
    for (auto& [track, regions] : kept) {
        target.gates[track] = SilenceGate{false, 0.0, std::move(regions), 0};
    }
    return {};
}

}  // namespace playback_core::buffer_player::silence_schedule::admission
