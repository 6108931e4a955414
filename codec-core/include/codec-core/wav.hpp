#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base-core/atomic_file.hpp"
#include "codec-core/codec_error.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "pcm-core/sparse_lane.hpp"

namespace codec_core::wav {

// Writes a 16-bit PCM WAV file (canonical 44-byte header) with one or two channels. The file
// is written beside the path under a temporary name and replaces it only when complete, so a
// failure leaves the path as it was.
std::expected<void, CodecError> export_wav(const std::string& path, const pcm_core::AudioBuffer& buffer);

// The same WAV written into a file the caller publishes (or keeps unpublished as a staging file).
std::expected<void, CodecError> write_wav(base_core::file::AtomicFile& file, const pcm_core::AudioBuffer& buffer);

// A mono lane held as parts, written with `channels` (1 or 2) equal channels: the bytes
// write_wav gives for the lane written out, without building that buffer.
std::expected<void, CodecError> write_wav(base_core::file::AtomicFile& file, const pcm_core::SparseLane& lane,
                                          std::uint16_t channels);

// The length of that file in bytes.
std::uint64_t wav_file_bytes(std::uint64_t frames, std::uint16_t channels) noexcept;

// The temporary name export_wav gives the file just before it replaces the target.
inline constexpr std::string_view wav_temporary_prefix = ".murrel-wav-";

// Clamped to [-1, 1], scaled by 32767 and truncated toward zero; NaN gives 0.
std::int16_t wav_sample_of(float x) noexcept;

}  // namespace codec_core::wav

namespace codec_core {
using wav::export_wav;
using wav::write_wav;
}  // namespace codec_core
