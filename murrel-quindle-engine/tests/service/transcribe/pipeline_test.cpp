#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "../rendered_song.hpp"
#include "../worker/worker_test_support.hpp"
#include "murrel-quindle-engine/domain/note/tuning_table.hpp"
#include "murrel-quindle-engine/domain/session/note_render.hpp"
#include "murrel-quindle-engine/domain/session/session.hpp"
#include "murrel-quindle-engine/domain/session/session_audio.hpp"
#include "murrel-quindle-engine/infra/decode/demo.hpp"
#include "murrel-quindle-engine/service/harmony/harmony_job.hpp"
#include "murrel-quindle-engine/service/transcribe/note_stage.hpp"
#include "murrel-quindle-engine/service/transcribe/pipeline.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/session_notes.hpp"
#include "pcm-core/layout_conversion.hpp"
#include "pcm-core/sparse_lane.hpp"
#include "test_support.hpp"

// The whole transcription through the engine worker, on songs rendered at test time.
namespace {

namespace fs = std::filesystem;
using namespace worker_testing;
namespace pipeline = murrel_quindle_engine::service::transcribe;
using pipeline::Language;
using rendered_song::Chord;
using murrel_quindle_engine::domain::note::BassNote;

// The models the lookup finds: the converted Basic Pitch network, a CREPE stand-in and,
// when asked, the identity separation model.
void point_at_models(bool separation) {
    const fs::path bin = onnx_core::testing::binary_dir();
    ::setenv("MURREL_QUINDLE_BASIC_PITCH_ONNX", (bin / "resources/models/basic-pitch-onnx/model.onnx").c_str(), 1);
    ::setenv("CORVANE_SOFTWARE_CREPE_ONNX", (onnx_core::testing::test_models() / "crepe_autocorrelation.onnx").c_str(), 1);
    ::setenv("ORT_DYLIB_PATH", onnx_core::testing::runtime_library().c_str(), 1);
    ::setenv("MURREL_QUINDLE_RESOURCES", (bin / "no-such-resources").c_str(), 1);
    if (separation) {
        ::setenv("MURREL_QUINDLE_BASS_MODEL", (onnx_core::testing::test_models() / "htdemucs_ft_bass.onnx").c_str(), 1);
    } else {
        ::unsetenv("MURREL_QUINDLE_BASS_MODEL");
    }
}

// The job borrows the song as the application lends it: through the session's handle.
TranscribeBass job_for(const pcm_core::SharedAudioBuffer& song, sync_core::CancelToken token, Language language) {
    return TranscribeBass{song, "songs/riff.wav", {"standard", true}, std::nullopt, std::move(token), {3, 9}, language};
}

TranscribeBass job_for(const pcm_core::AudioBuffer& song, sync_core::CancelToken token, Language language) {
    return job_for(pcm_core::share_audio_buffer(song), std::move(token), language);
}

std::vector<EngineEvent> events_until_outcome(WorkerHarness& harness) {
    std::vector<EngineEvent> events;
    while (auto event = harness.next_event(std::chrono::seconds(120))) {
        events.push_back(std::move(*event));
        const std::size_t kind = events.back().index();
        if (std::holds_alternative<TranscriptionFinished>(events.back()) ||
            std::holds_alternative<JobCancelled>(events.back()) || std::holds_alternative<JobFailed>(events.back())) {
            break;
        }
        (void)kind;
    }
    return events;
}

std::vector<JobProgress> progress_of(const std::vector<EngineEvent>& events) {
    std::vector<JobProgress> lines;
    for (const auto& e : events) {
        if (const auto* p = std::get_if<JobProgress>(&e)) lines.push_back(*p);
    }
    return lines;
}

template <class Event>
std::ptrdiff_t position_of(const std::vector<EngineEvent>& events) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (std::holds_alternative<Event>(events[i])) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

TEST(TranscriptionPipeline, FullMixGivesNotesTempoKeyAndChords) {
    if (!rendered_song::have_renderer()) GTEST_SKIP() << "no General MIDI sound font";
    onnx_core::testing::TempDir dir;
    const rendered_song::SongSpec spec{"e-minor", 104.0f, 4, true, {{4, true}, {9, true}, {11, false}, {4, true}}, 8, 0.3f};
    auto song = rendered_song::render_song(spec, dir.path());
    ASSERT_TRUE(song);
    point_at_models(false);

    WorkerHarness harness;
    const pcm_core::SharedAudioBuffer lent = pcm_core::share_audio_buffer(song->audio);
    const float* const samples = lent.audio().samples.data();
    ASSERT_TRUE(submit_engine_job(*harness.worker, job_for(lent, sync_core::new_cancel_token(), Language::English)));
    const std::vector<EngineEvent> events = events_until_outcome(harness);
    ASSERT_FALSE(events.empty());
    for (const auto& e : events) EXPECT_EQ(event_ticket(e), (JobTicket{3, 9}));
    const auto* failed = std::get_if<JobFailed>(&events.back());
    ASSERT_TRUE(std::holds_alternative<TranscriptionFinished>(events.back())) << (failed ? failed->message : "");
    EXPECT_EQ(position_of<StemsReady>(events), -1);
    const std::ptrdiff_t ready = position_of<AnalysisReady>(events);
    ASSERT_GE(ready, 0);
    EXPECT_LT(ready, static_cast<std::ptrdiff_t>(events.size()) - 1);

    // The song came with the job: no decode line; separation cannot run without its model.
    const std::vector<JobProgress> lines = progress_of(events);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0].text, "Locating local AI models…");
    EXPECT_FLOAT_EQ(lines[0].fraction, 0.04f);
    EXPECT_EQ(lines[1].text, "Building waveform…");
    EXPECT_FLOAT_EQ(lines[1].fraction, 0.12f);
    EXPECT_EQ(lines[2].text, "Analyzing tempo, key & chords…");
    EXPECT_FLOAT_EQ(lines[2].fraction, 0.25f);
    EXPECT_EQ(lines[3].text, "Detecting bass notes (Basic Pitch)…");
    EXPECT_FLOAT_EQ(lines[3].fraction, 0.68f);
    EXPECT_EQ(lines.back().text, "Optimizing bass tablature fingering…");
    EXPECT_FLOAT_EQ(lines.back().fraction, 0.95f);
    for (std::size_t i = 3; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text, "Detecting bass notes (Basic Pitch)…");
        EXPECT_GE(lines[i].fraction, 0.68f);
        EXPECT_LE(lines[i].fraction, 0.93f);
        EXPECT_GE(lines[i].fraction, lines[i - 1].fraction);
    }

    const auto& finished = std::get<TranscriptionFinished>(events.back());
    const auto& result = finished.result;
    EXPECT_FALSE(result.bass_stem || result.backing);
    EXPECT_NEAR(result.bpm, spec.bpm, 0.04f * spec.bpm);
    ASSERT_TRUE(result.key);
    EXPECT_EQ(result.key->tonic, "E");
    EXPECT_EQ(result.key->mode, "minor");
    EXPECT_FALSE(result.chords.empty());
    // The early analysis reads the chords from the mix; the result has them again with the
    // transcribed bass notes naming the roots.
    EXPECT_FALSE(std::get<AnalysisReady>(events[static_cast<std::size_t>(ready)]).analysis.chords.empty());
    ASSERT_FALSE(result.notes.empty());
    EXPECT_EQ(result.metadata.path, "songs/riff.wav");
    EXPECT_EQ(result.waveform.buckets.size(), murrel_quindle_engine::infra::decode::waveform_bucket_count(song->audio));
    const bass_lines::Score score = rendered_song::note_score(*song, result.notes);
    EXPECT_GE(score.f_measure(), 0.6) << "P " << score.precision() << " R " << score.recall();
    EXPECT_EQ(finished.audio.audio_id, "transcribed:songs/riff.wav:" + std::to_string(result.notes.size()));
    // No copy of the song: the result and the session audio hold the very buffer lent, and
    // nothing else does once the job is gone. The finished event can arrive before the worker
    // has dropped its job, so the worker ends first.
    harness.worker.reset();
    EXPECT_TRUE(result.source.shares_with(lent));
    EXPECT_TRUE(finished.audio.source_buffer.shares_with(lent));
    EXPECT_EQ(result.source.audio().samples.data(), samples);
    EXPECT_EQ(lent.use_count(), 3);
    EXPECT_EQ(lent.audio(), song->audio);
    // The synth lane, rendered while the analysis may still run, is the notes' own rendering.
    ASSERT_TRUE(finished.audio.synth_buffer);
    murrel_quindle_engine::domain::session::Session timeline;
    timeline.audio_metadata = result.metadata;
    timeline.notes = result.notes;
    EXPECT_EQ(finished.audio.synth_buffer->audio(),
              murrel_quindle_engine::domain::session::render_notes_audio(
                  result.notes, murrel_quindle_engine::domain::session::session_end_ms(timeline)));
    EXPECT_FALSE(finished.audio.bass_stem);
}

// On the full mix the note stage runs beside the harmony analysis; what it finds must be
// exactly what the stages give one after the other on this thread.
TEST(TranscriptionPipeline, FullMixNotesFoundBesideTheAnalysisAreThoseFoundAfterIt) {
    if (!rendered_song::have_renderer()) GTEST_SKIP() << "no General MIDI sound font";
    onnx_core::testing::TempDir dir;
    const rendered_song::SongSpec spec{"a-minor", 96.0f, 9, true, {{9, true}, {5, false}, {0, false}, {7, false}}, 8, 0.2f};
    auto song = rendered_song::render_song(spec, dir.path());
    ASSERT_TRUE(song);
    point_at_models(false);
    auto paths = murrel_quindle_engine::infra::resources::locate_ai_models();
    ASSERT_TRUE(paths) << paths.error();

    std::mutex mutex;
    std::vector<std::string> order;  // the first note-stage line and the analysis, as they came
    std::thread::id analysis_thread;
    std::vector<std::thread::id> fingered_on;  // where the fingered notes were handed over
    std::vector<BassNote> fingered;
    pipeline::PipelineCallbacks callbacks;
    callbacks.progress = [&](const pipeline::PipelineProgress& p) {
        std::lock_guard lock(mutex);
        if (p.stage == "transcribe" && std::ranges::find(order, "transcribe") == order.end()) order.push_back("transcribe");
        if (p.stage == "tab") order.push_back("tab");
    };
    bool lane_matches = false;
    callbacks.notes_fingered = [&](const std::vector<BassNote>& notes,
                                   const murrel_quindle_engine::infra::decode::AudioMetadata& metadata,
                                   const murrel_quindle_engine::domain::session::PartRunner& run) {
        {
            std::lock_guard lock(mutex);
            fingered_on.push_back(std::this_thread::get_id());
            fingered = notes;
        }
        EXPECT_EQ(metadata.path, "riff.wav");
        // The parts the harmony thread may share render the lane as one pass does.
        namespace session = murrel_quindle_engine::domain::session;
        lane_matches = session::render_notes_audio_in_parts(notes, 20000, run) == session::render_notes_audio(notes, 20000);
    };
    callbacks.analysis_ready = [&](murrel_quindle_engine::service::harmony::HarmonyAnalysis) {
        std::lock_guard lock(mutex);
        order.push_back("analysis");
        analysis_thread = std::this_thread::get_id();
    };
    const sync_core::CancelToken token = sync_core::new_cancel_token();
    const pcm_core::SharedAudioBuffer lent = pcm_core::share_audio_buffer(song->audio);
    auto outcome = pipeline::run_transcription_pipeline("riff.wav", &lent, nullptr, {"standard", true}, *paths,
                                                        token, callbacks);
    const auto* result = std::get_if<pipeline::TranscriptionResult>(&outcome);
    ASSERT_TRUE(result);
    // The fingering line still comes after the analysis, though the fingering may not.
    EXPECT_EQ(order, (std::vector<std::string>{"transcribe", "analysis", "tab"}));
    EXPECT_NE(analysis_thread, std::this_thread::get_id());
    EXPECT_EQ(fingered_on, std::vector<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(fingered, result->notes);
    EXPECT_TRUE(lane_matches);

    murrel_quindle_engine::service::harmony::HarmonyEvidence evidence;
    auto harmony = murrel_quindle_engine::service::harmony::run_harmony_analysis(song->audio, nullptr, &evidence);
    ASSERT_TRUE(harmony) << harmony.error();
    const pipeline::NoteStageModels models{paths->basic_pitch_model, paths->crepe_model,
                                           paths->onnx_runtime ? &*paths->onnx_runtime : nullptr};
    auto notes = pipeline::transcribe_bass_notes(song->audio, false, models, 28, 59, token, nullptr, Language::English);
    ASSERT_TRUE(notes) << notes.error();
    const auto tuning = murrel_quindle_engine::domain::note::parse_tuning_name("standard");
    ASSERT_FALSE(result->notes.empty());
    EXPECT_EQ(result->notes, murrel_quindle_engine::service::transcribe::postprocess::build_session_notes(*notes, tuning));
    murrel_quindle_engine::service::harmony::settle_with_bass_notes(*harmony, evidence, result->notes);
    EXPECT_EQ(result->chords, harmony->chords);
    EXPECT_EQ(result->key, harmony->key);
    EXPECT_EQ(result->tempo_valid, harmony->tempo_valid);
    EXPECT_EQ(result->bpm, harmony->bpm);
    EXPECT_TRUE(result->source.shares_with(lent));
}

TEST(TranscriptionPipeline, SeparatedStemsReachTheSessionBeforeTheNotes) {
    if (!rendered_song::have_renderer()) GTEST_SKIP() << "no General MIDI sound font";
    onnx_core::testing::TempDir dir;
    const rendered_song::SongSpec spec{"g-major", 120.0f, 7, false, {{7, false}, {0, false}}, 4, 0.0f};
    auto song = rendered_song::render_song(spec, dir.path());
    ASSERT_TRUE(song);
    point_at_models(true);

    WorkerHarness harness;
    ASSERT_TRUE(submit_engine_job(*harness.worker,
                                  job_for(song->audio, sync_core::new_cancel_token(), Language::TraditionalChinese)));
    const std::vector<EngineEvent> events = events_until_outcome(harness);
    ASSERT_FALSE(events.empty());
    const auto* failed = std::get_if<JobFailed>(&events.back());
    ASSERT_TRUE(std::holds_alternative<TranscriptionFinished>(events.back())) << (failed ? failed->message : "");
    const std::ptrdiff_t stems = position_of<StemsReady>(events);
    ASSERT_GE(stems, 0);
    EXPECT_GE(position_of<AnalysisReady>(events), 0);

    // Traditional Chinese throughout, the segment counter too.
    const std::vector<JobProgress> lines = progress_of(events);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "正在載入本機 AI 模型…");
    EXPECT_EQ(lines[1].text, "正在產生波形…");
    EXPECT_EQ(lines[2].text, "正在載入貝斯分離模型…");
    EXPECT_FLOAT_EQ(lines[2].fraction, 0.16f);
    bool counted = false;
    for (const auto& line : lines) {
        EXPECT_NE(line.text, "正在分析速度、調式與和弦…");  // separation runs, so no harmony line
        if (line.text.starts_with("正在分離貝斯軌 · 第 ")) {
            counted = true;
            EXPECT_GE(line.fraction, 0.16f);
            EXPECT_LE(line.fraction, 0.66f);
        }
    }
    EXPECT_TRUE(counted);
    EXPECT_EQ(lines.back().text, "正在最佳化貝斯指法把位…");
    // The stem recipe's slices follow one another.
    std::vector<std::string> order;
    for (const auto& line : lines) {
        if (order.empty() || order.back() != line.text) order.push_back(line.text);
    }
    const auto at = [&](const std::string& text) { return std::find(order.begin(), order.end(), text) - order.begin(); };
    EXPECT_LT(at("正在 AI 辨識貝斯音符…"), at("正在細化貝斯瞬態起音…"));
    EXPECT_LT(at("正在細化貝斯瞬態起音…"), at("正在校準貝斯音高精度…"));
    EXPECT_LT(at("正在校準貝斯音高精度…"), at("正在最佳化貝斯指法把位…"));

    const auto& stem_event = std::get<StemsReady>(events[static_cast<std::size_t>(stems)]);
    const auto& finished = std::get<TranscriptionFinished>(events.back());
    ASSERT_TRUE(finished.result.bass_stem && finished.result.backing);
    // The stems reported early are the buffers the result and the session audio hold.
    EXPECT_TRUE(stem_event.bass.shares_with(*finished.result.bass_stem));
    EXPECT_TRUE(stem_event.backing.shares_with(*finished.result.backing));
    ASSERT_TRUE(finished.audio.bass_stem && finished.audio.backing_stem);
    EXPECT_TRUE(finished.audio.bass_stem->shares_with(stem_event.bass));
    EXPECT_TRUE(finished.audio.backing_stem->shares_with(stem_event.backing));
    EXPECT_FALSE(stem_event.bass.audio().samples.empty());
}

TEST(TranscriptionPipeline, CancelDuringSeparationEndsCancelledWithoutStems) {
    if (!rendered_song::have_renderer()) GTEST_SKIP() << "no General MIDI sound font";
    onnx_core::testing::TempDir dir;
    const rendered_song::SongSpec spec{"d-major", 100.0f, 2, false, {{2, false}, {7, false}}, 4, 0.0f};
    auto song = rendered_song::render_song(spec, dir.path());
    ASSERT_TRUE(song);
    point_at_models(true);

    // The third line is the separation model's loading line: the token fires while the
    // worker thread is inside the separation stage.
    const sync_core::CancelToken token = sync_core::new_cancel_token();
    std::atomic<int> wakes{0};
    WorkerHarness harness([&] {
        if (++wakes == 3) sync_core::cancel_token_fire(token);
    });
    ASSERT_TRUE(submit_engine_job(*harness.worker, job_for(song->audio, token, Language::SimplifiedChinese)));
    const std::vector<EngineEvent> events = events_until_outcome(harness);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(std::holds_alternative<JobCancelled>(events.back()));
    EXPECT_EQ(position_of<StemsReady>(events), -1);
    EXPECT_EQ(progress_of(events)[2].text, "正在加载贝斯分离模型…");
    // Nothing follows the outcome.
    ASSERT_TRUE(submit_engine_job(*harness.worker, RenderSynthTrack{{}, {4, 1}, 0}));
    const auto next = harness.next_event();
    ASSERT_TRUE(next);
    EXPECT_TRUE(std::holds_alternative<SynthTrackRendered>(*next));
}

TEST(TranscriptionPipeline, HoursLongSongsAreRefusedByTheDecoder) {
    onnx_core::testing::TempDir dir;
    const fs::path wav = dir / "long.wav";
    // Three hours at 4000 Hz (the lowest rate a song may have), 8-bit mono: small on disk,
    // far past what a session holds.
    const std::uint32_t frames = 3 * 60 * 60 * 4000;
    std::string header = "RIFF____WAVEfmt ";
    const auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) header.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    put(16, 4), put(1, 2), put(1, 2), put(4000, 4), put(4000, 4), put(1, 2), put(8, 2);
    header += "data";
    put(frames, 4);
    const std::uint32_t riff = static_cast<std::uint32_t>(header.size()) - 8 + frames;
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xff);
    {
        std::ofstream out(wav, std::ios::binary);
        out << header << std::string(frames, '\x80');
    }
    WorkerHarness harness;
    ASSERT_TRUE(submit_engine_job(*harness.worker, ImportAudio{wav, {5, 1}}));
    const std::vector<EngineEvent> events = harness.events_of_one_job();
    ASSERT_FALSE(events.empty());
    ASSERT_TRUE(std::holds_alternative<JobFailed>(events.back()));
    const std::string& message = std::get<JobFailed>(events.back()).message;
    EXPECT_TRUE(message.starts_with("Failed to decode '" + wav.string() + "': ")) << message;
    EXPECT_NE(message.find("exceeds its limit"), std::string::npos) << message;
}

TEST(SeparationProgress, TextsByLanguageAndFractions) {
    using murrel_quindle_engine::service::separation::dsp::SeparationUpdate;
    struct Case {
        SeparationUpdate update;
        Language language;
        std::string text;
        float fraction;
    };
    const Case cases[] = {
        {{2, 5, 0.4f, false}, Language::English, "Separating bass · 2/5", 0.36f},
        {{2, 5, 0.4f, false}, Language::SimplifiedChinese, "正在分离贝斯轨 · 第 2/5 段", 0.36f},
        {{2, 5, 0.4f, false}, Language::TraditionalChinese, "正在分離貝斯軌 · 第 2/5 段", 0.36f},
        {{2, 5, 0.4f, false}, Language::Russian, "Отделение баса · 2/5", 0.36f},
        {{std::nullopt, std::nullopt, 0.0f, true}, Language::TraditionalChinese, "正在載入貝斯分離模型…", 0.16f},
        {{std::nullopt, 3, 1.5f, false}, Language::German, "Bassspur wird getrennt (HTDemucs)…", 0.66f},
        {{std::nullopt, 3, 1.5f, false}, Language::English, "Isolating bass stem (HTDemucs)…", 0.66f},
        {{1, std::nullopt, -2.0f, false}, Language::SimplifiedChinese, "正在分离贝斯分轨…", 0.16f},
    };
    for (const Case& c : cases) {
        std::vector<pipeline::PipelineProgress> seen;
        pipeline::relay_separation_progress([&](const pipeline::PipelineProgress& p) { seen.push_back(p); }, c.language,
                                            c.update);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].stage, "separate");
        EXPECT_EQ(seen[0].text, c.text);
        EXPECT_FLOAT_EQ(seen[0].fraction, c.fraction);
    }
}

TEST(TranscriptionPitchRange, OpenStringsUpSixteenOrSeventeenFrets) {
    EXPECT_EQ(pipeline::transcription_pitch_range("standard", true), (std::pair<std::uint8_t, std::uint8_t>{28, 60}));
    EXPECT_EQ(pipeline::transcription_pitch_range("standard", false), (std::pair<std::uint8_t, std::uint8_t>{28, 59}));
    EXPECT_EQ(pipeline::transcription_pitch_range("5-string", false).first, 23);
    EXPECT_EQ(pipeline::transcription_pitch_range("drop-d", true).first, 26);
}

TEST(NoteStage, CancelledOrMissingModelFailsBeforeAnyWork) {
    pcm_core::AudioBuffer mono{pcm_core::Mono{}, std::vector<float>(22050, 0.1f), 22050, false};
    const sync_core::CancelToken fired = sync_core::new_cancel_token();
    sync_core::cancel_token_fire(fired);
    const pipeline::NoteStageModels missing{"/nonexistent/basic-pitch.onnx", "/nonexistent/crepe.onnx", nullptr};
    for (const bool separated : {false, true}) {
        auto cancelled = pipeline::transcribe_bass_notes(mono, separated, missing, 28, 59, fired, nullptr, Language::English);
        ASSERT_FALSE(cancelled);
        EXPECT_EQ(cancelled.error(), "operation cancelled");
        auto absent = pipeline::transcribe_bass_notes(mono, separated, missing, 28, 59, sync_core::new_cancel_token(),
                                                      nullptr, Language::English);
        ASSERT_FALSE(absent);
        EXPECT_TRUE(absent.error().starts_with("Basic Pitch ONNX model load failed: ")) << absent.error();
    }
}

TEST(NoteStage, BufferDurations) {
    EXPECT_EQ(pipeline::buffer_duration_ms({pcm_core::Stereo{}, std::vector<float>(88200), 44100, false}), 1000u);
    EXPECT_EQ(pipeline::buffer_duration_ms({pcm_core::Mono{}, std::vector<float>(441), 44100, false}), 10u);
    EXPECT_EQ(pipeline::buffer_duration_ms({pcm_core::Mono{}, std::vector<float>(44099), 44100, false}), 999u);
    EXPECT_EQ(pipeline::buffer_duration_ms({pcm_core::Stereo{}, std::vector<float>(88200), 0, false}), 0u);
    EXPECT_EQ(pipeline::buffer_duration_ms({pcm_core::Multi{0}, std::vector<float>(100), 100, false}), 0u);
}

}  // namespace

namespace {

namespace bp = pitch_core::transcription::basic_pitch;

// Two struck notes in the activations; the song sounds only under the first (a 0.2 sine from the
// first onset on, about -17 dB) and is at -80 dB under the second, as in the fade after a song.
struct HalfSilentSong {
    bp::BasicPitchActivations acts;
    pcm_core::AudioBuffer mix;
};

HalfSilentSong half_silent_song() {
    const std::size_t frames = 200;
    bp::BasicPitchActivations acts{std::vector<float>(frames * 88, 0.0f), std::vector<float>(frames * 88, 0.0f)};
    for (const std::size_t from : {10u, 100u}) {
        acts.onsets[from * 88 + 19] = 0.9f;
        for (std::size_t f = from; f < from + 40; ++f) acts.notes[f * 88 + 19] = 0.8f;  // MIDI 40
    }
    std::vector<float> samples(44100 * 3, 0.0f);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        const bool sounding = t >= static_cast<double>(bp::basic_pitch_frame_ms(10)) / 1000.0 && t < 1.0;
        samples[i] = static_cast<float>((sounding ? 0.2 : 0.0001) * std::sin(2.0 * 3.14159265358979 * 82.4 * t));
    }
    return {std::move(acts), pcm_core::AudioBuffer{pcm_core::Mono{}, std::move(samples), 44100, false}};
}

TEST(NoteStage, TheMixRecipeMakesNoNoteWhereTheSongIsSilent) {
    const HalfSilentSong song = half_silent_song();
    auto notes = pipeline::notes_from_mix_activations(song.acts, song.mix, 28, 59, sync_core::new_cancel_token());
    ASSERT_TRUE(notes) << notes.error();
    ASSERT_EQ(notes->size(), 1u);
    EXPECT_EQ((*notes)[0].pitch, 40);
    // Out of near silence the start may move to the first sign of the sine, up to 25 ms before.
    const double onset = static_cast<double>(bp::basic_pitch_frame_ms(10)) / 1000.0;
    EXPECT_LE((*notes)[0].start, onset);
    EXPECT_GE((*notes)[0].start, onset - 0.025);
}

// A watch sees the notes after each clean-up step in the recipe's order, and watching changes
// nothing: the silent note is gone from the first step it sees on, and the last step it sees
// holds what comes out (the joining of ringing repeats, last, finds nothing to join here).
TEST(NoteStage, AWatchSeesTheMixRecipesStepsInOrderAndChangesNothing) {
    const HalfSilentSong song = half_silent_song();
    std::vector<std::pair<std::string, std::vector<murrel_quindle_engine::domain::note::TimedNote>>> seen;
    const pipeline::NoteStepWatch watch = [&seen](std::string_view step, const auto& notes) {
        seen.emplace_back(std::string(step), notes);
    };
    const auto token = sync_core::new_cancel_token();
    const auto watched = pipeline::notes_from_mix_activations(song.acts, song.mix, 28, 59, token, false, &watch);
    const auto plain = pipeline::notes_from_mix_activations(song.acts, song.mix, 28, 59, token);
    ASSERT_TRUE(watched && plain);
    const std::vector<std::string> steps = {"audible", "aligned", "late", "early", "cluster", "merge",    "restrike",
                                            "released", "rescue", "short", "octaves", "move_down"};
    ASSERT_EQ(seen.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(seen[i].first, steps[i]);
        EXPECT_EQ(seen[i].second.size(), 1u) << steps[i];
    }
    ASSERT_EQ(watched->size(), plain->size());
    for (std::size_t i = 0; i < plain->size(); ++i) {
        EXPECT_DOUBLE_EQ((*watched)[i].start, (*plain)[i].start);
        EXPECT_DOUBLE_EQ((*watched)[i].duration, (*plain)[i].duration);
        EXPECT_EQ((*watched)[i].pitch, (*plain)[i].pitch);
        EXPECT_DOUBLE_EQ(seen.back().second[i].start, (*plain)[i].start);
    }
}

}  // namespace

namespace {

// The demo's notes that end in its first six seconds: a short tab.
std::vector<BassNote> demo_notes_in_first_six_seconds() {
    std::vector<BassNote> notes;
    for (const BassNote& n : murrel_quindle_engine::infra::decode::build_demo_groove().notes)
        if (n.end_ms <= 6000) notes.push_back(n);
    return notes;
}

// A notes-only session lends its mono synth lane: the job analyses it and keeps it as a stereo
// song, each frame's sample on both channels, which is how the session then saves it.
TEST(TranscriptionPipeline, ANotesOnlySessionsLaneBecomesAStereoSong) {
    namespace session_ns = murrel_quindle_engine::domain::session;
    const std::vector<BassNote> notes = demo_notes_in_first_six_seconds();
    ASSERT_FALSE(notes.empty());
    const pcm_core::AudioBuffer lane = session_ns::render_notes_audio(notes, 6000);
    ASSERT_EQ(lane.channel_count(), 1u);
    point_at_models(false);
    WorkerHarness harness;
    TranscribeBass job = job_for(lane, sync_core::new_cancel_token(), Language::English);
    job.source_is_synth_lane = true;
    ASSERT_TRUE(submit_engine_job(*harness.worker, std::move(job)));
    const std::vector<EngineEvent> events = events_until_outcome(harness);
    ASSERT_FALSE(events.empty());
    const auto* failed = std::get_if<JobFailed>(&events.back());
    ASSERT_TRUE(std::holds_alternative<TranscriptionFinished>(events.back())) << (failed ? failed->message : "");
    const pcm_core::AudioBuffer& song = std::get<TranscriptionFinished>(events.back()).audio.source_buffer.audio();
    EXPECT_EQ(song.layout, pcm_core::ChannelLayout{pcm_core::Stereo{}});
    EXPECT_EQ(song, pcm_core::downmix_to_stereo(lane));
}

// A notes-only session whose lane has not come yet sends the notes instead: the job renders
// their lane on the worker (the window once rendered it on its own thread first, seconds for a
// large tab) and keeps it, held as parts, as the song. A job cancelled before it starts renders
// nothing and ends cancelled.
TEST(TranscriptionPipeline, ANotesOnlySessionsLaneStillToComeIsRenderedByTheJob) {
    namespace session_ns = murrel_quindle_engine::domain::session;
    const std::vector<BassNote> notes = demo_notes_in_first_six_seconds();
    ASSERT_FALSE(notes.empty());
    point_at_models(false);
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "finished");
        WorkerHarness harness;
        const sync_core::CancelToken token = sync_core::new_cancel_token();
        if (cancelled) sync_core::cancel_token_fire(token);
        TranscribeBass job{std::nullopt, "session.wav", {"standard", true}, std::nullopt, token, {3, 9}, Language::English};
        job.source_is_synth_lane = true;
        job.render_lane = TranscribeBass::NotesLane{notes, 6000};
        ASSERT_TRUE(submit_engine_job(*harness.worker, std::move(job)));
        const std::vector<EngineEvent> events = events_until_outcome(harness);
        ASSERT_FALSE(events.empty());
        if (cancelled) {
            EXPECT_TRUE(std::holds_alternative<JobCancelled>(events.back()));
            continue;
        }
        const auto* failed = std::get_if<JobFailed>(&events.back());
        const auto* finished = std::get_if<TranscriptionFinished>(&events.back());
        ASSERT_TRUE(finished) << (failed ? failed->message : "");
        const pcm_core::SparseLane* kept = finished->audio.source_buffer.sparse_lane();
        ASSERT_TRUE(kept);
        EXPECT_EQ(pcm_core::dense_stereo_audio(*kept),
                  pcm_core::downmix_to_stereo(session_ns::render_notes_audio(notes, 6000)));
        EXPECT_EQ(finished->result.metadata.channels, 2u);
        EXPECT_FALSE(finished->result.notes.empty());
    }
}

// The heap in use over every arena and in mapped blocks.
std::size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// A notes-only session lends its lane held as parts: the job reads it as a stereo song of its
// own that goes with the job, and the finished session keeps the very lane it lent. The lane
// once built its whole buffer for the job and held it from then on (1.2 GiB for a two-hour
// tab), and the session kept a stereo copy beside it.
TEST(TranscriptionPipeline, ALaneHeldAsPartsStaysSoThroughTheJob) {
    namespace session_ns = murrel_quindle_engine::domain::session;
    const std::vector<BassNote> notes = demo_notes_in_first_six_seconds();
    ASSERT_FALSE(notes.empty());
    constexpr std::uint64_t lane_ms = 40000;
    const pcm_core::SparseLane parts = *session_ns::render_notes_lane(notes, lane_ms);
    // The sanitizers' allocator keeps no glibc heap counts: there only the sharing is checked.
    [[maybe_unused]] const std::size_t silence_bytes = lane_ms * 44100 / 1000 * sizeof(float);
    point_at_models(false);
    // The first run also loads the note network, which stays for the process: it is not counted.
    [[maybe_unused]] bool counted = false;
    for (const bool cancelled : {false, false, true}) {
        const pcm_core::SharedAudioBuffer lane = pcm_core::share_sparse_lane(parts);
        const sync_core::CancelToken token = sync_core::new_cancel_token();
        if (cancelled) sync_core::cancel_token_fire(token);
        [[maybe_unused]] const std::size_t before = heap_in_use();
        {
            WorkerHarness harness;
            TranscribeBass job = job_for(lane, token, Language::English);
            job.source_is_synth_lane = true;
            ASSERT_TRUE(submit_engine_job(*harness.worker, std::move(job)));
            const std::vector<EngineEvent> events = events_until_outcome(harness);
            ASSERT_FALSE(events.empty());
            if (cancelled) {
                EXPECT_TRUE(std::holds_alternative<JobCancelled>(events.back()));
            } else {
                const auto* failed = std::get_if<JobFailed>(&events.back());
                const auto* finished = std::get_if<TranscriptionFinished>(&events.back());
                ASSERT_TRUE(finished) << (failed ? failed->message : "");
                EXPECT_TRUE(finished->audio.source_buffer.shares_with(lane));
                EXPECT_TRUE(finished->result.source.shares_with(lane));
                // As analysed: the stereo song it plays as.
                EXPECT_EQ(finished->result.metadata.channels, 2u);
            }
        }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // The job and its events are gone; the lane still holds only its parts.
        const std::size_t after = heap_in_use();
        if (counted) {
            EXPECT_LT(after - std::min(after, before), silence_bytes / 4) << (cancelled ? "cancelled" : "finished");
        }
#endif
        counted = true;
    }
}

// The demo groove transcribed from its own mix as the window does it (no separation model):
// the notes land where the demo's tab plays them, in open position. The fingering once put
// E2 and F#2 at frets 8 to 12 of the E string, and later the fill's D#2 and B1 in fourth
// position.
TEST(TranscriptionPipeline, TheDemoTranscribedIsFingeredAsItsTab) {
    const auto demo = murrel_quindle_engine::infra::decode::build_demo_groove();
    const auto audio = murrel_quindle_engine::infra::decode::render_demo_groove(demo);
    point_at_models(false);
    auto paths = murrel_quindle_engine::infra::resources::locate_ai_models();
    ASSERT_TRUE(paths) << paths.error();
    const pcm_core::SharedAudioBuffer mix = pcm_core::share_audio_buffer(audio.mix);
    auto outcome = pipeline::run_transcription_pipeline("midnight-pocket-groove.wav", &mix, nullptr,
                                                        {"standard", true}, *paths, sync_core::new_cancel_token(), {});
    const auto* result = std::get_if<pipeline::TranscriptionResult>(&outcome);
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->notes.empty());
    // The demo is 112 BPM from its first downbeat at 0 s: the header, bar count and grid follow
    // this. It once read 56 BPM with bar 1 at 2.6 s.
    EXPECT_TRUE(result->tempo_valid);
    EXPECT_NEAR(result->bpm, 112.0f, 112.0f * 0.01f);
    const double bar_ms = 4 * 60000.0 / 112.0;
    const double origin = std::fmod(static_cast<double>(result->grid_origin_ms), bar_ms);
    EXPECT_LE(std::min(origin, bar_ms - origin), 40.0) << "grid origin " << result->grid_origin_ms << " ms";
    // Its chords change on the bar lines (Em7, Cmaj7, Am7, B7 a bar each), as the tab prints them.
    for (const auto& c : result->chords) {
        const double bars = static_cast<double>(c.start_ms) / bar_ms;
        EXPECT_NEAR(bars, std::round(bars), 30.0 / bar_ms) << c.name() << " at " << c.start_ms << " ms";
    }
    // The key and chords the demo itself holds: E minor, and its chord of each bar by name.
    ASSERT_TRUE(result->key);
    EXPECT_EQ(result->key->tonic, demo.key_signature->tonic);
    EXPECT_EQ(result->key->mode, demo.key_signature->mode);
    ASSERT_EQ(result->chords.size(), demo.chords.size());
    for (std::size_t i = 0; i < demo.chords.size(); ++i) {
        EXPECT_EQ(result->chords[i].name(), demo.chords[i].name()) << "bar " << i + 1;
        const auto apart = result->chords[i].start_ms > demo.chords[i].start_ms
                               ? result->chords[i].start_ms - demo.chords[i].start_ms
                               : demo.chords[i].start_ms - result->chords[i].start_ms;
        EXPECT_LE(apart, 30u) << "bar " << i + 1;
    }
    // A note that starts within 50 ms of a demo note has that note's pitch: an octave read
    // wrong fails here. Before an octave struck over its ringing root moved up, the slapped A2
    // in bar 3 (G string, fret 2) read as the open A1 under it.
    for (const BassNote& n : result->notes) {
        const auto near = std::ranges::find_if(demo.notes, [&](const BassNote& d) {
            const auto apart = n.start_ms > d.start_ms ? n.start_ms - d.start_ms : d.start_ms - n.start_ms;
            return apart <= 50;
        });
        if (near != demo.notes.end()) {
            EXPECT_EQ(n.pitch, near->pitch) << "at " << n.start_ms << " ms, the demo's note at " << near->start_ms << " ms";
        }
    }
    // The slapped octaves of its lines are heard at their pitch: the A2 of bar 7 once read as
    // the open A1 before it held on.
    for (const BassNote& d : demo.notes) {
        if (d.technique != murrel_quindle_engine::domain::note::NoteTechnique::Slap) continue;
        EXPECT_TRUE(std::ranges::any_of(result->notes, [&](const BassNote& n) {
            const auto apart = n.start_ms > d.start_ms ? n.start_ms - d.start_ms : d.start_ms - n.start_ms;
            return apart <= 50 && n.pitch == d.pitch;
        })) << "the slapped " << int{d.pitch} << " at " << d.start_ms << " ms";
    }
    // Of the notes heard right (a demo note of that pitch within 50 ms), those on its string
    // and fret; of all notes, those on the tab.
    std::size_t heard_right = 0, placed_right = 0;
    for (const BassNote& n : result->notes) {
        const auto same = std::ranges::find_if(demo.notes, [&](const BassNote& d) {
            const auto apart = n.start_ms > d.start_ms ? n.start_ms - d.start_ms : d.start_ms - n.start_ms;
            return apart <= 50 && d.pitch == n.pitch;
        });
        if (same != demo.notes.end()) {
            ++heard_right;
            placed_right += same->string == n.string && same->fret == n.fret;
        }
        EXPECT_LE(n.fret, 7) << "pitch " << n.pitch << " at " << n.start_ms << " ms on string " << n.string;
    }
    std::size_t highest_fret = 0;
    for (const BassNote& n : result->notes) highest_fret = std::max<std::size_t>(highest_fret, n.fret);
    std::printf("demo: %zu notes of %zu transcribed, %zu heard right, %zu of them on the tab's string and fret, highest fret %zu\n",
                result->notes.size(), demo.notes.size(), heard_right, placed_right, highest_fret);
    EXPECT_GE(placed_right * 10, heard_right * 9) << placed_right << " of " << heard_right << " placed as the tab";
    // The notes not on the tab: two heard wrong, and the open G where the tab plays D-string
    // fret 5 to pull off from.
    EXPECT_GE(placed_right * 10, result->notes.size() * 9) << placed_right << " of " << result->notes.size();
}

// The demo's own bass stem, exported and opened alone: no chord sounds over the line, and the
// bass's fifth partial puts a major third over every note it plays. The line plays G and B
// over E and C and E over A: E minor, its bars Em, C, Am and B as in the song (it read E major,
// every bar major).
TEST(TranscriptionPipeline, TheDemosBassStemAloneKeepsItsMinorKeyAndChords) {
    const auto demo = murrel_quindle_engine::infra::decode::build_demo_groove();
    const auto audio = murrel_quindle_engine::infra::decode::render_demo_groove(demo);
    point_at_models(false);
    auto paths = murrel_quindle_engine::infra::resources::locate_ai_models();
    ASSERT_TRUE(paths) << paths.error();
    const pcm_core::SharedAudioBuffer bass = pcm_core::share_audio_buffer(audio.bass);
    auto outcome = pipeline::run_transcription_pipeline("groove-bass.wav", &bass, nullptr, {"standard", true}, *paths,
                                                        sync_core::new_cancel_token(), {});
    const auto* result = std::get_if<pipeline::TranscriptionResult>(&outcome);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->key);
    EXPECT_EQ(result->key->tonic, "E");
    EXPECT_EQ(result->key->mode, "minor");
    // Each bar's root and third a third of the way into it, where the line has set it out.
    const double bar_ms = 4 * 60000.0 / 112.0;
    for (std::size_t b = 0; b < demo.chords.size(); ++b) {
        const auto at = static_cast<std::uint64_t>((static_cast<double>(b) + 0.3) * bar_ms);
        const auto region = std::ranges::find_if(result->chords, [&](const auto& c) { return c.start_ms <= at && at < c.end_ms; });
        ASSERT_NE(region, result->chords.end()) << "bar " << b + 1;
        ASSERT_TRUE(region->chord && demo.chords[b].chord) << "bar " << b + 1;
        const auto minor = [](const auto& chord) { return std::ranges::find(chord.tones, 3) != chord.tones.end(); };
        EXPECT_EQ(region->chord->root, demo.chords[b].chord->root) << "bar " << b + 1 << ": " << region->name();
        EXPECT_EQ(minor(*region->chord), minor(*demo.chords[b].chord)) << "bar " << b + 1 << ": " << region->name();
    }
}

}  // namespace
