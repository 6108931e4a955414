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
// about the memory of that note.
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
    const pcm_core::AudioBuffer& lane = opened->audio->synth_buffer->audio();
    EXPECT_GE(lane.frame_count(), (late_note_ms + 500) * 44100 / 1000);
    // The note itself sounds where it should: a tenth of a second into it, for a tenth.
    const std::size_t at = (late_note_ms + 100) * 44100 / 1000;
    ASSERT_LE(at + 4410, lane.samples.size());
    float loudest = 0.0f;
    for (std::size_t i = at; i < at + 4410; ++i) loudest = std::max(loudest, std::abs(lane.samples[i]));
    EXPECT_GT(loudest, 0.01f);
    // Two hours of mono floats would be 1.2 GiB. The address sanitizer marks a whole new
    // allocation in its shadow, a byte for every eight, before anything is written to it.
    std::uint64_t allowed = 256 * mib;
#if defined(__SANITIZE_ADDRESS__)
    allowed += lane.samples.capacity() * sizeof(float) / 8;
#endif
    const std::uint64_t peak = status_bytes("VmHWM:");
    if (peak != 0 && before != 0) {
        EXPECT_LT(peak - std::min(peak, before), allowed);
    }
}

}  // namespace
