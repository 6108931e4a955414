/*
 * Checks a settings record against fixed inclusive ranges and reports the first entry that fails,
 * changing nothing. The compressor ranges lie inside those of sanitize_compressor, so a record
 * accepted here is not altered by the core's clamping.
 */
#include <cmath>

#include "fx-core/chain/track_effects.hpp"

namespace fx_core::chain::track_effects {
namespace {

bool within(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }

}  // namespace

std::expected<void, TrackEffectsError> validate_track_effects(const TrackEffectsSettings& s) {
    const auto& c = s.compressor.values;
    // All conditions are evaluated while the table is built; its order decides which name is
    // reported when several fail. The names are string literals, so a view of one outlives the
    // table.
    const struct {
        bool ok;
        std::string_view name;
    } checks[] = {
        {s.schema_version == 1, "schema version"},
        {within(s.low_shelf_gain_db, -12.0f, 12.0f), "low shelf gain"},
        {within(s.middle_gain_db, -12.0f, 12.0f), "middle gain"},
        {within(s.high_shelf_gain_db, -12.0f, 12.0f), "high shelf gain"},
        {within(c.threshold_db, -60.0f, 0.0f), "compressor threshold"},
        {within(c.ratio, 1.0f, 20.0f), "compressor ratio"},
        {within(c.attack_ms, 0.1f, 200.0f), "compressor attack"},
        {within(c.release_ms, 1.0f, 2000.0f), "compressor release"},
        {within(c.knee_db, 0.0f, 24.0f), "compressor knee"},
        {within(c.makeup_db, -12.0f, 12.0f), "compressor makeup gain"},
    };
    for (const auto& check : checks)
        if (!check.ok) return std::unexpected(TrackEffectsError{check.name});
    return {};
}

}  // namespace fx_core::chain::track_effects
