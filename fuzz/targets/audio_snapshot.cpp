// The audio front end: encoded bytes decoded as the engine decodes embedded and imported audio.
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec-core/decode.hpp"
#include "murrel-quindle-engine/infra/decode/embedded.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)codec_core::audio::decode::decode_audio_snapshot(std::as_bytes(std::span(data, size)),
                                                           murrel_quindle_engine::infra::decode::project_audio_limits);
    return 0;
}
