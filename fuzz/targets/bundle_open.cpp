// A project file as the open-project job sees it: the bundle or legacy JSON checks, then the
// embedded audio decoded with the engine's limits.
#include <cstddef>
#include <cstdint>

#include "memory_file.hpp"
#include "murrel-quindle-engine/infra/bundle/reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(data, size);
    if (!file.ok()) return 0;
    auto opened = murrel_quindle_engine::infra::bundle::open_project_file(file.path());
    if (opened && opened->bundle) (void)murrel_quindle_engine::infra::bundle::decode_bundle_audio(*opened->bundle);
    return 0;
}
