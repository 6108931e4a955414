/*
 * Exercises reading audio out of a project bundle by comparing it with a second route to the same
 * answer. A test makes songs with ffmpeg, wraps them with a Python script that writes the manifest
 * and digests, opens the archive, and decodes from what opening returned. The opened bundle reads
 * its audio from the file by path, so a test can replace the archive between the two steps.
 * ReadWatch callbacks count the bytes read or ask for a stop. The shell must find ffmpeg and
 * python3.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "base-core/unicode_text.hpp"
#include "murrel-quindle-engine/infra/bundle/asset_source.hpp"
#include "murrel-quindle-engine/infra/bundle/reader.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "murrel-quindle-engine/infra/decode/embedded.hpp"

// Bundle audio is streamed from the archive into the decoder, its digest checked as it is read.
namespace {

namespace fs = std::filesystem;
using namespace murrel_quindle_engine::infra::bundle;

// Gives each test an empty folder of its own and the means to build a bundle in it.
class BundleStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run in parallel processes out of each
        // other's folder.
        dir_ = fs::temp_directory_path() / ("mq-stream-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // True only for exit status 0. Paths go into the command unquoted, so the names used with it
    // must hold no spaces or shell characters.
    static bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

    // A bundle whose source entry holds `audio`'s bytes (deflated), or `stored_bytes` in its
    // place while the manifest still describes `audio`.
    void bundle(const std::string& out, const std::string& audio, const std::string& entry,
                const std::string& tamper = "") {
        // The unnamed stream closes at the end of this statement, so the script is on disk before
        // Python runs it. The manifest is made before the tampering, which flips one bit of the
        // middle byte: the size still matches and the digest alone does not.
        std::ofstream(path("make.py")) << R"(import zipfile, sys, hashlib, json
out, audio, entry, tamper = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4] == "1"
data = open(audio, "rb").read()
project = json.dumps({"schemaVersion": 2, "product": "murrel-quindle"}).encode()
source = {"entry": entry, "originalName": "take" + entry[entry.rfind("."):], "mediaType": "audio/wav",
          "sizeBytes": len(data), "sha256": hashlib.sha256(data).hexdigest()}
manifest = {"bundleVersion": 1, "product": "murrel-quindle", "projectSchemaVersion": 2,
            "projectEntry": "project.json", "projectSizeBytes": len(project),
            "projectSha256": hashlib.sha256(project).hexdigest(), "stems": {}, "source": source}
if tamper:
    mid = len(data) // 2
    data = data[:mid] + bytes([data[mid] ^ 0x40]) + data[mid + 1:]
z = zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED)
z.writestr("manifest.json", json.dumps(manifest)); z.writestr("project.json", project); z.writestr(entry, data)
)";
        // Any non-empty `tamper` is passed as "1"; its text has no further meaning.
        ASSERT_TRUE(sh("python3 " + path("make.py") + " " + out + " " + audio + " " + entry + " " +
                       (tamper.empty() ? "0" : "1")));
    }

    fs::path dir_;
};

std::string read_all(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Containers whose readers seek: a WAV with a chunk after its samples, an MP4 whose index
// follows the samples, MP3 with its tag probe at the end, FLAC. Each decodes from the archive
// to what the same bytes give from memory.
TEST_F(BundleStreamTest, SeekingContainersDecodeAsFromMemory) {
    // `{}` stands for the output path. The WAV case appends a LIST chunk by hand: the shell's
    // printf turns the octal escapes into the little-endian length 4, followed by the four bytes
    // INFO.
    struct Case {
        const char* file;
        const char* make;
    } cases[] = {
        {"tail.wav", "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=f=110:r=44100:d=1.5 -ac 2 "
                     "-metadata title=x -write_id3v2 0 {} && printf 'LIST\\004\\000\\000\\000INFO' >> {}"},
        {"late-index.m4a", "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=f=110:r=44100:d=1.5 -ac 2 {}"},
        {"tagged.mp3", "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=f=110:r=44100:d=1.5 -ac 2 "
                       "-metadata title=x -write_id3v1 1 {}"},
        {"plain.flac", "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=f=110:r=44100:d=1.5 -ac 2 {}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string make = c.make;
        // The WAV command names its output twice, hence a loop. It ends once no `{}` is left, so
        // the path put in must not contain one.
        for (std::size_t at; (at = make.find("{}")) != std::string::npos;) make.replace(at, 2, path(c.file));
        ASSERT_TRUE(sh(make));
        // The extension keeps its dot, giving entries such as "assets/source.flac".
        const std::string ext = fs::path(c.file).extension().string();
        const std::string murq = path(std::string(c.file) + ".murq");
        bundle(murq, path(c.file), "assets/source" + ext);

        auto opened = open_project_file(murq);
        ASSERT_TRUE(opened) << opened.error();
        auto streamed = decode_bundle_audio(*opened->bundle);
        ASSERT_TRUE(streamed) << streamed.error();
        const std::string bytes = read_all(path(c.file));
        auto held = murrel_quindle_engine::infra::decode::decode_embedded_audio(std::as_bytes(std::span(bytes)));
        ASSERT_TRUE(held) << held.error();
        // std::get throws if decoding gave another alternative, which fails the test.
        const auto& audio = std::get<BundleAudio>(*streamed).source;
        // 1.5 s at 44100 Hz is 66150 frames. The looser bound leaves room for codec padding and
        // still rules out two equal but nearly empty results.
        EXPECT_GT(audio.frame_count(), 44100u);
        EXPECT_EQ(audio.samples, held->samples);
        EXPECT_EQ(audio.sample_rate, held->sample_rate);
    }
}

// The digest is checked on the bytes the decoder read, not only when the bundle opened: a
// bundle replaced in between fails with the digest text, not with what the decoder made of it.
TEST_F(BundleStreamTest, ABundleChangedAfterItOpenedFailsItsDigest) {
    ASSERT_TRUE(sh("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=f=110:r=44100:d=1 -ac 2 " + path("a.wav")));
    const std::string murq = path("a.murq");
    bundle(murq, path("a.wav"), "assets/source.wav");
    auto opened = open_project_file(murq);
    ASSERT_TRUE(opened) << opened.error();
    // Same path, same manifest: it describes the unaltered WAV both times. One changed sample byte
    // still leaves a WAV that decodes, so the digest is what has to catch it.
    bundle(murq, path("a.wav"), "assets/source.wav", "tamper");
    auto streamed = decode_bundle_audio(*opened->bundle);
    ASSERT_FALSE(streamed);
    EXPECT_EQ(streamed.error(), "Bundle asset 'assets/source.wav' failed SHA-256 verification.");

    // Read front to back alone, the source says the same once the decoder is done.
    auto source = AssetSource::open(murq, *opened->bundle->manifest.source);
    ASSERT_TRUE(source) << source.error();
    std::vector<std::byte> head(100);
    // A second of 16-bit stereo is about 176,400 bytes, so the altered middle byte lies near
    // 88,200, far behind these 100. finish() can name the digest only by taking the unread rest
    // into account.
    ASSERT_TRUE(source->read(head));
    auto finished = source->finish();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error(), "Bundle asset 'assets/source.wav' failed SHA-256 verification.");
}

// Verification and decoding report how far they got in expanded bytes and stop when asked.
TEST_F(BundleStreamTest, OpeningReportsProgressAndStopsWhenAsked) {
    // Three seconds, about 529,200 bytes of samples, give the decoder enough to read for several
    // progress reports.
    ASSERT_TRUE(sh("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=f=110:r=44100:d=3 -ac 2 " + path("b.wav")));
    const std::string murq = path("b.murq");
    bundle(murq, path("b.wav"), "assets/source.wav");
    const std::uint64_t size = fs::file_size(path("b.wav"));

    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    // The first callback is asked whether to stop, the second is told bytes done and bytes in
    // total; an empty one is left out.
    ReadWatch counting{{}, [&](std::uint64_t done, std::uint64_t total) { seen.emplace_back(done, total); }};
    auto opened = open_project_file(murq, counting);
    ASSERT_TRUE(opened) << opened.error();
    ASSERT_FALSE(seen.empty());
    // The total counts the audio entry alone, not the manifest or the project.
    EXPECT_EQ(seen.back(), std::make_pair(size, size));  // verification read every byte
    seen.clear();
    ASSERT_TRUE(decode_bundle_audio(*opened->bundle, counting));
    ASSERT_GT(seen.size(), 2u);
    // Progress may repeat a value but not go back, and the total stays the same throughout.
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_LE(seen[i - 1].first, seen[i].first);
        EXPECT_LE(seen[i].first, size);
        EXPECT_EQ(seen[i].second, size);
    }

    int polls = 0;
    // The first three polls answer no and the fourth yes, so the stop comes after the work has
    // begun.
    ReadWatch stopping{[&] { return ++polls > 3; }, {}};
    auto refused = open_project_file(murq, stopping);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), read_stopped_text);
    // The callback shares this counter by reference; without the reset decoding would be stopped
    // at its first poll. It uses the bundle opened earlier, as the refused opening returned none.
    polls = 0;
    auto stopped = decode_bundle_audio(*opened->bundle, stopping);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), read_stopped_text);
}

// The open job leaves the digests to the decoding: one read of each asset instead of two,
// with the answer the two steps give. Sources and stems good, altered after packing (the
// digest fails), or verified but no audio; opening checks the source and then the stems by
// name, decoding the source, the bass, then the accompaniment.
TEST_F(BundleStreamTest, DigestsCheckedWhileDecodingGiveTheAnswersOfOpeningThenDecoding) {
    // Three different pitches, so an exchanged source or stem would not compare equal.
    ASSERT_TRUE(sh("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=f=110:r=44100:d=1 -ac 2 " + path("song.wav")));
    ASSERT_TRUE(sh("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=f=55:r=44100:d=1 -ac 2 " + path("bass.wav")));
    ASSERT_TRUE(sh("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=f=220:r=44100:d=1 -ac 2 " + path("rest.wav")));
    // Its digest is right, so it passes verification and fails only in the decoder.
    std::ofstream(path("noise.bin")) << "verified bytes that are no audio";
    // One run of the script writes every case's bundle: each line of the list is
    // "<out> <source> <bass> <accompaniment> <altered assets>", "-" for an absent asset.
    std::ofstream(path("stems.py")) << R"(import zipfile, sys, hashlib, json
def write(out, source, bass, rest, tamper):
    tamper = tamper.split(",")
    entries, manifest_stems, manifest_source = {}, {}, None
    def asset(name, path, entry):
        data = open(path, "rb").read()
        record = {"entry": entry, "originalName": name + ".wav", "mediaType": "audio/wav",
                  "sizeBytes": len(data), "sha256": hashlib.sha256(data).hexdigest()}
        if name in tamper:
            data = data[:-1] + bytes([data[-1] ^ 1])
        entries[entry] = data
        return record
    if source != "-": manifest_source = asset("source", source, "assets/source.wav")
    if bass != "-": manifest_stems["bass"] = asset("bass", bass, "assets/stems/bass.wav")
    if rest != "-": manifest_stems["accompaniment"] = asset("accompaniment", rest, "assets/stems/accompaniment.wav")
    project = json.dumps({"schemaVersion": 2, "product": "murrel-quindle"}).encode()
    manifest = {"bundleVersion": 1, "product": "murrel-quindle", "projectSchemaVersion": 2,
                "projectEntry": "project.json", "projectSizeBytes": len(project),
                "projectSha256": hashlib.sha256(project).hexdigest(), "stems": manifest_stems}
    if manifest_source: manifest["source"] = manifest_source
    z = zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED)
    z.writestr("manifest.json", json.dumps(manifest)); z.writestr("project.json", project)
    for entry, data in entries.items(): z.writestr(entry, data)
for line in open(sys.argv[1]):
    fields = line.split()
    write(*(fields + [""] * (5 - len(fields))))
)";
    const std::string song = path("song.wav"), bass = path("bass.wav"), rest = path("rest.wav"), noise = path("noise.bin");
    // Some cases hold two faults to fix which one is reported. With a noise bass and an altered
    // accompaniment, opening first finds the accompaniment's digest wrong, so that is the answer,
    // although the bass is decoded earlier. Likewise an altered bass wins over a noise source.
    const struct {
        std::string source, bass, rest, tamper;
    } cases[] = {
        {song, bass, rest, ""},
        {song, bass, "-", ""},
        {song, "-", rest, "accompaniment"},
        {song, bass, rest, "source"},
        {song, bass, rest, "bass"},
        {song, bass, rest, "bass,accompaniment"},
        {song, noise, rest, "accompaniment"},
        {song, noise, noise, ""},
        {noise, bass, rest, "bass"},
        {noise, noise, rest, ""},
        {song, bass, noise, ""},
        {"-", bass, rest, ""},
        {"-", bass, rest, "bass"},
    };
    {
        // The block closes the list before Python reads it.
        std::ofstream list(path("cases.txt"));
        int n = 0;
        for (const auto& c : cases) {
            list << path("case" + std::to_string(n++) + ".murq") << ' ' << c.source << ' ' << c.bass << ' ' << c.rest << ' '
                 << c.tamper << '\n';
        }
    }
    ASSERT_TRUE(sh("python3 " + path("stems.py") + " " + path("cases.txt")));
    // Counts again from 0 in the same order, so each case finds the archive written for it.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " " + c.bass + " " + c.rest + " [" + c.tamper + "]");
        const std::string murq = path("case" + std::to_string(n++) + ".murq");
        // The reference answer: the error of whichever step fails first, or the decoded audio.
        std::expected<DecodedBundleAudio, Failure> two_steps = std::unexpected("not opened");
        if (auto opened = open_project_file(murq)) {
            two_steps = decode_bundle_audio(*opened->bundle);
        } else {
            two_steps = std::unexpected(opened.error());
        }

        std::uint64_t opening_reads = 0, decoding_reads = 0;
        ReadWatch during_open{{}, [&](std::uint64_t done, std::uint64_t) { opening_reads = done; }};
        ReadWatch during_decode{{}, [&](std::uint64_t done, std::uint64_t) { decoding_reads = done; }};
        auto opened = open_project_file(murq, during_open, AssetDigests::while_decoding);
        // Opening succeeds even for altered assets here, since their digests are left to the
        // decoding.
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(opening_reads, 0u);
        const auto one_read = decode_bundle_audio(*opened->bundle, during_decode);

        // When only one side failed, the message is that side's error.
        ASSERT_EQ(one_read.has_value(), two_steps.has_value()) << (one_read ? two_steps.error() : one_read.error());
        if (!two_steps) {
            EXPECT_EQ(one_read.error(), two_steps.error());
            continue;
        }
        // Equal alternatives first, so the std::get below cannot throw.
        ASSERT_EQ(one_read->index(), two_steps->index());
        if (const auto* audio = std::get_if<BundleAudio>(&*two_steps)) {
            const auto& again = std::get<BundleAudio>(*one_read);
            EXPECT_EQ(again.source, audio->source);
            EXPECT_EQ(again.bass_stem, audio->bass_stem);
            EXPECT_EQ(again.accompaniment_stem, audio->accompaniment_stem);
            EXPECT_EQ(again.source_original_name, audio->source_original_name);
            EXPECT_EQ(again.source_size_bytes, audio->source_size_bytes);
        }
        // Every asset was read, and none twice.
        std::uint64_t total = 0;
        // The sizes are of the unpacked files, the unit progress is counted in. Reading an asset
        // twice would push the count above this sum, skipping one would leave it below.
        for (const std::string& file : {c.source, c.bass, c.rest}) {
            if (file != "-") total += fs::file_size(file);
        }
        EXPECT_EQ(decoding_reads, total);
    }
}

// Names with a newline, an escape or bytes that are no UTF-8 reach one-line texts escaped.
TEST_F(BundleStreamTest, PathsInFailureTextsAreOneLineOfValidText) {
    // A newline, an escape character and a byte that cannot occur in UTF-8. The hex escape ends at
    // the bracket, which is no hex digit.
    const std::string odd = "take\n\x1b[2J\xff";
    // A folder under a bundle's name gives a failure text that quotes the path without any archive
    // being made.
    fs::create_directories(path(odd + ".murq"));
    std::ofstream(path(odd + ".wav")) << "not audio at all";
    // The expected form: the controls spelled out as visible escapes, the stray byte as U+FFFD,
    // whose UTF-8 is EF BF BD.
    const std::string shown = path("take\\n\\u{1b}[2J\xEF\xBF\xBD");
    auto opened = open_project_file(path(odd + ".murq"));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "'" + shown + ".murq' is not a regular file.");
    auto decoded = murrel_quindle_engine::infra::decode::decode_audio_path(path(odd + ".wav"));
    ASSERT_FALSE(decoded);
    // Only the start is fixed; what follows is the decoder's own reason.
    EXPECT_TRUE(decoded.error().starts_with("Failed to decode '" + shown + ".wav': ")) << decoded.error();
    for (const std::string& text : {opened.error(), decoded.error()}) {
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
        EXPECT_TRUE(base_core::text::is_valid_utf8(text)) << text;
    }
}

}  // namespace
