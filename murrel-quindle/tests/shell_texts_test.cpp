/*
 * Drives the shell through small scenarios and compares the sentences it composes for the status
 * bar, the window title and the toasts. The scenarios sit in tables of lambdas, and the loops
 * below a table run them on a fresh Shell per locale, so nothing carries over from one row to the
 * next. A scenario changes the session directly, applies an Action, or hands handle_job_event the
 * event a worker would send. The result is then read back from the shell's state, either after
 * status_text has filled in the two status strings or from the end of the toast list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

#include "murrel-quindle/state/app.hpp"
#include "murrel-quindle/state/jobs/engine_errors.hpp"
#include "murrel-quindle/state/jobs/jobs.hpp"
#include "murrel-quindle/state/model/toasts.hpp"
#include "shell_fixture.hpp"

// The messages the shell composes itself, the status bar, the everyday toasts and the failure
// texts, in every language offered.
namespace {

using namespace mq_shell_test;
using T = ActionTag;

// Every table below is run in these locales; Japanese, German and Russian stand for the others.
constexpr Locale locales[] = {Locale::En, Locale::ZhHans, Locale::ZhHant, Locale::Ja, Locale::De, Locale::Ru};

// A text that follows the language: English and Simplified Chinese as written, any other
// language its own text, not the English one.
void expect_text(const std::string& got, Locale locale, const char* en, const char* zh, const std::string& what) {
    // Traditional Chinese falls under the third branch with Japanese, German and Russian, so
    // copying the Simplified text into it would not be noticed here. Only leaving the English in
    // place fails.
    if (locale == Locale::En) {
        EXPECT_EQ(got, en) << what;
    } else if (locale == Locale::ZhHans) {
        EXPECT_EQ(got, zh) << what;
    } else if (std::string_view(en) != zh) {
        // The string_view makes this branch compare contents rather than two pointers. It is
        // reached when the English and Chinese differ, which means the text has words to
        // translate, and a language that still gives the English has no text of its own.
        EXPECT_NE(got, en) << what;
    } else {
        // English and Chinese agree, as in "E A D G", so there is nothing to translate and the
        // other languages must show the very same text.
        EXPECT_EQ(got, en) << what;
    }
}

using Tuning = murrel_quindle_engine::domain::note::BassTuning;

// Some events have to carry a song's audio. The texts checked here depend at most on the audio
// being present, so the least that can be built is enough.
session_ns::SessionAudio some_audio() { return session_ns::new_session_audio("a", {}, std::nullopt, std::nullopt); }

// Ends every note 250 ms after its start, which is two sixteenths of 125 ms at 120 BPM. With
// starts 500 ms apart both edges then lie on the 1/16 grid, and the quantize cases rely on that to
// know how many notes will move.
void notes_on_the_grid(Shell& s, std::size_t n) {
    s.give_notes(n);
    for (BassNote& note : s.state.session.notes) note.end_ms = note.start_ms + 250;
}

// One state of the window and both halves of its status bar, main on the left and the counts on
// the right. The setup runs once per locale, so it must build everything it needs from an empty
// Shell.
struct StatusCase {
    const char* name;
    std::function<void(Shell&)> setup;
    const char* main_en;
    const char* main_zh;
    const char* right_en;
    const char* right_zh;
};

// The rows differ from their neighbours in as little as possible, so a failing one points at a
// single rule: which name is shown, when the tempo counts, or what outranks what.
TEST(ShellTexts, StatusBarInEnglishAndChinese) {
    const StatusCase cases[] = {
        {"empty session", [](Shell&) {}, "Ready · Drop an audio file or press Ctrl+O to begin",
         "就绪 · 拖入音频文件或按 Ctrl+O 开始扒谱", "E A D G", "E A D G"},
        {"named song, 12 notes, no tempo",
         [](Shell& s) {
             // This setup writes no title itself, so the "song" expected on the left is the one
             // that give_audio leaves behind.
             s.give_audio(30000);
             s.give_notes(12);
             // Without a tempo the right side keeps its place with a dash instead of dropping the
             // BPM part.
             s.state.session.tempo_bpm.reset();
         },
         "Ready · song", "就绪 · song", "12 notes · E A D G · — BPM", "12 音符 · E A D G · — BPM"},
        {"tempo below 20 counts as none",
         [](Shell& s) {
             s.give_audio(30000);
             // The value is present but under the limit of 20, so the bar shows the dash and not
             // "15 BPM".
             s.state.session.tempo_bpm = 15.0f;
             // The tuning is spelled from the lowest string up, so Drop D changes only the first
             // letter, from E to D.
             s.state.session.tuning = Tuning::DropD;
         },
         "Ready · song", "就绪 · song", "0 notes · D A D G · — BPM", "0 音符 · D A D G · — BPM"},
        {"tempo rounds, five strings",
         [](Shell& s) {
             // Notes without audio: the left half still invites the user to open a file, while the
             // right half already counts the note. The two halves are decided separately.
             s.give_notes(1);
             // Rounded to the nearest whole number and not cut off: 97.6 becomes 98.
             s.state.session.tempo_bpm = 97.6f;
             s.state.session.tuning = Tuning::FiveString;
         },
         "Ready · Drop an audio file or press Ctrl+O to begin", "就绪 · 拖入音频文件或按 Ctrl+O 开始扒谱",
         "1 notes · B E A D G · 98 BPM", "1 音符 · B E A D G · 98 BPM"},
        {"tempo that is not a number",
         [](Shell& s) {
             s.give_audio(30000);
             // NaN answers false to every ordering comparison, so a bare "below 20" test would let
             // it through to the text. The dash is expected for it as well.
             s.state.session.tempo_bpm = std::numeric_limits<float>::quiet_NaN();
         },
         "Ready · song", "就绪 · song", "0 notes · E A D G · — BPM", "0 音符 · E A D G · — BPM"},
        {"the demo",
         [](Shell& s) {
             s.give_audio(17000);
             // Set after give_audio so that it replaces the title that call leaves. The words in
             // brackets come from is_demo, not from the title.
             s.state.session.title = "Midnight Pocket Groove";
             s.state.session.is_demo = true;
         },
         "Ready · Midnight Pocket Groove (Built-in Groove)", "就绪 · Midnight Pocket Groove (内置示例律动)",
         "0 notes · E A D G · — BPM", "0 音符 · E A D G · — BPM"},
        {"playing a named song",
         [](Shell& s) {
             s.give_audio(30000);
             // Status 1 is the one shown as playing; a row further down holds that 2 still reads
             // as ready.
             s.state.session.playback.status = 1;
         },
         "Playing · song", "播放中 · song", "0 notes · E A D G · — BPM", "0 音符 · E A D G · — BPM"},
        {"playing without a name",
         [](Shell& s) {
             // With notes but no audio there is no song to name, so "Playing" stands alone,
             // without the separating dot.
             notes_on_the_grid(s, 2);
             s.state.session.playback.status = 1;
         },
         "Playing", "播放中", "2 notes · E A D G · — BPM", "2 音符 · E A D G · — BPM"},
        {"status 2 is idle, not playing",
         [](Shell& s) {
             s.give_audio(30000);
             s.state.session.playback.status = 2;
         },
         "Ready · song", "就绪 · song", "0 notes · E A D G · — BPM", "0 音符 · E A D G · — BPM"},
        // A song named by a file whose name holds line breaks and tabs: still one line, and the
        // window's title too.
        {"a name with line breaks",
         [](Shell& s) {
             s.give_audio(30000);
             // Each control or separator character becomes one space and runs are not merged: the
             // line feed gives one space after "take", while the carriage return, the tab and
             // U+2028 give three before "two".
             s.state.session.title = "take\none\r\t\u2028two";
             s.state.session.dirty = true;
             // The trailing dot in the title stands for the unsaved changes set just above; the
             // status bar expected below does not carry it. As part of the setup, this check runs
             // again for every locale.
             EXPECT_EQ(window_title_for(s.state.session), "Murrel Quindle · take one   two •");
         },
         "Ready · take one   two", "就绪 · take one   two", "0 notes · E A D G · — BPM", "0 音符 · E A D G · — BPM"},
        // A title from a file's tags with a right-to-left override and a C1 control: shown in the
        // order it is stored, the override gone; the stored title keeps both.
        {"a title with a bidi override",
         [](Shell& s) {
             s.give_audio(30000);
             s.state.session.title = "Bass \u202Eeno ekat\u009b";
             // The two characters are treated differently: the override vanishes without a trace,
             // while the C1 control leaves a space, which is why the expected title ends in one.
             EXPECT_EQ(window_title_for(s.state.session), "Murrel Quindle · Bass eno ekat ");
             // Composing the title must not write the tidied form back into the session.
             EXPECT_EQ(s.state.session.title, "Bass \u202Eeno ekat\u009b");
         },
         "Ready · Bass eno ekat ", "就绪 · Bass eno ekat ", "0 notes · E A D G · — BPM", "0 音符 · E A D G · — BPM"},
        // A job's label is whatever the flow set; the shell adds only the percentage.
        {"a job at 42 %",
         [](Shell& s) {
             // Playback runs as well, to show that a job's line takes the place of "Playing".
             s.state.session.playback.status = 1;
             // 0.42 becomes "(42%)". The label stays English in the Chinese column too, because it
             // is set here directly and not told by a worker. The next row rounds 0.999 up to
             // 100%.
             s.state.current_job = CurrentJob{{}, std::nullopt, 0.42f, "Opening audio…"};
         },
         "Opening audio… (42%)", "Opening audio… (42%)", "E A D G", "E A D G"},
        {"a job at 99.9 %",
         [](Shell& s) { s.state.current_job = CurrentJob{{}, std::nullopt, 0.999f, "正在启动本地 AI 分轨与扒谱…"}; },
         "正在启动本地 AI 分轨与扒谱… (100%)", "正在启动本地 AI 分轨与扒谱… (100%)", "E A D G", "E A D G"},
        // A file job's lines come from the worker in English; the window tells them in its language.
        {"an export's line from the worker",
         [](Shell& s) {
             // The event below carries the same ticket as the job in flight, as a worker's report
             // on that job would.
             const JobTicket ticket = next_job_ticket(s.state, false);
             s.state.current_job = CurrentJob{ticket, std::nullopt, 0.3f, "job"};
             // The event replaces both parts of the line: 0.35 takes over from 0.3, hence 35%, and
             // "Exporting file" takes over from "job", translated on the way.
             handle_job_event(s.state, worker::JobProgress{"Exporting file", ticket, 0.35f});
         },
         "Exporting file (35%)", "正在导出文件 (35%)", "E A D G", "E A D G"},
        {"a project's first line",
         [](Shell& s) { s.apply(Action::of(T::OpenProjectPath).with_text("/a/new.murq")); },
         "Opening .murq project… (10%)", "正在打开 .murq 项目… (10%)", "E A D G", "E A D G"},
    };
    for (const StatusCase& c : cases) {
        for (Locale locale : locales) {
            Shell s;
            s.state.settings.locale = locale;
            // The locale has to be set before this call, because some setups apply an action or an
            // event and the shell may compose its text right then.
            c.setup(s);
            // Both status strings are composed here and stored in the state, so the call belongs
            // after the setup and before the two checks.
            status_text(s.state);
            const std::string what = std::string(c.name) + " " + std::string(locale_name(locale));
            expect_text(s.state.status_main, locale, c.main_en, c.main_zh, what);
            expect_text(s.state.status_right, locale, c.right_en, c.right_zh, what);
        }
    }
}

// Puts a job in flight and hands back its ticket, as a flow would.
JobTicket job_in_flight(Shell& s) {
    // The ticket is needed twice, in the job held by the state and in the event a test sends
    // afterwards, so it is returned to the caller.
    const JobTicket ticket = next_job_ticket(s.state, false);
    // A job of no particular kind. Cases about a transcription or a file job fill in before or
    // file afterwards, and that changes how its end is told.
    s.state.current_job = CurrentJob{ticket, std::nullopt, 0.5f, "job"};
    return ticket;
}

// The run function must end with a toast. Only the last one is compared, so earlier toasts from
// the same steps do no harm.
struct ToastCase {
    const char* name;
    std::function<void(Shell&)> run;
    const char* en;
    const char* zh;
};

// The failure rows feed in raw engine messages and expect a sentence for the user in return. Rows
// with nearly the same input stand side by side to show what tips the choice of text.
TEST(ShellTexts, ToastsInEnglishAndChinese) {
    const ToastCase cases[] = {
        {"play with nothing to play", [](Shell& s) { s.apply(Action::of(T::PlayPause)); },
         "Open an audio file or add bass notes first", "请先打开音频文件或在谱面上添加音符"},
        {"optimize fingering",
         [](Shell& s) {
             s.give_notes(3);
             s.apply(Action::of(T::OptimizeFingering));
         },
         "Optimized ergonomic bass fingering", "已智能优化贝斯把位指法"},
        {"quantize moves one note",
         [](Shell& s) {
             notes_on_the_grid(s, 3);
             // Moves the middle note 40 ms late as a whole, keeping its length. That is less than
             // half of the 125 ms sixteenth, so the nearest grid line is the one it came from and
             // exactly one note is counted.
             s.state.session.notes[1].start_ms += 40;
             s.state.session.notes[1].end_ms += 40;
             s.apply(Action::of(T::Quantize));
         },
         "Quantized 1 notes to 1/16 grid", "已按 1/16 网格量化 1 个音符"},
        {"quantize finds nothing to move",
         [](Shell& s) {
             notes_on_the_grid(s, 3);
             // Nothing moves, but the user still gets an answer, worded differently from a count
             // of 0.
             s.apply(Action::of(T::Quantize));
         },
         "All notes already aligned to 1/16 grid", "全部音符已对齐 1/16 网格"},
        {"busy", [](Shell& s) {
             // The session is empty too, yet the toast speaks of the running task: being busy is
             // what the user hears about first.
             job_in_flight(s);
             s.apply(Action::of(T::Export).with_a(0));
         },
         "Wait for the current task to finish", "请等待当前任务完成"},
        {"no worker",
         [](Shell& s) {
             // A null hook stands for having no worker at all, while the next row has a hook that
             // refuses the job. The two are told apart in the toast.
             s.state.submit_hook = nullptr;
             s.apply(Action::of(T::OpenAudioPath).with_text("/m/a.wav"));
         },
         "Background worker is unavailable", "后台任务服务不可用"},
        {"worker queue full",
         [](Shell& s) {
             s.state.submit_hook = [](EngineJob) -> std::expected<void, std::string> {
                 // The refusal carries the worker's own busy text, which the shell recognises and
                 // tells in the window's language.
                 return std::unexpected(std::string(worker::worker_busy_text));
             };
             s.apply(Action::of(T::OpenAudioPath).with_text("/m/a.wav"));
         },
         "Background worker queue is busy", "后台任务队列正忙"},
        {"paste with no note ids left",
         [](Shell& s) {
             ClipNote clip;
             clip.duration_ms = 200;
             clip.pitch = 33;
             clip.velocity = 100;
             s.state.clipboard = {clip};
             // With the counter at the largest 64-bit value, one more step would wrap round to 0
             // and ids could repeat, so the paste is turned down.
             s.state.session.note_id_counter = std::numeric_limits<std::uint64_t>::max();
             s.apply(Action::of(T::PasteNotes));
         },
         "No note ids are left in this session", "此会话中已没有可用的音符编号"},
        {"job failed, something threw",
         [](Shell& s) {
             // The name quoted in the failure toast comes from here. Rows that leave it out get
             // wording such as "the song" instead.
             s.state.session.source_file_name = "take 3.wav";
             // The job is started while the event is being built, so it is already current when
             // the handler begins. None of the exception's own wording may reach the toast.
             handle_job_event(s.state, worker::JobFailed{"Bass transcription failed: an internal error stopped it "
                                                         "(basic_string::at: __n (which is 7) >= this->size() (which is 2))",
                                                         job_in_flight(s)});
         },
         "An internal error stopped the work on \"take 3.wav\".", "内部错误使“take 3.wav”的处理中止。"},
        {"no worker loads the demo at once",
         [](Shell& s) {
             // Opening a file without a worker is refused above, but the demo does not need one
             // and its toast matches the one for a demo that arrives as an event.
             s.state.submit_hook = nullptr;
             s.apply(Action::of(T::LoadDemo));
         },
         "Loaded Midnight Pocket Groove", "已载入内置示例：Midnight Pocket Groove"},
        {"save without its source audio",
         [](Shell& s) {
             // The scripted dialog answers Save As with this path without showing a window. The
             // save stops at the missing song, so nothing is expected to appear there.
             s.state.file_dialogs = file_dialogs::FileDialogs::scripted({"/tmp/mq-texts-never-written.murq"});
             s.give_audio(30000);
             // Replaces the path after give_audio. The toast quotes just the file name,
             // "song.wav", and leaves out the folder.
             s.state.session.source_audio_path = "/gone/song.wav";
             s.apply(Action::of(T::SaveAs));
         },
         "Could not save the project: its song \"song.wav\" is no longer there. Restore the file and save again.",
         "无法保存项目：其歌曲“song.wav”已不在原处。请恢复该文件后再保存。"},
        {"demo arrives",
         [](Shell& s) { handle_job_event(s.state, worker::DemoGrooveLoaded{{}, some_audio(), job_in_flight(s)}); },
         "Loaded Midnight Pocket Groove", "已载入内置示例：Midnight Pocket Groove"},
        // A song whose file holds less than it declares opens with what it holds, and says
        // which file (the warning once named none).
        {"song ends early",
         [](Shell& s) {
             // The seconds decoded and declared are shown with one decimal, so 12.34 reads as 12.3
             // and 60.0 keeps its zero.
             worker::AudioImported imported{"/music/take 3.wav", "take 3", {}, {}, some_audio(), job_in_flight(s),
                                            murrel_quindle_engine::infra::decode::EarlyEnd{12.34, 60.0}};
             handle_job_event(s.state, std::move(imported));
         },
         "The file \"take 3.wav\" ends early: 12.3 s decoded of 60.0 s declared.",
         "文件“take 3.wav”提前结束：已解码 12.3 秒，文件声明 60.0 秒。"},
        {"stems arrive",
         [](Shell& s) { handle_job_event(s.state, worker::StemsReady{{}, {}, job_in_flight(s)}); },
         "Bass & backing stems ready — transcribing bass notes…",
         "贝斯与伴奏分轨已就绪（可先独奏/试听） — 正在识别贝斯音符…"},
        {"transcription finishes",
         [](Shell& s) {
             worker::TranscriptionFinished done{{}, some_audio(), job_in_flight(s)};
             done.result.notes.resize(2);
             // Notes made by resize all share the same default id, so each is given its own before
             // the result goes to the session.
             done.result.notes[0].id = "note-1";
             done.result.notes[1].id = "note-2";
             done.result.chords.resize(1);
             handle_job_event(s.state, std::move(done));
         },
         // One chord is a chord, not "1 chords".
         "Transcribed 2 bass notes & 1 chord", "已完成 AI 扒谱：识别 2 个贝斯音符与 1 个和弦"},
        // An older project whose song did not load opens with its notes alone, and says so.
        {"older project whose song is gone",
         [](Shell& s) {
             Session opened;
             opened.title = "Old riff";
             opened.source_audio_path = "/music/gone-take.wav";
             // The first of the two empty optionals is the song's audio. The warning names the
             // song from source_audio_path and the project from its own path, and does not use the
             // title.
             handle_job_event(s.state, worker::BundleOpened{"/music/old.json", opened, std::nullopt, std::nullopt,
                                                            job_in_flight(s)});
         },
         "The project's song \"gone-take.wav\" was not found: \"old.json\" opened with its notes alone. Put the song "
         "back where it was and open the project again.",
         "未找到项目的歌曲“gone-take.wav”，“old.json”只载入了音符。请把歌曲放回原处后重新打开项目。"},
        {"older project whose song opened",
         [](Shell& s) {
             Session opened;
             opened.title = "Old riff";
             opened.source_audio_path = "/music/gone-take.wav";
             // The same project as in the row above, now with audio. That alone turns the warning
             // into the ordinary message, which uses the title.
             handle_job_event(s.state, worker::BundleOpened{"/music/old.json", opened, some_audio(), std::nullopt,
                                                            job_in_flight(s)});
         },
         "Loaded Old riff", "已载入 Old riff"},
        // A file whose name holds a line break or a tab is told on one line.
        {"saved under a name with a line break",
         [](Shell& s) {
             handle_job_event(s.state, worker::BundleSaved{{}, "/music/two\nlines.murq", std::nullopt, job_in_flight(s)});
         },
         "Saved two lines.murq", "已保存 two lines.murq"},
        {"exported under a name with a tab",
         [](Shell& s) {
             handle_job_event(s.state, worker::ExportFinished{"/music/a\tb.mid", job_in_flight(s)});
         },
         "Exported MIDI: a b.mid", "已导出 MIDI 贝斯音轨 (.mid)：a b.mid"},
        {"job cancelled",
         [](Shell& s) { handle_job_event(s.state, worker::JobCancelled{job_in_flight(s)}); },
         "Job cancelled", "任务已取消"},
        {"job failed, cancelled underneath",
         [](Shell& s) { handle_job_event(s.state, worker::JobFailed{"transcribe: operation cancelled", job_in_flight(s)}); },
         "Operation cancelled.", "操作已取消。"},
        // The job the user stopped is named where the window knows it, by a Cancel or by a
        // stop the engine reports as its failure.
        {"transcription cancelled",
         [](Shell& s) {
             const JobTicket t = job_in_flight(s);
             // An engaged before is what marks the job as a transcription. Without it, the same
             // event gives the plain "Job cancelled" of an earlier row. The ticket is kept in a
             // variable because the job must be altered before the event is sent.
             s.state.current_job->before.emplace();
             handle_job_event(s.state, worker::JobCancelled{t});
         },
         "Transcription cancelled", "已取消 AI 扒谱"},
        {"transcription stopped inside its note stage",
         [](Shell& s) {
             const JobTicket t = job_in_flight(s);
             s.state.current_job->before.emplace();
             // The engine may report the user's stop as a failure. The words "operation cancelled"
             // turn it back into a cancellation, and before then names the transcription.
             handle_job_event(s.state, worker::JobFailed{"transcribe: operation cancelled", t});
         },
         "Transcription cancelled", "已取消 AI 扒谱"},
        {"opening a song cancelled",
         [](Shell& s) {
             const JobTicket t = job_in_flight(s);
             // The operation chooses the verb and the path gives the name, again without its
             // folder.
             s.state.current_job->file = FileTask{FileOperation::OpenAudio, "/music/take 2.wav"};
             handle_job_event(s.state, worker::JobCancelled{t});
         },
         "Opening take 2.wav cancelled", "已取消打开 take 2.wav"},
        {"opening a project stopped by the engine",
         [](Shell& s) {
             const JobTicket t = job_in_flight(s);
             s.state.current_job->file = FileTask{FileOperation::OpenProject, "/music/set.murq"};
             // The message has no stage in front and a capital letter, unlike the one from the
             // transcription, and must be recognised all the same.
             handle_job_event(s.state, worker::JobFailed{"Operation cancelled", t});
         },
         "Opening set.murq cancelled", "已取消打开 set.murq"},
        {"job failed, no runtime",
         [](Shell& s) {
             // The shell goes by the library's name inside the loader's message and answers with
             // what the user can do about it.
             handle_job_event(s.state, worker::JobFailed{"failed to load libonnxruntime.so.1", job_in_flight(s)});
         },
         "Local AI runtime (ONNX Runtime) could not be loaded. Please reinstall Murrel Quindle to restore the runtime "
         "library.",
         "本地 AI 运行库 (ONNX Runtime) 加载失败，请重新安装 Murrel Quindle 以修复运行库完整性。"},
        {"job failed, model missing",
         [](Shell& s) { handle_job_event(s.state, worker::JobFailed{"Basic Pitch model missing", job_in_flight(s)}); },
         "Basic Pitch AI model file is missing from application resources.", "缺少本地 Basic Pitch AI 模型文件。"},
        // The analysis' texts as a silent and a near-empty song gave them; the silent one names the song.
        {"job failed, silent song",
         [](Shell& s) {
             s.state.session.source_file_name = "take 3.wav";
             // The cause sits at the end of a chain of prefixes, one for each stage it passed
             // through, so it has to be found inside the text and not by comparing the whole.
             handle_job_event(s.state, worker::JobFailed{"chord analysis failed: velmora tempo failed: Processing error: "
                                                         "Audio is entirely silent after trimming",
                                                         job_in_flight(s)});
         },
         "The song \"take 3.wav\" is silent: there is nothing to transcribe.", "“take 3.wav”没有声音，没有可以扒谱的内容。"},
        {"job failed, song too short",
         [](Shell& s) {
             s.state.session.source_file_name = "blip.wav";
             handle_job_event(s.state, worker::JobFailed{"chord analysis failed: velmora tempo failed: Invalid input: "
                                                         "Audio too short for STFT",
                                                         job_in_flight(s)});
         },
         "The song \"blip.wav\" is too short to analyze.", "“blip.wav”太短，无法分析。"},
        // A stage that ran short of memory on a long song says so, naming the song.
        {"job failed, transcription out of memory",
         [](Shell& s) {
             s.state.session.source_file_name = "live set.flac";
             handle_job_event(s.state, worker::JobFailed{"Basic Pitch ONNX decode failed: out of memory", job_in_flight(s)});
         },
         "There is not enough memory to transcribe \"live set.flac\". Close other programs and try again.",
         "内存不足，无法为“live set.flac”扒谱。请关闭其他程序后重试。"},
        {"job failed, separation out of memory, no name",
         [](Shell& s) {
             // Worded differently from the decoder's "out of memory" above, and with no file name
             // set: the advice stays the same and the name gives way to "the song".
             handle_job_event(s.state, worker::JobFailed{"bass stem enhancement ran out of memory", job_in_flight(s)});
         },
         "There is not enough memory to transcribe the song. Close other programs and try again.",
         "内存不足，无法为这首歌扒谱。请关闭其他程序后重试。"},
        {"job failed, song too short, no name",
         [](Shell& s) {
             handle_job_event(s.state, worker::JobFailed{"chord analysis failed: velmora tempo failed: Invalid input: "
                                                         "Audio too short for STFT",
                                                         job_in_flight(s)});
         },
         "The song is too short to analyze.", "这首歌太短，无法分析。"},
    };
    for (const ToastCase& c : cases) {
        for (Locale locale : locales) {
            Shell s;
            s.state.settings.locale = locale;
            c.run(s);
            // ASSERT leaves the test at once, which matters because back() on an empty list is
            // undefined. The rows after the failing one are then not run.
            ASSERT_FALSE(s.state.toasts.empty()) << c.name << " " << locale_name(locale);
            expect_text(s.state.toasts.back().text, locale, c.en, c.zh, std::string(c.name) + " " + std::string(locale_name(locale)));
            // What the toast overlay reads is rebuilt from the same list.
            ASSERT_FALSE(s.state.toast_items.empty());
            EXPECT_EQ(s.state.toast_items.back().text, s.state.toasts.back().text);
        }
    }
}

// A transcription that found no note has failed at what it was for: a warning naming the song,
// where a success toast once counted "0 bass notes"; a silent song is said to be silent.
TEST(ShellTexts, ATranscriptionThatFindsNoNoteIsAWarningNamingTheSong) {
    // The rows pull the causes apart: the first is long but has almost no level, the second is
    // loud but lasts 100 ms, and the third is long and loud, so no reason is given.
    struct Case {
        const char* name;
        std::uint64_t duration_ms;
        float peak;
        std::size_t chords;
        const char* en;
        const char* zh;
    } cases[] = {
        // A dithered silence peaks at a step or two of 16-bit audio.
        {"silent song", 180000, 2.0f / 32768, 0, "No bass notes in \"take 3.wav\": the song is silent.",
         "“take 3.wav”没有声音：找不到贝斯音符。"},
        {"a moment cut off", 100, 0.4f, 0, "No bass notes were found in \"take 3.wav\": it lasts only 0.1 s.",
         "在“take 3.wav”中没有找到贝斯音符：它只有 0.1 秒。"},
        {"a whole song with chords but no bass", 95000, 0.7f, 12, "No bass notes were found in \"take 3.wav\".",
         "在“take 3.wav”中没有找到贝斯音符。"},
    };
    for (const Case& c : cases) {
        for (Locale locale : locales) {
            Shell s;
            s.state.settings.locale = locale;
            s.state.session.source_file_name = "take 3.wav";
            worker::TranscriptionFinished done{{}, some_audio(), job_in_flight(s)};
            // The result has no notes, so the wording rests on the length and the peak given here:
            // 100 ms is told as 0.1 s, and a peak of 2/32768 counts as silence.
            done.result.metadata = session_ns::AudioMetadata{"/music/take 3.wav", 44100, 2, c.duration_ms, 0, c.peak};
            done.result.chords.resize(c.chords);
            handle_job_event(s.state, std::move(done));
            // Exactly one toast: the warning must replace the success message, not join it.
            ASSERT_EQ(s.state.toasts.size(), 1u) << c.name;
            expect_text(s.state.toasts.back().text, locale, c.en, c.zh, std::string(c.name) + " " + std::string(locale_name(locale)));
            // For four of the locales expect_text only knows that the text is not English, so the
            // song's name is looked for separately in all of them.
            EXPECT_NE(s.state.toasts.back().text.find("take 3.wav"), std::string::npos) << c.name;
            EXPECT_EQ(s.state.toasts.back().level, ToastLevel::Warning) << c.name;
        }
    }
    // With notes it stays the count, a success.
    Shell s;
    worker::TranscriptionFinished done{{}, some_audio(), job_in_flight(s)};
    // The same length and peak as the last row above, so the single note added below is what turns
    // the warning into a success, even without a chord.
    done.result.metadata = session_ns::AudioMetadata{"/music/take 3.wav", 44100, 2, 95000, 0, 0.7f};
    done.result.notes.resize(1);
    done.result.notes[0].id = "note-1";
    handle_job_event(s.state, std::move(done));
    ASSERT_EQ(s.state.toasts.size(), 1u);
    // Each count picks its own form: one note is singular, while zero chords takes the plural.
    EXPECT_EQ(s.state.toasts.back().text, "Transcribed 1 bass note & 0 chords");
    EXPECT_EQ(s.state.toasts.back().level, ToastLevel::Success);
}

}  // namespace
