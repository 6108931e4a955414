// The bundle manifest parser and its checks on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "murrel-quindle-engine/infra/bundle/format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace bundle = murrel_quindle_engine::infra::bundle;
    auto manifest = bundle::parse_bundle_manifest(std::string_view(reinterpret_cast<const char*>(data), size));
    if (manifest) (void)bundle::validate_bundle_manifest(*manifest);
    return 0;
}
