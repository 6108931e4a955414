#pragma once

#include <chrono>
#include <expected>
#include <variant>

#include "audio-io/output/worker.hpp"
#include "startup_channel.hpp"

namespace audio_io::output {

struct Ready {
    OutputStartupInfo info;
};
struct Failed {
    AudioIoError error;
};
// From the worker to the starting thread.
using OutputStartupMessage = std::variant<StartupNotice, Ready, Failed>;
using FinalStartupMessage = std::variant<Ready, Failed>;

using StartupSender = channel::RendezvousSender<OutputStartupMessage>;
using StartupReceiver = channel::RendezvousReceiver<OutputStartupMessage>;

// The final report, the budget suspended between FactoryStarted and the next message.
std::expected<FinalStartupMessage, channel::ReceiveFailure> wait_for_output_startup(
    StartupReceiver& receiver, std::chrono::steady_clock::duration budget);

}  // namespace audio_io::output
