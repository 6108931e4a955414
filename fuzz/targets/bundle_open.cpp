// A project file as the open-project job sees it: the bundle or legacy JSON checks, then the
// embedded audio decoded with the engine's limits.
#include <cstddef>
#include <cstdint>

#include "memory_file.hpp"
#include "murrel-quindle-engine/infra/bundle/reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace bundle = murrel_quindle_engine::infra::bundle;
    const MemoryFile file(data, size);
    if (!file.ok()) return 0;
    // Both ways of checking the asset digests: while opening, and (as the open job does) while
    // decoding; the length picks one.
    const auto digests = size % 2 ? bundle::AssetDigests::while_decoding : bundle::AssetDigests::while_opening;
    auto opened = bundle::open_project_file(file.path(), {}, digests);
    if (opened && opened->bundle) (void)bundle::decode_bundle_audio(*opened->bundle);
    return 0;
}
