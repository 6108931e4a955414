#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "../../../../onnx-core/tests/test_support.hpp"
#include "murrel-quindle-engine/domain/session/conversion.hpp"
#include "pcm-core/sparse_lane.hpp"
#include "service/worker/runners/memory_budget.hpp"
#include "worker_test_support.hpp"

// Small project files that declare hours of audio: the open adds up what they would take once
// decoded and refuses them before decoding when that is more than it may use.
namespace {

using namespace worker_testing;
namespace fs = std::filesystem;
namespace session = murrel_quindle_engine::domain::session;
using onnx_core::testing::TempDir;

constexpr std::uint64_t mib = 1024 * 1024;
constexpr std::uint64_t two_hours_ms = 2 * 60 * 60 * 1000;

// A bzip2 bundle of a few KB whose song and two stems each declare two hours of 44.1 kHz
// stereo (a fact chunk and a data size beyond the file): 7.6 GiB as float samples.
fs::path write_declaring_bundle(const fs::path& dir) {
    std::ofstream(dir / "make.py") << R"(import zipfile, sys, hashlib, json, struct
out = sys.argv[1]
frames = 7200 * 44100
fmt = struct.pack("<HHIIHH", 1, 2, 44100, 44100 * 4, 4, 16)
body = (b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"fact" + struct.pack("<II", 4, frames) +
        b"data" + struct.pack("<I", frames * 4) + bytes(4096))
wav = b"RIFF" + struct.pack("<I", len(body)) + body
def asset(entry):
    return {"entry": entry, "originalName": entry.split("/")[-1], "mediaType": "audio/wav",
            "sizeBytes": len(wav), "sha256": hashlib.sha256(wav).hexdigest()}
project = json.dumps({"schemaVersion": 2, "product": "murrel-quindle"}).encode()
manifest = {"bundleVersion": 1, "product": "murrel-quindle", "projectSchemaVersion": 2,
            "projectEntry": "project.json", "projectSizeBytes": len(project),
            "projectSha256": hashlib.sha256(project).hexdigest(),
            "stems": {"bass": asset("assets/stems/bass.wav"), "accompaniment": asset("assets/stems/accompaniment.wav")},
            "source": asset("assets/source.wav")}
z = zipfile.ZipFile(out, "w", zipfile.ZIP_BZIP2)
z.writestr("manifest.json", json.dumps(manifest)); z.writestr("project.json", project)
for entry in ("assets/source.wav", "assets/stems/bass.wav", "assets/stems/accompaniment.wav"):
    z.writestr(entry, wav)
)";
    const fs::path out = dir / "hours.murq";
    EXPECT_EQ(std::system(("python3 " + (dir / "make.py").string() + " " + out.string()).c_str()), 0);
    return out;
}

// Where the late note starts: a second before the two hours a session may last (a note at
// the limit itself is cut to the shortest note).
constexpr std::uint64_t late_note_ms = two_hours_ms - 1000;

// A legacy project of a few KB: no song, one note two hours in.
fs::path write_late_note_project(const fs::path& dir) {
    session::Session s;
    murrel_quindle_engine::domain::note::BassNote n;
    n.id = "note-1";
    n.start_ms = late_note_ms;
    n.end_ms = late_note_ms + 500;
    n.pitch = 40;
    n.velocity = 96;
    s.notes = {n};
    session::MurrelProjectDocument document = session::session_to_document(s);
    document.session.stem_mix.reset();
    document.schema_version = 1;
    const fs::path path = dir / "late.json";
    std::ofstream(path) << session::write_project_document(document);
    return path;
}

// The resident-memory figures of this process, in bytes.
std::uint64_t status_bytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == key) {
            std::uint64_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

TEST(OpenBudget, ProjectsAreRefusedBeforeDecodingWhenTheirDeclaredAudioExceedsTheBudget) {
    TempDir dir;
    const fs::path bundle = write_declaring_bundle(dir.path());
    const fs::path late = write_late_note_project(dir.path());
    ASSERT_LT(fs::file_size(bundle), 16 * 1024u);
    ASSERT_LT(fs::file_size(late), 4096u);
    struct Case {
        const char* what;
        fs::path path;
        std::uint64_t budget;
        std::optional<std::string> refused;  // a part of the message naming what would not fit
    } cases[] = {
        {"three two-hour assets against 1 GiB", bundle, 1024 * mib, "\"assets/source.wav\" alone 2.4 GiB"},
        {"three two-hour assets against 16 GiB", bundle, 16384 * mib, std::nullopt},
        // The lane costs the time its one note sounds, not the two hours before it.
        {"a note two hours in against 64 MiB", late, 64 * mib, std::nullopt},
        {"a note two hours in against 64 KiB", late, 64 * 1024, "the synth lane alone"},
    };
    WorkerHarness harness;
    std::uint64_t serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenBundle job{c.path, {3, ++serial}};
        job.memory_budget = c.budget;
        ASSERT_TRUE(submit_engine_job(*harness.worker, std::move(job)));
        const std::vector<EngineEvent> events = harness.events_of_one_job();
        ASSERT_FALSE(events.empty());
        if (c.refused) {
            const auto* failed = std::get_if<JobFailed>(&events.back());
            ASSERT_TRUE(failed);
            EXPECT_TRUE(failed->message.starts_with("Not enough memory to open \"" + c.path.string() + "\""))
                << failed->message;
            EXPECT_NE(failed->message.find(*c.refused), std::string::npos) << failed->message;
            // Refused before any decoding began.
            for (const EngineEvent& e : events) {
                if (const auto* line = std::get_if<JobProgress>(&e)) {
                    EXPECT_EQ(line->text.find("Decoding"), std::string::npos);
                }
            }
        } else if (c.path == late) {
            EXPECT_TRUE(std::holds_alternative<BundleOpened>(events.back()));
        } else {
            // Past the budget the decode runs; what the bodies really hold is its business.
            const auto* failed = std::get_if<JobFailed>(&events.back());
            EXPECT_TRUE(!failed || !failed->message.starts_with("Not enough memory")) << failed->message;
        }
    }
}

// The lane of a project whose one note sounds two hours in is two hours long, and yet holds
// about the memory of that note: the silent lane the open gives until the notes' lane is
// rendered, and the rendered lane.
TEST(OpenBudget, SilenceBeforeALateNoteHoldsNoMemory) {
    TempDir dir;
    const fs::path late = write_late_note_project(dir.path());
    WorkerHarness harness;
    std::ofstream("/proc/self/clear_refs") << "5";  // the high-water mark starts from now
    const std::uint64_t before = status_bytes("VmRSS:");
    ASSERT_TRUE(submit_engine_job(*harness.worker, OpenBundle{late, {4, 1}}));
    const std::vector<EngineEvent> events = harness.events_of_one_job();
    ASSERT_FALSE(events.empty());
    const auto* opened = std::get_if<BundleOpened>(&events.back());
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->audio && opened->audio->synth_buffer);
    EXPECT_TRUE(opened->synth_lane_pending);
    EXPECT_EQ(opened->audio->duration_ms, late_note_ms + 500);
    const pcm_core::SparseLane* silent = opened->audio->synth_buffer->sparse_lane();
    ASSERT_TRUE(silent);
    EXPECT_GE(silent->frames, (late_note_ms + 500) * 44100 / 1000);
    EXPECT_EQ(pcm_core::held_samples(*silent), 0u);

    ASSERT_TRUE(submit_engine_job(*harness.worker,
                                  RenderSynthTrack{opened->session.notes, {4, 2},
                                                   murrel_quindle_engine::domain::session::session_end_ms(opened->session)}));
    const std::vector<EngineEvent> rendered_events = harness.events_of_one_job();
    ASSERT_FALSE(rendered_events.empty());
    const auto* rendered = std::get_if<SynthTrackRendered>(&rendered_events.back());
    ASSERT_TRUE(rendered);
    // Held as the part the note sounds in: the two hours before it are never written.
    const pcm_core::SparseLane* lane = rendered->audio.sparse_lane();
    ASSERT_TRUE(lane);
    EXPECT_EQ(lane->frames, silent->frames);
    EXPECT_LT(pcm_core::held_samples(*lane) * sizeof(float), 1 * mib);
    // The note itself sounds where it should: a tenth of a second into it, for a tenth.
    const std::uint64_t at = (late_note_ms + 100) * 44100 / 1000;
    float loudest = 0.0f;
    for (std::uint64_t i = at; i < at + 4410; ++i) loudest = std::max(loudest, std::abs(pcm_core::lane_sample(*lane, i)));
    EXPECT_GT(loudest, 0.01f);
    const std::uint64_t allowed = 256 * mib;
    const std::uint64_t peak = status_bytes("VmHWM:");
    if (peak != 0 && before != 0) {
        EXPECT_LT(peak - std::min(peak, before), allowed);
    }
}

// A 16-bit PCM WAV of `frames` frames of silence at `rate`, whose header may declare more
// (`declared_frames`, in a fact chunk and the data size) than the file holds.
fs::path write_wav(const fs::path& path, std::uint32_t rate, std::uint16_t channels, std::uint32_t frames,
                   std::uint32_t declared_frames) {
    std::string bytes;
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const auto u16 = [&](std::uint16_t v) {
        bytes.push_back(static_cast<char>(v & 0xff));
        bytes.push_back(static_cast<char>(v >> 8));
    };
    const std::uint32_t block = 2u * channels, data = declared_frames * block;
    bytes += "RIFF";
    u32(36 + data);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * block);
    u16(static_cast<std::uint16_t>(block));
    u16(16);
    if (declared_frames != frames) {  // the frame count the header declares, as in the bundle above
        bytes += "fact";
        u32(4);
        u32(declared_frames);
    }
    bytes += "data";
    u32(data);
    bytes.append(static_cast<std::size_t>(frames) * block, '\0');
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// An import is refused before decoding when the song its file declares would not fit beside
// the transcription that follows it; a song that fits is decoded.
TEST(OpenBudget, AnImportIsRefusedBeforeDecodingWhenItsDeclaredSongExceedsTheBudget) {
    TempDir dir;
    // A few KB that declare two hours of 44.1 kHz stereo: 2.4 GiB as float samples.
    const fs::path hours = write_wav(dir.path() / "hours.wav", 44100, 2, 1024, 7200u * 44100u);
    const fs::path short_song = write_wav(dir.path() / "short.wav", 44100, 2, 44100, 44100);
    ASSERT_LT(fs::file_size(hours), 16 * 1024u);
    struct Case {
        const char* what;
        fs::path path;
        std::uint64_t budget;
        std::optional<std::string> refused;
    } cases[] = {
        {"two declared hours against 1 GiB", hours, 1024 * mib,
         "\": it would take 2.4 GiB once decoded, more than the 1.0 GiB it may use"},
        {"a second of stereo against 64 KiB", short_song, 64 * 1024, "\": it would take 1 MiB once decoded"},
        {"a second of stereo against 64 MiB", short_song, 64 * mib, std::nullopt},
    };
    WorkerHarness harness;
    std::uint64_t serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportAudio job{c.path, {6, ++serial}};
        job.memory_budget = c.budget;
        ASSERT_TRUE(submit_engine_job(*harness.worker, std::move(job)));
        const std::vector<EngineEvent> events = harness.events_of_one_job();
        ASSERT_FALSE(events.empty());
        if (!c.refused) {
            EXPECT_TRUE(std::holds_alternative<AudioImported>(events.back()));
            continue;
        }
        const auto* failed = std::get_if<JobFailed>(&events.back());
        ASSERT_TRUE(failed);
        EXPECT_TRUE(failed->message.starts_with("Not enough memory to open \"" + c.path.string() + "\"")) << failed->message;
        EXPECT_NE(failed->message.find(*c.refused), std::string::npos) << failed->message;
        for (const EngineEvent& e : events) {
            if (const auto* line = std::get_if<JobProgress>(&e)) {
                EXPECT_EQ(line->text.find("Decoding"), std::string::npos);
            }
        }
    }
}

// A rate no recording has makes a few KB of samples last an hour: such a file is refused by
// its header, before its samples are read; the lowest rates audio really has still decode.
// What the open lets go of once it decodes (the open session's song and stems) counts as free:
// a song opened over a session of its size fits where the two together would not. A budget the
// job carries stands as it is.
TEST(OpenBudget, WhatTheOpenLetsGoOfCountsAsAvailable) {
    namespace runners = murrel_quindle_engine::service::worker::runners;
    struct Case {
        std::optional<std::uint64_t> available;
        double share;
        std::uint64_t replaced, want;
    };
    const Case cases[] = {
        {1000, 2.0, 0, 500},
        {1000, 2.0, 600, 800},
        {2100, 2.1, 2100, 2000},
        {std::nullopt, 2.0, 600, UINT64_MAX},             // no reading: no limit
        {UINT64_MAX - 5, 2.0, 100, UINT64_MAX / 2 + 1},   // the sum saturates
    };
    for (const Case& c : cases)
        EXPECT_EQ(runners::memory_budget_of(c.available, c.share, c.replaced), c.want)
            << c.available.value_or(0) << " + " << c.replaced;
    EXPECT_EQ(runners::memory_budget(std::uint64_t{700}, 2.0, 1u << 30), 700u);
}

TEST(OpenBudget, ASongAtARateNoAudioHasIsRefused) {
    TempDir dir;
    struct Case {
        std::uint32_t rate;
        bool decodes;
    } cases[] = {{1, false}, {100, false}, {3999, false}, {4000, true}, {8000, true}, {768000, true}, {768001, false}};
    WorkerHarness harness;
    std::uint64_t serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // 17 KB of stereo samples: at 1 Hz 73 minutes long.
        const fs::path wav = write_wav(dir.path() / ("rate-" + std::to_string(c.rate) + ".wav"), c.rate, 2, 4380, 4380);
        ASSERT_TRUE(submit_engine_job(*harness.worker, ImportAudio{wav, {7, ++serial}}));
        const std::vector<EngineEvent> events = harness.events_of_one_job();
        ASSERT_FALSE(events.empty());
        if (c.decodes) {
            const auto* imported = std::get_if<AudioImported>(&events.back());
            ASSERT_TRUE(imported);
            EXPECT_EQ(imported->metadata.sample_rate, c.rate);
            continue;
        }
        const auto* failed = std::get_if<JobFailed>(&events.back());
        ASSERT_TRUE(failed);
        EXPECT_NE(failed->message.find("decoded sample rate " + std::to_string(c.rate) + " Hz is outside 4000..=768000 Hz"),
                  std::string::npos)
            << failed->message;
    }
}

// Half a minute of 44.1 kHz stereo silence as FLAC (a few KB; 10.1 MiB as float samples) whose
// stream header declares no length ("nolength.flac") or a second ("onesecond.flac"), and bundles
// of them: one as the song, one with the song again as its bass stem. Neither file's header
// tells the open or the import what its decode will hold.
void write_undeclared_audio(const fs::path& dir) {
    std::ofstream(dir / "make.py") << R"(import zipfile, sys, hashlib, json, subprocess
d = sys.argv[1]
subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "anullsrc=r=44100:cl=stereo", "-t", "30", "-c:a", "flac", d + "/full.flac"], check=True)
flac = bytearray(open(d + "/full.flac", "rb").read())
def declaring(frames):
    b = bytearray(flac)
    v = int.from_bytes(b[18:26], "big") & ~((1 << 36) - 1)
    b[18:26] = (v | frames).to_bytes(8, "big")
    return bytes(b)
for name, frames in (("nolength", 0), ("onesecond", 44100)):
    open(d + "/" + name + ".flac", "wb").write(declaring(frames))
song = declaring(0)
def asset(entry):
    return {"entry": entry, "originalName": entry.split("/")[-1], "mediaType": "audio/flac",
            "sizeBytes": len(song), "sha256": hashlib.sha256(song).hexdigest()}
project = json.dumps({"schemaVersion": 2, "product": "murrel-quindle"}).encode()
def bundle(name, stems):
    manifest = {"bundleVersion": 1, "product": "murrel-quindle", "projectSchemaVersion": 2,
                "projectEntry": "project.json", "projectSizeBytes": len(project),
                "projectSha256": hashlib.sha256(project).hexdigest(), "source": asset("assets/source.flac"),
                "stems": {s: asset("assets/stems/" + s + ".wav") for s in stems}}
    with zipfile.ZipFile(d + "/" + name, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("manifest.json", json.dumps(manifest)); z.writestr("project.json", project)
        z.writestr("assets/source.flac", song)
        for s in stems: z.writestr("assets/stems/" + s + ".wav", song)
bundle("song.murq", [])
bundle("stem.murq", ["bass"])
)";
    ASSERT_EQ(std::system(("python3 " + (dir / "make.py").string() + " " + dir.string()).c_str()), 0);
}

// A song whose header declares no length, or less than it holds, passes the check before
// decoding; its decode stops once it would hold more than the job may use, and the job says so.
TEST(OpenBudget, AudioThatDeclaresNoLengthStopsDecodingAtTheBudget) {
    TempDir dir;
    write_undeclared_audio(dir.path());
    const fs::path nolength = dir.path() / "nolength.flac", onesecond = dir.path() / "onesecond.flac";
    const fs::path song = dir.path() / "song.murq", stem = dir.path() / "stem.murq";
    ASSERT_LT(fs::file_size(song), 64 * 1024u);
    // A legacy project that names the song without a length.
    session::Session legacy_session;
    legacy_session.source_audio_path = nolength.string();
    session::MurrelProjectDocument legacy_document = session::session_to_document(legacy_session);
    legacy_document.schema_version = 1;
    const fs::path legacy = dir.path() / "legacy.json";
    std::ofstream(legacy) << session::write_project_document(legacy_document);
    struct Case {
        const char* what;
        fs::path path;
        bool import;
        std::uint64_t budget;
        std::optional<std::string> refused;  // the budget the message names
    } cases[] = {
        {"a song without a length against 4 MiB", nolength, true, 4 * mib, "4 MiB"},
        {"a song that declares a second against 4 MiB", onesecond, true, 4 * mib, "4 MiB"},
        {"a song without a length against 64 MiB", nolength, true, 64 * mib, std::nullopt},
        {"a bundle's song without a length against 4 MiB", song, false, 4 * mib, "4 MiB"},
        {"a bundle's song without a length against 64 MiB", song, false, 64 * mib, std::nullopt},
        // The song fits alone; the stem after it gets what the song left.
        {"a song and a stem against 16 MiB", stem, false, 16 * mib, "16 MiB"},
        {"a song and a stem against 64 MiB", stem, false, 64 * mib, std::nullopt},
        {"a legacy project's song against 4 MiB", legacy, false, 4 * mib, "4 MiB"},
        {"a legacy project's song against 64 MiB", legacy, false, 64 * mib, std::nullopt},
    };
    WorkerHarness harness;
    std::uint64_t serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineJob job;
        if (c.import) {
            ImportAudio import{c.path, {8, ++serial}};
            import.memory_budget = c.budget;
            job = std::move(import);
        } else {
            OpenBundle open{c.path, {8, ++serial}};
            open.memory_budget = c.budget;
            job = std::move(open);
        }
        ASSERT_TRUE(submit_engine_job(*harness.worker, std::move(job)));
        const std::vector<EngineEvent> events = harness.events_of_one_job();
        ASSERT_FALSE(events.empty());
        if (!c.refused) {
            if (c.import) {
                const auto* imported = std::get_if<AudioImported>(&events.back());
                ASSERT_TRUE(imported);
                EXPECT_EQ(imported->metadata.total_frames, 30u * 44100u);
            } else {
                const auto* opened = std::get_if<BundleOpened>(&events.back());
                ASSERT_TRUE(opened);
                ASSERT_TRUE(opened->audio);
                EXPECT_EQ(opened->audio->source_buffer.audio().frame_count(), 30u * 44100u);
            }
            continue;
        }
        const auto* failed = std::get_if<JobFailed>(&events.back());
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->message, "Not enough memory to open \"" + c.path.string() + "\": it would take more than the " +
                                       *c.refused + " it may use once decoded");
    }
}

}  // namespace
