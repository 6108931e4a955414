#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "sync-core/channel/owned/mailbox.hpp"

namespace playback_core::player_track::paged {

// Frames [index x P, index x P + P) as interleaved stereo samples.
struct TrackPage {
    std::uint64_t index = 0;
    std::vector<float> samples;
};

struct PageSlot {
    sync_core::MailboxConsumer<TrackPage> mailbox;
    std::optional<sync_core::MailboxLease<TrackPage>> lease;
};

// A track streamed in pages by a producer elsewhere: the page for frame f lives in slot
// (f / P) mod 4, and the reader tells the producer through the request word which page it
// wants next.
struct PageReader {
    std::array<PageSlot, 4> slots;
    std::shared_ptr<std::atomic<std::uint64_t>> request;
    std::uint64_t total_frames = 0;
    std::uint64_t page_frames = 1;  // P, above 0
};

// Once per block: asks for the page under x and swaps in any newly published pages.
void refresh_pages(PageReader& reader, double position) noexcept;
// Whether the frames that a read at x needs are resident (always true at and beyond the end).
bool pages_ready(const PageReader& reader, double position) noexcept;
// The interpolated frame, or silence when its page is not resident.
std::pair<float, float> read_paged_frame(const PageReader& reader, double position) noexcept;

}  // namespace playback_core::player_track::paged

namespace playback_core {
using player_track::paged::PageReader;
using player_track::paged::PageSlot;
using player_track::paged::pages_ready;
using player_track::paged::read_paged_frame;
using player_track::paged::refresh_pages;
using player_track::paged::TrackPage;
}  // namespace playback_core
