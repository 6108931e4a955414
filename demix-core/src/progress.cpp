/*
 * Polls the optional cancel token and forwards progress to the optional callback, which gets no
 * further reports once cancellation is seen.
 */
#include "demix-core/separation/progress.hpp"

namespace demix_core::separation {

bool separation_cancelled(const SeparationOptions& options) {
    return options.cancel && sync_core::cancel_token_is_cancelled(*options.cancel);
}

void report_separation_progress(const SeparationOptions& options, const SeparationProgress& progress) {
    if (separation_cancelled(options)) return;
    if (options.progress && *options.progress) (*options.progress)(progress);
}

}  // namespace demix_core::separation
