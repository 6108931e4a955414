// A packed model file as the session loader reads it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "onnx-core/packed.hpp"
#include "zstd_window.hpp"

namespace {

std::uint64_t declared_length(const std::uint8_t* data) {
    std::uint64_t n = 0;
    for (int i = 7; i >= 0; --i) n = (n << 8) | data[6 + i];
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t header = onnx_core::packed::packed_header_size;
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    if (size > header && !zstd_windows_within(data + header, size - header, mib)) return 0;
    // A few bytes of zstd can inflate to the declared length, up to the reader's 1 GiB cap:
    // such runs only fill memory. Lengths above 1 MiB are passed over, except those above the
    // cap, whose refusal is a check of its own.
    if (size >= header) {
        const std::uint64_t n = declared_length(data);
        if (n > mib && n <= onnx_core::packed::max_decoded_model_bytes) return 0;
    }
    (void)onnx_core::packed::decode_packed_model(std::as_bytes(std::span(data, size)));
    return 0;
}
