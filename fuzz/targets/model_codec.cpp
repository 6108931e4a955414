// The packing tool's verify and restore of a packed file. The first 40 bytes of the input are
// the expected model length (8 bytes, bounded to 1 MiB: larger only costs each run time) and
// digest; the rest is the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "memory_file.hpp"
#include "murrel_model_codec/restore.hpp"

namespace {

// Where restored models go: a name of this process's own in shared memory where there is
// one (the restore's syncs then cost nothing), else in the temporary folder. The restore
// stages in an unnamed file, so nothing is left behind when a run dies, and a model that
// passes its checks is removed at once.
std::string restore_target() {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                                  : std::filesystem::temp_directory_path();
    return (base / ("mq-fuzz-codec-" + std::to_string(::getpid()) + ".onnx")).string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace restore = murrel_model_codec::restore;
    if (size < 40) return 0;
    restore::ExpectedContent expected;
    std::uint64_t length = 0;
    std::memcpy(&length, data, 8);
    expected.size = 1 + length % (std::uint64_t{1} << 20);
    std::memcpy(expected.sha256.data(), data + 8, 32);
    const MemoryFile packed(data + 40, size - 40);
    if (!packed.ok()) return 0;
    // Kept for the process: its buffers and decoder (with the window of the largest frame so
    // far) are large, and under the address sanitizer each fresh large block costs more than
    // the run itself. So frames of any window reach the decoder.
    static restore::Workspace work;
    static const std::string target = restore_target();
    (void)restore::verify_packed(packed.path(), expected, work);
    if (restore::restore_model(packed.path(), target, expected, work)) std::filesystem::remove(target);
    return 0;
}
