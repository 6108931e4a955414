// The packing tool's verify and restore of a packed file. The first 40 bytes of the input are
// the expected model length (8 bytes, bounded to 1 MiB: larger only costs each run time) and
// digest; the rest is the file.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "memory_file.hpp"
#include "murrel_model_codec/restore.hpp"
#include "zstd_window.hpp"

namespace {

// One private folder per process for the restored models, removed when the run ends. It lies
// in shared memory where the file system has one, so the restore's syncs cost nothing.
class OutputFolder {
public:
    OutputFolder() {
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                                      : std::filesystem::temp_directory_path();
        std::string pattern = (base / "mq-fuzz-codec-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~OutputFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    const std::string& path() const { return path_.empty() ? dot_ : path_; }

private:
    std::string path_;
    std::string dot_ = ".";
};

const std::string& output_folder() {
    static const OutputFolder folder;
    return folder.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace restore = murrel_model_codec::restore;
    if (size < 40) return 0;
    if (!zstd_windows_within(data + 40, size - 40, std::uint64_t{1} << 20)) return 0;
    restore::ExpectedContent expected;
    std::uint64_t length = 0;
    std::memcpy(&length, data, 8);
    expected.size = 1 + length % (std::uint64_t{1} << 20);
    std::memcpy(expected.sha256.data(), data + 8, 32);
    const MemoryFile packed(data + 40, size - 40);
    if (!packed.ok()) return 0;
    (void)restore::verify_packed(packed.path(), expected);
    const std::string target = output_folder() + "/model.onnx";
    if (restore::restore_model(packed.path(), target, expected)) std::filesystem::remove(target);
    return 0;
}
