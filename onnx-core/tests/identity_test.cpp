/*
 * Checks how a runtime library is searched for on disk and how one library file is pinned to its
 * path, size and SHA-256 digest. The search tests build an ordered list of directories, expand
 * them into candidate files and expect the first one that exists. The identity tests observe a
 * real file, change or remove it, and then hold the old identity against what is there now. Error
 * texts are compared word for word, so a reworded message in the library has to be changed here
 * too.
 */
#include <gtest/gtest.h>

#include "onnx-core/identity.hpp"
#include "onnx-core/path_components.hpp"
#include "test_support.hpp"

namespace {

using namespace onnx_core::identity;
using onnx_core::testing::TempDir;
using onnx_core::testing::write_file;
namespace fs = std::filesystem;

TEST(RuntimeSearch, PushUniqueDirDropsEqualComponents) {
    RuntimeSearch s;
    // The search is moved in and handed back, so the result must be assigned to s again before the
    // next call uses it.
    s = push_unique_dir(std::move(s), "/opt/rt");
    // A plain fs::path comparison would keep this one, because the trailing slash adds an empty
    // last element.
    s = push_unique_dir(std::move(s), "/opt/rt/");
    s = push_unique_dir(std::move(s), "/opt//rt");
    s = push_unique_dir(std::move(s), "/opt/other");
    ASSERT_EQ(s.search_dirs.size(), 2u);
    EXPECT_EQ(s.search_dirs[0], fs::path("/opt/rt"));
    EXPECT_EQ(s.search_dirs[1], fs::path("/opt/other"));
}

TEST(RuntimeSearch, CandidatesPreferThePlatformFolder) {
    const auto c = runtime_candidates("/r");
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0], fs::path("/r/linux-x64/libonnxruntime.so"));
    EXPECT_EQ(c[1], fs::path("/r/libonnxruntime.so"));
    EXPECT_EQ(c[2], fs::path("/r/libonnxruntime.so.1"));
}

TEST(RuntimeSearch, LocateCases) {
    TempDir dir;
    write_file(dir / "a/libonnxruntime.so", "x");
    write_file(dir / "a/linux-x64/libonnxruntime.so", "x");
    write_file(dir / "b/libonnxruntime.so.1", "x");

    RuntimeSearch both;
    // "none" is never created and has to be passed over. Folder a holds both spellings, so the hit
    // shows the platform folder winning inside a, and a winning over the later b.
    both.search_dirs = {dir / "none", dir / "a", dir / "b"};
    EXPECT_EQ(*locate_onnx_runtime(both), dir / "a/linux-x64/libonnxruntime.so");

    RuntimeSearch soname;
    soname.search_dirs = {dir / "b"};
    EXPECT_EQ(*locate_onnx_runtime(soname), dir / "b/libonnxruntime.so.1");

    // The copied directories would yield a library, so the refusal shows that a bad explicit path
    // ends the search instead of falling back to them.
    RuntimeSearch folder = both;
    folder.explicit_library = dir / "a";
    auto refused = locate_onnx_runtime(folder);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "model runtime unavailable: explicit ONNX Runtime library is not a file: " + (dir / "a").string());

    // With no directories there are no candidates, and a fixed phrase takes the place of the path
    // list.
    auto empty = locate_onnx_runtime(RuntimeSearch{});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().text(), "ONNX Runtime binary was not found. Searched: no supported platform candidates");

    RuntimeSearch missing;
    // Two directories times three names gives six paths, listed directory by directory in the
    // order of preference.
    missing.search_dirs = {"/nowhere/x", "/nowhere/y"};
    EXPECT_EQ(locate_onnx_runtime(missing).error().text(),
              "ONNX Runtime binary was not found. Searched: /nowhere/x/linux-x64/libonnxruntime.so, "
              "/nowhere/x/libonnxruntime.so, /nowhere/x/libonnxruntime.so.1, /nowhere/y/linux-x64/libonnxruntime.so, "
              "/nowhere/y/libonnxruntime.so, /nowhere/y/libonnxruntime.so.1");
}

TEST(RuntimeSearch, NearModelClimbsToTheRoot) {
    // The climb starts at the model path itself, not at its parent, so the first three entries
    // treat m.onnx as a folder. Four levels times three suffixes make 12 entries, less the one
    // duplicate: 11.
    const auto s = runtime_search_near_model("/app/models/m.onnx");
    // "/app" joined with "models/onnxruntime" equals an earlier entry and is not listed again.
    const std::vector<fs::path> expected = {
        "/app/models/m.onnx/Frameworks", "/app/models/m.onnx/models/onnxruntime", "/app/models/m.onnx/onnxruntime",
        "/app/models/Frameworks",        "/app/models/models/onnxruntime",        "/app/models/onnxruntime",
        "/app/Frameworks",               "/app/onnxruntime",                      "/Frameworks",
        "/models/onnxruntime",           "/onnxruntime",
    };
    EXPECT_EQ(s.search_dirs, expected);
    EXPECT_FALSE(s.explicit_library);
}

TEST(RuntimeIdentity, ExpectationNeedsBytesAndLowercaseDigest) {
    const std::string good(64, 'a');
    EXPECT_TRUE(ExactRuntimeIdentity::make("/x", good, 1));
    // Each row breaks one rule: zero size, uppercase digits, 63 characters, a letter outside hex.
    // The first row spells out the pair type, from which the list's element type is deduced for
    // the bare braces after it.
    for (auto [digest, size] : {std::pair{good, std::uint64_t{0}}, {std::string(64, 'A'), 1}, {std::string(63, 'a'), 1},
                                {std::string(64, 'g'), 1}}) {
        auto bad = ExactRuntimeIdentity::make("/x", digest, size);
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error().text(), "exact ONNX Runtime expectation needs nonzero bytes and lowercase SHA-256");
    }
}

TEST(RuntimeIdentity, ObserveAndVerify) {
    TempDir dir;
    write_file(dir / "lib/libonnxruntime.so", "abc");
    fs::create_symlink(dir / "lib/libonnxruntime.so", dir / "link.so");
    auto id = observe_runtime_identity(dir / "link.so");
    ASSERT_TRUE(id) << id.error().message();
    // The identity holds the resolved target, not the link. The expected side is made canonical as
    // well, since the temporary directory may itself lie behind a link.
    EXPECT_EQ(id->path(), fs::canonical(dir / "lib/libonnxruntime.so"));
    EXPECT_EQ(id->size_bytes(), 3u);
    EXPECT_EQ(id->sha256(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(verify_runtime_identity(*id));

    // Rewrites the target in place. The identity still carries 3 bytes and the old digest, so the
    // error can show both the expected and the actual pair.
    write_file(dir / "lib/libonnxruntime.so", "abcd");
    auto changed = verify_runtime_identity(*id);
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().text(),
              "exact ONNX Runtime integrity failed at " + id->path().string() +
                  ": expected 3 bytes/ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad, actual 4 "
                  "bytes/88d4266fd4e6338d13b845fcf289579d209c897823b9217da3e161936f031589");

    // An empty file can be read, but its size of 0 breaks the same rule that make() enforces,
    // hence the same text.
    write_file(dir / "empty.so", "");
    EXPECT_EQ(observe_runtime_identity(dir / "empty.so").error().text(),
              "exact ONNX Runtime expectation needs nonzero bytes and lowercase SHA-256");
    auto gone = observe_runtime_identity(dir / "gone.so");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().text(), "exact ONNX Runtime library " + (dir / "gone.so").string() +
                                       " cannot be resolved: No such file or directory");
    // The message carries the canonical path, so resolving comes before the check for a file.
    EXPECT_EQ(observe_runtime_identity(dir / "lib").error().text(),
              "exact ONNX Runtime library is not a file: " + fs::canonical(dir / "lib").string());

    // A file that is gone is reported as an Io error, apart from the integrity text for changed
    // content.
    fs::remove(dir / "lib/libonnxruntime.so");
    auto vanished = verify_runtime_identity(*id);
    ASSERT_FALSE(vanished);
    EXPECT_EQ(vanished.error().kind(), ModelRuntimeError::Kind::Io);
    EXPECT_EQ(vanished.error().message(), "model runtime io error: No such file or directory");
}

TEST(RuntimeIdentity, EqualityComparesPathsByComponent) {
    const std::string d(64, 'b');
    // Digest and size are equal here, so only the path comparison decides; the next two lines vary
    // size and path one at a time.
    EXPECT_EQ(*ExactRuntimeIdentity::make("/a/b", d, 2), *ExactRuntimeIdentity::make("/a/b/", d, 2));
    EXPECT_NE(*ExactRuntimeIdentity::make("/a/b", d, 2), *ExactRuntimeIdentity::make("/a/b", d, 3));
    EXPECT_NE(*ExactRuntimeIdentity::make("/a/b", d, 2), *ExactRuntimeIdentity::make("/a/c", d, 2));
}

TEST(PathComponents, Cases) {
    using onnx_core::paths::same_components;
    EXPECT_TRUE(same_components("a/b", "a/b/"));
    EXPECT_TRUE(same_components("a//b", "a/./b"));
    // The root counts as a component, and below it a mere prefix is not enough for equality.
    EXPECT_FALSE(same_components("/a/b", "a/b"));
    EXPECT_FALSE(same_components("a/b", "a/b/c"));
    EXPECT_TRUE(same_components("", ""));
}

}  // namespace
