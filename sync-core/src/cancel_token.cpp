/*
 * Lets callbacks be registered on a shared cancel state and runs each at most once, when the token
 * fires or at once if it already has. A registration reaches the state through a weak pointer and
 * removes its own entry when released, so it never keeps the state alive. Callbacks run outside
 * the mutex, which lets them call back into the same token.
 */
#include "sync-core/cancel_token.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace sync_core::cancel {

using SharedCallback = std::shared_ptr<const CancelCallback>;

struct CancelState {
    std::atomic<std::uint64_t> next_id{1};
    std::mutex lock;
    std::map<std::uint64_t, SharedCallback> registry;
    std::atomic<bool> fired{false};
};

CancelToken new_cancel_token() { return CancelToken(std::make_shared<CancelState>()); }

CancelRegistration cancel_token_register(const CancelToken& token, CancelCallback callback) {
    CancelState& state = *token.state();
    // Ids are taken before locking and never reused, even by inert registrations.
    const std::uint64_t id = state.next_id.fetch_add(1, std::memory_order_relaxed);
    auto shared = std::make_shared<const CancelCallback>(std::move(callback));
    {
        std::unique_lock guard(state.lock);
        // The flag is read under the lock: either the entry goes in before a fire empties the map,
        // or the flag is seen and the callback runs below.
        if (!state.fired.load(std::memory_order_acquire)) {
            state.registry.emplace(id, std::move(shared));
            return CancelRegistration(id, token.state());
        }
    }
    // Fired before we could register: the fire will not see us, so run it here.
    if (*shared) (*shared)();
    return CancelRegistration::inert(id);
}

bool cancel_token_is_cancelled(const CancelToken& token) noexcept {
    return token.state()->fired.load(std::memory_order_acquire);
}

bool cancel_token_fire(const CancelToken& token) {
    CancelState& state = *token.state();
    // Only the caller that turns the flag from false to true gets past this line. Setting it
    // before the swap closes the map to later registrations.
    if (state.fired.exchange(true, std::memory_order_acq_rel)) return false;
    std::map<std::uint64_t, SharedCallback> taken;
    {
        std::lock_guard guard(state.lock);
        taken.swap(state.registry);
    }
    for (auto& [id, callback] : taken) {
        if (*callback) (*callback)();
        callback.reset();
    }
    return true;
}

CancelRegistration::CancelRegistration(CancelRegistration&& other) noexcept
    : armed_(std::exchange(other.armed_, false)), id_(other.id_), token_(std::move(other.token_)) {}

CancelRegistration& CancelRegistration::operator=(CancelRegistration&& other) noexcept {
    if (this != &other) {
        // Drops the entry held so far, which would otherwise stay registered with no owner.
        release();
        armed_ = std::exchange(other.armed_, false);
        id_ = other.id_;
        token_ = std::move(other.token_);
    }
    return *this;
}

CancelRegistration::~CancelRegistration() { release(); }

void CancelRegistration::release() noexcept {
    const bool was_armed = std::exchange(armed_, false);
    if (!was_armed) return;
    const std::shared_ptr<CancelState> state = token_.lock();
    token_.reset();
    if (!state) return;
    SharedCallback removed;
    {
        std::lock_guard guard(state->lock);
        const auto it = state->registry.find(id_);
        // A missing id means a fire has taken the entry; this returns without waiting for that
        // callback.
        if (it == state->registry.end()) return;
        removed = std::move(it->second);
        state->registry.erase(it);
    }
    // The callback (and what it captured) is released outside the lock.
}

}  // namespace sync_core::cancel
