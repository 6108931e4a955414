/*
 * Builds packed model files in memory: a 46-byte header, then the byte-shuffled model as a zstd
 * frame. pack() joins the steps, while tests call header() and zstd_frame() directly to make parts
 * that disagree.
 */
#pragma once

#include <zstd.h>

#include <cstdint>
#include <span>
#include <string>

#include "onnx-core/sha256.hpp"

// Writers of packed model files for the tests: the system itself only reads them.
namespace onnx_core::testing {

inline std::string zstd_frame(const std::string& content) {
    // Room for the worst case; the string is cut to the written size below.
    std::string out(ZSTD_compressBound(content.size()), '\0');
    const std::size_t n = ZSTD_compress(out.data(), out.size(), content.data(), content.size(), 3);
    out.resize(n);
    return out;
}

inline std::string shuffle(const std::string& model, std::size_t stride) {
    // The stride must not be 0. With stride 4, "ACEGBDFHIJ" gives m = 2, planes AB CD EF GH and
    // the tail IJ.
    const std::size_t n = model.size(), m = n / stride;
    std::string out;
    for (std::size_t p = 0; p < stride; ++p)
        for (std::size_t k = 0; k < m; ++k) out.push_back(model[p + k * stride]);
    out.append(model, m * stride, std::string::npos);
    return out;
}

inline std::string header(std::uint8_t stride, std::uint64_t length, const std::string& digest_of, std::uint8_t version = 1) {
    std::string h = "CPAK";
    h.push_back(static_cast<char>(version));
    h.push_back(static_cast<char>(stride));
    // Little-endian: a length of 10 is stored as 0a and seven zero bytes.
    for (int i = 0; i < 8; ++i) h.push_back(static_cast<char>((length >> (8 * i)) & 0xff));
    const auto d = onnx_core::digest::sha256(std::as_bytes(std::span(digest_of.data(), digest_of.size())));
    h.append(reinterpret_cast<const char*>(d.data()), d.size());
    return h;
}

// A well-formed packed file for the model.
inline std::string pack(const std::string& model, std::uint8_t stride) {
    return header(stride, model.size(), model) + zstd_frame(shuffle(model, stride));
}

}  // namespace onnx_core::testing
