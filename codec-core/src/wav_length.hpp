#pragma once

#include <cstdint>
#include <optional>

#include "codec-core/byte_source.hpp"

namespace codec_core::audio::decode::wav_length {

// The frame count a RIFF/WAVE header declares: the "data" chunk's size over the block size
// of "fmt ". The framework clamps that size to the bytes present, so a cut-off file would
// look whole. None for other input, a streamed header (size 0 or 0xFFFFFFFF), or a header
// that cannot be read. Leaves the source's position anywhere.
std::optional<std::uint64_t> declared_wav_frames(source::ByteSource& source);

}  // namespace codec_core::audio::decode::wav_length
