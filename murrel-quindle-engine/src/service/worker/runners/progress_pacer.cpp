/*
 * Maps bytes read onto a job's progress range, dropping reports that come too soon.
 */
#include "progress_pacer.hpp"

namespace murrel_quindle_engine::service::worker::runners {

void ProgressPacer::report(std::uint64_t done, std::uint64_t total) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    // An unknown total of 0 stays at `from_`; half done between 0.2 and 0.6 gives 0.4.
    const double share = total == 0 ? 0.0 : static_cast<double>(std::min(done, total)) / static_cast<double>(total);
    context_.progress(from_ + static_cast<float>(share) * (to_ - from_), text_);
}

codec_core::audio::decode::DecodeWatch ProgressPacer::watch(std::function<bool()> stop) {
    // The callback captures `this`, so the pacer must outlive the watch.
    return {std::move(stop), [this](std::uint64_t done, std::uint64_t total) { report(done, total); }};
}

}  // namespace murrel_quindle_engine::service::worker::runners
