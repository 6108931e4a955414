#pragma once

#include <cstddef>
#include <expected>
#include <span>

#include "codec-core/byte_source.hpp"
#include "codec-core/codec_error.hpp"

// Chunk-structure check of AIFF and AIFF-C input before the framework probes it. Other input
// passes untouched. The framework's own AIFF reader already skips the offset and block-size
// fields of the SSND chunk, so nothing is rewritten here.
namespace codec_core::audio::decode::aiff {

// Seeks and reads the source; leaves its position anywhere.
std::expected<void, CodecError> scan_aiff_source(source::ByteSource& source);
std::expected<void, CodecError> scan_aiff_bytes(std::span<const std::byte> bytes);

}  // namespace codec_core::audio::decode::aiff
