/*
 * Runs jobs through a real worker and checks the events they send back: the progress lines in
 * order, then one final event with the job's ticket. Most jobs sit in a table whose entries
 * prepare files in a fresh directory, build the job and inspect its result there. One worker
 * serves the whole table, so a job that fails or is cancelled must leave it fit for the next.
 * Separate tests cover what the table cannot express, such as a cancel fired from a wake in the
 * middle of a job.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <variant>

#include "../../../../onnx-core/tests/test_support.hpp"
#include "murrel-quindle-engine/domain/session/conversion.hpp"
#include "murrel-quindle-engine/infra/bundle/reader.hpp"
#include "murrel-quindle-engine/infra/bundle/writer.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "murrel-quindle-engine/infra/decode/demo.hpp"
#include "worker_test_support.hpp"

namespace {

using namespace worker_testing;
namespace fs = std::filesystem;
namespace session = murrel_quindle_engine::domain::session;
namespace bundle = murrel_quindle_engine::infra::bundle;
namespace decode = murrel_quindle_engine::infra::decode;
using murrel_quindle_engine::domain::note::BassNote;
using murrel_quindle_engine::service::exports::ExportKind;
using onnx_core::testing::TempDir;

// A stereo ramp rather than a sine: the interleaved samples climb from -0.25 to 0.2475 and start
// again after 200 values. At 44100 Hz, 22050 frames last 500 ms, which the duration checks rely
// on.
pcm_core::AudioBuffer tone(std::size_t frames) {
    pcm_core::AudioBuffer b{pcm_core::Stereo{}, std::vector<float>(2 * frames), 44100, false};
    for (std::size_t i = 0; i < b.samples.size(); ++i) b.samples[i] = static_cast<float>((i % 200) / 400.0 - 0.25);
    return b;
}

// The id comes from the start time alone, so notes of one session need different starts to have
// different ids.
BassNote note(std::uint64_t start, std::uint64_t end, std::int32_t pitch) {
    BassNote n;
    n.id = "note-" + std::to_string(start);
    n.start_ms = start;
    n.end_ms = end;
    n.pitch = pitch;
    n.velocity = 96;
    return n;
}

// A plain JSON project with two notes whose song has gone missing.
fs::path write_legacy_project(const fs::path& dir) {
    session::Session s;
    s.title = "Old riff";
    s.notes = {note(0, 400, 40), note(500, 900, 43)};
    // Only the path is stored; no file is written here. A test that wants the song to be found
    // writes gone.wav into the same directory afterwards.
    s.source_audio_path = (dir / "gone.wav").string();
    session::MurrelProjectDocument document = session::session_to_document(s);
    // Without a stored mix and with schema version 1 the document takes the legacy route, where
    // the reader has to settle the lanes itself.
    document.session.stem_mix.reset();
    document.schema_version = 1;
    const fs::path path = dir / "old-project.json";
    std::ofstream(path) << session::write_project_document(document);
    return path;
}

// Stems of 100 ms and a song of 200 ms. The song's 8820 frames are also counted on by
// save_from_altered_bundle, which works out a byte position from them, so change both together.
fs::path write_demo_bundle(const fs::path& dir) {
    const session::Session demo = decode::build_demo_groove();
    bundle::BundleMedia media{pcm_core::share_audio_buffer(tone(4410)), pcm_core::share_audio_buffer(tone(4410)), bundle::InMemorySource{pcm_core::share_audio_buffer(tone(8820)), "groove.wav"}};
    auto written = bundle::write_project_bundle((dir / "demo.murq").string(), session::session_to_document(demo),
                                                std::move(media));
    EXPECT_TRUE(written) << written.error();
    return dir / "demo.murq";
}

// A save as copy.murq of a session opened from demo.murq, after `how` ("delete", "change" its
// song in place, "replace" it by a file that is no bundle, or "keep") was done to demo.murq.
SaveBundle save_from_altered_bundle(const fs::path& dir, JobTicket t, const std::string& how, bool song_in_memory) {
    const fs::path opened = write_demo_bundle(dir);
    auto project = bundle::open_project_file(opened.string());
    EXPECT_TRUE(project) << project.error();
    SaveBundle job;
    // Taken while the bundle is still whole, so the job carries the song's original size and hash,
    // whatever happens to the file below.
    job.inputs.source = *bundle::bundle_source_ref(opened.string(), project->bundle->manifest);
    job.target_path = dir / "copy.murq";
    job.document = session::session_to_document(decode::build_demo_groove());
    job.ticket = t;
    // The same audio as the stored song. With it the save has something to fall back on; without
    // it the save depends on demo.murq alone.
    if (song_in_memory) job.song_in_memory = bundle::InMemorySource{pcm_core::share_audio_buffer(tone(8820)), "groove.wav"};
    if (how == "delete") fs::remove(opened);
    if (how == "replace") std::ofstream(opened) << "not a bundle";
    if (how == "change") {
        // The stored song's last sample, flipped where the archive keeps it.
        std::fstream f(opened, std::ios::in | std::ios::out | std::ios::binary);
        // Reading through the buffer iterators leaves the stream's end flag unset, so the seek
        // below still works. That seek is also what allows the switch from reading to writing on
        // one file stream.
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // Finds the entry's name, then the WAV data chunk behind it. Eight bytes skip the chunk's
        // name and size, and 8820 frames of 4 bytes make 35280, so the last sample byte lies 35287
        // bytes after the start of "data". This needs the entry to be stored uncompressed.
        const auto at = bytes.find("data", bytes.find("assets/source.wav")) + 8 + 8820 * 4 - 1;
        f.seekp(static_cast<std::streamoff>(at));
        // XOR with a value other than zero is bound to change the byte, while the file keeps its
        // length, so only the content gives the change away.
        f.put(static_cast<char>(bytes[at] ^ 0x55));
    }
    return job;
}

struct ProgressLine {
    std::string text;
    float fraction;
};

// One row of the table. The job function runs before the submission and may create files in the
// directory; check_final gets the same directory, so it can look at what the job left there.
struct JobCase {
    std::string name;
    std::function<EngineJob(const fs::path& dir, JobTicket)> job;
    // The expected lines in order, without the final event and with repeats of one text counted
    // once.
    std::vector<ProgressLine> progress;
    std::function<void(const EngineEvent&, const fs::path& dir)> check_final;
};

// Returns a reference into the event, so the event must outlive its use.
template <class Event>
const Event& as(const EngineEvent& event) {
    // A wrong event ends the test as a failure through the exception.
    if (!std::holds_alternative<Event>(event)) {
        // For a failed job the exception carries the job's own message, which says more than the
        // index of the event type.
        const auto* failed = std::get_if<JobFailed>(&event);
        throw std::runtime_error("unexpected event index " + std::to_string(event.index()) +
                                 (failed ? ": " + failed->message : std::string()));
    }
    return std::get<Event>(event);
}

std::vector<JobCase> job_cases() {
    return {
        {"synth lane",
         [](const fs::path&, JobTicket t) { return RenderSynthTrack{{note(0, 500, 40)}, t, 2000}; },
         {},
         [](const EngineEvent& e, const fs::path&) {
             const auto& rendered = as<SynthTrackRendered>(e);
             // The requested 2000 ms set the length, 2 x 44100 frames, although the only note ends
             // at 500 ms. The next case asks for 0 ms without notes and still gets one second.
             EXPECT_EQ(rendered.audio.frame_count(), 88200u);
             EXPECT_EQ(rendered.audio.audio().channel_count(), 1u);  // playback sends it to both channels
         }},
        {"synth lane without notes",
         [](const fs::path&, JobTicket t) { return RenderSynthTrack{{}, t, 0}; },
         {},
         [](const EngineEvent& e, const fs::path&) { EXPECT_EQ(as<SynthTrackRendered>(e).audio.frame_count(), 44100u); }},
        {"demo groove",
         [](const fs::path&, JobTicket t) { return LoadDemoGroove{t, true, false}; },
         {{"Synthesizing built-in studio groove", 0.3f}},
         [](const EngineEvent& e, const fs::path&) {
             const auto& loaded = as<DemoGrooveLoaded>(e);
             EXPECT_EQ(loaded.session.title, "Midnight Pocket Groove");
             // The job's two flags come back in the session: true as the degree display, false as
             // a playhead that is not followed.
             EXPECT_EQ(loaded.session.chord_display, session::ChordDisplayMode::Degree);
             EXPECT_FALSE(loaded.session.follow_playhead);
             EXPECT_EQ(loaded.audio.audio_id, decode::demo_audio_id);
         }},
        {"import audio",
         [](const fs::path& dir, JobTicket t) {
             EXPECT_TRUE(decode::write_stem_wav((dir / "Bass Line.take2.wav").string(), tone(22050)));
             return ImportAudio{dir / "Bass Line.take2.wav", t};
         },
         {{"Decoding audio file", 0.2f}, {"Building waveform", 0.7f}},
         [](const EngineEvent& e, const fs::path& dir) {
             const auto& imported = as<AudioImported>(e);
             const std::string path = (dir / "Bass Line.take2.wav").string();
             // Only the last extension is dropped; the dot inside the name stays.
             EXPECT_EQ(imported.title, "Bass Line.take2");
             EXPECT_EQ(imported.audio_path, dir / "Bass Line.take2.wav");
             EXPECT_EQ(imported.audio.audio_id, "audio:" + path);
             EXPECT_EQ(imported.metadata.path, path);
             EXPECT_EQ(imported.metadata.duration_ms, 500u);
             EXPECT_EQ(imported.waveform.buckets.size(), 480u);
             ASSERT_FALSE(imported.waveform.levels.empty());
             // The first level repeats the plain buckets, so a reader of the levels and a reader
             // of the buckets see the same 480 values there.
             EXPECT_EQ(imported.waveform.levels.front(), imported.waveform.buckets);
             EXPECT_EQ(imported.audio.duration_ms, 500u);
             EXPECT_FALSE(imported.early_end);
         }},
        {"import of a missing file",
         [](const fs::path& dir, JobTicket t) { return ImportAudio{dir / "absent.flac", t}; },
         {{"Decoding audio file", 0.2f}},
         [](const EngineEvent& e, const fs::path& dir) {
             // The message quotes the full path. Decoding fails before the waveform stage, which
             // is why this case expects a single progress line.
             EXPECT_TRUE(as<JobFailed>(e).message.starts_with("Failed to decode '" + (dir / "absent.flac").string() + "': "))
                 << as<JobFailed>(e).message;
         }},
        {"MIDI export forces its extension",
         [](const fs::path& dir, JobTicket t) {
             ExportFile job;
             job.target_path = dir / "riff.txt";
             job.view = session::build_export_view(decode::build_demo_groove());
             job.ticket = t;
             job.kind = ExportKind::Midi;
             return job;
         },
         {{"Exporting file", 0.35f}},
         [](const EngineEvent& e, const fs::path& dir) {
             const auto& finished = as<ExportFinished>(e);
             // The wrong extension is replaced, not added to: riff.txt becomes riff.mid, and the
             // event reports the path really written.
             EXPECT_EQ(finished.written_path, dir / "riff.mid");
             EXPECT_EQ(finished.kind, ExportKind::Midi);
             EXPECT_TRUE(fs::is_regular_file(dir / "riff.mid"));
             EXPECT_FALSE(fs::exists(dir / "riff.txt"));
         }},
        {"backing WAV export without a stem",
         [](const fs::path& dir, JobTicket t) {
             ExportFile job;
             job.target_path = dir / "backing";
             // No stem_audio is set, and that alone makes this export fail.
             job.ticket = t;
             job.kind = ExportKind::NoBassBackingWav;
             return job;
         },
         {{"Exporting file", 0.35f}},
         [](const EngineEvent& e, const fs::path& dir) {
             EXPECT_EQ(as<JobFailed>(e).message,
                       "Separated stem audio is not available yet. Run AI Bass Transcription first.");
             // The refusal comes without leaving an empty or partial file behind.
             EXPECT_TRUE(fs::is_empty(dir));
         }},
        {"bass WAV export",
         [](const fs::path& dir, JobTicket t) {
             ExportFile job;
             job.stem_audio = pcm_core::share_audio_buffer(tone(441));
             job.target_path = dir / "bass.WAV";
             job.ticket = t;
             job.kind = ExportKind::BassStemWav;
             return job;
         },
         {{"Exporting file", 0.35f}},
         [](const EngineEvent& e, const fs::path& dir) {
             // An extension that differs only in case counts as the right one, so the name stays
             // as the user gave it.
             EXPECT_EQ(as<ExportFinished>(e).written_path, dir / "bass.WAV");
             // A 44-byte WAV header and 441 frames of two 16-bit samples: 44 + 1764 = 1808 bytes.
             EXPECT_EQ(fs::file_size(dir / "bass.WAV"), 44u + 441u * 4u);
         }},
        {"save bundle",
         [](const fs::path& dir, JobTicket t) {
             SaveBundle job;
             job.inputs = bundle::BundleMedia{pcm_core::share_audio_buffer(tone(441)), pcm_core::share_audio_buffer(tone(441)), bundle::InMemorySource{pcm_core::share_audio_buffer(tone(882)), "take.wav"}};
             // Given without an extension; the save adds .murq.
             job.target_path = dir / "song";
             job.document = session::session_to_document(decode::build_demo_groove());
             job.ticket = t;
             return job;
         },
         {{"Packing portable .murq bundle", 0.3f}},
         [](const EngineEvent& e, const fs::path& dir) {
             const auto& saved = as<BundleSaved>(e);
             EXPECT_EQ(saved.bundle_path, (dir / "song.murq").string());
             EXPECT_EQ(saved.document.project.title, "Midnight Pocket Groove");
             ASSERT_TRUE(saved.source_ref);
             // The reference points into the bundle just written, not to where the song came from.
             // It is the same kind of value that save_from_altered_bundle puts in as the source of
             // a save.
             EXPECT_EQ(saved.source_ref->bundle_path, saved.bundle_path);
             EXPECT_EQ(saved.source_ref->original_name, "take.wav");
             // A SHA-256 hash written as hex has 64 digits.
             EXPECT_EQ(saved.source_ref->sha256.size(), 64u);
             EXPECT_TRUE(fs::is_regular_file(dir / "song.murq"));
         }},
        // The bundle the session was opened from, gone or changed by the time it saves: the song
        // the session holds is saved instead, and without one the failure names that bundle.
        {"save after the opened bundle was deleted",
         [](const fs::path& dir, JobTicket t) { return save_from_altered_bundle(dir, t, "delete", true); },
         {{"Packing portable .murq bundle", 0.3f}},
         [](const EngineEvent& e, const fs::path& dir) {
             const auto& saved = as<BundleSaved>(e);
             ASSERT_TRUE(saved.source_ref);
             EXPECT_EQ(saved.source_ref->entry, "assets/source.wav");
             EXPECT_EQ(saved.source_ref->original_name, "groove.wav");
             // Reads the song back against the size and hash the event reported, so a reference
             // that does not match the stored entry fails here.
             auto decoded = bundle::read_verified_asset(
                 saved.bundle_path, bundle::BundleAsset{saved.source_ref->entry, "groove.wav", "audio/wav",
                                                        saved.source_ref->size_bytes, saved.source_ref->sha256});
             ASSERT_TRUE(decoded) << decoded.error();
             EXPECT_EQ(decoded->size(), 44u + 8820u * 4u);  // the song in memory, as 16-bit stereo
             // The save writes its own target and does not bring the deleted bundle back.
             EXPECT_FALSE(fs::exists(dir / "demo.murq"));
         }},
        {"save after the opened bundle's song was changed",
         [](const fs::path& dir, JobTicket t) { return save_from_altered_bundle(dir, t, "change", true); },
         {{"Packing portable .murq bundle", 0.3f}},
         [](const EngineEvent& e, const fs::path&) { EXPECT_TRUE(as<BundleSaved>(e).source_ref); }},
        {"save after the opened bundle was replaced by something else",
         [](const fs::path& dir, JobTicket t) { return save_from_altered_bundle(dir, t, "replace", false); },
         {{"Packing portable .murq bundle", 0.3f}},
         [](const EngineEvent& e, const fs::path& dir) {
             // The message gives the file name without its directory, and a reason of its own: a
             // replaced file reads differently from a deleted one in the next case.
             EXPECT_EQ(as<JobFailed>(e).message,
                       "The song could not be copied from \"demo.murq\": it is no longer a project bundle.");
             EXPECT_FALSE(fs::exists(dir / "copy.murq"));
         }},
        {"save without the song after the opened bundle was deleted",
         [](const fs::path& dir, JobTicket t) { return save_from_altered_bundle(dir, t, "delete", false); },
         {{"Packing portable .murq bundle", 0.3f}},
         [](const EngineEvent& e, const fs::path&) {
             EXPECT_EQ(as<JobFailed>(e).message, "The song could not be copied from \"demo.murq\": it is gone.");
         }},
        {"save whose target fails while the opened bundle is whole",
         [](const fs::path& dir, JobTicket t) {
             // "keep" matches none of the alterations, so the source stays readable and only the
             // target can fail.
             SaveBundle job = save_from_altered_bundle(dir, t, "keep", true);
             job.target_path = dir / "gone" / "copy.murq";
             return job;
         },
         {{"Packing portable .murq bundle", 0.3f}},
         [](const EngineEvent& e, const fs::path&) {
             // The failure is put down to the target. Blaming the opened bundle, as in the cases
             // above, would send the user to the wrong file.
             EXPECT_EQ(as<JobFailed>(e).message, "The project folder does not exist.");
         }},
        {"open bundle",
         [](const fs::path& dir, JobTicket t) { return OpenBundle{write_demo_bundle(dir), t}; },
         {{"Verifying .murq project", 0.2f}, {"Decoding embedded audio & stems", 0.55f}},
         [](const EngineEvent& e, const fs::path& dir) {
             const auto& opened = as<BundleOpened>(e);
             const std::string path = (dir / "demo.murq").string();
             EXPECT_EQ(opened.session.project_path, path);
             EXPECT_TRUE(opened.session.has_stems);
             ASSERT_TRUE(opened.session.audio_metadata);
             // A packed song has no path on disk, so the metadata shows the original name stored
             // with it.
             EXPECT_EQ(opened.session.audio_metadata->path, "groove.wav");
             EXPECT_FALSE(opened.session.waveform_overview.empty());
             ASSERT_TRUE(opened.audio);
             // The prefix of the audio id tells where the sound came from: "bundle:" here,
             // "audio:" for an import, "tab-project:" and "legacy:" for old projects.
             EXPECT_EQ(opened.audio->audio_id, "bundle:" + path);
             EXPECT_TRUE(opened.audio->bass_stem && opened.audio->backing_stem);
             // The demo has notes: their lane is rendered by a job of its own after the open.
             EXPECT_FALSE(opened.audio->synth_buffer);
             EXPECT_TRUE(opened.synth_lane_pending);
             ASSERT_TRUE(opened.source_ref);
             EXPECT_EQ(opened.source_ref->bundle_path, path);
         }},
        {"open legacy project whose song is gone",
         [](const fs::path& dir, JobTicket t) { return OpenBundle{write_legacy_project(dir), t}; },
         {{"Verifying .murq project", 0.2f}},
         [](const EngineEvent& e, const fs::path& dir) {
             const auto& opened = as<BundleOpened>(e);
             EXPECT_EQ(opened.session.notes.size(), 2u);
             // A plain JSON project contains no packed song that a later save could copy.
             EXPECT_FALSE(opened.source_ref);
             ASSERT_TRUE(opened.audio);
             EXPECT_EQ(opened.audio->audio_id, "tab-project:" + (dir / "old-project.json").string());
             // With the song missing, the synthesized notes serve as the source, so there is still
             // audio to play. No decoding stage is announced, hence the single progress line.
             EXPECT_TRUE(opened.audio->source_is_synth);
             // The session names a song path, so the lanes keep what the document gave them.
             EXPECT_FALSE(opened.session.has_stems);
         }},
        {"open bundle cancelled before it could read",
         [](const fs::path& dir, JobTicket t) {
             OpenBundle job{write_demo_bundle(dir), t};
             // Fired before the submission, so the job starts out cancelled. It still announces
             // its first stage and then ends as cancelled, not as failed.
             sync_core::cancel_token_fire(job.cancel);
             return job;
         },
         {{"Verifying .murq project", 0.2f}},
         [](const EngineEvent& e, const fs::path&) { (void)as<JobCancelled>(e); }},
        {"import cancelled",
         [](const fs::path& dir, JobTicket t) {
             EXPECT_TRUE(decode::write_stem_wav((dir / "take.wav").string(), tone(22050)));
             ImportAudio job{dir / "take.wav", t};
             // The file is valid and would import without trouble, so the cancelled event can only
             // come from the token.
             sync_core::cancel_token_fire(job.cancel);
             return job;
         },
         {{"Decoding audio file", 0.2f}},
         [](const EngineEvent& e, const fs::path&) { (void)as<JobCancelled>(e); }},
        {"import of a file cut short",
         [](const fs::path& dir, JobTicket t) {
             EXPECT_TRUE(decode::write_stem_wav((dir / "cut.wav").string(), tone(44100)));
             // The header still declares 44100 frames, but only 11025 remain: 44 + 44100 bytes, or
             // 250 ms of sound.
             fs::resize_file(dir / "cut.wav", 44 + 4 * 11025);  // a quarter of the declared second
             return ImportAudio{dir / "cut.wav", t};
         },
         {{"Decoding audio file", 0.2f}, {"Building waveform", 0.7f}},
         [](const EngineEvent& e, const fs::path&) {
             const auto& imported = as<AudioImported>(e);
             // The duration follows what was decoded, not what the header claims. The shortfall is
             // reported beside it in early_end, and the import still succeeds.
             EXPECT_EQ(imported.audio.duration_ms, 250u);
             ASSERT_TRUE(imported.early_end);
             EXPECT_DOUBLE_EQ(imported.early_end->decoded_seconds, 0.25);
             EXPECT_DOUBLE_EQ(imported.early_end->declared_seconds, 1.0);
         }},
        {"open a file that is no project",
         [](const fs::path& dir, JobTicket t) {
             std::ofstream(dir / "noise.murq") << "not json";
             return OpenBundle{dir / "noise.murq", t};
         },
         {{"Verifying .murq project", 0.2f}},
         [](const EngineEvent& e, const fs::path&) { EXPECT_FALSE(as<JobFailed>(e).message.empty()); }},
    };
}

TEST(JobRunners, EachJobEndsWithItsEventAfterItsProgress) {
    WorkerHarness harness;
    std::uint64_t serial = 100;
    for (const JobCase& c : job_cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Each case gets a serial of its own, starting at 101, so an event left over from an
        // earlier job would show up in the ticket check.
        const JobTicket ticket{7, ++serial};
        const std::size_t wakes_before = harness.wakes();
        // The case's function runs as an argument of the call, so its files exist before the
        // worker can see the job.
        ASSERT_TRUE(submit_engine_job(*harness.worker, c.job(dir.path(), ticket)));
        const std::vector<EngineEvent> all = harness.events_of_one_job();
        // A slow machine adds the decoder's timed lines, which repeat the stage's text.
        std::vector<EngineEvent> events;
        for (const EngineEvent& e : all) {
            const auto* line = std::get_if<JobProgress>(&e);
            // Compared with the last line kept, so a run of equal texts shrinks to its first line,
            // whose fraction is the one checked. The pointer is used before push_back, which may
            // move the elements.
            const auto* prev = events.empty() ? nullptr : std::get_if<JobProgress>(&events.back());
            if (line && prev && line->text == prev->text) continue;
            events.push_back(e);
        }
        ASSERT_EQ(events.size(), c.progress.size() + 1);
        for (std::size_t i = 0; i < c.progress.size(); ++i) {
            const auto& line = as<JobProgress>(events[i]);
            EXPECT_EQ(line.text, c.progress[i].text);
            EXPECT_FLOAT_EQ(line.fraction, c.progress[i].fraction);
        }
        for (const EngineEvent& e : events) EXPECT_EQ(event_ticket(e), ticket);
        c.check_final(events.back(), dir.path());
        // One wake per event sent, and nothing more from this job. The worker wakes after it
        // queues an event, so the last wake may come just after the last event was read.
        EXPECT_TRUE(harness.wait_for_wakes(wakes_before + all.size()));
        // Counted against all events, repeats included, since a repeated line wakes the receiver
        // too. The wait above only proves that enough wakes came; this proves there were not too
        // many.
        EXPECT_EQ(harness.wakes() - wakes_before, all.size());
        EXPECT_EQ(receive_engine_event(*harness.worker).error(), NoEvent::Empty);
    }
}

// Unlike write_legacy_project, this session names no song at all. With neither a song nor a stored
// mix, the lanes are set so that the synth is the one heard: bass and backing muted, synth soloed.
TEST(JobRunners, LegacyProjectWithoutSongOrMixSolosTheSynth) {
    TempDir dir;
    session::Session s;
    s.notes = {note(0, 400, 40)};
    session::MurrelProjectDocument document = session::session_to_document(s);
    document.session.stem_mix.reset();
    document.schema_version = 1;
    std::ofstream(dir / "tab.json") << session::write_project_document(document);

    WorkerHarness harness;
    ASSERT_TRUE(submit_engine_job(*harness.worker, OpenBundle{dir / "tab.json", {1, 2}}));
    const std::vector<EngineEvent> events = harness.events_of_one_job();
    ASSERT_FALSE(events.empty());
    const auto& opened = as<BundleOpened>(events.back());
    EXPECT_TRUE(opened.session.bass_lane.muted && !opened.session.bass_lane.soloed);
    EXPECT_TRUE(opened.session.backing_lane.muted && !opened.session.backing_lane.soloed);
    EXPECT_TRUE(!opened.session.synth_lane.muted && opened.session.synth_lane.soloed);
    ASSERT_TRUE(opened.audio);
    EXPECT_EQ(opened.audio->audio_id, "tab-project:" + (dir / "tab.json").string());
}

// A legacy project's song is decoded with progress and stops when the job is cancelled. The
// cancel fires from the wake of the decoding line, before the decoder reads its first packet.
TEST(JobRunners, LegacyProjectSongDecodesWithProgressAndObeysCancel) {
    TempDir dir;
    const fs::path project = write_legacy_project(dir.path());
    // Puts a song of one second where the project expects it, so both rounds below take the
    // decoding route.
    ASSERT_TRUE(decode::write_stem_wav((dir.path() / "gone.wav").string(), tone(44100)));
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "whole");
        OpenBundle job{project, {5, cancel ? 2u : 1u}};
        // Copied before the job is moved into the worker. The copy cancels the same job, and the
        // wake callback needs it.
        sync_core::CancelToken token = job.cancel;
        std::atomic<int> wakes = 0;
        WorkerHarness harness([&] {
            // Wake 1 belongs to the verifying line and wake 2 to the decoding line. The callback
            // runs on the worker's thread, so the job cannot go on until the token has fired.
            if (++wakes == 2 && cancel) sync_core::cancel_token_fire(token);
        });
        ASSERT_TRUE(submit_engine_job(*harness.worker, std::move(job)));
        const std::vector<EngineEvent> events = harness.events_of_one_job();
        // Two stage lines and the final event. The decoder may add timed lines in between, so the
        // count is a lower limit and the result is taken from the back.
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(as<JobProgress>(events[0]).text, "Verifying .murq project");
        EXPECT_EQ(as<JobProgress>(events[1]).text, "Decoding audio file");
        EXPECT_FLOAT_EQ(as<JobProgress>(events[1]).fraction, 0.55f);
        if (cancel) {
            (void)as<JobCancelled>(events.back());
            continue;
        }
        const auto& opened = as<BundleOpened>(events.back());
        ASSERT_TRUE(opened.audio);
        EXPECT_EQ(opened.audio->audio_id, "legacy:" + (dir.path() / "gone.wav").string());
        ASSERT_TRUE(opened.session.audio_metadata);
        EXPECT_EQ(opened.session.audio_metadata->duration_ms, 1000u);
    }
}

TEST(JobRunners, ImportNamesWithBrokenTextFallBack) {
    TempDir dir;
    // The byte 0xFF never occurs in UTF-8, yet a Linux file name may contain it.
    const fs::path odd = dir / "take-\xff.wav";
    ASSERT_TRUE(decode::write_stem_wav(odd.string(), tone(4410)));
    WorkerHarness harness;
    ASSERT_TRUE(submit_engine_job(*harness.worker, ImportAudio{odd, {3, 4}}));
    const std::vector<EngineEvent> events = harness.events_of_one_job();
    ASSERT_FALSE(events.empty());
    const auto& imported = as<AudioImported>(events.back());
    // The title is replaced as a whole, while the id below keeps its readable parts and gets
    // U+FFFD, the bytes EF BF BD, for the broken one.
    EXPECT_EQ(imported.title, "Audio Track");
    EXPECT_EQ(imported.audio.audio_id, "audio:" + (dir / "take-\xEF\xBF\xBD.wav").string());
    // The path keeps the original bytes; with the replacement character in it, it would no longer
    // name the file on disk.
    EXPECT_EQ(imported.audio_path, odd);
}

}  // namespace
