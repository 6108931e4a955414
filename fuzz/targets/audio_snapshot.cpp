// The audio front end: encoded bytes decoded as the engine decodes embedded and imported audio.
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec-core/decode.hpp"
#include "murrel-quindle-engine/infra/decode/embedded.hpp"

namespace {

// The engine's limits, scaled down: the checks are the same code whatever the numbers, and a
// fuzz input that decodes to a long song only spends the run's time filling memory. Four
// seconds still hold many packets of every codec.
constexpr codec_core::audio::decode::DecodeLimits fuzz_limits = [] {
    auto limits = murrel_quindle_engine::infra::decode::project_audio_limits;
    limits.max_duration_secs = 4;
    limits.max_frames = 4 * 192'000;
    limits.max_samples = 4 * 48'000 * 2;
    return limits;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)codec_core::audio::decode::decode_audio_snapshot(std::as_bytes(std::span(data, size)), fuzz_limits);
    return 0;
}
