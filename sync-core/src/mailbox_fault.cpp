/*
 * Prints a fixed message to stderr and aborts, so the caller never regains control.
 */
#include <cstdio>
#include <cstdlib>

#include "sync-core/channel/owned/mailbox.hpp"

namespace sync_core::channel::owned::mailbox {

void fault_lease_without_value() noexcept {
    std::fputs("internal fault: active lease value\n", stderr);
    std::abort();
}

}  // namespace sync_core::channel::owned::mailbox
