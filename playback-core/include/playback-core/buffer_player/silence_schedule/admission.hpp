#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "playback-core/buffer_player/silence/gates.hpp"
#include "playback-core/player_track/player_track.hpp"

namespace playback_core::buffer_player::silence_schedule::admission {

using silence::gates::SilenceGate;
using silence::gates::SilenceRegion;

struct TrackSilenceEntry {
    std::uint64_t track = 0;
    std::vector<SilenceRegion> regions;
};

// Silent ranges per track, counted in frames at the source rate.
struct TrackSilenceSchedule {
    std::vector<TrackSilenceEntry> entries;
    std::uint32_t source_rate = 0;
};

inline constexpr std::uint64_t kMaxSilenceRegions = 65536;

struct SilenceScheduleError {
    struct NonPositiveRates {
        std::uint32_t source = 0, output = 0;
    };
    struct ConversionOverflow {};
    struct RepeatedTrack {
        std::uint64_t index = 0;
    };
    struct AfterFirstRender {};
    struct IndexOutside {
        std::uint64_t index = 0, track_count = 0;
    };
    struct TooManyRegions {
        std::uint64_t count = 0, maximum = 0;
    };
    struct BadRegion {
        std::uint64_t position = 0, start = 0, end = 0, track_frames = 0;
    };
    using Value = std::variant<NonPositiveRates, ConversionOverflow, RepeatedTrack, AfterFirstRender, IndexOutside,
                               TooManyRegions, BadRegion>;
    Value value;

    template <class T>
    bool is() const noexcept {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    const T& as() const {
        return std::get<T>(value);
    }
    std::string message() const;
};

// value x output / source, rounded to the nearest frame (halves up), through 128 bits.
std::expected<std::uint64_t, SilenceScheduleError> convert_region_frame(std::uint64_t value, std::uint32_t source_rate,
                                                                        std::uint32_t output_rate);

// Checked, sorted and merged (touching regions merge) against a track of `track_frames`.
std::expected<std::vector<SilenceRegion>, SilenceScheduleError> normalize_silence_regions(
    std::span<const SilenceRegion> regions, std::uint64_t track_frames);

// What admission looks at and changes of a renderer.
struct SilenceAdmission {
    bool first_render_begun = false;
    std::uint32_t output_rate = 0;
    std::span<const player_track::PlayerTrack> tracks;
    std::vector<SilenceGate>& gates;  // one per track
};

// All or nothing: on success each entry's track gets a fresh gate; on failure no gate changes.
std::expected<void, SilenceScheduleError> admit_silence_gates(SilenceAdmission target,
                                                              const TrackSilenceSchedule& schedule);

}  // namespace playback_core::buffer_player::silence_schedule::admission

namespace playback_core {
using buffer_player::silence_schedule::admission::admit_silence_gates;
using buffer_player::silence_schedule::admission::convert_region_frame;
using buffer_player::silence_schedule::admission::kMaxSilenceRegions;
using buffer_player::silence_schedule::admission::normalize_silence_regions;
using buffer_player::silence_schedule::admission::SilenceAdmission;
using buffer_player::silence_schedule::admission::SilenceScheduleError;
using buffer_player::silence_schedule::admission::TrackSilenceEntry;
using buffer_player::silence_schedule::admission::TrackSilenceSchedule;
}  // namespace playback_core
