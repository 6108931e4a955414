#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "codec-core/decode.hpp"
#include "runners.hpp"

namespace murrel_quindle_engine::service::worker::runners {

// Turns a byte count of a long read into progress lines between two fractions, at most one
// every 100 ms, so that a fast read does not fill the event queue.
class ProgressPacer {
public:
    ProgressPacer(const JobContext& context, float from, float to, std::string text)
        : context_(context), from_(from), to_(to), text_(std::move(text)), last_(std::chrono::steady_clock::now()) {}

    void report(std::uint64_t done, std::uint64_t total);
    // A watch that reports here and asks `stop` whether to end.
    codec_core::audio::decode::DecodeWatch watch(std::function<bool()> stop);

private:
    const JobContext& context_;
    float from_, to_;
    std::string text_;
    std::chrono::steady_clock::time_point last_;  // the first line comes 100 ms after the start
};

}  // namespace murrel_quindle_engine::service::worker::runners
