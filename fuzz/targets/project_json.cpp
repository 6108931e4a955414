// The project document reader on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "murrel-quindle-engine/infra/bundle/reader.hpp"

// The view borrows the fuzzer's bytes with an explicit length, so the parser cannot count on a
// terminating zero.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)murrel_quindle_engine::infra::bundle::parse_project_json(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
