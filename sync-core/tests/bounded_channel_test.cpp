/*
 * Checks a bounded channel through its sender and receiver handles: capacity and order, closing,
 * and the wake-up of a blocked sender. Two tests use a second thread to reach the waiting paths.
 */
#include <gtest/gtest.h>

#include <thread>

#include "sync-core/bounded_channel.hpp"

namespace {

using namespace sync_core::channel::bounded;

TEST(BoundedChannel, FullRefusesAtOnceAndOrderIsKept) {
    auto [sender, receiver] = make_bounded_channel<int>(2);
    EXPECT_EQ(sender.try_send(1), SendStatus::Sent);
    EXPECT_EQ(sender.try_send(2), SendStatus::Sent);
    EXPECT_EQ(sender.try_send(3), SendStatus::Full);
    EXPECT_EQ(receiver.try_receive().value(), 1);
    // Taking 1 freed one of the two places, so 4 fits; the refused 3 was not kept.
    EXPECT_EQ(sender.try_send(4), SendStatus::Sent);
    EXPECT_EQ(receiver.try_receive().value(), 2);
    EXPECT_EQ(receiver.try_receive().value(), 4);
    EXPECT_EQ(receiver.try_receive().error(), ReceiveStatus::Empty);
}

TEST(BoundedChannel, ClosedOnlyOnceEverySenderIsGoneAndTheItemsAreTaken) {
    auto [sender, receiver] = make_bounded_channel<int>(4);
    Sender<int> copy = sender;
    EXPECT_TRUE(sender.send(1));
    sender.release();
    EXPECT_EQ(receiver.try_receive().value(), 1);
    EXPECT_EQ(receiver.try_receive().error(), ReceiveStatus::Empty);  // the copy still sends
    EXPECT_TRUE(copy.send(2));
    // The moved copy is now the last sender, so its release is what ends the wait below.
    std::thread last([c = std::move(copy)]() mutable { c.release(); });
    EXPECT_EQ(receiver.receive(), 2);
    EXPECT_EQ(receiver.receive(), std::nullopt);  // waits for the last sender to go
    last.join();
    EXPECT_EQ(receiver.try_receive().error(), ReceiveStatus::Closed);
}

TEST(BoundedChannel, AWaitingSenderWakesWhenTheReceiverGoes) {
    auto [sender, receiver] = make_bounded_channel<std::string>(1);
    EXPECT_TRUE(sender.send("held"));
    std::thread blocked([&, s = sender] { EXPECT_FALSE(s.send("never")); });
    // Gives the thread time to block on the full channel; the send must fail whichever side gets
    // there first.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    receiver.release();
    blocked.join();
    EXPECT_EQ(sender.try_send("late"), SendStatus::Closed);
}

}  // namespace
