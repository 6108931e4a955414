#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "playback-core/player_track/paged.hpp"

namespace {

using namespace playback_core;

// Pages of 4 frames whose samples are (frame, -frame).
TrackPage page(std::uint64_t index) {
    TrackPage p{index, {}};
    for (std::uint64_t f = index * 4; f < index * 4 + 4; ++f) {
        p.samples.push_back(static_cast<float>(f));
        p.samples.push_back(-static_cast<float>(f));
    }
    return p;
}

struct PagedFixture : ::testing::Test {
    PageSlot make_slot() {
        auto [producer, consumer] = sync_core::new_owned_mailbox<TrackPage>(2);
        producers.push_back(std::move(producer));
        return PageSlot{std::move(consumer), std::nullopt};
    }
    void publish(std::uint64_t index) { ASSERT_TRUE(producers[index % 4].publish(std::make_unique<TrackPage>(page(index)))); }

    std::vector<sync_core::MailboxProducer<TrackPage>> producers;
    std::shared_ptr<std::atomic<std::uint64_t>> request = std::make_shared<std::atomic<std::uint64_t>>(99);
    PageReader reader{{make_slot(), make_slot(), make_slot(), make_slot()}, request, 14, 4};
};

TEST_F(PagedFixture, ReadsResidentPagesAndIsSilentWhereAPageIsMissing) {
    publish(0);
    refresh_pages(reader, 2.5);
    EXPECT_EQ(request->load(), 0u);
    EXPECT_TRUE(pages_ready(reader, 2.5));
    EXPECT_EQ(read_paged_frame(reader, 2.5), (std::pair{2.5f, -2.5f}));
    EXPECT_TRUE(pages_ready(reader, 3.0));   // whole frame: the next page is not needed
    EXPECT_FALSE(pages_ready(reader, 3.5));  // frame 4 lives on page 1, not resident yet
    EXPECT_EQ(read_paged_frame(reader, 3.5), (std::pair{3.0f, -3.0f}));  // holds frame 3
    EXPECT_EQ(read_paged_frame(reader, 5.0), (std::pair{0.0f, 0.0f}));
    EXPECT_TRUE(pages_ready(reader, 14.0));  // at the end

    publish(1);
    refresh_pages(reader, 5.0);
    EXPECT_EQ(request->load(), 1u);
    EXPECT_EQ(read_paged_frame(reader, 3.5), (std::pair{3.5f, -3.5f}));
    // Page 4 would go into slot 0: while slot 0 holds page 0, frame 16 is not resident.
    EXPECT_FALSE(pages_ready(reader, 13.0));
}

TEST_F(PagedFixture, ANewerPageReplacesTheSlotsLeaseAndTheOldOneGoesBack) {
    publish(0);
    refresh_pages(reader, 0.0);
    publish(0);  // page 0 again, as a new value
    refresh_pages(reader, 0.0);
    EXPECT_EQ(producers[0].reclaim_returned(), 1u);  // the first lease went back
    refresh_pages(reader, -3.0);
    EXPECT_EQ(request->load(), 0u);  // below 0 counts as 0
}

}  // namespace
