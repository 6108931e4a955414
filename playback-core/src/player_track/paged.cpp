/*
 * Reads stereo frames from a track of which only some pages are held, giving silence rather than
 * waiting for a missing one. refresh_pages stores the page wanted and moves newly delivered leases
 * into the slots; pages_ready and read_paged_frame look only at leases already there, so it has to
 * run first.
 */
#include "playback-core/player_track/paged.hpp"

#include <cmath>
#include <limits>

namespace playback_core::player_track::paged {
namespace {

// floor(x) as a frame: below 0 and not-a-number count as 0, saturating at the top.
std::uint64_t base_frame(double x) noexcept {
    if (!(x > 0.0)) return 0;
    const double f = std::floor(x);
    // The constant is 2^64, one above the largest result, and casting a double that large is
    // undefined.
    if (f >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(f);
}

// The frame when its page is leased into its slot; a page shorter than P counts as absent.
std::optional<std::pair<float, float>> resident_frame(const PageReader& reader, std::uint64_t frame) noexcept {
    const std::uint64_t page = frame / reader.page_frames;
    const PageSlot& slot = reader.slots[page % reader.slots.size()];
    if (!slot.lease) return std::nullopt;
    const TrackPage& held = slot.lease->value();
    // Pages share slots by number modulo the slot count, so the slot may still hold another page.
    if (held.index != page) return std::nullopt;
    // Samples are left and right in turn: with 1000-frame pages, frame 2500 is in page 2 at offset
    // 1000.
    const std::uint64_t offset = 2 * (frame % reader.page_frames);
    if (offset + 1 >= held.samples.size()) return std::nullopt;
    return std::pair{held.samples[offset], held.samples[offset + 1]};
}

std::uint64_t next_frame(const PageReader& reader, std::uint64_t b) noexcept {
    return b + 1 < reader.total_frames ? b + 1 : reader.total_frames - 1;
}

}  // namespace

void refresh_pages(PageReader& reader, double x) noexcept {
    reader.request->store(base_frame(x) / reader.page_frames);
    for (PageSlot& slot : reader.slots) {
        if (auto lease = slot.mailbox.lease_newest()) slot.lease = std::move(lease);
    }
}

bool pages_ready(const PageReader& reader, double x) noexcept {
    const std::uint64_t b = base_frame(x);
    // Beyond the end the read is silence, which needs no page.
    if (b >= reader.total_frames) return true;
    if (!resident_frame(reader, b)) return false;
    // A whole position has no blend, so the next frame's page is not needed.
    if (x == std::trunc(x)) return true;
    return resident_frame(reader, next_frame(reader, b)).has_value();
}

std::pair<float, float> read_paged_frame(const PageReader& reader, double x) noexcept {
    if (!std::isfinite(x) || x < 0.0) return {0.0f, 0.0f};
    const std::uint64_t b = base_frame(x);
    if (b >= reader.total_frames) return {0.0f, 0.0f};
    const auto a = resident_frame(reader, b);
    if (!a) return {0.0f, 0.0f};
    const float t = static_cast<float>(x - std::trunc(x));
    if (t == 0.0f) return *a;
    const auto n = resident_frame(reader, next_frame(reader, b));
    if (!n) return *a;
    return {a->first + (n->first - a->first) * t, a->second + (n->second - a->second) * t};
}

}  // namespace playback_core::player_track::paged
