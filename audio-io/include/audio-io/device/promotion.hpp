#pragma once

#include <cstdint>

namespace audio_io::device::promotion {

// Raises the calling thread to real-time scheduling, at most once per thread; a refusal is
// ignored and the thread goes on at normal priority. Never allocates.
void promote_audio_thread(std::uint32_t frames, std::uint32_t sample_rate) noexcept;

// Whether this thread has been raised.
bool audio_thread_promoted() noexcept;

}  // namespace audio_io::device::promotion

namespace audio_io {
using device::promotion::audio_thread_promoted;
using device::promotion::promote_audio_thread;
}  // namespace audio_io
