#include "ui-toolkit/waker.hpp"

namespace ui_toolkit::detail {

void WakeChannel::wake() {
    // Only the first wake since the last frame nudges the loop; the rest ride along.
    if (pending_.exchange(true, std::memory_order_acq_rel)) return;
    std::lock_guard lock(mutex_);
    if (notify_) notify_();
}

void WakeChannel::set_notifier(std::function<void()> notify) {
    std::lock_guard lock(mutex_);
    notify_ = std::move(notify);
}

}  // namespace ui_toolkit::detail
