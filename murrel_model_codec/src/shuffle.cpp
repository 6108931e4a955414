/*
 * Regroups a block's bytes by position modulo 4 into four planes, and puts them back. Both
 * directions take the plane offsets from plane_start, so the layout has to stay the same for both.
 * The spans must have equal size and must not overlap, since writing begins before all input is
 * read.
 */
#include <cassert>

#include "murrel_model_codec/packed_stream.hpp"

namespace murrel_model_codec::stream {

void shuffle_stride4(std::span<const std::byte> in, std::span<std::byte> out) noexcept {
    assert(out.size() == in.size());
    const std::size_t n = in.size();
    // With n = 7, q is 1: the loop moves bytes 0 to 3, and bytes 4, 5 and 6 go to index 1 of
    // planes 0, 1 and 2.
    const std::size_t q = n / 4;
    std::byte* p0 = out.data();
    std::byte* p1 = out.data() + plane_start(n, 1);
    std::byte* p2 = out.data() + plane_start(n, 2);
    std::byte* p3 = out.data() + plane_start(n, 3);
    const std::byte* src = in.data();
    for (std::size_t i = 0; i < q; ++i) {
        p0[i] = src[4 * i];
        p1[i] = src[4 * i + 1];
        p2[i] = src[4 * i + 2];
        p3[i] = src[4 * i + 3];
    }
    // The tail of a block whose length is not a multiple of 4 ends the first planes.
    for (std::size_t k = 0; k < n % 4; ++k) out[plane_start(n, k) + q] = src[4 * q + k];
}

void unshuffle_stride4(std::span<const std::byte> in, std::span<std::byte> out) noexcept {
    assert(out.size() == in.size());
    const std::size_t n = in.size();
    const std::size_t q = n / 4;
    const std::byte* p0 = in.data();
    const std::byte* p1 = in.data() + plane_start(n, 1);
    const std::byte* p2 = in.data() + plane_start(n, 2);
    const std::byte* p3 = in.data() + plane_start(n, 3);
    std::byte* dst = out.data();
    for (std::size_t i = 0; i < q; ++i) {
        dst[4 * i] = p0[i];
        dst[4 * i + 1] = p1[i];
        dst[4 * i + 2] = p2[i];
        dst[4 * i + 3] = p3[i];
    }
    // Below 4 bytes q is 0, so the main loop does nothing and this one moves the whole block.
    for (std::size_t k = 0; k < n % 4; ++k) dst[4 * q + k] = in[plane_start(n, k) + q];
}

}  // namespace murrel_model_codec::stream
