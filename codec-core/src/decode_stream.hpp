#pragma once

#include <expected>
#include <optional>
#include <string>

#include "codec-core/byte_source.hpp"
#include "codec-core/codec_error.hpp"
#include "codec-core/decode.hpp"
#include "codec-core/decode_limits.hpp"
#include "pcm-core/audio_buffer.hpp"

namespace codec_core::audio::decode {

// How packets of a PCM track reach the sample conversion: `direct` takes their bytes as the
// samples they are, skipping the framework's decoder (same floats, one pass); `framework` sends
// every packet through the decoder, as other codecs go.
enum class PcmRoute { direct, framework };

// Probes the source (with an optional file-extension hint), picks the default audio track and
// hands all of it to the sink, block by block, within the limits.
std::expected<StreamedAudio, CodecError> decode_stream_to(source::ByteSource& source,
                                                         const std::optional<std::string>& extension_hint,
                                                         const DecodeLimits& limits, const DecodeWatch& watch,
                                                         DecodeSink& sink, PcmRoute route = PcmRoute::direct);

// The same, collected in one buffer.
std::expected<DecodedAudio, CodecError> decode_stream(source::ByteSource& source,
                                                     const std::optional<std::string>& extension_hint,
                                                     const DecodeLimits& limits, const DecodeWatch& watch = {},
                                                     PcmRoute route = PcmRoute::direct);

}  // namespace codec_core::audio::decode
