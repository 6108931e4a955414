/*
 * Tests how a process binds to one exact ONNX Runtime library and what it refuses afterwards. A
 * scenario observes a library's identity, binds it and compares the result, the exact error text
 * and often the load count. The checks run inside a child, and the parent then looks at its exit
 * code and captured output. Files a scenario changes are copies in a temporary directory, so the
 * real library stays untouched.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "onnx-core/identity.hpp"
#include "onnx-core/runtime.hpp"
#include "test_support.hpp"

namespace {

using namespace onnx_core::identity;
using onnx_core::testing::ChildResult;
using onnx_core::testing::run_in_child;
using onnx_core::testing::runtime_library;
using onnx_core::testing::TempDir;
using onnx_core::testing::write_file;
namespace fs = std::filesystem;

// Each scenario runs in a child: the latch belongs to the process and is never reset.
class RuntimeBinding : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests need a real library, so a missing one fails here with its path instead of deep
        // inside a child.
        if (!fs::is_regular_file(runtime_library())) FAIL() << "no ONNX Runtime library at " << runtime_library();
    }
    // Prints the child's failure text and stderr, since the parent sees nothing else of what went
    // wrong.
    static void expect_ok(const ChildResult& r) {
        EXPECT_EQ(r.exit_code, 0) << r.failure << "\nstderr: " << r.stderr_text;
    }
};

std::string describe(const std::expected<void, ModelRuntimeError>& r) { return r ? "ok" : r.error().message(); }

// Binding the same identity twice must succeed both times with a single load.
TEST_F(RuntimeBinding, BindsOnceSilentlyAndReportsTheVersion) {
    const ChildResult r = run_in_child([] {
        auto id = observe_runtime_identity(runtime_library());
        CHECK_OR_REPORT(id, "observe: " + id.error().message());
        auto first = bind_exact_onnx_runtime(*id);
        CHECK_OR_REPORT(first, "first bind: " + describe(first));
        auto second = bind_exact_onnx_runtime(*id);
        CHECK_OR_REPORT(second, "second bind: " + describe(second));
        // The second bind has to reuse the loaded library, so the count stays at 1.
        CHECK_OR_REPORT(runtime_load_attempts() == 1, "loaded " + std::to_string(runtime_load_attempts()) + " times");
        CHECK_OR_REPORT(onnx_core::runtime::bound_runtime() != nullptr, "nothing published");
        std::printf("ONNX Runtime %s\n", onnx_core::runtime::bound_runtime_version().c_str());
        return std::string();
    });
    expect_ok(r);
    // An empty stderr shows that neither the loader nor the runtime printed anything while
    // binding.
    EXPECT_EQ(r.stderr_text, "");
    // rfind with position 0 matches only at the start, so this is a prefix test that accepts any
    // 1.x version.
    EXPECT_EQ(r.stdout_text.rfind("ONNX Runtime 1.", 0), 0u) << r.stdout_text;
    std::printf("%s", r.stdout_text.c_str());
}

// The search must move past a directory without the library and return the link's own path, not
// its target.
TEST_F(RuntimeBinding, SearchedBindReturnsThePathAsFound) {
    const ChildResult r = run_in_child([] {
        TempDir dir;
        fs::create_directories(dir / "rt");
        fs::create_symlink(runtime_library(), dir / "rt/libonnxruntime.so");
        RuntimeSearch search;
        // The first directory is never created, so the match has to come from the second.
        search.search_dirs = {dir / "empty", dir / "rt"};
        auto bound = bind_searched_onnx_runtime(search);
        CHECK_OR_REPORT(bound, bound.error().message());
        CHECK_OR_REPORT(*bound == dir / "rt/libonnxruntime.so", "located " + bound->string());
        return std::string();
    });
    expect_ok(r);
    EXPECT_EQ(r.stderr_text, "");
}

// A failed load still ties the process to that path: another library is refused, while the same
// one may be tried again.
TEST_F(RuntimeBinding, FailedLoadLatchesThePath) {
    const ChildResult r = run_in_child([] {
        TempDir dir;
        write_file(dir / "broken/libonnxruntime.so", "not a shared library");
        auto broken = observe_runtime_identity(dir / "broken/libonnxruntime.so");
        auto good = observe_runtime_identity(runtime_library());
        CHECK_OR_REPORT(broken && good, "observe failed");

        auto a = bind_exact_onnx_runtime(*broken);
        CHECK_OR_REPORT(!a, "broken library bound");
        // Only the start is compared, because the rest is the loader's own text and varies by
        // system.
        const std::string load_prefix = "ONNX Runtime failed to load exact library " + broken->path().string() + ": ";
        CHECK_OR_REPORT(a.error().text().rfind(load_prefix, 0) == 0, "first: " + a.error().text());

        auto b = bind_exact_onnx_runtime(*good);
        CHECK_OR_REPORT(!b, "a different library bound after a failed load");
        const std::string latched = "ONNX Runtime library path is already latched to " + broken->path().string() +
                                    "; refusing different exact library " + good->path().string();
        CHECK_OR_REPORT(b.error().text() == latched, "second: " + b.error().text());
        // The count is still 1, so the refusal came before any attempt to load the good library.
        CHECK_OR_REPORT(runtime_load_attempts() == 1, "the refused library was handed to the loader");

        auto again = bind_exact_onnx_runtime(*broken);
        CHECK_OR_REPORT(!again && again.error().text().rfind(load_prefix, 0) == 0, "retry: " + describe(again));
        // The retry goes back to the loader, unlike the refusal above, and fails with the same
        // prefix.
        CHECK_OR_REPORT(runtime_load_attempts() == 2, "the retry did not load again");
        return std::string();
    });
    expect_ok(r);
}

// After a successful bind, a library at another path is refused even when its content is the same.
TEST_F(RuntimeBinding, BoundProcessRefusesAnotherLibrary) {
    const ChildResult r = run_in_child([] {
        TempDir dir;
        fs::create_directories(dir / "other");
        // A byte-for-byte copy has the same size and digest, so only the path can tell the two
        // apart.
        fs::copy_file(runtime_library(), dir / "other/libonnxruntime.so");
        auto a = observe_runtime_identity(runtime_library());
        auto b = observe_runtime_identity(dir / "other/libonnxruntime.so");
        CHECK_OR_REPORT(a && b, "observe failed");
        auto first = bind_exact_onnx_runtime(*a);
        CHECK_OR_REPORT(first, describe(first));
        auto second = bind_exact_onnx_runtime(*b);
        CHECK_OR_REPORT(!second, "second library bound");
        const std::string want = "ONNX Runtime is already bound to " + a->path().string() +
                                 "; refusing different exact library " + b->path().string();
        CHECK_OR_REPORT(second.error().text() == want, second.error().text());
        return std::string();
    });
    expect_ok(r);
}

// An identity records size and digest, and a file that no longer matches must be refused whether
// or not the process is already bound.
TEST_F(RuntimeBinding, ChangedLibraryGivesTheIntegrityTextBeforeAndAfterBinding) {
    const ChildResult r = run_in_child([] {
        TempDir dir;
        fs::create_directories(dir / "rt");
        const fs::path lib = dir / "rt/libonnxruntime.so";
        fs::copy_file(runtime_library(), lib);
        auto id = observe_runtime_identity(lib);
        CHECK_OR_REPORT(id, id.error().message());

        // One added byte changes both the size and the digest, and cutting the file back to its
        // old size restores it exactly.
        auto append_byte = [&] {
            std::FILE* f = std::fopen(lib.c_str(), "ab");
            std::fputc(0, f);
            std::fclose(f);
        };
        // Ends just before the actual digest, which is not worked out here; the expected values
        // and the new size are compared in full.
        const std::string prefix = "model runtime unavailable: exact ONNX Runtime integrity failed at " +
                                   id->path().string() + ": expected " + std::to_string(id->size_bytes()) + " bytes/" +
                                   id->sha256() + ", actual " + std::to_string(id->size_bytes() + 1) + " bytes/";
        append_byte();
        auto before = bind_exact_onnx_runtime(*id);
        CHECK_OR_REPORT(!before && before.error().message().rfind(prefix, 0) == 0, "unbound: " + describe(before));
        // Zero loads show that the integrity check runs before the loader sees the file.
        CHECK_OR_REPORT(runtime_load_attempts() == 0, "an integrity failure loaded the library");

        // Restore, bind, then change it again: a bound process checks at every bind too.
        fs::resize_file(lib, id->size_bytes());
        // This also shows that a failed integrity check does not block a later bind of the same
        // path.
        auto bound = bind_exact_onnx_runtime(*id);
        CHECK_OR_REPORT(bound, "restored: " + describe(bound));
        // The library is already loaded and bound here, so the next bind can fail only by looking
        // at the file again.
        append_byte();
        auto after = bind_exact_onnx_runtime(*id);
        CHECK_OR_REPORT(!after && after.error().message().rfind(prefix, 0) == 0, "bound: " + describe(after));
        return std::string();
    });
    expect_ok(r);
}

// If other code loaded the library first, its environment may already exist, so binding must
// refuse rather than share it.
TEST_F(RuntimeBinding, LibraryLoadedElsewhereIsRefused) {
    const ChildResult r = run_in_child([] {
        auto id = observe_runtime_identity(runtime_library());
        CHECK_OR_REPORT(id, id.error().message());
        // Stands in for that other code. The handle is never closed, so the library is still
        // mapped when the bind looks for it.
        void* foreign = dlopen(id->path().c_str(), RTLD_NOW | RTLD_LOCAL);
        CHECK_OR_REPORT(foreign != nullptr, "dlopen failed");
        auto bound = bind_exact_onnx_runtime(*id);
        CHECK_OR_REPORT(!bound, "bound over a foreign load");
        CHECK_OR_REPORT(bound.error().text() ==
                            "ONNX Runtime was initialized outside the exact runtime boundary before " +
                                id->path().string(),
                        bound.error().text());
        return std::string();
    });
    expect_ok(r);
}

}  // namespace
