/*
 * Waits for the worker's final startup report, charging the waiting time to a budget that stops
 * running while the factory works. Notices along the way only switch the time limit off or on.
 */
#include <algorithm>

#include "startup_message.hpp"

namespace audio_io::output {

std::expected<FinalStartupMessage, channel::ReceiveFailure> wait_for_output_startup(
    StartupReceiver& receiver, std::chrono::steady_clock::duration budget) {
    using clock = std::chrono::steady_clock;
    auto remaining = budget;
    std::optional<clock::duration> limit = remaining;
    for (;;) {
        const auto began = clock::now();
        auto message = receiver.receive(limit);
        // With a budget of 10 s and 3 s spent before FactoryStarted, the next wait has no limit
        // and costs nothing, and the one after it gets 7 s.
        if (limit) remaining = std::max(clock::duration::zero(), remaining - (clock::now() - began));
        if (!message) return std::unexpected(message.error());
        if (auto* notice = std::get_if<StartupNotice>(&*message)) {
            // The factory's work does not count against the budget.
            limit = *notice == StartupNotice::FactoryStarted ? std::nullopt : std::optional(remaining);
            continue;
        }
        if (auto* ready = std::get_if<Ready>(&*message)) return FinalStartupMessage{std::move(*ready)};
        return FinalStartupMessage{std::move(std::get<Failed>(*message))};
    }
}

}  // namespace audio_io::output
