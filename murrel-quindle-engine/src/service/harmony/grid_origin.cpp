#include "murrel-quindle-engine/service/harmony/grid_origin.hpp"

#include <cmath>
#include <limits>

namespace murrel_quindle_engine::service::harmony {

std::uint64_t grid_origin_ms(const bpm_core::TempoAnalysis& tempo) {
    if (tempo.beats.empty() || !std::isfinite(tempo.bpm) || !(tempo.bpm > 0.0f)) return 0;
    double origin = tempo.beats.front().time;
    if (!tempo.downbeats.empty()) {
        const double downbeat = tempo.downbeats.front();
        double best = std::numeric_limits<double>::infinity();
        for (const bpm_core::BeatGridEntry& b : tempo.beats) {
            const double d = std::fabs(static_cast<double>(b.time) - downbeat);
            if (d < best) {
                best = d;
                origin = b.time;
            }
        }
    }
    if (!std::isfinite(origin) || origin <= 0.0) return 0;
    return static_cast<std::uint64_t>(std::llround(origin * 1000.0));
}

}  // namespace murrel_quindle_engine::service::harmony
