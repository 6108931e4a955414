// A packed model file as the session loader reads it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "onnx-core/packed.hpp"
#include "zstd_window.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t header = onnx_core::packed::packed_header_size;
    if (size > header && !zstd_windows_within(data + header, size - header, std::uint64_t{1} << 20)) return 0;
    (void)onnx_core::packed::decode_packed_model(std::as_bytes(std::span(data, size)));
    return 0;
}
