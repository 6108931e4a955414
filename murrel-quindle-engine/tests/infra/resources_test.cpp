/*
 * Checks how the resource lookup orders its root folders, finds the model files and the ONNX
 * Runtime library under them, and words its errors and notices. Apart from one test of the running
 * process, each case builds a ResourceEnvironment from a map of variables and an optional program
 * path, so variables set on the machine do not steer it. The ModelLocation fixture writes small
 * text files where models belong, runs the lookup and compares the paths it returns. Later
 * expectations lean on the root order pinned first, since the earliest root with a match wins.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "../../../onnx-core/tests/test_support.hpp"
#include "murrel-quindle-engine/infra/resources.hpp"

namespace {

using namespace murrel_quindle_engine::infra::resources;
using onnx_core::testing::runtime_library;
using onnx_core::testing::TempDir;
using onnx_core::testing::write_file;
namespace fs = std::filesystem;

// The lambda takes the map over by move, so the environment owns its variables and may outlive the
// caller's map. A name that is not in the map reads as unset. Passing nullopt for exe models a
// process whose own path is unknown, which leaves no folders to derive from it.
ResourceEnvironment fake_env(std::map<std::string, std::string> vars, std::optional<fs::path> exe) {
    ResourceEnvironment env;
    env.variable = [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
    env.executable = std::move(exe);
    return env;
}

TEST(ResourceRoots, OrderBesideTheProgramThenTheInstalledTree) {
    // The program folder is /Apps/X/bin and the install prefix its parent, /Apps/X. The vectors
    // are compared whole, so a root added, dropped or moved in the lookup fails here.
    const auto roots = resource_roots(fake_env({}, "/Apps/X/bin/murrel-quindle"));
    const std::vector<fs::path> want = {"/Apps/X/bin/resources",           "/Apps/X/bin/resources/models",
                                        "/Apps/X/bin",                     "/Apps/X/Resources/resources",
                                        "/Apps/X/Resources/resources/models", "/Apps/X/Resources",
                                        "/Apps/X/share/murrel-quindle/resources",
                                        "/Apps/X/share/murrel-quindle/resources/models",
                                        "/Apps/X/resources/models"};
    EXPECT_EQ(roots, want);
}

TEST(ResourceRoots, ExtraRootComesFirstAndCollapsesWithItsNeighbour) {
    auto roots = resource_roots(fake_env({{"MURREL_QUINDLE_RESOURCES", "/Apps/X/bin/resources/"}}, "/Apps/X/bin/mq"));
    // The extra root names the same folder as the program's own bin/resources, so the count stays
    // at the nine roots of the plain case and does not become ten.
    ASSERT_EQ(roots.size(), 9u);
    // A path with a trailing slash does not compare equal to one without it, so this also pins
    // that the variable's own spelling is the one kept.
    EXPECT_EQ(roots[0], fs::path("/Apps/X/bin/resources/"));
    EXPECT_EQ(roots[1], fs::path("/Apps/X/bin/resources/models"));

    // Without a program path the variable's folder stands alone, and no models subfolder is added
    // for it.
    roots = resource_roots(fake_env({{"MURREL_QUINDLE_RESOURCES", "/data/r"}}, std::nullopt));
    EXPECT_EQ(roots, std::vector<fs::path>{"/data/r"});
    // Windows install roots have no Linux counterpart.
    EXPECT_TRUE(resource_roots(fake_env({{"LOCALAPPDATA", "/l"}, {"ProgramFiles", "/p"}}, std::nullopt)).empty());
    // A program in the root folder has no parent folder to add.
    EXPECT_EQ(resource_roots(fake_env({}, "/mq")), (std::vector<fs::path>{"/resources", "/resources/models", "/"}));
}

TEST(ResourceRoots, ProcessEnvironmentUsesTheRunningProgram) {
    const auto env = process_environment();
    ASSERT_TRUE(env.executable);
    // This is the name of the test executable, so renaming the build target means changing this
    // string too.
    EXPECT_EQ(env.executable->filename(), "murrel_quindle_engine_tests");
    const auto roots = resource_roots();
    ASSERT_GE(roots.size(), 3u);
    // The program folder comes third, after its resources and resources/models subfolders. An
    // extra root ahead of them would shift this index.
    EXPECT_EQ(roots[2], env.executable->parent_path());
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own temporary
// folder. The fixture itself puts nothing under a or b; a test installs just the files it wants
// found.
class ModelLocation : public ::testing::Test {
protected:
    TempDir dir;
    fs::path a() const { return dir / "a"; }
    fs::path b() const { return dir / "b"; }
    ResourceEnvironment env(std::map<std::string, std::string> vars = {}) const {
        // emplace leaves an existing entry alone, so a test that passes its own
        // MURREL_QUINDLE_RESOURCES keeps it, and other tests get folder a as the first root.
        vars.emplace("MURREL_QUINDLE_RESOURCES", a().string());
        return fake_env(std::move(vars), dir / "bin/mq");  // bin/ roots hold nothing
    }
    ResourceEnvironment two_roots() const {
        // root a first, then root b through the program's resources folder
        return fake_env({{"MURREL_QUINDLE_RESOURCES", a().string()}}, b() / "mq");
    }
    // The lookup goes by path and does not load the models, so a few characters of text are enough
    // content.
    void install_pitch_models(const fs::path& root) const {
        write_file(root / "models/basic-pitch-onnx/model.onnx", "bp");
        write_file(root / "models/crepe-onnx/full.onnx", "crepe");
    }
    void install_runtime(const fs::path& root) const {
        // create_symlink does not make parent folders, so they have to exist first. It also fails
        // on a link that is already there, so call this once for each root.
        fs::create_directories(root / "models/onnxruntime");
        fs::create_symlink(runtime_library(), root / "models/onnxruntime/libonnxruntime.so");
    }
};

TEST_F(ModelLocation, BassModelVariableAndPackedFallback) {
    write_file(a() / "models/htdemucs-ft-bass/htdemucs_ft_bass.onnx.cpak", "packed");
    // The file named by the variable does not exist, so the search goes on to the roots. Root a
    // holds just the packed .cpak form, which is accepted there.
    EXPECT_EQ(locate_bass_separation_model(env({{"MURREL_QUINDLE_BASS_MODEL", (dir / "missing.onnx").string()}})),
              a() / "models/htdemucs-ft-bass/htdemucs_ft_bass.onnx.cpak");
    write_file(dir / "mine.onnx", "m");
    // Once the named file exists it wins, although the packed model is still present under root a.
    EXPECT_EQ(locate_bass_separation_model(env({{"MURREL_QUINDLE_BASS_MODEL", (dir / "mine.onnx").string()}})),
              dir / "mine.onnx");
    // The variable takes no packed neighbour.
    write_file(dir / "only.onnx.cpak", "p");
    EXPECT_EQ(locate_bass_separation_model(env({{"MURREL_QUINDLE_BASS_MODEL", (dir / "only.onnx").string()}})),
              a() / "models/htdemucs-ft-bass/htdemucs_ft_bass.onnx.cpak");
}

TEST_F(ModelLocation, BassModelFolderBeatsBareFileAndEarlierRootsWin) {
    // Root b has the preferred folder layout from the start, so the next check shows that root
    // order outranks layout: a bare file in a still beats a folder in b.
    write_file(b() / "resources/models/htdemucs-ft-bass/htdemucs_ft_bass.onnx", "b");
    write_file(a() / "htdemucs_ft_bass.onnx", "bare");
    EXPECT_EQ(locate_bass_separation_model(two_roots()), a() / "htdemucs_ft_bass.onnx");
    // Within one root the folder form wins over the bare file, which is still in place here.
    write_file(a() / "htdemucs-ft-bass/htdemucs_ft_bass.onnx", "folder");
    EXPECT_EQ(locate_bass_separation_model(two_roots()), a() / "htdemucs-ft-bass/htdemucs_ft_bass.onnx");
    // With neither variables nor a program path there are no roots to search, and the result is
    // empty.
    EXPECT_FALSE(locate_bass_separation_model(fake_env({}, std::nullopt)));
}

TEST_F(ModelLocation, FindsEverything) {
    install_pitch_models(a());
    install_runtime(a());
    write_file(a() / "models/htdemucs-ft-bass/htdemucs_ft_bass.onnx", "sep");
    auto found = locate_ai_models(env());
    // The streamed text is evaluated just when the assertion fails, so error() is not read on a
    // successful result.
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->basic_pitch_model, a() / "models/basic-pitch-onnx/model.onnx");
    EXPECT_EQ(found->crepe_model, a() / "models/crepe-onnx/full.onnx");
    EXPECT_EQ(found->bass_separation_model, a() / "models/htdemucs-ft-bass/htdemucs_ft_bass.onnx");
    ASSERT_TRUE(found->onnx_runtime);
    // The library was installed as a symlink, and the reported path is that of the file it points
    // to, not of the link under root a.
    EXPECT_EQ(found->onnx_runtime->path(), fs::canonical(runtime_library()));
}

TEST_F(ModelLocation, ExplicitModelVariables) {
    // Just the runtime lies under a root. Both models sit in a folder that is no root, so they can
    // be found through their variables alone.
    install_runtime(a());
    write_file(dir / "elsewhere/bp.onnx", "bp");
    write_file(dir / "elsewhere/crepe.onnx", "c");
    auto found = locate_ai_models(env({{"MURREL_QUINDLE_BASIC_PITCH_ONNX", (dir / "elsewhere/bp.onnx").string()},
                                       {"CORVANE_SOFTWARE_CREPE_ONNX", (dir / "elsewhere/crepe.onnx").string()}}));
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->basic_pitch_model, dir / "elsewhere/bp.onnx");
    EXPECT_EQ(found->crepe_model, dir / "elsewhere/crepe.onnx");
    // A missing bass model leaves its field empty and does not fail the whole lookup, unlike a
    // missing Basic Pitch model or runtime.
    EXPECT_FALSE(found->bass_separation_model);
}

TEST_F(ModelLocation, MissingModelsReportTheBasicPitchTextFirst) {
    auto none = locate_ai_models(env());
    ASSERT_FALSE(none);
    // Then every folder it looked in, in the order looked.
    std::string searched;
    for (const auto& root : resource_roots(env())) searched += (searched.empty() ? "" : ", ") + root.string();
    // The runtime and the CREPE model are missing as well, yet the error speaks of Basic Pitch, so
    // that check comes before the others.
    EXPECT_EQ(none.error(), "Basic Pitch ONNX model missing: Basic Pitch ONNX model is not available in the explicitly "
                            "configured model paths. Searched: " + searched);
    // The expected list above is built with resource_roots itself. This check spells out the first
    // two folders by hand, so a wrong order there cannot hide on both sides of the comparison.
    EXPECT_NE(none.error().find(" Searched: " + a().string() + ", " + (dir / "bin/resources").string()), std::string::npos);
    write_file(a() / "models/basic-pitch-onnx/model.onnx", "bp");
    // The runtime has to be there now, or the lookup would fail on it before the CREPE result
    // could be seen.
    install_runtime(a());
    // The full-mix recipe needs no CREPE model: the rest is found and the missing one explained.
    auto no_crepe = locate_ai_models(env());
    ASSERT_TRUE(no_crepe) << no_crepe.error();
    // An empty path marks the missing CREPE model, and crepe_missing carries the reason while the
    // result as a whole counts as a success.
    EXPECT_TRUE(no_crepe->crepe_model.empty());
    EXPECT_EQ(no_crepe->crepe_missing, "CREPE full ONNX model missing: CREPE full ONNX v1.1.0 is not available in the "
                                       "explicitly configured model paths.");
}

TEST_F(ModelLocation, ExplicitRuntimeThatIsNoFileFailsEvenWithOneInTheFolders) {
    install_pitch_models(a());
    install_runtime(a());
    // A bad ORT_DYLIB_PATH does not fall back to the library under root a, unlike the bass model
    // variable, which gives way to the roots.
    auto r = locate_ai_models(env({{"ORT_DYLIB_PATH", (dir / "no/libonnxruntime.so").string()}}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "model runtime unavailable: explicit ONNX Runtime library is not a file: " +
                             (dir / "no/libonnxruntime.so").string());
    auto explicit_ok = locate_ai_models(env({{"ORT_DYLIB_PATH", runtime_library().string()}}));
    ASSERT_TRUE(explicit_ok) << explicit_ok.error();
}

TEST_F(ModelLocation, RuntimeSearchClimbsFromTheModelBeforeTheRoots) {
    install_pitch_models(a());
    auto r = locate_ai_models(env());
    ASSERT_FALSE(r);
    const std::string prefix = "model runtime unavailable: ONNX Runtime binary was not found. Searched: ";
    // rfind with position 0 can match at the very start alone, so this is a starts-with test. The
    // substr below relies on it.
    ASSERT_EQ(r.error().rfind(prefix, 0), 0u) << r.error();
    // Every searched folder, in order: each one yields three candidates.
    std::vector<fs::path> folders;
    std::string list = r.error().substr(prefix.size());
    // Splits the list at each comma and space. For the last entry find returns npos, which min
    // turns into the list's length, and the step of 2 then moves past the end. With \"p, q\" of
    // length 4, at goes 0, 3, 6 and the loop stops.
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t end = std::min(list.find(", ", at), list.size());
        const fs::path candidate = list.substr(at, end - at);
        // Of the three candidates for a folder, keep the one that lies directly in it under the
        // plain library name, so that each searched folder is counted once.
        if (candidate.filename() == "libonnxruntime.so" && candidate.parent_path().filename() != "linux-x64")
            folders.push_back(candidate.parent_path());
        at = end + 2;
    }
    const fs::path model_dir = a() / "models/basic-pitch-onnx";
    ASSERT_GE(folders.size(), 4u);
    // At each level the climb tries models/onnxruntime, then onnxruntime, and moves up one folder.
    // After basic-pitch-onnx comes a/models, which explains the doubled models/models two lines
    // down.
    EXPECT_EQ(folders[0], model_dir / "models/onnxruntime");
    EXPECT_EQ(folders[1], model_dir / "onnxruntime");
    EXPECT_EQ(folders[2], a() / "models/models/onnxruntime");
    // Up to the volume root, then the roots, the first of which is a.
    const auto root_at = std::find(folders.begin(), folders.end(), fs::path("/onnxruntime"));
    // Both neighbours of this entry are read below, so the search must have found it and must have
    // gone on after it.
    ASSERT_NE(root_at, folders.end());
    ASSERT_NE(root_at + 1, folders.end());
    EXPECT_EQ(*(root_at - 1), fs::path("/models/onnxruntime"));
    // a/models/onnxruntime was listed while climbing; a/onnxruntime too; a itself is new.
    EXPECT_EQ(*(root_at + 1), a());
}

// The flags in want stand for the bass model, Basic Pitch, CREPE and the runtime, in that order.
// The bass flag depends on its file alone. The others need both the Basic Pitch model and the
// runtime, so a runtime by itself reports false.
TEST_F(ModelLocation, ReadinessFlags) {
    struct Case {
        const char* what;
        bool bass, pitch, runtime;
        AiReadiness want;
    };
    const std::vector<Case> cases = {
        {"nothing", false, false, false, {false, false, false, false}},
        {"only the runtime", false, false, true, {false, false, false, false}},
        {"all but the bass model", false, true, true, {false, true, true, true}},
        {"everything", true, true, true, {true, true, true, true}},
        {"no runtime", true, true, false, {true, false, false, false}},
        {"only the bass model", true, false, false, {true, false, false, false}},
    };
    for (const auto& c : cases) {
        // A new folder for each row keeps files installed for one case from making the next one
        // look ready.
        TempDir case_dir;
        const fs::path root = case_dir / "root";
        // The row called nothing installs no files, so the folder is made here to test an empty
        // root and not an absent one.
        fs::create_directories(root);
        if (c.bass) write_file(root / "htdemucs_ft_bass.onnx", "sep");
        if (c.pitch) install_pitch_models(root);
        if (c.runtime) install_runtime(root);
        const auto flags = probe_ai_readiness(fake_env({{"MURREL_QUINDLE_RESOURCES", root.string()}}, std::nullopt));
        EXPECT_EQ(flags, c.want) << c.what;
    }
    // Without the CREPE model Basic Pitch and the runtime are still ready (the full-mix recipe).
    TempDir partial;
    write_file(partial / "r/models/basic-pitch-onnx/model.onnx", "bp");
    install_runtime(partial / "r");
    EXPECT_EQ(probe_ai_readiness(fake_env({{"MURREL_QUINDLE_RESOURCES", (partial / "r").string()}}, std::nullopt)),
              (AiReadiness{false, true, false, true}));
}

}  // namespace

namespace {

// Each variable set to something the lookup passes over says what is wrong and what is done
// instead; usable and unset variables say nothing.
TEST_F(ModelLocation, VariablesThatNameNothingUsableAreReported) {
    using P = OverrideNotice::Problem;
    using I = OverrideNotice::Instead;
    // With these two models under root a, a bad Basic Pitch or CREPE variable has something to
    // fall back on. The bass model is left out on purpose, so its rows end in full_mix.
    install_pitch_models(a());
    write_file(dir / "mine.onnx", "m");
    // This file exists, so it is turned down for its extension and not for being missing.
    write_file(dir / "notes.txt", "t");
    fs::create_directories(dir / "folder");
    EXPECT_TRUE(override_notices(env({{"MURREL_QUINDLE_BASS_MODEL", (dir / "mine.onnx").string()},
                                      {"MURREL_QUINDLE_BASIC_PITCH_ONNX", (dir / "mine.onnx").string()}}))
                    .empty());
    EXPECT_TRUE(override_notices(fake_env({}, dir / "bin/mq")).empty());

    struct Case {
        const char* what;
        std::string variable;
        fs::path value;
        OverrideNotice want;
    };
    const std::vector<Case> cases = {
        {"missing bass model, none elsewhere", "MURREL_QUINDLE_BASS_MODEL", dir / "gone.onnx",
         {"MURREL_QUINDLE_BASS_MODEL", dir / "gone.onnx", P::missing, I::full_mix, std::nullopt}},
        {"bass model is a folder", "MURREL_QUINDLE_BASS_MODEL", dir / "folder",
         {"MURREL_QUINDLE_BASS_MODEL", dir / "folder", P::folder, I::full_mix, std::nullopt}},
        {"Basic Pitch of another kind, found under a root", "MURREL_QUINDLE_BASIC_PITCH_ONNX", dir / "notes.txt",
         {"MURREL_QUINDLE_BASIC_PITCH_ONNX", dir / "notes.txt", P::wrong_extension, I::used_found,
          a() / "models/basic-pitch-onnx/model.onnx"}},
        {"CREPE missing, found under a root", "CORVANE_SOFTWARE_CREPE_ONNX", dir / "gone.onnx",
         {"CORVANE_SOFTWARE_CREPE_ONNX", dir / "gone.onnx", P::missing, I::used_found, a() / "models/crepe-onnx/full.onnx"}},
        {"runtime library missing", "ORT_DYLIB_PATH", dir / "gone.so",
         {"ORT_DYLIB_PATH", dir / "gone.so", P::missing, I::runtime_fails, std::nullopt}},
    };
    for (const Case& c : cases) {
        // env also sets MURREL_QUINDLE_RESOURCES to a, which exists by now and so adds no notice
        // of its own. That is why exactly one is expected.
        const auto notices = override_notices(env({{c.variable, c.value.string()}}));
        ASSERT_EQ(notices.size(), 1u) << c.what;
        EXPECT_EQ(notices[0], c.want) << c.what;
    }
    // A bass model found the usual way is the one used instead.
    write_file(a() / "models/htdemucs-ft-bass/htdemucs_ft_bass.onnx", "sep");
    // The same bad value as in the first row now gives used_found, because a bass model has since
    // appeared under root a.
    const auto moved = override_notices(env({{"MURREL_QUINDLE_BASS_MODEL", (dir / "gone.onnx").string()}}));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].instead, I::used_found);
    EXPECT_EQ(moved[0].found_path, a() / "models/htdemucs-ft-bass/htdemucs_ft_bass.onnx");
    // A resource folder that is not there, and the table's order.
    const auto both = override_notices(fake_env({{"MURREL_QUINDLE_RESOURCES", (dir / "nowhere").string()},
                                                 {"CORVANE_SOFTWARE_CREPE_ONNX", (dir / "folder").string()}},
                                                dir / "bin/mq"));
    // Folder a is no root in this environment, so the CREPE model installed there is out of reach
    // and the second notice reports no_refinement. The resource folder's notice comes first.
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], (OverrideNotice{"MURREL_QUINDLE_RESOURCES", dir / "nowhere", P::missing, I::usual_roots, std::nullopt}));
    EXPECT_EQ(both[1], (OverrideNotice{"CORVANE_SOFTWARE_CREPE_ONNX", dir / "folder", P::folder, I::no_refinement, std::nullopt}));
}

}  // namespace
