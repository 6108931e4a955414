#pragma once

#include <span>
#include <utility>
#include <vector>

#include "murrel-quindle-engine/service/harmony/harmony_job.hpp"

namespace murrel_quindle_engine::service::harmony {

// The chord regions and key of the evidence, the bass from `notes` when there are any.
std::pair<std::vector<domain::harmony::ChordRegion>, domain::harmony::KeySignature> song_harmony(
    const HarmonyEvidence& evidence, std::span<const domain::note::BassNote> notes);

}  // namespace murrel_quindle_engine::service::harmony
