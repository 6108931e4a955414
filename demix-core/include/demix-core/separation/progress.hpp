#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "sync-core/cancel_token.hpp"

namespace demix_core::separation {

enum class SeparationStage : std::uint8_t {
    VerifyingModel = 2,
    LoadingModel = 3,
    Separating = 4,
    Merging = 5,
    Finished = 6,
};

struct SeparationProgress {
    std::optional<std::uint64_t> segment;   // 1-based, with Separating only
    std::optional<std::uint64_t> segments;  // with Separating only
    float fraction = 0.0f;
    SeparationStage stage = SeparationStage::VerifyingModel;
};

// Called synchronously on the separating thread.
using SeparationProgressFn = std::shared_ptr<const std::function<void(const SeparationProgress&)>>;

// The only accepted mode is 1, FourStem.
enum class StemMode : std::uint8_t { FourStem = 1 };

// 0 the model's hop, 1 half a segment, any other value a quarter segment.
enum class SegmentOverlap : std::uint8_t { ModelHop = 0, HalfSegmentHop = 1, QuarterSegmentHop = 2 };

struct SeparationOptions {
    SeparationProgressFn progress;
    std::optional<sync_core::CancelToken> cancel;
    std::uint8_t mode = static_cast<std::uint8_t>(StemMode::FourStem);
    std::uint8_t overlap = static_cast<std::uint8_t>(SegmentOverlap::ModelHop);
};

bool separation_cancelled(const SeparationOptions& options);

// Delivers the record unless the token has fired; no callable, no delivery.
void report_separation_progress(const SeparationOptions& options, const SeparationProgress& progress);

}  // namespace demix_core::separation
