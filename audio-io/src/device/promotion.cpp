#include "audio-io/device/promotion.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace audio_io::device::promotion {
namespace {

// One record per thread: once raised, never asked again.
thread_local bool promoted = false;

// The scheduler needs no buffer size; a rate of 0 cannot describe a real-time period.
bool register_thread(std::uint32_t /*frames*/, std::uint32_t sample_rate) noexcept {
    if (sample_rate == 0) return false;
    const int low = sched_get_priority_min(SCHED_FIFO);
    const int high = sched_get_priority_max(SCHED_FIFO);
    if (low < 0 || high < 0) return false;
    sched_param param{};
    param.sched_priority = std::clamp(low + (high - low) / 4, low, high);
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace

void promote_audio_thread(std::uint32_t frames, std::uint32_t sample_rate) noexcept {
    if (promoted) return;
    if (register_thread(frames, std::max<std::uint32_t>(sample_rate, 8000))) promoted = true;
}

bool audio_thread_promoted() noexcept { return promoted; }

}  // namespace audio_io::device::promotion
