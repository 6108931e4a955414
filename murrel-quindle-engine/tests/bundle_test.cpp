/*
 * Checks saving, opening and validating project bundles against real files and outside tools.
 * Bundles made by save_project_bundle are listed with unzip and read back through
 * open_project_file and decode_bundle_audio, while Python scripts and byte edits make archives the
 * writer would not produce, each with the exact error text expected. Other tests cover what a save
 * leaves on disk: file mode, links, temporaries, and the target after the saving process is
 * killed. Tests on files share a fixture with a folder per test. The shell must find python3,
 * unzip, sha256sum, ffmpeg and zstd.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <span>
#include <sstream>
#include <thread>

#include "murrel-quindle-engine/domain/session/conversion.hpp"
#include "murrel-quindle-engine/infra/bundle/format.hpp"
#include "murrel-quindle-engine/infra/bundle/reader.hpp"
#include "murrel-quindle-engine/infra/bundle/writer.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "murrel-quindle-engine/infra/decode/demo.hpp"
#include "murrel-quindle-engine/infra/decode/embedded.hpp"
#include "pcm-core/sparse_lane.hpp"

namespace {

namespace fs = std::filesystem;
using namespace murrel_quindle_engine::infra::bundle;
using murrel_quindle_engine::domain::session::MurrelProjectDocument;
using murrel_quindle_engine::domain::session::session_to_document;

// Returns what the command printed on standard output. The exit status is dropped, so a missing
// tool shows up as an empty string in the comparison.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> buf;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
    ::pclose(pipe);
    return out;
}

// Holds one folder per test, sample media and a way to run a Python script that writes an archive.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("mq-bundle-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process with the same id is cleared, so listings of the
        // folder see only this test's files.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Interleaved stereo at 44100 Hz, so `frames` needs twice as many floats. The ramp runs from 0
    // to 199/400 = 0.4975 and starts again at sample 200, staying well inside full scale.
    static pcm_core::AudioBuffer tone(std::size_t frames) {
        pcm_core::AudioBuffer b{pcm_core::Stereo{}, std::vector<float>(2 * frames), 44100, false};
        for (std::size_t i = 0; i < b.samples.size(); ++i) b.samples[i] = static_cast<float>((i % 200) / 400.0);
        return b;
    }

    MurrelProjectDocument document() const {
        return session_to_document(murrel_quindle_engine::infra::decode::build_demo_groove());
    }

    // Bass, accompaniment and source have different lengths (4410, 2205 and 8820 frames), so a
    // frame count tells which one was read back.
    BundleMedia full_media() const {
        return BundleMedia{pcm_core::share_audio_buffer(tone(4410)), pcm_core::share_audio_buffer(tone(2205)), InMemorySource{pcm_core::share_audio_buffer(tone(8820)), "Groove"}};
    }

    // Looks for the prefixes a save gives its work files, in the folder itself and not in
    // subfolders.
    bool no_temporaries() const {
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string n = e.path().filename().string();
            if (n.starts_with(".murrel-stage-") || n.starts_with(".murrel-project-")) return false;
        }
        return true;
    }

    // Python builds archives the writer never would.
    void craft(const std::string& name, const std::string& body) {
        // The body can rely on `out` and these imports. The stream closes at the end of the
        // statement, before Python starts.
        std::ofstream(path("craft.py")) << "import zipfile, sys, hashlib, json\nout = sys.argv[1]\n" << body;
        ASSERT_EQ(std::system(("python3 " + path("craft.py") + " " + path(name)).c_str()), 0);
    }

    fs::path dir_;
};

TEST_F(BundleTest, SavedBundleLayoutDigestAndReopen) {
    // The target's extension is replaced, not added to: song.wav becomes song.murq.
    auto saved = save_project_bundle(path("song.wav"), document(), full_media());
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->first, path("song.murq"));
    // This listing follows the order in the archive, so the manifest must come first and the stems
    // sorted by name.
    EXPECT_EQ(run("unzip -Z1 " + saved->first),
              "manifest.json\nproject.json\nassets/source.wav\nassets/stems/accompaniment.wav\nassets/stems/bass.wav\n");
    const std::string verbose = run("unzip -v " + saved->first);
    std::istringstream lines(verbose);
    std::string line;
    // The two JSON entries are expected deflated and the three WAV entries stored.
    int deflated = 0, stored = 0;
    while (std::getline(lines, line)) {
        if (line.find("Defl:") != std::string::npos) ++deflated;
        if (line.find(" Stored ") != std::string::npos) ++stored;
    }
    EXPECT_EQ(deflated, 2) << verbose;
    EXPECT_EQ(stored, 3) << verbose;
    // sha256sum prints 64 hex digits before the file name; the manifest must hold the digest of
    // the project as it is unpacked.
    const std::string digest = run("unzip -p " + saved->first + " project.json | sha256sum");
    EXPECT_EQ(digest.substr(0, 64), saved->second.project_sha256);
    // The in-memory song was called "Groove"; it is written as WAV and gains that extension here
    // and in the project below.
    EXPECT_EQ(saved->second.source->original_name, "Groove.wav");
    EXPECT_TRUE(no_temporaries());

    auto opened = open_project_file(saved->first);
    ASSERT_TRUE(opened) << opened.error();
    ASSERT_TRUE(opened->bundle);
    EXPECT_EQ(opened->document.project.source_file_name, "Groove.wav");
    auto audio = decode_bundle_audio(*opened->bundle);
    ASSERT_TRUE(audio) << audio.error();
    const auto* decoded = std::get_if<BundleAudio>(&*audio);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->source.frame_count(), 8820u);
    ASSERT_TRUE(decoded->bass_stem && decoded->accompaniment_stem);
    // 4410 is the length given to the bass in full_media, so the stems were not exchanged.
    EXPECT_EQ(decoded->bass_stem->frame_count(), 4410u);
}

// A notes-only session that was transcribed keeps its synth lane as parts: saved, the lane is
// the stereo song it was analysed as, each sample on both channels and the silence written.
TEST_F(BundleTest, ALaneHeldAsPartsIsSavedAsItsStereoSong) {
    pcm_core::SparseLane lane;
    lane.frames = 44100;
    lane.sample_rate = 44100;
    // Frames 1000 to 1002 and 30000 to 30499 carry samples; every other frame of the second is
    // silent and stored nowhere in the lane.
    lane.parts = {{1000, {0.25f, -0.5f, 0.125f}}, {30000, std::vector<float>(500, 0.75f)}};
    BundleMedia media{std::nullopt, std::nullopt, InMemorySource{pcm_core::share_sparse_lane(lane), "tab"}};
    auto saved = save_project_bundle(path("tab.murq"), document(), media);
    ASSERT_TRUE(saved) << saved.error();
    auto opened = open_project_file(saved->first);
    ASSERT_TRUE(opened && opened->bundle);
    auto audio = decode_bundle_audio(*opened->bundle);
    ASSERT_TRUE(audio) << audio.error();
    const auto* decoded = std::get_if<BundleAudio>(&*audio);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->source.channel_count(), 2u);
    ASSERT_EQ(decoded->source.frame_count(), lane.frames);
    const std::vector<float>& s = decoded->source.samples;
    // The edges of both parts: 999, 1003 and 30500 lie just outside and must be silent, the others
    // are first, middle or last samples of a part.
    for (const std::uint64_t frame : {0ull, 999ull, 1000ull, 1001ull, 1002ull, 1003ull, 30000ull, 30499ull, 30500ull}) {
        const float want = pcm_core::lane_sample(lane, frame);
        // Left and right sit side by side at 2 * frame and 2 * frame + 1. The tolerance allows for
        // rounding in the saved sample format.
        EXPECT_NEAR(s[2 * frame], want, 1e-4f) << frame;
        EXPECT_NEAR(s[2 * frame + 1], want, 1e-4f) << frame;
    }
}

TEST_F(BundleTest, SaveOverOpenedBundleAndFailedSaveKeepsOldFile) {
    auto first = save_project_bundle(path("a.murq"), document(), full_media());
    ASSERT_TRUE(first) << first.error();
    // A reference into `first`, used for both later saves, so `first` must stay untouched until
    // then.
    const BundleAsset& src = *first->second.source;
    BundleMedia again{std::nullopt, std::nullopt,
                      FromBundleSource{first->first, src.entry, src.original_name, src.sha256, src.size_bytes}};
    // The song's source and the target are the same file: its bytes have to be copied out before
    // the new bundle takes its place.
    auto second = save_project_bundle(first->first, document(), std::move(again));
    ASSERT_TRUE(second) << second.error();
    ASSERT_TRUE(open_project_file(second->first));
    const auto before = fs::file_size(second->first);

    // A declared digest that the old bundle does not match: nothing is published.
    BundleMedia wrong{std::nullopt, std::nullopt,
                      FromBundleSource{second->first, src.entry, src.original_name, std::string(64, 'a'), src.size_bytes}};
    auto failed = save_project_bundle(second->first, document(), std::move(wrong));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Project asset 'assets/source.wav' failed SHA-256 verification.");
    // Size and a successful opening together show that the failed save left the old bundle in
    // place.
    EXPECT_EQ(fs::file_size(second->first), before);
    EXPECT_TRUE(open_project_file(second->first));
    EXPECT_TRUE(no_temporaries());

    // A folder that already has the target's name must be refused, not replaced or filled.
    fs::create_directory(path("x.murq"));
    auto folder = save_project_bundle(path("x.murq"), document(), full_media());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Project output must name a regular file.");
    EXPECT_TRUE(no_temporaries());
}

// A song may have any name the file system allows; the save keeps a safe form of it in the
// manifest (and the project), where such a name once made every save of the session fail.
TEST_F(BundleTest, ASongOfAnyFileNameSaves) {
    // 300 bytes exceed the 255 a name in the manifest may have, so a shortened form is expected:
    // 251 letters and ".wav" make 255.
    const std::string long_stem(300, 'a');
    // original: its name in the manifest; held: the same for the song held in memory, which is
    // written as WAV.
    const struct {
        // Backslash, tab and delete each become one underscore, giving AC_DC__, and a byte that is
        // no UTF-8 becomes U+FFFD. In the last case the two-byte first letter, 249 letters and
        // ".wav" again make 255 bytes.
        std::string file, original, held;
        bool can_be_a_file = true;  // longer names are held only in memory (a session's own)
    } cases[] = {
        {"take\none.wav", "take_one.wav", "take_one.wav"},
        {"AC\\DC\t\x7f.flac", "AC_DC__.flac", "AC_DC__.wav"},
        {"caf\xe9.mp3", "caf\ufffd.mp3", "caf\ufffd.wav"},  // Latin-1, no UTF-8
        {long_stem + ".ogg", "", std::string(251, 'a') + ".wav", false},
        // Cut before a whole character.
        {"\xc3\xa9" + long_stem, "", "\xc3\xa9" + std::string(249, 'a') + ".wav", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        const std::string song = (dir_ / c.file).string();
        // Each name is tried from memory; a name short enough to exist on disk is tried from a
        // real file as well.
        std::vector<BundleSourceAudio> sources = {InMemorySource{pcm_core::share_audio_buffer(tone(441)), c.file}};
        if (c.can_be_a_file) {
            ASSERT_TRUE(murrel_quindle_engine::infra::decode::write_stem_wav(song, tone(441)));
            sources.push_back(OnDiskSource{song});
        }
        // In memory under that name, and from the file itself.
        for (BundleSourceAudio& source : sources) {
            const bool on_disk = std::holds_alternative<OnDiskSource>(source);
            auto saved = save_project_bundle(path("named.murq"), document(), BundleMedia{std::nullopt, std::nullopt, std::move(source)});
            ASSERT_TRUE(saved) << saved.error();
            ASSERT_TRUE(saved->second.source);
            const std::string& want = on_disk ? c.original : c.held;
            EXPECT_EQ(saved->second.source->original_name, want);
            auto opened = open_project_file(saved->first);
            ASSERT_TRUE(opened) << opened.error();
            // Manifest and project must agree on the name.
            EXPECT_EQ(opened->document.project.source_file_name, want);
        }
        if (c.can_be_a_file) fs::remove(song);
    }
    // Names with nothing usable in them fall back to "source". Shortening spares the extension:
    // 250 letters and ".flac" make 255 bytes.
    EXPECT_EQ(safe_original_name(""), "source");
    EXPECT_EQ(safe_original_name(".."), "source");
    EXPECT_EQ(safe_original_name("a/b"), "a_b");
    EXPECT_EQ(safe_original_name(long_stem + ".flac"), std::string(250, 'a') + ".flac");
    EXPECT_TRUE(no_temporaries());
}

TEST_F(BundleTest, PublishedModeFollowsUmask) {
    // The mask 027 takes write from the group and everything from others, so 0666 becomes 0640. It
    // applies to the whole process and is put back before the first assertion can leave the test.
    const mode_t old = ::umask(027);
    auto saved = save_project_bundle(path("m.murq"), document(), BundleMedia{});
    ::umask(old);
    ASSERT_TRUE(saved) << saved.error();
    struct stat st {};
    ASSERT_EQ(::stat(saved->first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Without media the archive holds the two JSON entries and no assets.
    EXPECT_EQ(run("unzip -Z1 " + saved->first), "manifest.json\nproject.json\n");
}

// One archive to build: `name` gives the file name and labels failures, `script` is Python run
// after the prelude, `error` is the full text expected.
struct CraftCase {
    const char* name;
    const char* script;
    const char* error;  // nullptr: opens
};

// Helpers every crafted archive shares: a valid project and manifest.
constexpr const char* prelude = R"(
project = json.dumps({"schemaVersion": 2, "product": "murrel-quindle"}).encode()
def manifest(extra=None, stems=None, project_bytes=project):
    m = {"bundleVersion": 1, "product": "murrel-quindle", "projectSchemaVersion": 2,
         "projectEntry": "project.json", "projectSizeBytes": len(project_bytes),
         "projectSha256": hashlib.sha256(project_bytes).hexdigest(), "stems": stems or {}}
    if extra: m.update(extra)
    return json.dumps(m).encode()
def asset(entry, data, name="a.wav"):
    return {"entry": entry, "originalName": name, "mediaType": "audio/wav", "sizeBytes": len(data),
            "sha256": hashlib.sha256(data).hexdigest()}
)";

// A project entry in zstd (method 93) beside a bzip2 stem; `legacy` gives the zstd frame the
// magic of an early zstd format.
const std::string zstd_and_bzip2_script = R"(import subprocess
data = b"RIFF" * 1000
comp = subprocess.run(["zstd", "-q", "-c"], input=project, capture_output=True).stdout
if legacy: comp = b"\x27\xb5\x2f\xfd" + comp[4:]  # the magic of zstd 0.7's format
z = zipfile.ZipFile(out, "w")
z.writestr("manifest.json", manifest(stems={"bass": asset("assets/stems/bass.wav", data)}))
z.writestr(zipfile.ZipInfo("project.json"), b"")
z.writestr(zipfile.ZipInfo("assets/stems/bass.wav"), data, compress_type=zipfile.ZIP_BZIP2)
z.close()
# Turn the empty project entry into a zstd (method 93) entry by hand.
raw = open(out, "rb").read()
import struct, zlib
def rebuild():
    src = zipfile.ZipFile(out)
    infos = src.infolist(); blobs = []
    for i in infos:
        src.fp.seek(i.header_offset); h = src.fp.read(30); n, e = struct.unpack("<HH", h[26:30])
        src.fp.seek(i.header_offset + 30 + n + e); blobs.append(src.fp.read(i.compress_size))
    return infos, blobs
infos, blobs = rebuild()
f = open(out, "wb"); central = b""; 
for i, b in zip(infos, blobs):
    name = i.filename.encode(); method = i.compress_type; size = i.file_size; crc = i.CRC
    if i.filename == "project.json": b = comp; method = 93; size = len(project); crc = zlib.crc32(project)
    off = f.tell()
    f.write(struct.pack("<IHHHHHIIIHH", 0x04034b50, 63, 0, method, 0, 0x21, crc, len(b), size, len(name), 0) + name + b)
    central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 63, 63, 0, method, 0, 0x21, crc, len(b), size, len(name), 0, 0, 0, 0, 0, off) + name
cd = f.tell(); f.write(central)
f.write(struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, len(infos), len(infos), len(central), cd, 0)); f.close())";
// The script reads `legacy`, so the assignment goes in front. The strings are built in order of
// definition when the program starts, so the script must stay above both.
const std::string zstd_and_bzip2_current = "legacy = False\n" + zstd_and_bzip2_script;
const std::string zstd_and_bzip2_legacy = "legacy = True\n" + zstd_and_bzip2_script;

// Each archive breaks one rule, and many lack a manifest on purpose: the entry count, the names
// and the declared sizes are judged before the manifest is asked for. The first case and the zstd
// and bzip2 one must open.
TEST_F(BundleTest, CraftedArchives) {
    // Scripts that edit `raw` patch the finished file, as zipfile would not write such values. A
    // declared size is changed in both the local header (offset 22) and the central one (offset
    // 24): 1073741825 is one byte over 1 GiB.
    const CraftCase cases[] = {
        {"valid", R"(z = zipfile.ZipFile(out, "w"); z.writestr("manifest.json", manifest()); z.writestr("project.json", project))",
         nullptr},
        {"too many", R"(z = zipfile.ZipFile(out, "w")
for i in range(9): z.writestr("e%d" % i, b"x"))",
         "Project bundle contains too many archive entries."},
        {"directory", R"(z = zipfile.ZipFile(out, "w"); z.writestr("assets/", b""))",
         "Project bundle must not contain directory entries."},
        {"dotdot", R"(z = zipfile.ZipFile(out, "w"); z.writestr("a/../b", b"x"))",
         "Unsafe archive path 'a/../b' in project bundle."},
        {"duplicate", R"(import warnings; warnings.simplefilter("ignore")
z = zipfile.ZipFile(out, "w"); z.writestr("manifest.json", manifest()); z.writestr("manifest.json", manifest()))",
         // The archive reader refuses a repeated name without naming it; the bundle is damaged.
         "Invalid Murrel Quindle project bundle: the project file is damaged: duplicate entry manifest.json"},
        {"unreferenced", R"(z = zipfile.ZipFile(out, "w"); z.writestr("manifest.json", manifest()); z.writestr("project.json", project); z.writestr("extra", b"x"))",
         "Project bundle contains unreferenced entries."},
        {"tampered", R"(z = zipfile.ZipFile(out, "w"); z.writestr("manifest.json", manifest()); z.writestr("project.json", project.replace(b"2", b"1")))",
         "Embedded project failed SHA-256 verification."},
        {"control name", R"(z = zipfile.ZipFile(out, "w"); z.writestr("a\tb", b"x"))",
         "Project bundle contains an entry name with control characters."},
        {"nul name", R"(z = zipfile.ZipFile(out, "w"); z.writestr("project.jsonXx", b"x"); z.close()
raw = open(out, "rb").read().replace(b"project.jsonXx", b"project.json\0x"); open(out, "wb").write(raw))",
         "Project bundle contains an entry name with control characters."},
        {"zstd and bzip2", zstd_and_bzip2_current.c_str(), nullptr},
        // Frames of zstd's early formats reach decoder code that is unsound on crafted input.
        {"old zstd format", zstd_and_bzip2_legacy.c_str(),
         "the project file is damaged: project.json cannot be expanded (zstd: a frame of an old format)"},
        {"oversize declared", R"(import struct
z = zipfile.ZipFile(out, "w"); z.writestr("big", b"x"); z.close()
raw = bytearray(open(out, "rb").read())
c = raw.find(b"PK\x01\x02"); raw[c+24:c+28] = struct.pack("<I", 1073741825)
l = 0; raw[l+22:l+26] = struct.pack("<I", 1073741825)
open(out, "wb").write(raw))",
         "Archive entry 'big' exceeds size limit."},
        {"encrypted", R"(import struct
z = zipfile.ZipFile(out, "w"); z.writestr("manifest.json", manifest()); z.writestr("project.json", project); z.close()
raw = bytearray(open(out, "rb").read())
raw[6] |= 1
c = raw.find(b"PK\x01\x02"); raw[c+8] |= 1
open(out, "wb").write(raw))",
         "Archive entry 'manifest.json' is encrypted; project bundles are never encrypted."},
    };
    for (const auto& c : cases) {
        std::string name = std::string(c.name) + ".murq";
        // craft() puts the path into a shell command unquoted, so a case name such as "too many"
        // must lose its space.
        std::ranges::replace(name, ' ', '_');
        craft(name, std::string(prelude) + c.script + "\n");
        auto opened = open_project_file(path(name));
        if (!c.error) {
            EXPECT_TRUE(opened) << c.name << ": " << opened.error();
        } else {
            ASSERT_FALSE(opened) << c.name;
            // The whole text is compared, so a case that fails for a different reason does not
            // pass.
            EXPECT_EQ(opened.error(), c.error) << c.name;
        }
    }
}

// Manifest, local header and central header all say 100 bytes, so nothing looks wrong until the
// entry is expanded.
TEST_F(BundleTest, ZipBombFailsEarly) {
    // A project entry declared as 100 bytes that inflates to 64 MiB.
    craft("bomb.murq", std::string(prelude) + R"(import struct
bomb = b" " * (64 << 20)
z = zipfile.ZipFile(out, "w", compression=zipfile.ZIP_DEFLATED)
z.writestr("manifest.json", manifest(project_bytes=b"x" * 100)); z.writestr("project.json", bomb); z.close()
raw = bytearray(open(out, "rb").read())
c = raw.find(b"PK\x01\x02", raw.find(b"project.json") + 12)
while raw[c+46:c+58] != b"project.json": c = raw.find(b"PK\x01\x02", c + 4)
raw[c+24:c+28] = struct.pack("<I", 100)
l = raw.find(b"PK\x03\x04" , raw.find(b"PK\x03\x04") + 4); raw[l+22:l+26] = struct.pack("<I", 100)
open(out, "wb").write(raw)
)");
    auto opened = open_project_file(path("bomb.murq"));
    ASSERT_FALSE(opened);
    // The digest would not match either; that the size is reported shows the expanded length is
    // checked first.
    EXPECT_EQ(opened.error(), "Bundle entry 'project.json' expanded size mismatch.");
}

TEST_F(BundleTest, LegacyJsonLimits) {
    std::string big = R"({"schemaVersion":1,"product":"murrel-quindle"})";
    // Spaces after the closing brace are valid JSON, so the file reaches the limit without
    // changing its content. Exactly max_project_bytes still opens; one more space is too large.
    big.resize(max_project_bytes, ' ');
    std::ofstream(path("exact.json"), std::ios::binary) << big;
    EXPECT_TRUE(open_project_file(path("exact.json")));
    std::ofstream(path("over.json"), std::ios::binary) << big << ' ';
    EXPECT_EQ(open_project_file(path("over.json")).error(), "The legacy Murrel Quindle project JSON is too large.");
    // The same document with schema 2 is refused outside an archive, however small it is.
    std::ofstream(path("v2.json"), std::ios::binary) << R"({"schemaVersion":2,"product":"murrel-quindle"})";
    EXPECT_EQ(open_project_file(path("v2.json")).error(),
              "Standalone JSON projects are only supported for legacy schema v1.");
    // Begins like a zip but is none: the error speaks of a bundle, not of bad JSON. What follows
    // the prefix is the archive reader's text and is left open.
    std::ofstream(path("pk.murq"), std::ios::binary) << "PKnot a zip";
    EXPECT_TRUE(open_project_file(path("pk.murq")).error().starts_with("Invalid Murrel Quindle project bundle: "));
}

// Works on names and manifests as values, so it needs no folder. One manifest is changed step by
// step, and each change must leave just the fault the next line names.
TEST(BundleFormat, NamesManifestChecksAndExtensions) {
    EXPECT_FALSE(validate_original_name(".."));
    EXPECT_FALSE(validate_original_name("a/b"));
    // The length is given because a string built from the bare literal would end at the zero byte
    // and test the valid name "a".
    EXPECT_FALSE(validate_original_name(std::string("a\0b", 3)));
    // C2 85 is the UTF-8 form of U+0085, a control character outside ASCII.
    EXPECT_FALSE(validate_original_name("a\xC2\x85"));
    // The limit is inclusive: 255 bytes pass, 256 do not.
    EXPECT_FALSE(validate_original_name(std::string(256, 'a')));
    EXPECT_TRUE(validate_original_name(std::string(255, 'a')));
    EXPECT_TRUE(validate_original_name("Café 低音.flac"));
    BundleManifest m;
    m.product = "murrel-quindle";
    m.project_entry = "project.json";
    m.project_size_bytes = 1;
    // Upper-case hex digits are accepted in a digest.
    m.project_sha256 = std::string(64, 'A');
    EXPECT_TRUE(validate_bundle_manifest(m));
    // The asset itself is a proper bass; its key "drums" is what gets refused.
    m.stems["drums"] = stem_asset("bass", 1, std::string(64, 'a'));
    EXPECT_EQ(validate_bundle_manifest(m).error(), "Unsupported stem 'drums' in project bundle.");
    // The refused stem has to go, or it would hide the next fault.
    m.stems.clear();
    m.source = BundleAsset{"assets/other.mp3", "a.mp3", "audio/mpeg", 1, std::string(64, 'a')};
    EXPECT_EQ(validate_bundle_manifest(m).error(), "Source asset must reside under assets/source.");
    m.source->entry = "assets/source";
    // Each asset is exactly at the limit for one entry and allowed alone; the three together pass
    // the limit for the whole bundle.
    m.source->size_bytes = max_entry_bytes;
    m.stems["bass"] = stem_asset("bass", max_entry_bytes, std::string(64, 'a'));
    m.stems["accompaniment"] = stem_asset("accompaniment", max_entry_bytes, std::string(64, 'a'));
    EXPECT_EQ(validate_bundle_manifest(m).error(), "Project bundle total size exceeds safe limit.");
    // This manifest was just refused for its total size and still parses: parsing checks the
    // JSON's fields, validation the limits. The round trip must lose nothing.
    auto parsed = parse_bundle_manifest(manifest_json(m));
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(*parsed, m);
    EXPECT_EQ(parse_bundle_manifest(R"({"bundleVersion":1,"bundleVersion":1})").error(), "duplicate field `bundleVersion`");
    EXPECT_EQ(parse_bundle_manifest(R"({"bundleVersion":1})").error(), "missing field `product`");

    EXPECT_EQ(with_bundle_extension("song"), "song.murq");
    // The extension is recognised in any mix of case and kept as written.
    EXPECT_EQ(with_bundle_extension("song.Murq"), "song.Murq");
    // An extension of plain letters is lower-cased into the entry name. One with a hyphen, or with
    // 13 letters, is replaced by "bin" in the lines below.
    EXPECT_EQ(build_source_asset("Take 1.FLAC", 5, "x")->entry, "assets/source.flac");
    EXPECT_EQ(build_source_asset("demo.aiff", 5, "x")->media_type, "application/octet-stream");
    EXPECT_EQ(build_source_asset("a.tar-gz", 5, "x")->entry, "assets/source.bin");
    EXPECT_EQ(build_source_asset("a.abcdefghijklm", 5, "x")->entry, "assets/source.bin");
    // An empty song is refused, while one of exactly max_entry_bytes is accepted.
    EXPECT_EQ(build_source_asset("a.mp3", 0, "x").error(), "Source audio size exceeds bundle limits.");
    EXPECT_TRUE(build_source_asset("a.mp3", max_entry_bytes, "x"));
}

// Faults met by fuzzing and kill tests, each on a small file made here.

TEST_F(BundleTest, AFifoIsRefusedInsteadOfBlocking) {
    const std::string fifo = path("pipe.murq");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading waits for a writer, so it runs on another thread and the test can
    // give up after five seconds.
    auto opening = std::async(std::launch::async, [&] { return open_project_file(fifo); });
    // If it did block, the future's destructor would wait for the thread without end. Opening the
    // write end releases the reader, so the test can fail instead of hanging.
    if (opening.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets the blocked open return
        opening.wait();
        if (writer >= 0) ::close(writer);
        FAIL() << "opening a FIFO blocked";
    }
    auto opened = opening.get();
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "'" + fifo + "' is not a regular file.");
}

TEST_F(BundleTest, WrongEntryCountIsNamedAsADirectoryFault) {
    ASSERT_TRUE(save_project_bundle(path("a.murq"), document(), full_media()));
    std::fstream zip(path("a.murq"), std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(zip)), std::istreambuf_iterator<char>());
    // The end record is the last structure in the file, so the search goes backwards; the same
    // four bytes could occur earlier inside audio.
    const std::size_t eocd = bytes.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(eocd, std::string::npos);
    // Offsets 8 and 10 hold the entry count for this disk and in total. Both go from 5 to 6, so
    // they agree with each other and disagree with the directory.
    for (const std::size_t at : {eocd + 8, eocd + 10}) bytes[at] = static_cast<char>(bytes[at] + 1);
    // The length is unchanged, so writing from the start overwrites the file exactly.
    zip.seekp(0);
    zip.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    zip.close();
    auto opened = open_project_file(path("a.murq"));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(),
              "Invalid Murrel Quindle project bundle: the project file is damaged: its central directory does not match its "
              "entries");
}

TEST_F(BundleTest, APathEndingInASeparatorIsNoBundleName) {
    // Appending here would give "dir/.murq", a hidden file with no name of its own; the path stays
    // as it is and the save refuses it.
    EXPECT_EQ(with_bundle_extension("dir/"), "dir/");
    EXPECT_EQ(with_bundle_extension("dir/x"), "dir/x.murq");
    auto saved = save_project_bundle(dir_.string() + "/", document(), full_media());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Invalid project path.");
    // Neither the bundle nor a temporary may appear in the folder that was named.
    EXPECT_FALSE(fs::exists(dir_ / ".murq"));
    EXPECT_TRUE(no_temporaries());
}

// An 8-channel 192 kHz FLAC of silence is a few kilobytes whatever its length; one declaring
// 460 s would decode to 706 million samples. The decoder refuses it from its header.
TEST_F(BundleTest, AudioDecodingToMoreThanASongIsRefusedFromItsHeader) {
    const std::string flac = path("wide.flac");
    // Only 0.2 s are encoded; the length is raised afterwards in the header alone.
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel quiet -y -f lavfi -i anullsrc=r=192000:cl=7.1 -t 0.2 -c:a flac " +
                           flac).c_str()),
              0);
    std::fstream f(flac, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.substr(0, 4), "fLaC");
    // STREAMINFO: rate (20 bits), channels (3), bits (5), then 36 bits of total samples.
    std::uint64_t packed = 0;
    // Four bytes of signature, four of block header and ten of block and frame sizes come first,
    // so the field starts at byte 18, most significant byte first.
    for (int k = 0; k < 8; ++k) packed = (packed << 8) | static_cast<unsigned char>(bytes[18 + k]);
    // 88,320,000 frames, which fit the 36 bits; times 8 channels they make the 706,560,000 samples
    // in the error text.
    const std::uint64_t declared = 460ull * 192000;
    // Clears the low 36 bits and fills in the new total, leaving rate, channels and bit depth as
    // encoded.
    packed = (packed & ~((1ull << 36) - 1)) | declared;
    for (int k = 7; k >= 0; --k, packed >>= 8) bytes[18 + k] = static_cast<char>(packed & 0xFF);
    f.seekp(0);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.close();

    const std::string limit_text = "audio decoded sample count exceeds its limit (706560000 > 691200000)";
    // The same limit must hold for bytes in memory and, below, for a file given by path; only the
    // beginning of the message differs.
    auto embedded = murrel_quindle_engine::infra::decode::decode_embedded_audio(std::as_bytes(std::span(bytes)));
    ASSERT_FALSE(embedded);
    EXPECT_EQ(embedded.error(), "Failed to decode embedded audio: " + limit_text);
    auto imported = murrel_quindle_engine::infra::decode::decode_audio_path(flac);
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error(), "Failed to decode '" + flac + "': " + limit_text);
}

// Temporaries named by an earlier version, or by a save killed between naming and publishing,
// are removed by the next save into the folder once they are an hour old; nothing else is.
TEST_F(BundleTest, SavingRemovesOurStaleTemporariesOnly) {
    // These follow the naming patterns exactly: six characters after the prefix, or a full UUID.
    // The names to be kept miss by one character, by an added ending or by lacking the UUID.
    const std::vector<std::string> ours = {".murrel-project-Ab3dE9.tmp", ".murrel-wav-x1Y2z3.wav",
                                           ".murrel-stage-bass-0a1b2c3d-4e5f-4a6b-8c7d-0e1f2a3b4c5d.wav"};
    const std::vector<std::string> kept = {".murrel-project-Ab3dE.tmp", ".murrel-project-Ab3dE9.tmp.bak",
                                           "notes.txt", ".murrel-stage-bass-not-a-uuid.wav"};
    for (const auto& n : ours) std::ofstream(path(n)) << "x";
    for (const auto& n : kept) std::ofstream(path(n)) << "x";
    // Its name fits the pattern; only its age protects it, as another save could still be writing
    // it.
    const std::string fresh = ".murrel-project-Fresh1.tmp";
    std::ofstream(path(fresh)) << "x";
    // Access and modification time, both two hours back and so past the one-hour limit. The names
    // to be kept are aged too, leaving the name as their only protection.
    const timespec old_times[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
    for (const auto& n : ours) ASSERT_EQ(::utimensat(AT_FDCWD, path(n).c_str(), old_times, 0), 0);
    for (const auto& n : kept) ASSERT_EQ(::utimensat(AT_FDCWD, path(n).c_str(), old_times, 0), 0);

    ASSERT_TRUE(save_project_bundle(path("song.murq"), document(), full_media()));
    for (const auto& n : ours) EXPECT_FALSE(fs::exists(path(n))) << n;
    for (const auto& n : kept) EXPECT_TRUE(fs::exists(path(n))) << n;
    EXPECT_TRUE(fs::exists(path(fresh)));
}

// kill -9 at random moments of saves over a valid bundle: the target is always a whole bundle,
// the old one or the new one, and the temporaries are gone after the next save.
TEST_F(BundleTest, KilledSavesLeaveAWholeBundle) {
    const std::string target = path("song.murq");
    const auto media = [&](std::size_t frames) {
        return BundleMedia{pcm_core::share_audio_buffer(tone(frames)), pcm_core::share_audio_buffer(tone(frames)), InMemorySource{pcm_core::share_audio_buffer(tone(frames)), "Groove"}};
    };
    // A bundle must exist before the first kill, which may come before the child has published
    // anything.
    ASSERT_TRUE(save_project_bundle(target, document(), media(44100)));
    // A fixed seed repeats the same series of delays in each run, though where a save stands at
    // that moment still varies.
    std::mt19937 random(20261215);
    for (int kill_round = 0; kill_round < 20; ++kill_round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves the loop, so it cannot go on to run the test's assertions or
        // remove the folder.
        if (child == 0) {
            // Ten times the frames of the first bundle make a save longer, and with it the chance
            // that the kill lands inside one.
            for (;;) (void)save_project_bundle(target, document(), media(441000));
        }
        // Between 0 and 299,999 microseconds.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 300000));
        ::kill(child, SIGKILL);
        // Waiting for the child's end makes sure it no longer touches the folder when the bundle
        // is opened.
        int status = 0;
        ::waitpid(child, &status, 0);
        auto opened = open_project_file(target);
        ASSERT_TRUE(opened) << "after kill " << kill_round << ": " << opened.error();
        ASSERT_TRUE(opened->bundle);
        // Decoding as well shows the audio is whole, not just the manifest and the project.
        ASSERT_TRUE(decode_bundle_audio(*opened->bundle)) << "after kill " << kill_round;
    }
    // A kill between naming and publishing leaves a name behind; an hour later it is stale.
    const timespec old_times[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
    // Ages everything in the folder, the target included; the save below must still take only the
    // temporaries.
    for (const auto& e : fs::directory_iterator(dir_)) ::utimensat(AT_FDCWD, e.path().c_str(), old_times, 0);
    ASSERT_TRUE(save_project_bundle(target, document(), media(4410)));
    EXPECT_TRUE(no_temporaries());
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
    // The one entry left is the target itself.
    EXPECT_EQ(entries, 1u);
}

// Saving onto a symbolic link saves into the file it leads to; a project made read-only is
// refused and left as it was.
TEST_F(BundleTest, SaveWritesThroughSymbolicLinksAndRefusesReadOnlyProjects) {
    fs::create_directories(dir_ / "real");
    // Saved without media, so this archive has two entries. The five listed later prove that the
    // save through the link reached this file.
    auto first = save_project_bundle(path("real/song.murq"), document(), {});
    ASSERT_TRUE(first) << first.error();
    // The relative target is resolved from the link's own folder.
    fs::create_symlink("real/song.murq", dir_ / "song.murq");
    auto through = save_project_bundle(path("song.murq"), document(), full_media());
    ASSERT_TRUE(through) << through.error();
    // The caller gets back the path it gave, not the one the link leads to.
    EXPECT_EQ(through->first, path("song.murq"));
    // Moving a finished file onto the link would have replaced it by a regular file.
    EXPECT_TRUE(fs::is_symlink(dir_ / "song.murq"));
    EXPECT_EQ(run("unzip -Z1 " + path("real/song.murq")),
              "manifest.json\nproject.json\nassets/source.wav\nassets/stems/accompaniment.wav\nassets/stems/bass.wav\n");

    const auto before = fs::file_size(dir_ / "real" / "song.murq");
    // The folders stay writable, so replacing the file by a rename would still be possible; the
    // refusal has to come from the mode of the file itself.
    fs::permissions(dir_ / "real" / "song.murq", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Once through the link and once directly: both must look at the same file's mode.
    for (const std::string target : {"song.murq", "real/song.murq"}) {
        auto refused = save_project_bundle(path(target), document(), {});
        ASSERT_FALSE(refused) << target;
        EXPECT_EQ(refused.error(), "the file is read-only") << target;
    }
    EXPECT_EQ(fs::file_size(dir_ / "real" / "song.murq"), before);
    EXPECT_TRUE(no_temporaries());
}

}  // namespace
