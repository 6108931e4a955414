/*
 * Exercises cancel tokens through registering, firing, releasing and moving, with variables
 * captured by the callbacks to show whether and how often they ran. The single-threaded tests fix
 * the rules one by one: one winning fire, inert late registrations, ids that count up, and entries
 * that follow their registration. The last test races registrations against fires over many rounds
 * and checks the same exactly-once rule.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "sync-core/cancel_token.hpp"

namespace {

using namespace sync_core;

TEST(CancelToken, FiresOnceAndRunsRegisteredCallbacksOnce) {
    const CancelToken token = new_cancel_token();
    int runs = 0;
    const CancelRegistration reg = cancel_token_register(token, [&] { ++runs; });
    EXPECT_TRUE(reg.armed());
    EXPECT_FALSE(cancel_token_is_cancelled(token));

    // Copies share one state, so firing this one cancels the original as well.
    const CancelToken copy = token;
    EXPECT_TRUE(cancel_token_fire(copy));
    EXPECT_TRUE(cancel_token_is_cancelled(token));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(cancel_token_fire(token));
    EXPECT_EQ(runs, 1);
}

TEST(CancelToken, FireWithoutRegistrationsSetsTheFlag) {
    const CancelToken token = new_cancel_token();
    EXPECT_TRUE(cancel_token_fire(token));
    EXPECT_TRUE(cancel_token_is_cancelled(token));
    EXPECT_FALSE(cancel_token_fire(token));
}

TEST(CancelToken, RegisteringAfterTheFireRunsAtOnceAndIsInert) {
    const CancelToken token = new_cancel_token();
    ASSERT_TRUE(cancel_token_fire(token));
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id ran_on;
    // The flag is already set, so the callback runs inside this call, on this thread, and ran_on
    // is filled before it returns.
    CancelRegistration reg = cancel_token_register(token, [&] { ran_on = std::this_thread::get_id(); });
    EXPECT_EQ(ran_on, self);
    EXPECT_FALSE(reg.armed());
    reg.release();  // does nothing
    EXPECT_FALSE(reg.armed());
}

TEST(CancelToken, ReleasedRegistrationNeverRuns) {
    const CancelToken token = new_cancel_token();
    int runs = 0;
    {
        // Leaving the scope destroys the registration, which removes its callback just as the
        // explicit drop below does.
        CancelRegistration scoped = cancel_token_register(token, [&] { ++runs; });
    }
    CancelRegistration explicit_release = cancel_token_register(token, [&] { ++runs; });
    cancel_registration_drop(explicit_release);
    EXPECT_FALSE(explicit_release.armed());
    EXPECT_TRUE(cancel_token_fire(token));
    EXPECT_EQ(runs, 0);
}

TEST(CancelToken, IdsCountUpAndAreNeverReused) {
    const CancelToken token = new_cancel_token();
    CancelRegistration first = cancel_token_register(token, [] {});
    CancelRegistration second = cancel_token_register(token, [] {});
    EXPECT_EQ(first.id(), 1u);
    EXPECT_EQ(second.id(), 2u);
    first.release();
    ASSERT_TRUE(cancel_token_fire(token));
    // Inert registrations draw from the same counter: this one takes 3 and the next 4, and
    // releasing id 1 gave nothing back.
    const CancelRegistration inert = cancel_token_register(token, [] {});
    EXPECT_EQ(inert.id(), 3u);
    const CancelRegistration after = cancel_token_register(token, [] {});
    EXPECT_EQ(after.id(), 4u);
}

TEST(CancelToken, ReleaseAfterTheTokenIsGoneDoesNothing) {
    CancelRegistration reg;
    auto owner = std::make_shared<int>(0);
    {
        const CancelToken token = new_cancel_token();
        reg = cancel_token_register(token, [owner] { ++*owner; });
        // One reference is the test's and one sits in the registered callback; reg itself does not
        // keep the state alive.
        EXPECT_EQ(owner.use_count(), 2);
    }
    // The state died with the last token copy, and took its callback with it.
    EXPECT_EQ(owner.use_count(), 1);
    reg.release();
    EXPECT_FALSE(reg.armed());
}

TEST(CancelToken, MovedRegistrationKeepsOwnership) {
    const CancelToken token = new_cancel_token();
    int runs = 0;
    CancelRegistration a = cancel_token_register(token, [&] { ++runs; });
    CancelRegistration b = std::move(a);
    // The move cleared the armed flag while the id was only copied, so this flag is what keeps a's
    // release from touching the entry.
    EXPECT_FALSE(a.armed());
    EXPECT_TRUE(b.armed());
    a.release();  // the moved-from husk must not remove b's entry
    EXPECT_TRUE(cancel_token_fire(token));
    EXPECT_EQ(runs, 1);
}

TEST(CancelToken, CallbackMayUseItsOwnTokenWithoutDeadlock) {
    const CancelToken token = new_cancel_token();
    int inner_runs = 0;
    bool saw_fired = false;
    std::vector<CancelRegistration> later;
    // Fire sets the flag and empties the registry before it runs anything, with the lock free
    // again. The nested fire therefore loses, and the nested registration runs its callback at
    // once instead of waiting for a lock.
    const CancelRegistration reg = cancel_token_register(token, [&] {
        saw_fired = cancel_token_is_cancelled(token);
        EXPECT_FALSE(cancel_token_fire(token));
        later.push_back(cancel_token_register(token, [&] { ++inner_runs; }));
    });
    EXPECT_TRUE(cancel_token_fire(token));
    EXPECT_TRUE(saw_fired);
    EXPECT_EQ(inner_runs, 1);
}

TEST(CancelToken, ConcurrentFiresAndRegistrationsRunEveryCallbackExactlyOnce) {
    constexpr int kRounds = 50;
    constexpr int kRegistrars = 4;
    constexpr int kFirers = 4;
    constexpr int kPerRegistrar = 40;
    for (int round = 0; round < kRounds; ++round) {
        const CancelToken token = new_cancel_token();
        // Callbacks own the counters through shared pointers; 4 registrars with 40 callbacks each
        // need 160 slots.
        auto counts = std::make_shared<std::vector<std::atomic<int>>>(kRegistrars * kPerRegistrar);
        auto released_runs = std::make_shared<std::atomic<int>>(0);
        std::atomic<int> fire_wins{0};
        // Eight threads meet here so that registrations and fires start together.
        std::barrier start(kRegistrars + kFirers);
        std::latch fires_done(kFirers);
        std::vector<std::thread> threads;
        for (int r = 0; r < kRegistrars; ++r) {
            threads.emplace_back([&, r] {
                std::vector<CancelRegistration> keep;
                // Released before any fire can happen: must never run.
                CancelRegistration early = cancel_token_register(token, [released_runs] { ++*released_runs; });
                early.release();
                start.arrive_and_wait();
                for (int i = 0; i < kPerRegistrar; ++i) {
                    // Gives each callback its own counter: registrar 2 with i = 5 uses slot 85.
                    const int slot = r * kPerRegistrar + i;
                    keep.push_back(cancel_token_register(token, [counts, slot] { ++(*counts)[slot]; }));
                }
                // Keep the registrations until every fire has returned: a release that
                // beats the fire to the registry would rightly stop its callback.
                fires_done.wait();
            });
        }
        for (int f = 0; f < kFirers; ++f) {
            threads.emplace_back([&] {
                start.arrive_and_wait();
                if (cancel_token_fire(token)) ++fire_wins;
                fires_done.count_down();
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_EQ(fire_wins.load(), 1);
        EXPECT_EQ(released_runs->load(), 0);
        // A count of 1 holds on both paths: run by the winning fire, or run by the registering
        // thread because the flag was already set.
        for (const auto& c : *counts) ASSERT_EQ(c.load(), 1);
    }
}

}  // namespace
