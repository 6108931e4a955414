#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace sync_core::cancel {

// A callback runs at most once, on whichever thread fires the token (or registers after
// the fire). It may outlive its registration, so it should own what it captures.
using CancelCallback = std::function<void()>;

struct CancelState;

// Shared handle: copies refer to one flag and one callback registry.
class CancelToken {
public:
    explicit CancelToken(std::shared_ptr<CancelState> state) noexcept : state_(std::move(state)) {}
    const std::shared_ptr<CancelState>& state() const noexcept { return state_; }

private:
    std::shared_ptr<CancelState> state_;
};

// Owned by the registering code; releasing it (or destroying it) removes the callback
// unless a fire has taken it already. Does not keep the token alive.
class CancelRegistration {
public:
    CancelRegistration() noexcept = default;
    CancelRegistration(std::uint64_t id, std::weak_ptr<CancelState> token) noexcept
        : armed_(true), id_(id), token_(std::move(token)) {}
    // A registration made after the fire: its callback already ran, nothing to release.
    static CancelRegistration inert(std::uint64_t id) noexcept {
        CancelRegistration r;
        r.id_ = id;
        return r;
    }
    CancelRegistration(CancelRegistration&& other) noexcept;
    CancelRegistration& operator=(CancelRegistration&& other) noexcept;
    CancelRegistration(const CancelRegistration&) = delete;
    CancelRegistration& operator=(const CancelRegistration&) = delete;
    ~CancelRegistration();

    bool armed() const noexcept { return armed_; }
    std::uint64_t id() const noexcept { return id_; }
    void release() noexcept;

private:
    bool armed_ = false;
    std::uint64_t id_ = 0;
    std::weak_ptr<CancelState> token_;
};

CancelToken new_cancel_token();
CancelRegistration cancel_token_register(const CancelToken& token, CancelCallback callback);
bool cancel_token_is_cancelled(const CancelToken& token) noexcept;
// True only for the call that fired the token; callbacks run on this thread, outside the lock.
bool cancel_token_fire(const CancelToken& token);
inline void cancel_registration_drop(CancelRegistration& registration) noexcept { registration.release(); }

}  // namespace sync_core::cancel

namespace sync_core {
using cancel::cancel_registration_drop;
using cancel::cancel_token_fire;
using cancel::cancel_token_is_cancelled;
using cancel::cancel_token_register;
using cancel::CancelCallback;
using cancel::CancelRegistration;
using cancel::CancelToken;
using cancel::new_cancel_token;
}  // namespace sync_core
