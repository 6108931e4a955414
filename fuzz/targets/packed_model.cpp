// A packed model file as the session loader reads it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "onnx-core/packed.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)onnx_core::packed::decode_packed_model(std::as_bytes(std::span(data, size)));
    return 0;
}
