#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <array>

#include "murrel-quindle-engine/domain/session/session.hpp"

namespace murrel_quindle_engine::infra::playback::mix {

// Display levels in [0, 1]: master left RMS and peak, master right RMS and peak, then the
// bass, backing and synth lanes.
struct MeterLevels {
    std::array<float, 7> values{};
    float master_left_rms() const noexcept { return values[0]; }
    float master_left_peak() const noexcept { return values[1]; }
    float master_right_rms() const noexcept { return values[2]; }
    float master_right_peak() const noexcept { return values[3]; }
    float bass() const noexcept { return values[4]; }
    float backing() const noexcept { return values[5]; }
    float synth() const noexcept { return values[6]; }
    friend bool operator==(const MeterLevels&, const MeterLevels&) = default;
};

// An estimate from the session (waveform overview or the note at the playhead, the lane
// gains), not a measurement of the audio. The caller keeps `phase` between frames; it
// drives a slight left/right shimmer.
// `end_ms` and `reach` (the latest end of each note and all before it, notes kept by start)
// spare the walk over every note when the caller knows them; a reach of another length is not
// used.
MeterLevels playback_meter_levels(const domain::session::Session& session, float& phase,
                                  std::optional<std::uint64_t> end_ms = std::nullopt,
                                  std::span<const std::uint64_t> reach = {}) noexcept;

}  // namespace murrel_quindle_engine::infra::playback::mix
