#pragma once

namespace base_core::process {

// Milliseconds since the epoch, now and when this process started (from the start tick /proc
// gives, counted back from now on the boot clock: /proc/stat's boot time is whole seconds and
// would put the start up to a second early); -1 when /proc does not tell.
long long epoch_ms();
long long start_epoch_ms();
// CPU time (user and system, all threads) this process has used so far, in milliseconds.
double cpu_ms();
// Page faults (minor and major, all threads) this process has taken so far; -1 when unknown.
long page_faults();

}  // namespace base_core::process
