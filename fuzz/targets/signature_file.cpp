// An installer's signature file on any bytes: the parser, and the check of what it yields
// against a fixed key over the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "update-kit/release/signature.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace release = update_kit::release;
    const auto bytes = std::as_bytes(std::span(data, size));
    const auto signature = release::parse_signature_file(bytes);
    if (signature) {
        static const release::PublicKey key =
            *release::parse_public_key_hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
        (void)release::signature_matches(key, *signature, bytes);
    }
    return 0;
}
