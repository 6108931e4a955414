// The release feed's answer on any bytes: the reply reader and the validation behind it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update-kit/release/reply_json.hpp"
#include "update-kit/release/validate.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace release = update_kit::release;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    (void)release::parse_reply_json(body);
    // One row per input (the length picks it), so each run reads the body twice, not four times.
    const auto row = static_cast<std::uint8_t>(size % 3);
    (void)release::validate_release_reply("murrel-quindle", "0.1.14", row, "https://dl.example.test", body);
    return 0;
}
